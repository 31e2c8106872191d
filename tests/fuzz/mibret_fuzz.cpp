// Fuzz target for the judge of the MIB get tool's output block: the input is the output that
// follows a "# Common Information" line. The judge must read any bytes to the end without
// fault and answer accepted or rejected; a first line without the first status text is
// always rejected.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "ifmib.h"
#include "vxplat.h"

namespace {

struct Root : FuzzRoot {
    std::string out = winPath(root / "sys" / "vxl_runMIBCom");
    Root() : FuzzRoot("vx_mibret_fuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "vxl_runMIBCom", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }
    long err = 0;
    FILE *fp = vxp_fopen(root.out.c_str(), "r", &err);
    if (fp == nullptr)
        __builtin_trap();
    int rc = vxl_chkMIBRet(fp);
    fclose(fp);
    if (rc != 0 && rc != 18)
        __builtin_trap();
    if (size > 0 && memchr(data, '\0', size) == nullptr) {
        std::string text((const char *)data, size);
        std::string first = text.substr(0, text.find('\n'));
        if (first.find("2.5.0,i,1") == std::string::npos && rc != 18)
            __builtin_trap();
    }
    return 0;
}
