// One mibfetch query: run, capture, and look for the object name in what it printed.
#include "runmibfetch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"
#include "vxplat.h"

namespace {

// The query's trace name, and its capture file's name in every program that queries through
// mibfetch.
const char F[] = "vxl_runMibfetch";

}  // namespace

int vxl_makMibfetchCmd(VxProcCmd *cmd, const char *mibfetch, const char *address,
                       const char *objName, const char *community)
{
    const char *const args[] = {"-a", address, "-m", objName, "-c", community, nullptr};
    return vxg_makProcCmd(cmd, mibfetch, args);
}

int vxl_scanMibfetchOut(FILE *stream, const char *objName)
{
    return vxg_chkAnswerLine(stream, objName, F);
}

int vxl_runMibfetch(const VxProcCmd *cmdline, const char *objName)
{
    static const VxCaptureRules rules = {"コマンド実行結果オープンエラー", "コマンド実行エラー"};
    return vxg_runCapture(F, cmdline, rules,
                          [&](FILE *stream) { return vxl_scanMibfetchOut(stream, objName); });
}

int vxl_askMibfetch(const char *mibfetch, const char *address, const char *community,
                    const char *objName, const char *funcName)
{
    VxProcCmd cmd;
    if (vxl_makMibfetchCmd(&cmd, mibfetch, address, objName, community) != VX_RC_OK) {
        vxg_outTraceLog("コマンドライン作成エラー", funcName);
        return VX_RC_NG;
    }
    int rc = vxl_runMibfetch(&cmd, objName);
    if (rc == VX_RC_OK)
        vxg_outTraceLogEx(funcName, "%s成功", objName);
    else if (rc == VX_RC_NOANSWER)
        vxg_outTraceLogEx(funcName, "%s失敗", objName);
    return rc;
}
