// Loopback peers for socket tests on Windows (declared in testhost.h). Each peer holds a
// Winsock start-up of its own and gives it back when closed, so a test that checks what
// happens before vxp_wsaStartup still sees Winsock unstarted once its peers are gone.
#ifdef _WIN32

#include "testhost.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string.h>

namespace {

// want 0: any free port.
intptr_t bindLoopback(int type, unsigned short want, unsigned short *port)
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return -1;
    SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return -1;
    }
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(want);
    int len = sizeof sa;
    if (bind(s, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 ||
        (type == SOCK_STREAM && listen(s, 8) != 0) ||
        getsockname(s, reinterpret_cast<struct sockaddr *>(&sa), &len) != 0) {
        closesocket(s);
        WSACleanup();
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return static_cast<intptr_t>(s);
}

bool readable(SOCKET s, unsigned long timeoutMs)
{
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    struct timeval tv;
    tv.tv_sec = static_cast<long>(timeoutMs / 1000);
    tv.tv_usec = static_cast<long>(timeoutMs % 1000) * 1000;
    return select(0, &rd, nullptr, nullptr, &tv) == 1;
}

} // namespace

intptr_t th_tcpListen(unsigned short *port)
{
    return bindLoopback(SOCK_STREAM, 0, port);
}

intptr_t th_tcpListenAt(unsigned short port)
{
    unsigned short got = 0;
    return bindLoopback(SOCK_STREAM, port, &got);
}

bool th_tcpAcceptOnce(intptr_t listener, unsigned long timeoutMs)
{
    SOCKET s = static_cast<SOCKET>(listener);
    if (!readable(s, timeoutMs))
        return false;
    SOCKET c = accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET)
        return false;
    closesocket(c);
    return true;
}

intptr_t th_udpBind(unsigned short *port)
{
    return bindLoopback(SOCK_DGRAM, 0, port);
}

bool th_udpEchoOnce(intptr_t peer, unsigned long timeoutMs)
{
    SOCKET s = static_cast<SOCKET>(peer);
    if (!readable(s, timeoutMs))
        return false;
    static char buf[65536];
    struct sockaddr_in from;
    int len = sizeof from;
    int n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<struct sockaddr *>(&from), &len);
    if (n < 0)
        return false;
    return sendto(s, buf, n, 0, reinterpret_cast<struct sockaddr *>(&from), len) == n;
}

void th_closePeer(intptr_t peer)
{
    if (peer < 0)
        return;
    closesocket(static_cast<SOCKET>(peer));
    WSACleanup();
}

#endif // _WIN32
