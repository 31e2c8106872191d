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

namespace {

namespace fs = std::filesystem;

std::string winPath(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// A tool root of this process: root/sys/SysMessage.csv receives each input. No trace
// folder, so the loader's records are dropped instead of filling the disk.
struct Root {
    fs::path root;
    std::string base;
    Root()
    {
        std::random_device rd;
        root = fs::temp_directory_path() /
               ("vx_sysmsg_fuzz_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root / "sys");
        base = winPath(root);
        g_vxFrame.basePath = &base[0];
        g_vxFrame.programName = nullptr;
    }
    ~Root()
    {
        vxg_endSysMessage();
        g_vxFrame.basePath = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The conversion by its literal rule, for short texts only (it is quadratic).
std::string referenceConvert(std::string s)
{
    static const char kinds[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                    {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'\\', '\\'},
                                    {'\'', '\''}, {'"', '"'}};
    for (const auto &k : kinds) {
        const std::string seq{'\\', k[0]};
        for (size_t pos; (pos = s.find(seq)) != std::string::npos;)
            s.replace(pos, 2, 1, k[1]);
    }
    return s;
}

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
