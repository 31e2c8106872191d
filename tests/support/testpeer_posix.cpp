// Loopback peers for socket tests on Linux (declared in testhost.h).
#ifndef _WIN32

#include "testhost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

intptr_t bindLoopback(int type, unsigned short *port)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 ||
        (type == SOCK_STREAM && listen(fd, 8) != 0) ||
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

} // namespace

intptr_t th_tcpListen(unsigned short *port)
{
    return bindLoopback(SOCK_STREAM, port);
}

intptr_t th_udpBind(unsigned short *port)
{
    return bindLoopback(SOCK_DGRAM, port);
}

bool th_udpEchoOnce(intptr_t peer, unsigned long timeoutMs)
{
    struct pollfd pfd = {static_cast<int>(peer), POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(timeoutMs)) != 1)
        return false;
    char buf[65536];
    struct sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(static_cast<int>(peer), buf, sizeof buf, 0, reinterpret_cast<struct sockaddr *>(&from), &len);
    if (n < 0)
        return false;
    return sendto(static_cast<int>(peer), buf, static_cast<size_t>(n), 0,
                  reinterpret_cast<struct sockaddr *>(&from), len) == n;
}

void th_closePeer(intptr_t peer)
{
    if (peer >= 0)
        close(static_cast<int>(peer));
}

#endif // _WIN32
