// Win32 backend: Windows Sockets, the IP address table and UDP for the SNMP library.
#include "w32internal.h"

#include <iphlpapi.h>
#include <mstcpip.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#ifndef SIO_UDP_CONNRESET
// Defined only when the included headers lack it. The ioctl in vxp_udpOpenAt uses it.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

// Returns WSAStartup's own error code, or 0 on success. The version data it fills in is thrown
// away.
int vxp_wsaStartup(int major, int minor)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(major, minor), &data);
}

void vxp_wsaCleanup(void)
{
    WSACleanup();
}

// The result is in network byte order. Text that cannot be parsed yields INADDR_NONE, which is the
// same value as 255.255.255.255.
uint32_t vxp_inetAddr(const char *text)
{
    return (uint32_t)inet_addr(text);
}

// out must hold at least 16 bytes, since the longest dotted quad is 15 characters plus the
// terminator.
void vxp_inetNtoa(uint32_t addr, char *out)
{
    struct in_addr a;
    a.s_addr = addr;
    const char *s = inet_ntoa(a);
    snprintf(out, 16, "%s", s ? s : "");
}

// Addresses are copied in network byte order. Entries beyond maxAddrs are dropped without an
// error. On any failure *count stays 0, and a result that is not IPv4 gives WSANO_DATA.
int vxp_nameToIPv4(const char *name, uint32_t *addrs, int maxAddrs, int *count)
{
    *count = 0;
    struct hostent *he = gethostbyname(name);
    if (!he)
        return WSAGetLastError();
    if (he->h_addrtype != AF_INET || he->h_length != 4)
        return WSANO_DATA;
    int n = 0;
    for (char **p = he->h_addr_list; p && *p && n < maxAddrs; ++p) {
        uint32_t a;
        memcpy(&a, *p, 4);
        addrs[n++] = a;
    }
    *count = n;
    return 0;
}

// Example: a 10-character official name needs a size of 11. A size of 0 always fails, but only
// after the lookup has run.
int vxp_ipv4ToName(uint32_t addr, char *name, size_t size)
{
    if (size > 0)
        name[0] = '\0';
    struct hostent *he = gethostbyaddr((const char *)&addr, 4, AF_INET);
    if (!he)
        return WSAGetLastError();
    // A name that does not fit is refused, not cut: it names a host.
    const char *official = he->h_name ? he->h_name : "";
    if (strlen(official) >= size)
        return ERROR_INSUFFICIENT_BUFFER;
    memcpy(name, official, strlen(official) + 1);
    return 0;
}

/* ---- TCP ---- */

struct VxpTcp_ {
    SOCKET s;
};

// On every failure *sock is left null and no socket is kept open. A failed allocation is reported
// as WSAENOBUFS.
int vxp_tcpOpen(VxpTcp *sock)
{
    *sock = NULL;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    VxpTcp_ *t = new (std::nothrow) VxpTcp_;
    if (!t) {
        closesocket(s);
        return WSAENOBUFS;
    }
    t->s = s;
    *sock = t;
    return 0;
}

/* After a failed or abandoned connect the socket is replaced by a fresh one, so the caller
 * can try the next address on the same VxpTcp whatever state the attempt left behind. */
static void renewSocket(VxpTcp sock)
{
    // If no new socket can be created, the old socket stays in place, still in whatever state the
    // attempt left it.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    closesocket(sock->s);
    sock->s = s;
}

int vxp_tcpConnect(VxpTcp sock, uint32_t addr, unsigned short port, unsigned long timeoutMs)
{
    if (!sock)
        return WSAENOTSOCK;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;

    // A timeout of 0 means a plain blocking connect, limited only by the system's own timeout.
    if (timeoutMs == 0) {
        if (connect(sock->s, (struct sockaddr *)&sa, sizeof sa) == 0)
            return 0;
        int err = WSAGetLastError();
        renewSocket(sock);
        return err;
    }

    u_long nonBlocking = 1;
    // If this fails, the socket is returned without being renewed, and it is still blocking.
    if (ioctlsocket(sock->s, FIONBIO, &nonBlocking) != 0)
        return WSAGetLastError();
    int err = 0;
    if (connect(sock->s, (struct sockaddr *)&sa, sizeof sa) != 0) {
        err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK) {
            fd_set wr, ex;
            FD_ZERO(&wr);
            FD_ZERO(&ex);
            FD_SET(sock->s, &wr);
            FD_SET(sock->s, &ex);
            struct timeval tv;
            // Example: 2500 ms becomes 2 s and 500000 µs.
            tv.tv_sec = (long)(timeoutMs / 1000);
            tv.tv_usec = (long)(timeoutMs % 1000) * 1000;
            // Winsock ignores the first argument.
            int n = select(0, NULL, &wr, &ex, &tv);
            if (n == 0) {
                err = WSAETIMEDOUT;
            } else if (n == SOCKET_ERROR) {
                err = WSAGetLastError();
            } else {
                // Winsock reports a failed attempt in the exception set, others in the
                // write set with the error pending: SO_ERROR tells both.
                int soErr = 0;
                int len = sizeof soErr;
                if (getsockopt(sock->s, SOL_SOCKET, SO_ERROR, (char *)&soErr, &len) != 0)
                    err = WSAGetLastError();
                else if (soErr != 0)
                    err = soErr;
                else if (FD_ISSET(sock->s, &ex))
                    err = WSAECONNREFUSED;
                else
                    err = 0;
            }
        }
    }
    if (err != 0) {
        renewSocket(sock);
        return err;
    }
    // The socket is switched back to blocking for its later users. A failure of this call is not
    // reported.
    u_long blocking = 0;
    ioctlsocket(sock->s, FIONBIO, &blocking);
    return 0;
}

