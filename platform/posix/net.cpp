/*
 * Windows Sockets on Linux sockets. As with Winsock, nothing works before vxp_wsaStartup
 * (10093). On a simulated host names and addresses come from its [resolve] and [reverse]
 * tables and the address table from [net] addresses; the bare host asks the machine.
 */
#include "host.h"

#include "vxplat.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

using vxposix::currentHost;
using vxposix::Host;
using vxposix::wsaError;

namespace {

// Returned for a null socket handle; kWsaEFault below is returned for null pointer arguments.
const int kWsaENotSock = 10038;
const int kWsaEFault = 10014;
// Successful vxp_wsaStartup calls not yet matched by vxp_wsaCleanup; the look-ups and socket opens
// check it through started() and fail with VXP_WSANOTINITIALISED while it is zero.
int startups = 0;

bool started()
{
    return startups > 0;
}

// Maps getaddrinfo/getnameinfo codes to WSA numbers; any code not listed becomes
// VXP_WSANO_RECOVERY. EAI_NODATA and EAI_ADDRFAMILY are not defined by every C library, hence the
// guards.
int gaiError(int e)
{
    switch (e) {
    case EAI_NONAME: return VXP_WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return VXP_WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA: return VXP_WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return VXP_WSANO_DATA;
#endif
    case EAI_MEMORY: return 10055;
    default: return VXP_WSANO_RECOVERY;
    }
}

std::string dotted(uint32_t addr)
{
    char buf[16];
    vxp_inetNtoa(addr, buf);
    return buf;
}

} // namespace

// Checked in order: a malformed host.ini, then the host's configured startup error, then the
// version. Only a full success increments the count, so a failed startup needs no cleanup. Any
// major of 1 or more is accepted whatever the minor.
int vxp_wsaStartup(int major, int minor)
{
    std::shared_ptr<const Host> h = currentHost();
    if (h->iniError)
        return VXP_WSASYSNOTREADY;
    if (h->wsaStartupError)
        return h->wsaStartupError;
    if (major < 1)
        return VXP_WSAVERNOTSUPPORTED;
    ++startups;
    return 0;
}

// An unmatched cleanup leaves the count at zero rather than going negative.
void vxp_wsaCleanup(void)
{
    if (startups > 0)
        --startups;
}

// A null text yields 0xFFFFFFFF, the value inet_addr also returns for text it cannot parse.
uint32_t vxp_inetAddr(const char *text)
{
    if (!text)
        return 0xFFFFFFFFu;
    return inet_addr(text);
}

void vxp_inetNtoa(uint32_t addr, char *out)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&addr);
    snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

int vxp_nameToIPv4(const char *name, uint32_t *addrs, int maxAddrs, int *count)
{
    if (!started())
        return VXP_WSANOTINITIALISED;
    if (!name || !count || (maxAddrs > 0 && !addrs))
        return kWsaEFault;
    *count = 0;
    struct in_addr a;
    // A dotted literal needs no look-up; with maxAddrs 0 it still succeeds, with *count left at 0.
    if (inet_pton(AF_INET, name, &a) == 1) {
        /* a dotted address is its own answer, without a look-up */
        if (maxAddrs > 0) {
            addrs[0] = a.s_addr;
            *count = 1;
        }
        return 0;
    }
    std::shared_ptr<const Host> h = currentHost();
    if (!h->bare) {
        if (h->iniError)
            return VXP_WSANO_RECOVERY;
        // The key is lower-cased because the [resolve] names are stored in lower case.
        auto it = h->resolve.find(vxposix::lowerAscii(name));
        if (it == h->resolve.end())
            return VXP_WSAHOST_NOT_FOUND;
        // A name listed with no addresses is known but has no data, which differs from an unknown
        // name.
        if (it->second.empty())
            return VXP_WSANO_DATA;
        size_t p = 0;
        const std::string &list = it->second;
        while (p <= list.size() && *count < maxAddrs) {
            size_t c = list.find(',', p);
            std::string item = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            if (inet_pton(AF_INET, item.c_str(), &a) == 1)
                addrs[(*count)++] = a.s_addr;
            if (c == std::string::npos)
                break;
            p = c + 1;
        }
        return 0;
    }
    // The stream hint keeps getaddrinfo from listing each address once per socket type; repeats
    // that remain are dropped below, in the order they first appear.
    struct addrinfo hints, *res = nullptr;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    int rc = getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0)
        return gaiError(rc);
    for (struct addrinfo *ai = res; ai && *count < maxAddrs; ai = ai->ai_next) {
        uint32_t v = reinterpret_cast<struct sockaddr_in *>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (int i = 0; i < *count; ++i)
            seen = seen || addrs[i] == v;
        if (!seen)
            addrs[(*count)++] = v;
    }
    freeaddrinfo(res);
    return 0;
}

