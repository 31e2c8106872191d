// Fuzz target for the INI reader, the file read once, and the suite INI lookups.
// Input: a section name line, a key line, then the INI file's bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "vx/ini.h"
#include "fuzz_root.h"

namespace {


// The suite INI of the fuzzing tool root receives each input.
struct Root : FuzzRoot {
    std::string ini = winPath(root / "sys" / "vxaudit_WIN.ini");
    Root() : FuzzRoot("vx_ini_fuzz") {}
};

std::string takeLine(const uint8_t *&data, size_t &size, const char *fallback)
{
    const uint8_t *nl = (const uint8_t *)memchr(data, '\n', size);
    if (nl == nullptr)
        return fallback;
    std::string line((const char *)data, (size_t)(nl - data));
    size -= (size_t)(nl - data) + 1;
    data = nl + 1;
    return line;
}

// Every output buffer gets a guard tail that must stay untouched.
void checkGuard(const char *buf)
{
    for (size_t i = VX_INI_BUF_SIZE; i < VX_INI_BUF_SIZE + 16; ++i)
        if (buf[i] != '#')
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    std::string section = takeLine(data, size, "S");
    std::string key = takeLine(data, size, "k");
    {
        std::ofstream f(root.root / "sys" / "vxaudit_WIN.ini", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }

    char out[VX_INI_BUF_SIZE + 16];
    char name[VX_INI_BUF_SIZE + 16];
    memset(out, '#', sizeof out);
    memset(name, '#', sizeof name);
    int rc = vxg_readIniString(section.c_str(), out, key.c_str(), root.ini.c_str());
    checkGuard(out);
    if (rc == VX_RC_OK && strlen(out) > VX_INI_BUF_SIZE - 3)
        __builtin_trap();

    // The file read once answers as the reader does.
    memset(name, '#', sizeof name);
    VxIniFile once;
    vxg_opnIniFile(&once, root.ini.c_str());
    int rcOnce = vxg_readIniValue(&once, section.c_str(), name, key.c_str());
    vxg_cloIniFile(&once);
    checkGuard(name);
    if (rcOnce != rc || (rc != VX_RC_FILEOPEN && strcmp(out, name) != 0))
        __builtin_trap();
    memset(name, '#', sizeof name);

    int32_t count = 0;
    vxg_getCommandNum(&count);
    VxInstallInfo info;
    memset(&info, 0, sizeof info);
    vxg_getZEKTFlg(&info);
    vxg_getOptChkStringEx(out, 0);
    checkGuard(out);
    vxg_getOptChkStringEx(out, 1);
    checkGuard(out);
    vxg_getComOptName(out, name, 1);
    checkGuard(out);
    checkGuard(name);
    return 0;
}
