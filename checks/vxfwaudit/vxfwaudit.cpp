// vxfwaudit: tells whether the Windows Firewall's current profile lets the product's ports
// and programs through. Each component-list line that applies to this host is looked up in
// the port openings and, where its port is not open, in the allowed programs: a line closed
// on both counts is an error, one open for a limited scope only a warning.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fwfindings.h"
#include "fwreaders.h"
#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/install.h"
#include "vx/linereader.h"
#include "vx/meter.h"
#include "vx/outlog.h"
#include "vx/process.h"
#include "vx/services.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

const char F[] = "main";

// The progress row drawn in five steps of ten marks as the preparation advances.
struct Progress {
    VxMeter meter{5, false};
    bool ended = false;

    void start()
    {
        vxg_strMeter(&meter);
        step();
    }
    void step() { vxg_advMeter(&meter, 1); }
    // Completes the row; every end with 0 or 1 does this before its message.
    void end()
    {
        if (ended)
            return;
        vxg_advMeter(&meter, meter.total - meter.done);
        vxg_endMeter(&meter);
        ended = true;
    }
};

// Everything the run holds open or allocated, released on every path.
struct Run {
    char profile[VX_FW_TEXT_SIZE] = "";
    int isStandard = 1;
    FILE *portOut = nullptr;
    FILE *progOut = nullptr;
    FILE *useFile = nullptr;
    RecList<ServicesInfo> services;
    WarList findings = {0, 0, 0, nullptr};
    CmpLstInfo rec;
    Progress progress;

    ~Run()
    {
        if (useFile != nullptr)
            fclose(useFile);
        if (portOut != nullptr)
            vxg_cloSComTmpFile(&portOut, VX_FW_PORT_CAPTURE);
        if (progOut != nullptr)
            vxg_cloSComTmpFile(&progOut, VX_FW_PROGRAM_CAPTURE);
        vxg_freeList(&services);
        vxl_freeWarList(&findings);
    }
};

// What one component-list line came to.
enum LineOutcome { LINE_DONE = 0, LINE_FAILED = -1 };

// Writes "（カレントプロファイル：...）" and the blank line after it.
bool writeProfileLine(const char *outLog, const char *profile)
{
    return vxg_outOLString(outLog, "（カレントプロファイル：%s）\n\n", profile) == 0;
}

// True when one of the blank- or tab-separated words of types is exactly installType.
bool hasInstallType(const char *types, const char *installType)
{
    std::string word(strlen(types) + 1, '\0');
    uint32_t pos = 0;
    for (;;) {
        vxg_getSpaceWord(&pos, types, &word[0]);
        if (word[0] == '\0')
            return false;
        if (strcmp(word.c_str(), installType) == 0)
            return true;
    }
}

// Replaces the placeholders of the program path. false: the expanded path would pass the
// room of a finding's path (traced): such a path names no file the check could look up.
bool expandPath(CmpLstInfo *rec, const VxInstallInfo *info)
{
    // One byte less than the field: the reported path holds at most 8190 bytes.
    const size_t room = sizeof(WarRec{}.path);
    bool fits = true;
    if (info->RunMode == 1)
        fits = vxg_rplString(rec->programPath, room, "%ZEKTDIR%", info->Path) != VX_RC_NG;
    const char *windir = vxp_getenv("Windir");
    if (fits && windir != nullptr) {
        std::string value = windir; // the next environment call may reuse the text
        fits = vxg_rplString(rec->programPath, room, "%WINDIR%", value.c_str()) != VX_RC_NG;
    }
    char jre[VX_JREVER_SIZE];
    if (fits && vxl_getJreVer(jre, info) == VX_RC_OK)
        fits = vxg_rplString(rec->programPath, room, "%JREVER%", jre) != VX_RC_NG;
    if (!fits)
        vxg_outTraceLogEx(F, "プログラムパスが長すぎる[%s]：次へ", rec->programPath);
    return fits;
}

// The existence test of the program file; a "2" flag also tries the 64-bit and then the
// 32-bit file name. The name that was found stays in the record.
bool programExists(CmpLstInfo *rec)
{
    char *path = rec->programPath;
    vxg_outTraceLogEx(F, "指定プロセスの存在確認[%s]", path);
    if (vxg_getFileType(path) == VX_RC_ISFILE)
        return true;
    if (strcmp(rec->progCheck, "2") == 0) {
        vxg_rplString(path, sizeof rec->programPath, "_x64.exe", "_64.exe");
        vxg_outTraceLogEx(F, "IA64版の指定プロセスの存在確認[%s]", path);
        if (vxg_getFileType(path) == VX_RC_ISFILE)
            return true;
        vxg_rplString(path, sizeof rec->programPath, "_64.exe", ".exe");
        vxg_outTraceLogEx(F, "x86版の指定プロセスの存在確認[%s]", path);
        if (vxg_getFileType(path) == VX_RC_ISFILE)
            return true;
    }
    vxg_outTraceLogEx(F, "指定プロセスが存在しない[%s]：次へ", path);
    return false;
}