int vxp_ipv4ToName(uint32_t addr, char *name, size_t size)
{
    if (!started())
        return VXP_WSANOTINITIALISED;
    if (!name || size == 0)
        return kWsaEFault;
    // The buffer holds "" on every failure after this point.
    name[0] = '\0';
    std::string found;
    std::shared_ptr<const Host> h = currentHost();
    if (!h->bare) {
        if (h->iniError)
            return VXP_WSANO_RECOVERY;
        auto it = h->reverse.find(dotted(addr));
        if (it == h->reverse.end())
            return VXP_WSAHOST_NOT_FOUND;
        found = it->second;
    } else {
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = addr;
        char host[NI_MAXHOST];
        // NI_NAMEREQD makes an address without a name fail instead of returning its dotted text.
        int rc = getnameinfo(reinterpret_cast<struct sockaddr *>(&sa), sizeof sa, host, sizeof host,
                             nullptr, 0, NI_NAMEREQD);
        if (rc != 0)
            return gaiError(rc);
        found = host;
    }
    // The size counts the terminator: a 5-letter name needs size 6, and anything smaller returns
    // insufficient buffer with name left "".
    if (found.size() + 1 > size)
        return VXP_ERROR_INSUFFICIENT_BUFFER;
    memcpy(name, found.c_str(), found.size() + 1);
    return 0;
}

// tried records that a connect was attempted on fd; connected is set only after one succeeds.
struct VxpTcp_ {
    int fd;
    bool tried;
    bool connected;
};

int vxp_tcpOpen(VxpTcp *sock)
{
    if (!sock)
        return kWsaEFault;
    *sock = nullptr;
    if (!started())
        return VXP_WSANOTINITIALISED;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return wsaError(errno);
    // The nothrow allocation lets a memory failure close the socket and return 10055 instead of
    // throwing.
    VxpTcp s = new (std::nothrow) VxpTcp_{fd, false, false};
    if (!s) {
        close(fd);
        return 10055;
    }
    *sock = s;
    return 0;
}

