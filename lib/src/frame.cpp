// The program frame: the start and end sequences and the main skeleton.
#include "vx/frame.h"

#include <string.h>

#include "vx/cmdline.h"
#include "vx/install.h"
#include "vx/lock.h"
#include "vx/reqfiles.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

// The start sequence's trace name: its steps below trace under it.
const char F[] = "vxg_strAuditCom";

// A refusal told by a console message: -9999 when it was printed, -1 when it was not.
int refuse(const char *id)
{
    return vxg_outSysMessage(id) == 0 ? VX_RC_REPORTED : VX_RC_NG;
}

// A refused command line: the message, then the help when the message was printed.
int refuseWithHelp(const char *id)
{
    if (vxg_outSysMessage(id) != 0)
        return VX_RC_NG;
    if (vxg_dspCmdLineHelp() != 0)
        return VX_RC_NG;
    return VX_RC_REPORTED;
}

} // namespace

int vxg_strAuditCom(int argc, char **argv, char *outLog, VxInstallInfo *info)
{
    g_vxFrame.basePath = nullptr;
    g_vxFrame.programName = nullptr;
    g_vxFrame.sysMessages = nullptr;
    g_vxFrame.commandLock = nullptr;

    if (vxg_chkWinVer() == VX_RC_OLDOS) {
        vxg_outStdString(VX_TXT_NOT_SUBJECT, "OS");
        return VX_RC_REPORTED;
    }
    if (vxg_chkZEKTLanguage() == 0) {
        vxg_outStdString(VX_TXT_NOT_SUBJECT, "Language");
        return VX_RC_REPORTED;
    }
    // Without argv[0] there is no own path to find the tool root from.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr || vxg_TraceMemAllc(argv[0]) != 0) {
        vxg_outStdString("%s", VX_TXT_TRACE_START);
        return VX_RC_NG;
    }

    char list[4096] = "";
    int rc = vxg_chkVxFileExist(list);
    if (rc == VX_RC_MISSING) {
        vxg_outTraceLog("[存在しないファイル]", F);
        vxg_outTraceLog(list, F);
        vxg_outStdString("%s%s\n\n", VX_TXT_MISSING_FILES, list);
        return VX_RC_REPORTED;
    }
    if (rc != 0) {
        vxg_outTraceLog("ファイル存在確認エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("ファイル存在確認ＯＫ", F);

    if (vxg_startSysMessage() != 0) {
        vxg_outTraceLog("標準メッセージ開始エラー", F);
        return VX_RC_NG;
    }

    rc = vxg_rocCommand();
    if (rc == VX_RC_LOCKED) {
        vxg_outTraceLog("コマンド二重起動", F);
        return refuse("99004");
    }
    if (rc != 0) {
        vxg_outTraceLog("コマンドロックエラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("コマンドロックＯＫ", F);

    if (vxl_chkAdmin_Sub() != 1) {
        vxg_outTraceLog("アドミニストレーター以外です", "vxl_chkAdmin_Sub");
        vxg_outTraceLog("権限が足りない", F);
        return refuse("99005");
    }
    vxg_outTraceLog("権限ＯＫ", F);

    rc = vxg_getInstallInfo(info);
    if (rc == VX_RC_VERSION) {
        vxg_outTraceLog("ZEKTのバージョンが対象外", F);
        return refuse("99010");
    }
    if (rc == VX_RC_NOTINSTALLED) {
        vxg_outTraceLog("ZEKTがインストールされていない", F);
        return refuse("99009");
    }
    if (rc != 0) {
        vxg_outTraceLog("インストール状態取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("インストール状態取得ＯＫ", F);

    rc = vxg_chkCmdLineArgs(argc, argv, outLog);
    switch (rc) {
    case VX_RC_OK:
        vxg_outTraceLog("引数チェックＯＫ", F);
        return VX_RC_OK;
    case VX_RC_ARGHELP:
        vxg_outTraceLog("コマンドヘルプ表示", F);
        return vxg_dspCmdLineHelp() == 0 ? VX_RC_HELPSHOWN : VX_RC_NG;
    case VX_RC_ARGERROR:
        vxg_outTraceLog("引数指定に不正あり", F);
        return refuseWithHelp("99006");
    case VX_RC_ARGOPTION:
        vxg_outTraceLog("無効なオプションあり", F);
        return refuseWithHelp("99007");
    case VX_RC_ARGOUTLOG:
        vxg_outTraceLog("出力ログファイル生成失敗", F);
        return refuse("99008");
    default:
        vxg_outTraceLog("引数チェックエラー", F);
        return VX_RC_NG;
    }
}

int vxg_endAuditCom(int result)
{
    if (result == VX_RC_NG)
        vxg_outStdString("%s", VX_TXT_ABORT);
    else if (result == VX_RC_REPORTED)
        result = VX_RC_NG;
    vxg_outTraceLogEx("vxg_endAuditCom", "return[%d]", result);
    vxg_unrCommand();
    vxg_endSysMessage();
    vxg_TraceMemFree();
    return result;
}

int vxg_outStartMessage(const char *startMsgId)
{
    return vxg_outSysMessage(startMsgId) == 0 ? VX_RC_OK : VX_RC_NG;
}

int vxg_runProgram(int argc, char **argv, const char *startMsgId, VxWorkFn work)
{
    vxp_initProcess(&argc, &argv);

    static VxInstallInfo info;
    static char outLog[VX_OUTLOG_PATH_SIZE];
    memset(&info, 0, sizeof info);
    memset(outLog, 0, sizeof outLog);

    int result;
    int r = vxg_strAuditCom(argc, argv, outLog, &info);
    if (r == VX_RC_OK) {
        vxg_outTraceLog("初期処理成功", "main");
        if (startMsgId != nullptr && vxg_outStartMessage(startMsgId) != 0)
            result = VX_RC_NG;
        else
            result = work(outLog, &info);
        // Only 0, 1, -1 and -9999 may reach the end sequence; anything else is a fault of
        // the work and must not leave the program as an exit code of its own.
        if (result != VX_RC_OK && result != VX_RC_FINDINGS && result != VX_RC_NG &&
            result != VX_RC_REPORTED)
            result = VX_RC_NG;
    } else if (r == VX_RC_HELPSHOWN) {
        vxg_outTraceLog("初期処理にてコマンド正常終了", "main");
        result = VX_RC_OK;
    } else {
        vxg_outTraceLog("初期処理にてコマンド異常終了", "main");
        result = r;
    }
    return vxg_endAuditCom(result);
}
