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

// want 0: any free port. A named port is taken even while an earlier connection to it
// lingers in TIME_WAIT, as Windows allows.
intptr_t bindLoopback(int type, unsigned short want, unsigned short *port)
{
    // SOCK_CLOEXEC keeps the socket out of programs the test starts.
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    if (want != 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(want);
    socklen_t len = sizeof sa;
    // getsockname reads back the port actually bound, which is the one the kernel chose when want
    // is 0. Returns the descriptor, or -1 on failure.
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 ||
        (type == SOCK_STREAM && listen(fd, 8) != 0) ||
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

bool readable(int fd, unsigned long timeoutMs)
{
    struct pollfd pfd = {fd, POLLIN, 0};
    // poll gives 1 only when data or a connection is waiting; a timeout (0) or error (-1) returns
    // false.
    return poll(&pfd, 1, static_cast<int>(timeoutMs)) == 1;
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

// Takes one pending connection and closes it at once; false if none arrives within timeoutMs.
bool th_tcpAcceptOnce(intptr_t listener, unsigned long timeoutMs)
{
    if (!readable(static_cast<int>(listener), timeoutMs))
        return false;
    int fd = accept(static_cast<int>(listener), nullptr, nullptr);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

intptr_t th_udpBind(unsigned short *port)
{
    return bindLoopback(SOCK_DGRAM, 0, port);
}

// Sends one datagram back to its sender; true only if the whole datagram went out again. The
// 65536-byte buffer holds any UDP payload.
bool th_udpEchoOnce(intptr_t peer, unsigned long timeoutMs)
{
    if (!readable(static_cast<int>(peer), timeoutMs))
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
    // A negative handle, the failure value of the bind functions, is ignored.
    if (peer >= 0)
        close(static_cast<int>(peer));
}

#endif // _WIN32