int vxp_tcpConnect(VxpTcp sock, uint32_t addr, unsigned short port, unsigned long timeoutMs)
{
    if (!sock)
        return kWsaENotSock;
    if (sock->connected)
        return 10056;   /* WSAEISCONN */
    // A simulated timeout matches the address and either port 0 (any) or the same port. It sleeps
    // the caller's timeout, or 21000 ms when that is 0, and fails without touching the socket or
    // setting tried.
    for (const auto &t : currentHost()->tcpTimeouts)
        if (t.first == addr && (t.second == 0 || t.second == port)) {
            vxp_sleep(timeoutMs ? timeoutMs : 21000);
            return VXP_WSAETIMEDOUT;
        }
    // The new socket is made before the old one is closed, so a failure leaves the handle with its
    // previous descriptor.
    if (sock->tried) {
        /* Linux will not connect a socket again after a failed attempt; Winsock will */
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return wsaError(errno);
        close(sock->fd);
        sock->fd = fd;
    }
    sock->tried = true;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    // The connect runs non-blocking so poll can apply timeoutMs (0 waits without limit); the
    // original flags are restored whatever the outcome.
    int flags = fcntl(sock->fd, F_GETFL);
    fcntl(sock->fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(sock->fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    int err = rc == 0 ? 0 : errno;
    // When poll reports readiness, SO_ERROR holds the connect's result; a poll that runs out of
    // time is reported as ETIMEDOUT.
    if (err == EINPROGRESS) {
        struct pollfd pfd = {sock->fd, POLLOUT, 0};
        int n;
        while ((n = poll(&pfd, 1, timeoutMs ? static_cast<int>(timeoutMs) : -1)) < 0 && errno == EINTR) {
        }
        if (n == 0) {
            err = ETIMEDOUT;
        } else {
            socklen_t len = sizeof err;
            if (getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
    }
    fcntl(sock->fd, F_SETFL, flags);
    if (err != 0)
        return wsaError(err);
    sock->connected = true;
    return 0;
}

void vxp_tcpClose(VxpTcp sock)
{
    if (!sock)
        return;
    close(sock->fd);
    delete sock;
}

// Uses the two-call size protocol: null rows or a *count too small sets *count to the rows needed
// and returns insufficient buffer, e.g. 3 rows with *count 2 sets *count to 3.
long vxp_getIpAddrTable(VxpIpAddrRow *rows, unsigned long *count)
{
    if (!count)
        return VXP_ERROR_INVALID_PARAMETER;
    std::vector<VxpIpAddrRow> table;
    std::shared_ptr<const Host> h = currentHost();
    if (!h->bare) {
        if (h->iniError)
            return h->iniError;
        if (h->ipAddrTableError)
            return h->ipAddrTableError;
        if (h->haveAddresses) {
            for (size_t i = 0; i < h->addresses.size(); ++i)
                table.push_back({h->addresses[i].addr, h->addresses[i].mask, static_cast<unsigned long>(i + 1)});
        } else {
            table.push_back({htonl(INADDR_LOOPBACK), htonl(0xFF000000u), 1});
        }
    } else {
        struct ifaddrs *ifa = nullptr;
        if (getifaddrs(&ifa) != 0)
            return VXP_ERROR_NOT_ENOUGH_MEMORY;
        // Only IPv4 entries are kept; an interface without a netmask gets mask 0, and the index
        // comes from the interface name.
        for (struct ifaddrs *i = ifa; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            VxpIpAddrRow r;
            r.addr = reinterpret_cast<struct sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
            r.mask = i->ifa_netmask ? reinterpret_cast<struct sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr : 0;
            r.index = if_nametoindex(i->ifa_name);
            table.push_back(r);
        }
        freeifaddrs(ifa);
    }
    if (!rows || *count < table.size()) {
        *count = static_cast<unsigned long>(table.size());
        return VXP_ERROR_INSUFFICIENT_BUFFER;
    }
    for (size_t i = 0; i < table.size(); ++i)
        rows[i] = table[i];
    *count = static_cast<unsigned long>(table.size());
    return 0;
}

struct VxpUdp_ {
    int fd;
};

// getsockname after bind reports the port the kernel chose when port is 0, which is returned
// through boundPort.
int vxp_udpOpenAt(VxpUdp *sock, uint32_t addr, unsigned short port, unsigned short *boundPort)
{
    if (!sock)
        return kWsaEFault;
    *sock = nullptr;
    if (!started())
        return VXP_WSANOTINITIALISED;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return wsaError(errno);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len) != 0) {
        int e = errno;
        close(fd);
        return wsaError(e);
    }
    VxpUdp s = new (std::nothrow) VxpUdp_{fd};
    if (!s) {
        close(fd);
        return 10055;
    }
    if (boundPort)
        *boundPort = ntohs(sa.sin_port);
    *sock = s;
    return 0;
}

int vxp_udpOpen(VxpUdp *sock)
{
    // Any local address, with a port chosen by the kernel.
    return vxp_udpOpenAt(sock, htonl(INADDR_ANY), 0, nullptr);
}

int vxp_udpSend(VxpUdp sock, uint32_t addr, unsigned short port, const void *data, size_t len)
{
    if (!sock)
        return kWsaENotSock;
    std::shared_ptr<const Host> h = currentHost();
    if (h->iniError)
        return VXP_WSANO_RECOVERY;
    // Datagrams to port 161 go to the host's snmpPort when one is set (e.g. 1161); vxp_udpRecv
    // reports replies from that port as coming from 161.
    if (port == 161 && h->snmpPort)
        port = static_cast<unsigned short>(h->snmpPort);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    ssize_t n = sendto(sock->fd, data, len, 0, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    if (n < 0)
        return wsaError(errno);
    return 0;
}

int vxp_udpRecv(VxpUdp sock, void *buf, size_t size, size_t *len, uint32_t *fromAddr,
                unsigned short *fromPort, unsigned long timeoutMs)
{
    if (!sock)
        return kWsaENotSock;
    if (!buf || !len)
        return kWsaEFault;
    struct pollfd pfd = {sock->fd, POLLIN, 0};
    int n;
    // timeoutMs 0 makes poll return at once, so a receive with no datagram waiting times out
    // immediately.
    while ((n = poll(&pfd, 1, static_cast<int>(timeoutMs))) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return wsaError(errno);
    if (n == 0)
        return VXP_WSAETIMEDOUT;
    struct sockaddr_in sa;
    socklen_t salen = sizeof sa;
    memset(&sa, 0, sizeof sa);
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it exceeded size, which
    // is how the cut is detected below.
    ssize_t got = recvfrom(sock->fd, buf, size, MSG_TRUNC, reinterpret_cast<struct sockaddr *>(&sa), &salen);
    if (got < 0)
        return wsaError(errno);
    unsigned short port = ntohs(sa.sin_port);
    int snmpPort = currentHost()->snmpPort;
    if (snmpPort && port == snmpPort)
        port = 161;     /* the stand-in answers for the agent port it replaces */
    if (fromAddr)
        *fromAddr = sa.sin_addr.s_addr;
    if (fromPort)
        *fromPort = port;
    // Example: a 1500-byte datagram into a 512-byte buffer sets *len to 512 and returns 10040; the
    // sender fields are still filled.
    if (static_cast<size_t>(got) > size) {
        *len = size;
        return 10040;   /* WSAEMSGSIZE: the datagram did not fit and was cut */
    }
    *len = static_cast<size_t>(got);
    return 0;
}

void vxp_udpClose(VxpUdp sock)
{
    if (!sock)
        return;
    close(sock->fd);
    delete sock;
}