// The firewall lookups of one line and its finding.
LineOutcome judgeLine(Run *run)
{
    CmpLstInfo *rec = &run->rec;
    char mode[VX_FW_TEXT_SIZE];
    char scope[VX_FW_TEXT_SIZE];

    int rc = vxl_getFWPrtPro(run->portOut, rec->protocol, run->isStandard, rec->port, mode, scope);
    if (rc == VX_RC_OK && strcmp(mode, "Disable") != 0) {
        if (strcmp(scope, "*") == 0) {
            vxg_outTraceLog("ポートＯＫ：次へ", F);
            return LINE_DONE;
        }
        vxg_outTraceLog("ポートにスコープ有：警告追加", F);
        return vxl_addWarRec(rec, &run->findings, scope) == VX_RC_OK ? LINE_DONE : LINE_FAILED;
    }
    if (rc == VX_RC_OK) {
        vxg_outTraceLog("ポートが無効設定されている", F);
    } else if (rc == VX_RC_NOTFOUND) {
        vxg_outTraceLog("ポートの設定なし", F);
    } else {
        vxg_outTraceLog("「ポート番号」「プロトコル」情報取得エラー", F);
        return LINE_FAILED;
    }

    rc = vxl_getFWPrcPath(run->progOut, scope, run->isStandard, rec->programPath, mode);
    const char *warnScope = nullptr;
    if (rc == VX_RC_NOTFOUND) {
        vxg_outTraceLog("プロセスパスの設定なし：エラー追加", F);
    } else if (rc == VX_RC_OK && strcmp(mode, "Disable") == 0) {
        vxg_outTraceLog("プロセスパスが無効指定：エラー追加", F);
    } else if (rc == VX_RC_OK && strcmp(scope, "*") == 0) {
        vxg_outTraceLog("プロセスパスＯＫ：次へ", F);
        return LINE_DONE;
    } else if (rc == VX_RC_OK) {
        vxg_outTraceLog("プロセスパスにスコープ有：警告追加", F);
        warnScope = scope;
    } else {
        vxg_outTraceLog("「プロセスパス」情報取得エラー", F);
        return LINE_FAILED;
    }
    return vxl_addWarRec(rec, &run->findings, warnScope) == VX_RC_OK ? LINE_DONE : LINE_FAILED;
}

// One trimmed, non-empty, non-comment line of a use file.
LineOutcome handleLine(Run *run, const char *line, const VxInstallInfo *info)
{
    CmpLstInfo *rec = &run->rec;
    if (vxg_getCmpLstLine(line, rec, F) != VX_RC_OK)
        return LINE_FAILED;
    if (rec->osName[0] != '\0' && strcmp(rec->osName, "Windows") != 0) {
        vxg_outTraceLogEx(F, "%s以外の行[%s]：次へ", "Windows", rec->osName);
        return LINE_DONE;
    }
    const bool zekt = info->RunMode == 1;
    if (zekt && rec->fwInstallTypes[0] != '\0' &&
        !hasInstallType(rec->fwInstallTypes, info->InstallType)) {
        vxg_outTraceLogEx(F, "インストール種別が合わない[%s]：次へ", rec->fwInstallTypes);
        return LINE_DONE;
    }
    if (!expandPath(rec, info))
        return LINE_DONE;
    if (rec->programPath[0] != '\0' && rec->progCheck[0] != '\0' && !programExists(rec))
        return LINE_DONE;
    if (zekt && rec->componentKey[0] != '\0') {
        int rc = vxl_chkInstallCmp_Sub(rec->componentKey);
        if (rc == VX_RC_NOCOMPONENT) {
            vxg_outTraceLogEx(F, "インストールされていないコンポ[%s]：次へ", rec->componentKey);
            return LINE_DONE;
        }
        if (rc != VX_RC_OK) {
            vxg_outTraceLog("コンポーネントインストールチェックエラー", F);
            return LINE_FAILED;
        }
    }
    for (int32_t i = 0; i < run->services.count; ++i) {
        const ServicesInfo &s = run->services.items[i];
        if (vxg_cmpStri(s.name, rec->serviceName) == 0 &&
            vxg_cmpStri(s.protocol, rec->protocol) == 0) {
            snprintf(rec->port, sizeof rec->port, "%s", s.port);
            vxg_outTraceLogEx(F, "Servicesのポート番号[%s]", rec->port);
            break;
        }
    }
    return judgeLine(run);
}

// Reads the lines of the open use file. false: the check ends with -1.
bool readUseFile(Run *run, const VxInstallInfo *info)
{
    VxLineReader reader(run->useFile, VX_LINE_USEFILE, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (handleLine(run, line, info) == LINE_FAILED)
            return false;
    }
    return reader.result == VX_LINE_END;
}

