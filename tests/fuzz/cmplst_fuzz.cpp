// Fuzz target for the component list and MIB list line check and split: a line the check
// accepts must split into terminated fields equal to its comma-separated words.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vx/services.h"

namespace {

// The line's comma-separated words, the missing ones empty.
std::vector<std::string> words(const std::string &line, size_t count)
{
    std::vector<std::string> out;
    size_t p = 0;
    for (size_t i = 0; i < count; ++i) {
        if (p >= line.size()) {
            out.emplace_back();
            continue;
        }
        size_t comma = line.find(',', p);
        if (comma == std::string::npos)
            comma = line.size();
        out.push_back(line.substr(p, comma - p));
        p = comma + 1;
    }
    return out;
}

template <size_t N>
void expectField(const char (&field)[N], const std::string &word)
{
    if (strnlen(field, N) == N || word != field)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the layout; the line ends at the first NUL as a read line does.
    VxLstLayout layout = (data[0] & 1) ? VX_LAYOUT_MIBLST : VX_LAYOUT_CMPLST;
    std::string line((const char *)data + 1, size - 1);
    line = line.c_str();

    int rc = vxl_chkCmpLstFrm(line.c_str(), layout);
    if (rc != VX_RC_OK && rc != VX_RC_FORMAT)
        __builtin_trap();

    if (layout == VX_LAYOUT_CMPLST) {
        static CmpLstInfo rec;
        memset(&rec, 'X', sizeof rec);
        if (vxl_setCmpLstFrm(line.c_str(), &rec) != VX_RC_OK)
            __builtin_trap();
        if (rc == VX_RC_OK) {
            std::vector<std::string> w = words(line, 11);
            expectField(rec.funcName, w[0]);
            expectField(rec.osName, w[1]);
            expectField(rec.componentKey, w[2]);
            expectField(rec.serviceName, w[3]);
            expectField(rec.fwInstallTypes, w[4]);
            expectField(rec.tcpInstallTypes, w[5]);
            expectField(rec.programPath, w[6]);
            expectField(rec.port, w[7]);
            expectField(rec.protocol, w[8]);
            expectField(rec.progCheck, w[9]);
            expectField(rec.tcpCheck, w[10]);
        }
    } else {
        static MibLstInfo rec;
        memset(&rec, 'X', sizeof rec);
        if (vxl_setCmpLstFrm(line.c_str(), &rec) != VX_RC_OK)
            __builtin_trap();
        if (rc == VX_RC_OK) {
            std::vector<std::string> w = words(line, 4);
            expectField(rec.kindCode, w[0]);
            expectField(rec.mibName, w[1]);
            expectField(rec.getKey, w[2]);
            expectField(rec.itemIds, w[3]);
        }
    }
    return 0;
}