void vxp_tcpClose(VxpTcp sock)
{
    if (!sock)
        return;
    closesocket(sock->s);
    delete sock;
}

/* ---- IP Helper ---- */

long vxp_getIpAddrTable(VxpIpAddrRow *rows, unsigned long *count)
{
    // The first call, with no buffer, only asks for the needed size.
    ULONG size = 0;
    DWORD rc = GetIpAddrTable(NULL, &size, FALSE);
    std::vector<unsigned char> buf;
    // The table can grow between the two calls.
    for (int tries = 0; tries < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++tries) {
        buf.assign(size, 0);
        rc = GetIpAddrTable((PMIB_IPADDRTABLE)buf.data(), &size, FALSE);
    }
    if (rc != NO_ERROR)
        return (long)rc;
    const MIB_IPADDRTABLE *t = (const MIB_IPADDRTABLE *)buf.data();
    unsigned long n = t->dwNumEntries;
    // Same size protocol as the registry calls: with rows null or *count too small, *count
    // receives the needed count. The addresses and masks stay in network byte order.
    if (!rows || *count < n) {
        *count = n;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    for (unsigned long i = 0; i < n; ++i) {
        rows[i].addr = t->table[i].dwAddr;
        rows[i].mask = t->table[i].dwMask;
        rows[i].index = t->table[i].dwIndex;
    }
    *count = n;
    return 0;
}

/* ---- UDP ---- */

struct VxpUdp_ {
    SOCKET s;
};

// addr is in network byte order. A port of 0 lets the system choose one, and boundPort reports the
// port actually bound.
int vxp_udpOpenAt(VxpUdp *sock, uint32_t addr, unsigned short port, unsigned short *boundPort)
{
    *sock = NULL;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = addr;
    local.sin_port = htons(port);
    if (bind(s, (struct sockaddr *)&local, sizeof local) != 0) {
        int err = WSAGetLastError();
        closesocket(s);
        return err;
    }
    if (boundPort) {
        struct sockaddr_in got;
        int len = sizeof got;
        if (getsockname(s, (struct sockaddr *)&got, &len) != 0) {
            int err = WSAGetLastError();
            closesocket(s);
            return err;
        }
        *boundPort = ntohs(got.sin_port);
    }
    // Windows reports an ICMP "port unreachable" for an earlier datagram as a failed receive
    // (WSAECONNRESET); an agent that does not answer must look like a time-out instead.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    // The result is ignored. If the switch is not honoured, vxp_udpRecv skips the resets itself.
    WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, NULL, 0, &returned, NULL,
             NULL);
    VxpUdp_ *u = new (std::nothrow) VxpUdp_;
    if (!u) {
        closesocket(s);
        return WSAENOBUFS;
    }
    u->s = s;
    *sock = u;
    return 0;
}

// Binds to every local address and lets the system pick the port.
int vxp_udpOpen(VxpUdp *sock)
{
    return vxp_udpOpenAt(sock, htonl(INADDR_ANY), 0, NULL);
}

int vxp_udpSend(VxpUdp sock, uint32_t addr, unsigned short port, const void *data, size_t len)
{
    if (!sock)
        return WSAENOTSOCK;
    // 65507 is 65535 minus the 8-byte UDP header and the 20-byte IPv4 header.
    if (len > 65507)
        return WSAEMSGSIZE;
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addr;
    int n = sendto(sock->s, (const char *)data, (int)len, 0, (struct sockaddr *)&to, sizeof to);
    if (n == SOCKET_ERROR)
        return WSAGetLastError();
    return 0;
}

int vxp_udpRecv(VxpUdp sock, void *buf, size_t size, size_t *len, uint32_t *fromAddr,
                unsigned short *fromPort, unsigned long timeoutMs)
{
    if (!sock)
        return WSAENOTSOCK;
    // The deadline is fixed once, so skipped resets do not extend the total wait. Example: a 1000
    // ms timeout with a reset at 300 ms leaves about 700 ms for the next select.
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        unsigned long left = now >= deadline ? 0 : (unsigned long)(deadline - now);
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(sock->s, &rd);
        struct timeval tv;
        tv.tv_sec = (long)(left / 1000);
        tv.tv_usec = (long)(left % 1000) * 1000;
        int n = select(0, &rd, NULL, NULL, &tv);
        if (n == SOCKET_ERROR)
            return WSAGetLastError();
        if (n == 0)
            return VXP_WSAETIMEDOUT;
        struct sockaddr_in from;
        int fromLen = sizeof from;
        // The size is capped to fit recvfrom's int parameter. A datagram larger than the buffer
        // makes recvfrom fail, and its error is returned.
        int got = recvfrom(sock->s, (char *)buf, size > 0x7fffffff ? 0x7fffffff : (int)size, 0,
                           (struct sockaddr *)&from, &fromLen);
        if (got == SOCKET_ERROR) {
            int err = WSAGetLastError();
            // A late ICMP report where the switch above is not honoured: keep waiting.
            if (err == WSAECONNRESET)
                continue;
            return err;
        }
        *len = (size_t)got;
        if (fromAddr)
            *fromAddr = from.sin_addr.s_addr;
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return 0;
    }
}

// Each socket from vxp_udpOpenAt or vxp_udpOpen must be closed exactly once. A null handle is
// ignored.
void vxp_udpClose(VxpUdp sock)
{
    if (!sock)
        return;
    closesocket(sock->s);
    delete sock;
}
