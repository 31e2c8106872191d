// Fuzz target for the readers of the firewall command outputs.
// Input: a port line, a protocol line, a program path line, then the output's bytes; every
// reader runs on the same output for both profiles.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "fwreaders.h"

namespace {

struct Root : FuzzRoot {
    std::string file = winPath(root / "sys" / "netsh.txt");
    Root() : FuzzRoot("vx_fwreaders_fuzz") {}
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

// Every buffer gets a guard tail that must stay untouched, and its text must fit.
void checkBuffer(const char *buf)
{
    for (size_t i = VX_FW_TEXT_SIZE; i < VX_FW_TEXT_SIZE + 16; ++i)
        if (buf[i] != '#')
            __builtin_trap();
    if (memchr(buf, '\0', VX_FW_TEXT_SIZE) == nullptr)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    std::string port = takeLine(data, size, "80");
    std::string protocol = takeLine(data, size, "TCP");
    std::string path = takeLine(data, size, "C:\\a.exe");
    {
        std::ofstream f(root.root / "sys" / "netsh.txt", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }
    FILE *fp = vxp_fopen(root.file.c_str(), "r", nullptr);
    if (fp == nullptr)
        return 0;
    char mode[VX_FW_TEXT_SIZE + 16];
    char scope[VX_FW_TEXT_SIZE + 16];
    memset(mode, '#', sizeof mode);
    memset(scope, '#', sizeof scope);

    int rc = vxl_scanCurProfile(fp, mode);
    checkBuffer(mode);
    if (rc == 0 && strcmp(mode, "STANDARD") != 0 && strcmp(mode, "DOMAIN") != 0)
        __builtin_trap();
    for (int isStandard = 0; isStandard <= 1; ++isStandard) {
        rewind(fp);
        vxl_scanFirewallSetting(fp, isStandard);
        rc = vxl_getFWPrtPro(fp, protocol.c_str(), isStandard, port.c_str(), mode, scope);
        checkBuffer(mode);
        checkBuffer(scope);
        if ((rc == 0) != (mode[0] != '\0'))
            __builtin_trap();
        rc = vxl_getFWPrcPath(fp, scope, isStandard, path.c_str(), mode);
        checkBuffer(mode);
        checkBuffer(scope);
        if ((rc == 0) != (mode[0] != '\0'))
            __builtin_trap();
    }
    fclose(fp);
    return 0;
}
