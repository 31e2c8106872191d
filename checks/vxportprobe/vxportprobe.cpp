// vxportprobe: whether the partner hosts named for this host's product functions answer on
// their TCP ports. Builds the destination list from the use files, probes each destination,
// and reports the unreachable and the skipped ones.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "portprobe.h"
#include "porttargets.h"
#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/install.h"
#include "vx/linereader.h"
#include "vx/meter.h"
#include "vx/outlog.h"
#include "vx/services.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

const char F[] = "main";

// What the line tests decide.
enum LineVerdict { LINE_SKIP = 0, LINE_USE = 1, LINE_FAILED = VX_RC_NG };

// LINE_USE, LINE_SKIP, or LINE_FAILED (traced).
LineVerdict lineApplies(const CmpLstInfo *rec, const VxInstallInfo *info)
{
    if (strcmp(rec->tcpCheck, "1") != 0) {
        vxg_outTraceLog("TCPチェックOFF行：次へ", F);
        return LINE_SKIP;
    }
    if (rec->osName[0] != '\0' && strcmp(rec->osName, "Windows") != 0) {
        vxg_outTraceLogEx(F, "%s以外の行[%s]：次へ", "Windows", rec->osName);
        return LINE_SKIP;
    }
    if (info->RunMode != 1)
        return LINE_USE;
    if (rec->tcpInstallTypes[0] != '\0') {
        std::string word(strlen(rec->tcpInstallTypes) + 1, '\0');
        uint32_t pos = 0;
        bool match = false;
        for (;;) {
            uint32_t before = pos;
            vxg_getSpaceWord(&pos, rec->tcpInstallTypes, &word[0]);
            if (word[0] == '\0' && pos == before)
                break;
            if (strcmp(word.c_str(), info->InstallType) == 0) {
                match = true;
                break;
            }
        }
        if (!match) {
            vxg_outTraceLogEx(F, "インストール種別が合わない[%s]：次へ", rec->tcpInstallTypes);
            return LINE_SKIP;
        }
    }
    if (rec->componentKey[0] != '\0') {
        int rc = vxl_chkInstallCmp_Sub(rec->componentKey);
        if (rc == VX_RC_NOCOMPONENT) {
            vxg_outTraceLogEx(F, "インストールされていないコンポ[%s]：次へ", rec->componentKey);
            return LINE_SKIP;
        }
        if (rc != VX_RC_OK) {
            vxg_outTraceLog("コンポーネントインストールチェックエラー", F);
            return LINE_FAILED;
        }
    }
    return LINE_USE;
}

