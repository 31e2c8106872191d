// Fuzz target for the name resolution check's readers: the node listing read from a file, and
// the dotted-address test on the same bytes taken as one text.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>

#include "nameprobe_core.h"
#include "vx/strings.h"
#include "fuzz_root.h"

namespace {

struct Root : FuzzRoot {
    std::string input = winPath(root / "sys" / "listing.txt");
    Root() : FuzzRoot("vx_nameprobe_fuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "listing.txt", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }

    RecList<HostsInfo> list;
    FILE *fp = vxp_fopen(root.input.c_str(), "r", nullptr);
    if (fp == nullptr)
        __builtin_trap();
    vxl_readNodeNames(fp, &list, "fuzz");
    fclose(fp);
    for (int32_t i = 0; i < list.count; ++i) {
        const HostsInfo &n = list.items[i];
        // A name is terminated within its room, never empty, and holds no tab.
        if (memchr(n.name, '\0', sizeof n.name) == nullptr || n.name[0] == '\0' ||
            strchr(n.name, '\t') != nullptr || n.ipAddr[0] != '\0' || n.hostName[0] != '\0')
            __builtin_trap();
        for (int32_t j = 0; j < i; ++j)
            if (strcmp(n.name, list.items[j].name) == 0)
                __builtin_trap();
    }
    vxg_freeList(&list);

    std::string text((const char *)data, strnlen((const char *)data, size));
    int rc = vxg_chkIpAddr(text.c_str());
    if (rc != 0 && rc != -1)
        __builtin_trap();
    // An accepted text is made of digits and dots only.
    if (rc == 0 && text.find_first_not_of("0123456789.") != std::string::npos)
        __builtin_trap();
    return 0;
}
