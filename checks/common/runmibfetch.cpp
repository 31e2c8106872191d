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

// The capture file's name; the same in every program that queries through mibfetch.
const char kCapture[] = "vxl_runMibfetch";

}  // namespace

int vxl_makMibfetchCmd(char *buf, const char *mibfetch, const char *address,
                       const char *objName, const char *community)
{
    const char *const args[] = {"-a", address, "-m", objName, "-c", community, nullptr};
    return vxg_makProcCmd(buf, mibfetch, args);
}

int vxl_scanMibfetchOut(FILE *stream, const char *objName)
{
    return vxg_chkAnswerLine(stream, objName, kCapture);
}

int vxl_runMibfetch(const char *cmdline, const char *objName)
{
    static const VxCaptureRules rules = {"コマンド実行結果オープンエラー", "コマンド実行エラー"};
    return vxg_runCapture(kCapture, cmdline, rules,
                          [&](FILE *stream) { return vxl_scanMibfetchOut(stream, objName); });
}

int vxl_askMibfetch(const char *mibfetch, const char *address, const char *community,
                    const char *objName, const char *funcName)
{
    char cmd[VX_MIBFETCH_CMD_SIZE];
    if (vxl_makMibfetchCmd(cmd, mibfetch, address, objName, community) != 0) {
        vxg_outTraceLog("コマンドライン作成エラー", funcName);
        return -1;
    }
    int rc = vxl_runMibfetch(cmd, objName);
    if (rc == 0)
        vxg_outTraceLogEx(funcName, "%s成功", objName);
    else if (rc == 18)
        vxg_outTraceLogEx(funcName, "%s失敗", objName);
    return rc;
}
