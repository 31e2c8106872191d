// Fuzz target for the reader of mibfetch's captured output: the input is the output file.
// Without NUL bytes the answer must be found exactly when the object name occurs at all
// (it holds no blank or line end, so any occurrence lies inside one trimmed line).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "runmibfetch.h"
#include "vxplat.h"

namespace {

struct Root : FuzzRoot {
    std::string out = winPath(root / "sys" / "vxl_runMibfetch");
    Root() : FuzzRoot("vx_agentout_fuzz") {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        std::ofstream f(root.root / "sys" / "vxl_runMibfetch", std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }
    long err = 0;
    FILE *fp = vxp_fopen(root.out.c_str(), "r", &err);
    if (fp == nullptr)
        __builtin_trap();
    static const char kName[] = "ifOperStatus";
    int rc = vxl_scanMibfetchOut(fp, kName);
    fclose(fp);
    if (rc != 0 && rc != 18)
        __builtin_trap();
    if (memchr(data, '\0', size) == nullptr) {
        std::string text((const char *)data, size);
        bool present = text.find(kName) != std::string::npos;
        if (present != (rc == 0))
            __builtin_trap();
    }
    return 0;
}
