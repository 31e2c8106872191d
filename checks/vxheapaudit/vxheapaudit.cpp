// vxheapaudit: reports a desktop heap of 512 KB or less for non-interactive window stations.
// The size is the third field of the SharedSection setting in the start line of the Windows
// subsystem; a start line without that setting is reported as well.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/install.h"
#include "vx/outlog.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

// Room of the subsystem start line, terminator included (at most 4095 bytes of text).
enum { VX_SUBSYS_LINE_SIZE = 4096 };

int vxl_getSharedSection(char *out);

namespace {

const char kSubSystemsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\SubSystems";

// Sizes up to this many kilobytes are too small for services that open windows.
const int32_t kHeapLimitKB = 512;

// Looks at one blank-free word of the start line. Returns true when it is a SharedSection
// setting, with size and present filled from its third field.
bool scanWord(const std::string &word, int32_t *size, int *present)
{
    // The word is at most VX_SUBSYS_LINE_SIZE - 1 bytes, so the widths below bound both parts.
    char name[VX_SUBSYS_LINE_SIZE];
    char fields[VX_SUBSYS_LINE_SIZE];
    char third[VX_SUBSYS_LINE_SIZE];
    if (word.size() >= sizeof name)
        return false;
    if (sscanf(word.c_str(), " %4095[^\r\n=] = %4095[^\r\n=]", name, fields) != 2)
        return false;
    vxg_delRightSpace(vxg_delLeftSpace(name));
    vxg_delRightSpace(vxg_delLeftSpace(fields));
    if (vxg_cmpStri(name, "SharedSection") != 0)
        return false;

    uint32_t pos = 0;
    for (int i = 0; i < 3; ++i)
        vxg_getDelimWord(&pos, third, fields, ',');

    if (third[0] == '\0') {
        *size = 0;
        *present = 0;
    } else if (vxl_parseCount(third, size) != VX_RC_OK) {
        // A number beyond the 32-bit range must not wrap into some small or negative size.
        *size = 0;
    }
    return true;
}

// Splits line at blanks (tabs belong to the word) and scans the words up to the first
// SharedSection setting.
void scanSharedSection(const char *line, int32_t *size, int *present)
{
    const char *p = line;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        const char *start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        if (p == start)
            break;
        if (scanWord(std::string(start, (size_t)(p - start)), size, present))
            return;
    }
}

int heapWork(const char *outLog, VxInstallInfo *info)
{
    static const char F[] = "main";
    static char line[VX_SUBSYS_LINE_SIZE];

    if (vxl_getSharedSection(line) != 0) {
        vxg_outTraceLog("デスクトップヒープ領域サイズチェックエラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "＊SharedSectionレジストリ[%s]", line);

    int32_t size = 0;
    int present = 1;
    scanSharedSection(line, &size, &present);
    vxg_outTraceLogEx(F, "＊ヒープサイズ[%d][%d]", (int)size, present);

    if (size <= kHeapLimitKB && present == 1) {
        vxg_outTraceLog("ヒープサイズが512以下はエラー＞終了(1)", F);
        // The console message follows the report.
        VxReport report(outLog);
        if (vxg_outOLGroup(&report, nullptr, "08001") != VX_RC_OK)
            return VX_RC_NG;
        if (vxg_outSysMessage("08002") != 0)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }
    vxg_outTraceLog("ヒープサイズが512より大きいまたは定義なし＞終了(0)", F);
    if (vxg_outSysMessage("08003") != 0)
        return VX_RC_NG;
    return VX_RC_OK;
}

} // namespace

// Fills out (VX_SUBSYS_LINE_SIZE bytes, emptied first) with the subsystem start line.
// 0, or -1 (traced) when the key or the value cannot be read or the key cannot be closed.
int vxl_getSharedSection(char *out)
{
    static const char F[] = "vxl_getSharedSection";
    out[0] = '\0';

    VxpRegKey key = nullptr;
    if (vxp_regOpen(kSubSystemsKey, &key) != 0) {
        vxg_outTraceLog("レジストリのオープンエラー", F);
        return VX_RC_NG;
    }
    int result;
    if (vxg_readRegString(key, "Windows", out, VX_SUBSYS_LINE_SIZE) != 0) {
        vxg_outTraceLog("キー取得エラー", F);
        out[0] = '\0';
        result = VX_RC_NG;
    } else {
        vxg_outTraceLogEx(F, "ヒープ領域サイズ取得[%s]", out);
        result = VX_RC_OK;
    }
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        return VX_RC_NG;
    }
    return result;
}

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "08001", heapWork);
}
