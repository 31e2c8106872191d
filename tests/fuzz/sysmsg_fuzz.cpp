// Fuzz target for the console message table loader and the escape conversion.
// Input: the bytes of "SysMessage.csv".
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "vx/sysmsg.h"
#include "escape_reference.h"
#include "fuzz_root.h"

namespace {


// SysMessage.csv of the fuzzing tool root receives each input.
struct Root : FuzzRoot {
    Root() : FuzzRoot("vx_sysmsg_fuzz") {}
    ~Root() { vxg_endSysMessage(); }
};

void checkConversion(const char *text)
{
    size_t len = strnlen(text, VX_SYSMSG_TEXT_MAX + 1);
    if (len > VX_SYSMSG_TEXT_MAX)
        abort();
    char once[VX_SYSMSG_TEXT_MAX + 1];
    memcpy(once, text, len + 1);
    vxg_cnvEscString(once);
    if (strlen(once) > len)
        abort();
    char twice[VX_SYSMSG_TEXT_MAX + 1];
    memcpy(twice, once, strlen(once) + 1);
    vxg_cnvEscString(twice);
    if (strcmp(once, twice) != 0)
        abort(); // a converted text must hold no escape any more
    if (len <= 256 && referenceConvert(text) != once)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "SysMessage.csv", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    int rc = vxg_startSysMessage();
    const VxSysMsgList *list = g_vxFrame.sysMessages;
    if (rc == VX_RC_OK) {
        if (list == nullptr)
            abort();
        for (uint32_t i = 0; i < list->count; ++i) {
            const VxSysMsgEntry &e = list->entries[i];
            if (memchr(e.id, '\0', sizeof e.id) == nullptr ||
                memchr(e.text, '\0', sizeof e.text) == nullptr)
                abort();
            checkConversion(e.text);
        }
    } else if (list != nullptr) {
        abort(); // a failed load leaves no table
    }
    vxg_endSysMessage();
    return 0;
}