// Hands a selected line to the builder its default port names. 0 or -1 (traced).
int buildTargets(const CmpLstInfo *rec, const VxInstallInfo *info,
                 const RecList<ServicesInfo> *services, RecList<TCPCHKRec> *targets)
{
    vxg_outTraceLogEx(F, "チェックポート番号[%s]", rec->port);
    // Beyond the port range the selector is 0, which names no builder, also where the digits
    // would wrap to a listed value.
    uint32_t selector = 0;
    vxl_cnvPortNum(rec->port, &selector);
    int rc;
    if (selector == 2425 || selector == 5971 || selector == 9294) {
        vxg_outTraceLogEx(F, "[%s]の接続先取得(Msg)", rec->funcName);
        rc = vxl_getHostMsg(services, targets, rec, info->Path, info->InstallType);
    } else if (selector == 6961) {
        vxg_outTraceLogEx(F, "[%s]の接続先取得(Act)", rec->funcName);
        rc = vxl_getHostAct(rec, services, targets);
    } else if (selector == 9324) {
        vxg_outTraceLogEx(F, "[%s]の接続先取得(Velk)", rec->funcName);
        rc = vxl_getHostVelk(rec, services, targets);
    } else {
        vxg_outTraceLog("想定外のチェックポート番号", F);
        return VX_RC_OK;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLogEx(F, "[%s]の接続先取得エラー", rec->funcName);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// Reads one open use file and builds its lines' targets. 0 or -1 (traced).
int readUseFile(FILE *fp, CmpLstInfo *rec, const VxInstallInfo *info,
                const RecList<ServicesInfo> *services, RecList<TCPCHKRec> *targets)
{
    VxLineReader reader(fp, VX_LINE_USEFILE, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (vxg_getCmpLstLine(line, rec, F) != VX_RC_OK)
            return VX_RC_NG;
        LineVerdict verdict = lineApplies(rec, info);
        if (verdict == LINE_FAILED)
            return VX_RC_NG;
        if (verdict == LINE_USE && buildTargets(rec, info, services, targets) != VX_RC_OK)
            return VX_RC_NG;
    }
    return reader.result == VX_LINE_END ? VX_RC_OK : VX_RC_NG;
}

// Probes every target, drawing the progress meter before each one. A target that could not be
// probed at all (the socket layer failed) fails the check: it must not count as reachable.
int probeAll(RecList<TCPCHKRec> *targets)
{
    const int n = targets->count;
    VxMeter meter((uint64_t)n, false);
    vxg_strMeter(&meter);
    for (int i = 1; i <= n; ++i) {
        vxg_advMeter(&meter, 1);
        TCPCHKRec &t = targets->items[i - 1];
        if (t.ErrMsg[0] != '\0')
            continue;
        vxg_outTraceLogEx(F, "ホスト名[%s] ポート[%d]", t.Host, (int)t.Port);
        int rc = vxl_conTCP(t.Host, t.ErrMsg, t.Port, &t.ErrorNo);
        if (rc == VX_RC_OK)
            vxg_outTraceLog("TCPポートCONNECT成功", F);
        else if (rc == VX_RC_NOCONNECT)
            vxg_outTraceLogEx(F, "TCPポートCONNECT失敗[%d][%s]", (int)t.ErrorNo, t.ErrMsg);
        else {
            vxg_outTraceLog("TCPポート接続確認エラー", F);
            return VX_RC_NG;
        }
    }
    vxg_endMeter(&meter);
    return VX_RC_OK;
}

void classify(TCPCHKRec *t)
{
    int no = t->ErrorNo;
    if (no == 0)
        return;
    if (no == 10060) {
        snprintf(t->ErrMsg, sizeof t->ErrMsg, "%s", "接続がタイムアウトしました。");
        vxg_outTraceLogEx(F, "接続がタイムアウト[%d]", no);
        t->ErrorNo = 0;
    } else if (no == 10061) {
        snprintf(t->ErrMsg, sizeof t->ErrMsg, "%s", "対象のホストに接続を拒否されました。");
        vxg_outTraceLogEx(F, "接続が拒否された[%d]", no);
        t->ErrorNo = 0;
    } else if (no >= 11001 && no <= 11004) {
        snprintf(t->ErrMsg, sizeof t->ErrMsg, "%s", "ホスト名がIPアドレスに変換できません。");
        vxg_outTraceLogEx(F, "ホスト名変換失敗[%d]", no);
        t->ErrorNo = 0;
    } else {
        snprintf(t->ErrMsg, sizeof t->ErrMsg, "%s", "接続に失敗しました。");
        vxg_outTraceLogEx(F, "その他のエラー[%d]", no);
    }
}

// Classifies every target and writes the report rows. 1 rows written; 0 none; -1 failure.
int report(const char *outLog, RecList<TCPCHKRec> *targets)
{
    VxReport head(outLog);
    int rows = 0;
    std::string row;
    for (int32_t i = 0; i < targets->count; ++i) {
        TCPCHKRec &t = targets->items[i];
        classify(&t);
        if (t.ErrMsg[0] == '\0')
            continue;
        if (rows == 0) {
            if (vxg_outOLGroup(&head, "10003", "10001") != VX_RC_OK ||
                vxg_outOLString(outLog, "%s", "[接続先], [機能名], [ポート番号], [情報]\n") != 0)
                return VX_RC_NG;
        }
        // The row is data: host and function names go out unchanged, '%' included.
        char num[64];
        row = " ";
        row += t.Host;
        row += ", ";
        row += t.Name;
        snprintf(num, sizeof num, ", %lu, ", (unsigned long)t.Port);
        row += num;
        row += t.ErrMsg;
        if (t.ErrorNo != 0) {
            snprintf(num, sizeof num, "[%s%d]", "WSAGetLastError()=", (int)t.ErrorNo);
            row += num;
        }
        row += "\n";
        if (vxg_outOLString(outLog, "%s", row.c_str()) != 0)
            return VX_RC_NG;
        ++rows;
    }
    if (rows > 0)
        return vxg_outOLString(outLog, "%s", "\n\n") == 0 ? VX_RC_FINDINGS : VX_RC_NG;
    return vxg_outSysMessage("10004") == 0 ? VX_RC_OK : VX_RC_NG;
}

int portWork(const char *outLog, VxInstallInfo *info, RecList<ServicesInfo> *services,
             RecList<TCPCHKRec> *targets, CmpLstInfo *rec)
{
    if (vxg_isWindows6(F))
        return VX_RC_OK;
    if (vxg_outStartMessage("10001") != 0)
        return VX_RC_NG;
    if (vxg_getServicesFile(services) != VX_RC_OK) {
        vxg_outTraceLog("サービス情報一覧取得エラー", F);
        return VX_RC_NG;
    }
    int32_t files = 0;
    if (vxg_getFileNum(&files) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイル数取得エラー", F);
        return VX_RC_NG;
    }
    for (int32_t i = 1; i <= files; ++i) {
        FILE *fp = nullptr;
        if (vxg_opnUseFile(i, &fp) != VX_RC_OK || fp == nullptr) {
            vxg_outTraceLog("外部ファイルオープンエラー", F);
            return VX_RC_NG;
        }
        int rc = readUseFile(fp, rec, info, services, targets);
        fclose(fp);
        if (rc != VX_RC_OK)
            return VX_RC_NG;
    }
    if (targets->count == 0)
        return vxg_outSysMessage("10002") == 0 ? VX_RC_OK : VX_RC_NG;
    if (probeAll(targets) != VX_RC_OK)
        return VX_RC_NG;
    return report(outLog, targets);
}

int portMain(const char *outLog, VxInstallInfo *info)
{
    RecList<ServicesInfo> services;
    RecList<TCPCHKRec> targets;
    // The line record is large (a long program path field); it lives on the heap.
    CmpLstInfo *rec = (CmpLstInfo *)calloc(1, sizeof(CmpLstInfo));
    if (rec == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_NG;
    }
    int result = portWork(outLog, info, &services, &targets, rec);
    free(rec);
    vxg_freeList(&targets);
    vxg_freeList(&services);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, nullptr, portMain);
}
