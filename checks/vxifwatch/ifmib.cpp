// Per-node SNMP answer, per-interface MIB fetches and the traffic agent's paths.
#include "ifmib.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runmibfetch.h"
#include "vx/install.h"
#include "vx/ini.h"
#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"
#include "vxplat.h"

namespace {

// path = value + "\" + suffix into out; -1 when it would pass 4095 bytes.
int buildPath(char *out, const char *value, const char *suffix)
{
    // snprintf returns the length the whole path needs, so n of VX_IFPATH_SIZE or more means the
    // path was cut. A 4000-byte value with the 24-byte suffix "etc\\policy\\watchplan.ini" needs
    // 4025 and fits. A 4080-byte value needs 4105 and is refused.
    int n = snprintf(out, VX_IFPATH_SIZE, "%s%c%s", value, '\\', suffix);
    if (n < 0 || n >= VX_IFPATH_SIZE) {
        // A refused path leaves out empty instead of holding the cut text.
        out[0] = '\0';
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// Reads value valueName of the traffic agent key and appends suffix to it. Each failure is traced
// under funcName and gives -1. A success traces traceLabel with the finished path and gives 0.
int getAgentPath(char *out, const char *valueName, const char *suffix, const char *funcName,
                 const char *traceLabel)
{
    char *value = (char *)malloc(VX_IFPATH_SIZE);
    if (value == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", funcName);
        return VX_RC_NG;
    }
    int rc = VX_RC_NG;
    // When the value cannot be read, out is left as it was, since only buildPath writes it.
    if (vxl_getInsPath(value, valueName) != 0)
        vxg_outTraceLog("インストールパス取得エラー", funcName);
    else if (buildPath(out, value, suffix) != 0)
        vxg_outTraceLog("パス長超過", funcName);
    else {
        vxg_outTraceLogEx(funcName, "%s[%s]", traceLabel, out);
        rc = VX_RC_OK;
    }
    free(value);
    return rc;
}

// True when the row serves the node's monitoring attribute; traces the selection.
bool rowTaken(long k, const char *ifManageKind, const char *kindCode, const char *funcName)
{
    // Attributes 1, 3 and 5 take a row whose kindCode equals the node's attribute text or is "1".
    // For attribute "3", rows "3" and "1" are fetched and a row "5" is skipped. Attribute 7 takes
    // every row. Any other value takes none, including 0 from text that is no number.
    if (k == 1 || k == 3 || k == 5) {
        if (strcmp(kindCode, ifManageKind) == 0 || strcmp(kindCode, "1") == 0) {
            vxg_outTraceLog("処理続行", funcName);
            return true;
        }
        vxg_outTraceLog("対象外 次の行へ", funcName);
        return false;
    }
    if (k == 7) {
        vxg_outTraceLog("処理続行（全て）", funcName);
        return true;
    }
    vxg_outTraceLogEx(funcName, "存在しない監視属性[%s]", ifManageKind);
    vxg_outTraceLog("次の行へ", funcName);
    return false;
}

// Looks in the MIB get tool's output for a "# Common Information" block that vxl_chkMIBRet
// accepts. 0 fetched; 18 not (19 when name holds "ifSpeed"); -1; -9993.
int scanToolOutput(FILE *stream, const char *name)
{
    static const char F[] = "vxl_runMIBCom";
    VxLineReader reader(stream, VX_LINE_NONEMPTY, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        vxg_outTraceLog(line, F);
        if (strstr(line, "# Common Information") == nullptr)
            continue;
        vxg_outTraceLog("コマンドインフォメーション発見", F);
        // vxl_chkMIBRet reads the lines after the marker from this same stream.
        int r = vxl_chkMIBRet(stream);
        if (r == VX_RC_OK)
            return VX_RC_OK;
        if (r != VX_RC_NOANSWER) {
            vxg_outTraceLog("返り値判定エラー", F);
            return VX_RC_NG;
        }
        // A rejected block: a later one may still be accepted.
        vxg_outTraceLog("コマンド返り値異常発見", F);
    }
    if (reader.result == VX_RC_MEMORY)
        return reader.result;
    // When no block was accepted, a name such as "ifSpeed.3" gets 19, which makes vxl_chkMIBInfo
    // look for a speed set by hand. Every other name gets 18.
    if (strstr(name, "ifSpeed") != nullptr) {
        vxg_outTraceLog("失敗(ifSpeed)", F);
        return VX_RC_NOIFSPEED;
    }
    vxg_outTraceLog("失敗", F);
    return VX_RC_NOANSWER;
}

} // namespace

// out is emptied first, so a key that cannot be opened or a value that cannot be read leaves an
// empty string.
int vxl_getInsPath(char *out, const char *valueName)
{
    static const char F[] = "vxl_getInsPath";
    out[0] = '\0';
    VxpRegKey key = nullptr;
    if (vxp_regOpen(VX_TRFAGT_KEY, &key) != 0) {
        vxg_outTraceLog("レジストリのオープン失敗", F);
        return VX_RC_NG;
    }
    int rc = VX_RC_OK;
    if (vxg_readRegString(key, valueName, out, VX_IFPATH_SIZE) != 0) {
        vxg_outTraceLog("キー取得失敗", F);
        out[0] = '\0';
        rc = VX_RC_NG;
    }
    // The close is attempted whenever the open succeeded. A failed close turns the result into -1
    // while out keeps the value that was read.
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        rc = VX_RC_NG;
    }
    return rc;
}

int vxl_getIniPath(char *out)
{
    return getAgentPath(out, "InstallDir", "etc\\policy\\watchplan.ini", "vxl_getIniPath",
                        "ポリシーファイルパス取得");
}

int vxl_getComPath(char *out)
{
    return getAgentPath(out, "InstalledDir", "bin\\oidgrab.exe", "vxl_getComPath",
                        "コマンドパス取得");
}

int vxl_getIfiniPath(char *out)
{
    return getAgentPath(out, "InstallDir", "etc\\portVane\\ifSpeed.ini", "vxl_getIfiniPath",
                        "ifSpeed手動設定ファイル取得");
}

int vxl_chkSnmpAns(const char *mibfetchPath, const char *ipAddress, const char *community)
{
    static const char F[] = "vxl_chkSnmpAns";
    // ifAdminStatus is asked only after ifOperStatus answered. The first non-zero code, such as 18
    // for no answer, is returned unchanged.
    int r = vxl_askMibfetch(mibfetchPath, ipAddress, community, "ifOperStatus", F);
    if (r != VX_RC_OK)
        return r;
    return vxl_askMibfetch(mibfetchPath, ipAddress, community, "ifAdminStatus", F);
}

int vxl_chkMIBRet(FILE *stream)
{
    static const char F[] = "vxl_chkMIBRet";
    static const char *const status[3] = {"2.5.0,i,1", "2.6.0,i,0", "2.7.0,i,0"};
    // Here empty lines count and are traced too.
    VxLineReader reader(stream, VX_LINE_TRIM, F);
    char *line = nullptr;
    for (int n = 1;; ++n) {
        int got = vxg_getNextLine(&reader, &line);
        if (reader.result == VX_RC_MEMORY)
            return got;
        // The end of the stream accepts what was read, so a block that ends after its first status
        // line, or before it, is accepted too.
        if (got == VX_LINE_END)
            return VX_RC_OK;
        vxg_outTraceLog(line, F);
        if (n <= 3) {
            if (strstr(line, status[n - 1]) == nullptr) {
                vxg_outTraceLog("コマンド異常終了発見", F);
                return VX_RC_NOANSWER;
            }
        } else if (n == 5) {
            if (strstr(line, "1.3.6.1.2.1.2.2.1.5") == nullptr)
                return VX_RC_OK;
        } else if (n == 6) {
            // A line without a comma is taken whole as the value.
            const char *comma = strrchr(line, ',');
            // A line ending in ",100000000" yields "100000000" and reading goes on. One ending in
            // ",0" yields "0" and the block is rejected; only that exact text rejects, so "00"
            // passes.
            const char *value = comma != nullptr ? comma + 1 : line;
            vxg_outTraceLogEx(F, "■ifSpeed[%s]", value);
            if (strcmp(value, "0") == 0) {
                vxg_outTraceLog("ifSpeed が０", F);
                return VX_RC_NOANSWER;
            }
        }
    }
}

// Resolves the MIB get tool's path and runs it with community, address and object. scanToolOutput
// then judges the captured output under this step's name. name only chooses between the codes 18
// and 19.
int vxl_runMIBCom(const char *community, const char *object, const char *ipAddress,
                  const char *name)
{
    static const char F[] = "vxl_runMIBCom";
    vxg_outTraceLogEx(F, "■取得MIB[%s]", name);
    char *tool = (char *)malloc(VX_IFPATH_SIZE);
    if (tool == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_MEMORY;
    }
    if (vxl_getComPath(tool) != 0) {
        vxg_outTraceLog("コマンドパスの取得エラー", F);
        free(tool);
        return VX_RC_NG;
    }
    const char *const args[] = {"-c", community, "-h", ipAddress, "-g", object, nullptr};
    VxProcCmd cmd;
    int built = vxg_makProcCmd(&cmd, tool, args);
    free(tool);
    if (built != VX_RC_OK) {
        // A path refused here would have started another program: the tool cannot run.
        vxg_outTraceLog("コマンドライン作成エラー", F);
        return VX_RC_NG;
    }

    // The tool's silence is judged by the scan: nothing fetched.
    static const VxCaptureRules rules = {"コマンド実行結果オープンエラー"};
    // The capture file is named after the step, as its trace records are.
    return vxg_runCapture(F, &cmd, rules,
                          [&](FILE *stream) { return scanToolOutput(stream, name); });
}

// Looks up key name in section node of the speed settings file. A missing path, a failed read, an
// empty value, "0" and a failed allocation all give 19. Only a value that is neither empty nor "0"
// gives 0.
int vxl_chkIFSpIni(const char *name, const char *node)
{
    static const char F[] = "vxl_chkIFSpIni";
    char *path = (char *)malloc(VX_IFPATH_SIZE);
    char *value = (char *)malloc(VX_INI_BUF_SIZE);
    int rc = VX_RC_NOIFSPEED;
    if (path == nullptr || value == nullptr)
        vxg_outTraceLog("メモリーの確保エラー", F);
    else if (vxl_getIfiniPath(path) != 0)
        vxg_outTraceLog("ifSpeed手動設定ファイルパス取得失敗（手動設定無し扱い）", F);
    else if (vxg_readIniString(node, value, name, path) != 0)
        vxg_outTraceLog("ifSpeed手動設定取得失敗（手動設定無し扱い）", F);
    else if (value[0] == '\0')
        vxg_outTraceLog("ifSpeed手動設定値が無い（手動設定無し扱い）", F);
    else if (strcmp(value, "0") == 0)
        vxg_outTraceLog("ifSpeed手動設定値が０（手動設定無し扱い）", F);
    else
        rc = VX_RC_OK;
    free(path);
    free(value);
    return rc;
}

// Handles one interface j (0 for the first) with index text index, fetching each row rowTaken
// selects as "mibName.index" with object "getKey.index". A result of 18 adds a MIB error, and 19
// consults the speed settings and may add a speed error. Any other result ends the walk with -1,
// and entries added before it stay in the lists.
int vxl_chkMIBInfo(const char *community, const char *node, const RecList<MibLstInfo> *mibList,
                   const char *ipAddress, const char *ifManageKind, const char *index, int32_t j,
                   RecList<MibErrInfo> *mibErrList, RecList<IfSpErrInfo> *ifSpErrList)
{
    static const char F[] = "vxl_chkMIBInfo";
    vxg_outTraceLogEx(F, "監視属性[%s]", ifManageKind);
    if (mibList->count == 0)
        return VX_RC_OK;
    const long k = strtol(ifManageKind, nullptr, 0);
    char *name = (char *)malloc(VX_IFPATH_SIZE);
    char *object = (char *)malloc(VX_IFPATH_SIZE);
    int rc = VX_RC_OK;
    if (name == nullptr || object == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        rc = VX_RC_NG;
    }
    for (int32_t i = 0; rc == VX_RC_OK && i < mibList->count; ++i) {
        const MibLstInfo &row = mibList->items[i];
        vxg_outTraceLogEx(F, "ifManageKind[%s]", row.kindCode);
        if (!rowTaken(k, ifManageKind, row.kindCode, F))
            continue;
        vxg_outTraceLog("監視属性OK", F);
        const char *useIndex = index;
        // Rows with kindCode "5" are fetched only while j is 0 and always with index "1". For a
        // node with ifIndex.1 "3" and ifIndex.2 "7", such a row is fetched as "mibName.1" during j
        // 0 and skipped during j 1.
        if (strcmp(row.kindCode, "5") == 0) {
            if (j != 0) {
                vxg_outTraceLog("サーバ性能はインデックス1のみ実施のため 次の行へ", F);
                continue;
            }
            vxg_outTraceLog("サーバ性能なのでインデックスを1に変更", F);
            useIndex = "1";
        }
        vxg_outTraceLogEx(F, "インデックス[%s]", useIndex);
        // With index "3", a mibName "ifSpeed" becomes "ifSpeed.3", and getKey gets the same
        // suffix. Either text reaching 4096 bytes ends the walk with -1.
        int n1 = snprintf(name, VX_IFPATH_SIZE, "%s.%s", row.mibName, useIndex);
        int n2 = snprintf(object, VX_IFPATH_SIZE, "%s.%s", row.getKey, useIndex);
        if (n1 < 0 || n1 >= VX_IFPATH_SIZE || n2 < 0 || n2 >= VX_IFPATH_SIZE) {
            vxg_outTraceLog("MIB名長超過", F);
            rc = VX_RC_NG;
            break;
        }
        int r = vxl_runMIBCom(community, object, ipAddress, name);
        if (r == VX_RC_OK) {
            vxg_outTraceLog("MIB取得成功", F);
        } else if (r == VX_RC_NOANSWER) {
            vxg_outTraceLog("MIB取得失敗 エラー情報追加", F);
            // The error record keeps useIndex, so a failure of a kindCode "5" row is recorded
            // under "1".
            if (vxl_addListMIBERR(mibErrList, node, useIndex, &row) != 0) {
                vxg_outTraceLog("MIB取得エラー情報追加エラー", F);
                rc = VX_RC_NG;
            }
        } else if (r == VX_RC_NOIFSPEED) {
            vxg_outTraceLog("ifSpeedが0または取得失敗", F);
            int s = vxl_chkIFSpIni(name, node);
            if (s == VX_RC_OK) {
                vxg_outTraceLog("ifSpeed設定設定OK", F);
            } else if (s == VX_RC_NOIFSPEED) {
                vxg_outTraceLog("ifSpeed設定設定NG エラー情報追加", F);
                if (vxl_addListIFSPERR(ifSpErrList, node, name) != 0) {
                    vxg_outTraceLog("ifSpeed設定エラー情報追加エラー", F);
                    rc = VX_RC_NG;
                }
            } else {
                vxg_outTraceLog("ifSpeedの手動設定チェックエラー", F);
                rc = VX_RC_NG;
            }
        } else {
            vxg_outTraceLog("コマンド発行エラー", F);
            rc = VX_RC_NG;
        }
    }
    free(name);
    free(object);
    return rc;
}