// The error table, then the warning table. 0 nothing found; 1 written; -1 a write failed.
int writeReports(Run *run, const char *outLog)
{
    const WarList &list = run->findings;
    const int32_t used = list.errCount + list.warnCount;
    // With errors, their console message stands for the warnings too.
    VxReport report(outLog);
    if (list.errCount > 0) {
        if (vxg_outOLGroup(&report, "01007", "01002") != VX_RC_OK ||
            !writeProfileLine(outLog, run->profile) ||
            vxg_outOLString(outLog, "%s", "[機能名],[ポート番号/プロトコル],[プログラム名]\n") != 0)
            return VX_RC_NG;
        for (int32_t i = 0; i < used; ++i) {
            const WarRec &w = list.items[i];
            if (!w.isWarning &&
                vxg_outOLString(outLog, " %s, %s, %s\n", w.name, w.portProto, w.path) != 0)
                return VX_RC_NG;
        }
        if (vxg_outOLString(outLog, "%s", "\n\n") != 0)
            return VX_RC_NG;
    }
    if (list.warnCount > 0) {
        if (vxg_outOLGroup(&report, "01005", "01003") != VX_RC_OK ||
            !writeProfileLine(outLog, run->profile) ||
            vxg_outOLString(outLog, "%s",
                            "[機能名],[ポート番号/プロトコル],[プログラム名],[スコープ]\n") != 0)
            return VX_RC_NG;
        for (int32_t i = 0; i < used; ++i) {
            const WarRec &w = list.items[i];
            if (w.isWarning && vxg_outOLString(outLog, " %s, %s, %s, %s\n", w.name, w.portProto,
                                               w.path, w.scope) != 0)
                return VX_RC_NG;
        }
        if (vxg_outOLString(outLog, "%s", "\n\n") != 0)
            return VX_RC_NG;
    }
    if (used > 0)
        return VX_RC_FINDINGS;
    return vxg_outSysMessage("01006") == 0 ? VX_RC_OK : VX_RC_NG;
}

int fwWork(const char *outLog, VxInstallInfo *info)
{
    Run run;
    memset(&run.rec, 0, sizeof run.rec);

    int rc = vxg_chkWinVer();
    if (rc == VX_RC_OLDOS || rc == VX_RC_WIN2000) {
        vxg_outTraceLog("Windowsバージョンが足りない", F);
        return vxg_outSysMessage("01002") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("Windowsバージョンチェックエラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("WindowsバージョンOK", F);
    run.progress.start();

    rc = vxl_getCurProfile(run.profile);
    if (rc == VX_RC_FWSTOPPED) {
        run.progress.end();
        vxg_outTraceLog("ファイアウォール停止", F);
        return vxg_outSysMessage("01008") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("カレントプロファイル取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("カレントプロファイル取得ＯＫ", F);
    run.isStandard = strcmp(run.profile, "DOMAIN") == 0 ? 0 : 1;
    run.progress.step();

    rc = vxl_chkFirewallSetting(run.isStandard);
    if (rc == VX_RC_FWDISABLED) {
        run.progress.end();
        vxg_outTraceLog("ファイアウォール無効", F);
        return vxg_outSysMessage("01003") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    if (rc == VX_RC_FWNOEXCEPT) {
        run.progress.end();
        vxg_outTraceLog("例外を許可しないON", F);
        VxReport report(outLog);
        if (vxg_outOLGroup(&report, "01004", "01001") != VX_RC_OK ||
            !writeProfileLine(outLog, run.profile) ||
            vxg_outOLString(outLog, "%s", "\n") != 0)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("ファイアウォール設定確認エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("ファイアウォール設定ＯＫ", F);
    run.progress.step();

    if (vxl_opnNetshShow(VX_FW_PORT_CAPTURE, &run.portOut, "portopening", "ENABLE") != VX_RC_OK) {
        vxg_outTraceLog("ポートコンフィグコマンド実行結果オープンエラー", F);
        return VX_RC_NG;
    }
    run.progress.step();
    if (vxl_opnNetshShow(VX_FW_PROGRAM_CAPTURE, &run.progOut, "allowedprogram", "ENABLE") !=
        VX_RC_OK) {
        vxg_outTraceLog("プログラムコンフィグコマンド実行結果オープンエラー", F);
        return VX_RC_NG;
    }

    if (vxg_getServicesFile(&run.services) != VX_RC_OK) {
        vxg_outTraceLog("サービス情報一覧取得エラー", F);
        return VX_RC_NG;
    }
    int32_t fileCount = 0;
    if (vxg_getFileNum(&fileCount) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイル数取得エラー", F);
        return VX_RC_NG;
    }
    run.progress.end();

    for (int32_t n = 1; n <= fileCount; ++n) {
        if (run.useFile != nullptr) {
            fclose(run.useFile);
            run.useFile = nullptr;
        }
        if (vxg_opnUseFile(n, &run.useFile) != VX_RC_OK) {
            vxg_outTraceLog("外部ファイルオープンエラー", F);
            return VX_RC_NG;
        }
        if (!readUseFile(&run, info))
            return VX_RC_NG;
    }
    return writeReports(&run, outLog);
}

} // namespace

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "01001", fwWork);
}
