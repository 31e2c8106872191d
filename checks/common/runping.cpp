// The ping probe: one ping through the system's ping command, its output searched for a
// reply line.
#include "runping.h"

#include "vx/process.h"
#include "vx/trace.h"

int vxl_isPingDest(const char *dest)
{
    if (dest == nullptr || dest[0] == '\0')
        return 0;
    for (const char *p = dest; *p != '\0'; ++p) {
        unsigned char c = (unsigned char)*p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_' || c == ':';
        if (!ok)
            return 0;
    }
    return 1;
}

int vxl_scanPingOutput(FILE *out)
{
    static const char F[] = "vxl_runPing";
    return vxg_chkAnswerLine(out, VX_PING_REPLY, F);
}

int vxl_runPing(const char *dest)
{
    static const char F[] = "vxl_runPing";
    // Only host name and address characters are passed on: the destination can be nothing
    // but the host argument of ping, never an option of it.
    if (!vxl_isPingDest(dest)) {
        vxg_outTraceLogEx(F, "ping対象外の文字を含む[%s]", dest == nullptr ? "" : dest);
        return VX_RC_NOANSWER;
    }
    const char *const args[] = {dest, "-l", "64", "-n", "1", nullptr};
    // ping always prints: without its output (or without ping) there is no ping result at
    // all, which is no failed ping.
    static const VxCaptureRules rules = {"コマンド実行結果オープンエラー", nullptr, false, VX_RC_NG};
    return vxg_runSysCapture(F, "ping.exe", args, rules, vxl_scanPingOutput);
}
