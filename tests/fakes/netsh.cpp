// netsh: a stand-in for the firewall commands a test's program runs. A case places it in the
// host's system folder (host/drives/c/Windows/system32/netsh.exe), where the firewall check
// starts netsh.exe by its full path, and it reads its scripts from the current folder:
//   firewall show currentprofile        prints netsh_currentprofile.txt
//   firewall show opmode                prints netsh_opmode.txt
//   firewall show portopening ENABLE    prints netsh_portopening.txt
//   firewall show allowedprogram ENABLE prints netsh_allowedprogram.txt
// The file's bytes go to standard output as they are (a Windows console stream turns LF into
// CR LF, as the real command's output has). A missing script prints nothing and exits with 1;
// other arguments print "netsh: unexpected arguments" and exit with 1. Every call appends its
// arguments, each in brackets, as one line to netsh.log.
#include "fakeutil.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The script for the arguments, or NULL when they are not a firewall show command.
const char *scriptFor(int argc, char **argv)
{
    if (argc < 4 || strcmp(argv[1], "firewall") != 0 || strcmp(argv[2], "show") != 0)
        return nullptr;
    const char *what = argv[3];
    if (argc == 4 && strcmp(what, "currentprofile") == 0)
        return "netsh_currentprofile.txt";
    if (argc == 4 && strcmp(what, "opmode") == 0)
        return "netsh_opmode.txt";
    if (argc == 5 && strcmp(argv[4], "ENABLE") == 0) {
        if (strcmp(what, "portopening") == 0)
            return "netsh_portopening.txt";
        if (strcmp(what, "allowedprogram") == 0)
            return "netsh_allowedprogram.txt";
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    fakeutil::logBracketed("netsh.log", argc, argv);
    const char *script = scriptFor(argc, argv);
    if (script == nullptr) {
        printf("netsh: unexpected arguments\n");
        return 1;
    }
    FILE *in = fopen(script, "rb");
    if (in == nullptr)
        return 1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        fwrite(buf, 1, n, stdout);
    fclose(in);
    fflush(stdout);
    return 0;
}
