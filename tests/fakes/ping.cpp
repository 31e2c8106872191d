// ping: a stand-in for the system's ping command. A case places it in the host's system
// folder (host/drives/c/Windows/system32/ping.exe), where the checks start ping.exe by its
// full path, and it reads its script, ping_script.txt, from the current folder: each line is
// "HOST TEXT", and a ping of HOST (the first argument, compared byte for byte) prints
// "Pinging HOST with 64 bytes of data:" and then TEXT as the reply line (for example
// "Reply from 127.0.0.1: bytes=64 time<1ms TTL=128") and exits with 0. A host that no line
// names prints "Request timed out." and exits with 1. Every call appends its arguments, each
// in brackets, as one line to ping.log.
#include "fakeutil.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The scripted reply text for host into reply; false when no line names the host.
bool replyFor(const char *host, std::string *reply)
{
    FILE *in = fopen("ping_script.txt", "rb");
    if (in == nullptr)
        return false;
    char buf[4096];
    bool found = false;
    size_t hostLen = strlen(host);
    while (fgets(buf, sizeof buf, in) != nullptr) {
        size_t n = strlen(buf);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
            buf[--n] = '\0';
        if (n > hostLen && strncmp(buf, host, hostLen) == 0 && buf[hostLen] == ' ') {
            *reply = buf + hostLen + 1;
            found = true;
            break;
        }
    }
    fclose(in);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    fakeutil::logBracketed("ping.log", argc, argv);
    if (argc < 2) {
        printf("ping: no destination\n");
        return 1;
    }
    std::string reply;
    printf("\nPinging %s with 64 bytes of data:\n", argv[1]);
    if (!replyFor(argv[1], &reply)) {
        printf("Request timed out.\n");
        fflush(stdout);
        return 1;
    }
    printf("%s\n", reply.c_str());
    fflush(stdout);
    return 0;
}
