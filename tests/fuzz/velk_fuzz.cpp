// Fuzz target for the resource distribution readers: the settings file "velk.dat", the node
// listing and the list of started services, each reading the same input as a file.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>

#include "vx/cluster.h"
#include "vx/strings.h"
#include "fuzz_root.h"

namespace {

struct Root : FuzzRoot {
    std::string input = winPath(root / "sys" / "velk.dat");
    Root() : FuzzRoot("vx_velk_fuzz") {}
};

FILE *reopen(const Root &root)
{
    return vxp_fopen(root.input.c_str(), "r", nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "velk.dat", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }

    // The value buffer gets a guard tail that must stay untouched.
    char value[VX_VELK_VALUE_SIZE + 16];
    memset(value, '#', sizeof value);
    FILE *fp = reopen(root);
    if (fp == nullptr)
        __builtin_trap();
    int rc = vxl_readVelkFileValue(fp, "schedule", value);
    fclose(fp);
    for (size_t i = VX_VELK_VALUE_SIZE; i < sizeof value; ++i)
        if (value[i] != '#')
            __builtin_trap();
    if (strlen(value) >= VX_VELK_VALUE_SIZE || (rc != VX_RC_OK && value[0] != '\0'))
        __builtin_trap();

    RecList<VelkNodeInfo> list;
    fp = reopen(root);
    if (fp == nullptr)
        __builtin_trap();
    vxl_readVelkNodeLst(fp, &list, "fuzz");
    fclose(fp);
    for (int32_t i = 0; i < list.count; ++i) {
        const VelkNodeInfo &n = list.items[i];
        // Every field is terminated within its room.
        if (memchr(n.host, '\0', sizeof n.host) == nullptr ||
            memchr(n.column6, '\0', sizeof n.column6) == nullptr ||
            memchr(n.column12, '\0', sizeof n.column12) == nullptr)
            __builtin_trap();
    }
    vxg_freeList(&list);

    int32_t running = -1;
    fp = reopen(root);
    if (fp == nullptr)
        __builtin_trap();
    vxl_readVelkServices(fp, &running, "fuzz");
    fclose(fp);
    if (running != 0 && running != 1)
        __builtin_trap();
    return 0;
}
