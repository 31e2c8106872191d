// tcplisten: a TCP peer on 127.0.0.1 for a case that must see whether a run connects to a
// port of its choosing. Started as the case's parallel program:
//
//     tcplisten PORT READY DONE TEXT
//
// It listens on 127.0.0.1:PORT and then creates the file READY (the run starts once it is
// there). It accepts every connection, closing each at once, until the file DONE holds TEXT
// (the run under test wrote its last trace record). Paths are relative to the current folder.
// The log "tcplisten.log" there receives "listening PORT", then "accepted" for each
// connection, then "done". Exit 0; 2 the port cannot be had (READY is not made); 3 DONE never
// held TEXT within 120 seconds.
#include "testhost.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void logLine(const char *text)
{
    FILE *log = fopen("tcplisten.log", "ab");
    if (log == nullptr)
        return;
    fprintf(log, "%s\n", text);
    fclose(log);
}

bool fileHolds(const char *path, const char *text)
{
    FILE *f = fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return bytes.find(text) != std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: tcplisten PORT READY DONE TEXT\n");
        return 2;
    }
    const unsigned long port = strtoul(argv[1], nullptr, 10);
    intptr_t listener = port > 0 && port < 65536 ? th_tcpListenAt((unsigned short)port) : -1;
    if (listener < 0) {
        fprintf(stderr, "tcplisten: 127.0.0.1:%s cannot be had\n", argv[1]);
        return 2;
    }
    std::string listening = std::string("listening ") + argv[1];
    logLine(listening.c_str());
    FILE *ready = fopen(argv[2], "wb");
    if (ready != nullptr)
        fclose(ready);
    // 50 ms turns: the run's end is noticed quickly, a connection at any time is counted.
    for (int turn = 0; turn < 2400; ++turn) {
        if (th_tcpAcceptOnce(listener, 50)) {
            logLine("accepted");
            continue;
        }
        if (fileHolds(argv[3], argv[4])) {
            // A connection made just before the last record still waits in the backlog.
            while (th_tcpAcceptOnce(listener, 0))
                logLine("accepted");
            logLine("done");
            th_closePeer(listener);
            return 0;
        }
    }
    th_closePeer(listener);
    fprintf(stderr, "tcplisten: %s never held the text\n", argv[3]);
    return 3;
}
