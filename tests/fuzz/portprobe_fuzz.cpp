// Fuzz target for the reading of ping's captured output and the ping destination guard.
// Input: the output's bytes; the same bytes, cut at the first line feed, as a destination.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "runping.h"

namespace {

struct Root : FuzzRoot {
    std::string file = winPath(root / "sys" / "ping.txt");
    Root() : FuzzRoot("vx_portprobe_fuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "ping.txt", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }
    FILE *fp = vxp_fopen(root.file.c_str(), "r", nullptr);
    if (fp == nullptr)
        return 0;
    int rc = vxl_scanPingOutput(fp);
    fclose(fp);
    std::string text((const char *)data, size);
    // A reply can only be seen when the marker is in the bytes at all.
    if (rc == 0 && text.find(VX_PING_REPLY) == std::string::npos)
        __builtin_trap();
    if (rc != 0 && rc != 18 && rc != -9993)
        __builtin_trap();
    std::string dest = text.substr(0, text.find('\n'));
    if (strlen(dest.c_str()) == dest.size() && vxl_isPingDest(dest.c_str()) == 1 &&
        dest.find_first_of(" \t&|<>^%\"';()") != std::string::npos)
        __builtin_trap();
    return 0;
}
