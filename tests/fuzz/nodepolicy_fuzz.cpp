// Fuzz target for the node policy and node table readers. The input up to its first 0x01
// byte is a policy file, the rest a node table; the policy is read as both kinds, then the
// table once per policy list, as the checks do.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "nodepolicy.h"
#include "vx/strings.h"

namespace {

struct Root : FuzzRoot {
    std::string policy = winPath(root / "sys" / "nmhm.ini");
    std::string table = winPath(root / "sys" / "NOD_050100.csv");
    Root() : FuzzRoot("vx_nodepolicy_fuzz") {}
};

void put(const std::filesystem::path &p, const uint8_t *data, size_t size)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write((const char *)data, (std::streamsize)size);
}

template <size_t N>
bool cleanText(const char (&field)[N])
{
    const void *nul = memchr(field, '\0', N);
    return nul != nullptr && strchr(field, '"') == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    const uint8_t *split = (const uint8_t *)memchr(data, 0x01, size);
    size_t policySize = split != nullptr ? (size_t)(split - data) : size;
    put(root.root / "sys" / "nmhm.ini", data, policySize);
    size_t rest = split != nullptr ? size - policySize - 1 : 0;
    put(root.root / "sys" / "NOD_050100.csv", split != nullptr ? split + 1 : data, rest);

    RecList<NMPRec> monitor;
    RecList<NMPRec> display;
    if (vxl_getNMPList(root.policy.c_str(), &monitor, 1) != VX_RC_OK ||
        vxl_getNMPList(root.policy.c_str(), &display, 2) != VX_RC_OK ||
        monitor.count != display.count)
        __builtin_trap();
    for (int32_t i = 0; i < monitor.count; ++i) {
        const NMPRec &e = monitor.items[i];
        if (!cleanText(e.settingId) || e.funcKind != 1 ||
            strcmp(e.settingId, display.items[i].settingId) != 0)
            __builtin_trap();
        // Entries of one list are all different.
        for (int32_t j = 0; j < i; ++j)
            if (strcmp(e.settingId, monitor.items[j].settingId) == 0 &&
                e.checkFlag == monitor.items[j].checkFlag)
                __builtin_trap();
    }

    RecList<NODRec> nodes;
    if (vxl_getNODList(&monitor, root.table.c_str(), &nodes) != VX_RC_OK ||
        vxl_getNODList(&display, root.table.c_str(), &nodes) != VX_RC_OK)
        __builtin_trap();
    for (int32_t i = 0; i < nodes.count; ++i) {
        const NODRec &n = nodes.items[i];
        if (!cleanText(n.hostName) || !cleanText(n.ipAddress) || !cleanText(n.community) ||
            n.probeResult != 0 || n.funcKind < 1 || n.funcKind > 3)
            __builtin_trap();
        // With one policy read as both kinds every node is named by both.
        if (n.funcKind != 3)
            __builtin_trap();
        for (int32_t j = 0; j < i; ++j) {
            const NODRec &m = nodes.items[j];
            if (strcmp(n.hostName, m.hostName) == 0 && strcmp(n.ipAddress, m.ipAddress) == 0 &&
                strcmp(n.community, m.community) == 0 && n.checkFlag == m.checkFlag)
                __builtin_trap();
        }
    }
    vxg_freeList(&nodes);
    vxg_freeList(&display);
    vxg_freeList(&monitor);
    return 0;
}
