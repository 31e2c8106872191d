// vxnameprobe: tells whether the host resolves the names two components of the managed
// product need: the hosts file of the network management component, and the nodes of the
// resource distribution component (name to address, address back to name, same name).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "nameprobe_core.h"
#include "vx/cluster.h"
#include "vx/frame.h"
#include "vx/install.h"
#include "vx/outlog.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"
#include "vxplat.h"

int vxl_chkCompo(int *netMgr, int *velk);
int vxl_chkVelkNode(const char *kind, RecList<HostsInfo> *list);

namespace {

// This is the size of hostsPath, including the terminator.
enum { VX_PATH_SIZE = 4096 };

// It is appended to the Windir value. It has 27 characters and holds a backslash, which the
// strrchr in nameWork relies on.
const char kHostsTail[] = "\\system32\\drivers\\etc\\hosts";

// Room of a dotted IPv4 text, terminator included.
enum { VX_ADDR_TEXT_SIZE = 16 };

// The end of a step after which only the hosts file finding can stand.
int hostsEnd(int hostsType, const char *missingText, const char *presentText)
{
    // The hosts result is known by now. A missing file was already reported and now gives
    // FINDINGS, and a present file prints "04006" and gives OK.
    static const char F[] = "main";
    if (hostsType != VX_RC_ISFILE) {
        vxg_outTraceLog(missingText, F);
        return VX_RC_FINDINGS;
    }
    vxg_outTraceLog(presentText, F);
    return vxg_outSysMessage("04006") == 0 ? VX_RC_OK : VX_RC_NG;
}

// Maps the startup failure codes to trace text. Any code not listed gets the generic text.
const char *wsaText(int code)
{
    switch (code) {
    case 10091: return "WSASYSNOTREADY:ネットワークサブシステムがネットワークへの接続を準備できていない";
    case 10092: return "WSAVERNOTSUPPORTED:要求されたwinsockのバージョンがサポートされていない";
    case 10036:
        return "WSAEINPROGRESS:ブロッキング操作の実行中であるか、またはサービスプロバイダがコールバック関数を処理している";
    case 10067: return "WSAEPROCLIM:winsockが処理できる最大プロセス数に達した";
    case 10014: return "WSAEFAULT:第二引数であるlpWSAData は有効なポインタではない";
    default: return "???:socket通信Startエラー";
    }
}

// Adds a failed node; false (traced) when it cannot be kept.
bool failNode(RecList<ErrNode> *errs, const char *name)
{
    ErrNode rec;
    memset(&rec, 0, sizeof rec);
    // The name comes from a HostsInfo name field of the same size, so the copy with its terminator
    // fits.
    memcpy(rec.name, name, strlen(name) + 1);  // both fields are 1024 bytes
    if (vxl_addErrNode(errs, &rec) != 0) {
        vxg_outTraceLog("エラーノード構造体定義エラー", "main");
        return false;
    }
    return true;
}

// The name "*" is skipped, and so is any name that vxg_chkIpAddr accepts: a dotted address, or an
// empty name, since that also returns 0.
bool takesPart(const HostsInfo &node)
{
    return strcmp(node.name, "*") != 0 && vxg_chkIpAddr(node.name) != 0;
}

// The three passes, each over the whole list before the next. false on a failure.
bool resolveNodes(RecList<HostsInfo> *nodes, RecList<ErrNode> *errs)
{
    // The passes must run in this order. Pass two reads the ipAddr that pass one fills, and pass
    // three reads the hostName that pass two fills. An empty field marks a failed node, so later
    // passes skip it.
    static const char F[] = "main";
    for (int32_t i = 0; i < nodes->count; ++i) {
        HostsInfo &n = nodes->items[i];
        if (!takesPart(n))
            continue;
        vxg_outTraceLogEx(F, "＊IPアドレス取得：対象ノード[%s]", n.name);
        uint32_t addr = 0;
        int count = 0;
        // Only one address is asked for. A call that succeeds but returns none counts as a
        // failure.
        if (vxp_nameToIPv4(n.name, &addr, 1, &count) != 0 || count < 1) {
            vxg_outTraceLog("IPアドレス取得エラー", F);
            if (!failNode(errs, n.name))
                return false;
            continue;
        }
        char text[VX_ADDR_TEXT_SIZE];
        vxp_inetNtoa(addr, text);
        memcpy(n.ipAddr, text, strlen(text) + 1);
        vxg_outTraceLogEx(F, "＊＊IPアドレス取得[%s]", n.ipAddr);
    }
    for (int32_t i = 0; i < nodes->count; ++i) {
        HostsInfo &n = nodes->items[i];
        // Nodes whose first pass failed have an empty ipAddr and are not tested or recorded again.
        if (!takesPart(n) || n.ipAddr[0] == '\0')
            continue;
        vxg_outTraceLogEx(F, "＊ホスト名取得：対象ノード[%s]", n.name);
        // The address text made in pass one is turned back into binary form for the reverse
        // lookup.
        int rc = vxp_ipv4ToName(vxp_inetAddr(n.ipAddr), n.hostName, sizeof n.hostName);
        if (rc != 0) {
            // A name too long for its field is no answer either: the node is listed.
            n.hostName[0] = '\0';
            vxg_outTraceLog("ホスト名取得エラー", F);
            if (!failNode(errs, n.name))
                return false;
            continue;
        }
        vxg_outTraceLogEx(F, "＊＊ホスト名取得[%s]", n.hostName);
    }
    for (int32_t i = 0; i < nodes->count; ++i) {
        HostsInfo &n = nodes->items[i];
        if (!takesPart(n) || n.hostName[0] == '\0')
            continue;
        vxg_outTraceLogEx(F, "＊ノード名比較：対象ノード[%s][%s]", n.name, n.hostName);
        // Any nonzero result from vxg_cmpStri counts as a mismatch, and the node is recorded once.
        if (vxg_cmpStri(n.name, n.hostName) != 0) {
            vxg_outTraceLog("ノード名不一致", F);
            if (!failNode(errs, n.name))
                return false;
        }
    }
    return true;
}

int nameWork(const char *outLog, RecList<HostsInfo> *nodes, RecList<ErrNode> *errs)
{
    static const char F[] = "main";
    static char nameType[VX_VELK_VALUE_SIZE];
    static char hostsPath[VX_PATH_SIZE];
    int netMgr = 0;
    int velk = 0;
    // This starts as "present", so when the network management component is absent, hostsEnd and
    // the other hosts branches behave as if the file exists.
    int hostsType = VX_RC_ISFILE;
    // Each finding's console message follows its records.
    VxReport report(outLog);

    // The start message comes first. From here on, a failed console or log write ends the check
    // with NG.
    if (vxg_outStartMessage("04001") != 0)
        return VX_RC_NG;
    if (vxl_chkCompo(&netMgr, &velk) != 0) {
        vxg_outTraceLog("コンポーネントのインストール状況取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "＊ネットワーク管理機能[%d] 資源配付機能[%d]", netMgr, velk);
    // With neither component installed there is nothing to check, so "04002" is printed and the
    // result is OK.
    if (!netMgr && !velk) {
        vxg_outTraceLog("チェック対象のコンポーネントがインストールされていない＞終了(0)", F);
        return vxg_outSysMessage("04002") == 0 ? VX_RC_OK : VX_RC_NG;
    }

    if (netMgr) {
        const char *windir = vxp_getenv("Windir");
        if (windir == nullptr) {
            vxg_outTraceLog("環境変数Windirの取得エラー", F);
            return VX_RC_NG;
        }
        // The sizeof value includes the terminator, so a path that exactly fills 4096 bytes
        // passes. For example, a 10-character Windir gives 10 + 28 = 38 bytes.
        if (strlen(windir) + sizeof kHostsTail > sizeof hostsPath) {
            vxg_outTraceLogEx(F, "環境変数Windirの値が長すぎる[%u]", (unsigned)strlen(windir));
            return VX_RC_NG;
        }
        snprintf(hostsPath, sizeof hostsPath, "%s%s", windir, kHostsTail);
        vxg_outTraceLogEx(F, "＊hostsファイルパス[%s]", hostsPath);
        hostsType = vxg_getFileType(hostsPath);
        if (hostsType != VX_RC_ISFILE) {
            vxg_outTraceLog("hostsファイル＞なし", F);
            *strrchr(hostsPath, '\\') = '\0';  // the folder that should hold the file
            if (vxg_outOLGroup(&report, nullptr, "04001") != VX_RC_OK ||
                vxg_outOLString(outLog, "  %s\n\n\n", hostsPath) != 0 ||
                vxg_outSysMessage("04003") != 0)
                return VX_RC_NG;
        }
    }

    // With only the network management component installed, the hosts result alone decides the
    // end.
    if (!velk)
        return hostsEnd(hostsType, "資源配付機能がインストールされていない＆hostsファイルなし＞終了(1)",
                        "資源配付機能がインストールされていない＆hostsファイルあり＞終了(0)");

    int rc = vxg_chkVelkFileValue("nametype", nameType);
    // A file-open failure is taken to mean a secondary cluster node. Nodes are not checked, and
    // only the hosts result decides the end.
    if (rc == VX_RC_FILEOPEN) {
        if (hostsType != VX_RC_ISFILE) {
            vxg_outTraceLog("クラスタがセカンダリノード＆hostsファイルなし＞終了(1)", F);
            return VX_RC_FINDINGS;
        }
        vxg_outTraceLog("クラスタがセカンダリノード＆hostsファイルあり＞終了(0)", F);
        return vxg_outSysMessage("04007") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    // A missing nametype key is treated as empty, so it ends the same way as "IP".
    if (rc == VX_RC_NOKEY)
        nameType[0] = '\0';
    else if (rc != VX_RC_OK)
        return VX_RC_NG;
    vxg_outTraceLogEx(F, "＊VELK編集ファイルのnametype[%s]", nameType);
    if (vxg_cmpStri(nameType, "IP") == 0 || nameType[0] == '\0')
        return hostsEnd(hostsType, "nametypeがIPor空＆hostsファイルなし＞終了(1)",
                        "nametypeが「IP/空」＆hostsファイルあり＞終了(0)");
    // Only "HOST", in any letter case, goes on to the service and node checks. Any other value
    // ends on the hosts result.
    if (vxg_cmpStri(nameType, "HOST") != 0)
        return hostsEnd(hostsType, "nametypeが「HOST/IP/空」以外＆hostsファイルなし＞終了(1)",
                        "nametypeが「HOST/IP/空」以外＞終了(0)");

    int32_t running = 0;
    if (vxg_chkVxVelk(&running) != 0) {
        vxg_outTraceLogEx(F, "資源配付のサービス起動状態取得エラー[%d]", (int)running);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "＊資源配付のサービス起動状態[%d]", (int)running);
    // A stopped service is a finding of its own. Group "04002" is written even when the hosts
    // finding was already written.
    if (running == 0) {
        vxg_outTraceLog("資源配付のサービス起動していない＞終了(1)", F);
        if (vxg_outOLGroup(&report, nullptr, "04002") != VX_RC_OK ||
            vxg_outSysMessage("04004") != 0)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }

    // The "own" listing and then the "serv" listing feed one list, so a name that appears in both
    // is offered twice to vxl_addHostsInfo.
    if (vxl_chkVelkNode("own", nodes) != 0 || vxl_chkVelkNode("serv", nodes) != 0) {
        vxg_outTraceLog("資源配付サービスのシステム定義一覧取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "＊ノード名件数[%d]", (int)nodes->count);
    if (nodes->count == 0)
        return hostsEnd(hostsType, "ノード名が0件＆hostsファイルなし＞終了(1)",
                        "ノード名が0件＆hostsファイルあり＞終了(0)");

    if (!resolveNodes(nodes, errs))
        return VX_RC_NG;
    vxg_outTraceLogEx(F, "エラーノード件数[%d]", (int)errs->count);
    // Each failed node is written inside 「」 brackets, followed by two blank lines and "04005". The
    // result is FINDINGS whatever the hosts result was.
    if (errs->count > 0) {
        if (vxg_outOLGroup(&report, nullptr, "04003") != VX_RC_OK)
            return VX_RC_NG;
        for (int32_t i = 0; i < errs->count; ++i)
            if (vxg_outOLString(outLog, "「%s」\n", errs->items[i].name) != 0)
                return VX_RC_NG;
        if (vxg_outOLString(outLog, "\n\n") != 0 || vxg_outSysMessage("04005") != 0)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }
    return hostsEnd(hostsType, "ノードチェックがすべて正常＆hostsファイルなし＞終了(1)",
                    "ノードチェックがすべて正常＆hostsファイルあり＞終了(0)");
}

int probeMain(const char *outLog, VxInstallInfo * /*info: not read here*/)
{
    // A nonzero startup code is turned into text by wsaText. In that case the lists are never
    // created and cleanup is not called.
    int code = vxp_wsaStartup(2, 0);
    if (code != 0) {
        vxg_outTraceLog(wsaText(code), "main");
        vxg_outTraceLog("Socket通信初期処理にて異常終了", "main");
        return VX_RC_NG;
    }
    RecList<HostsInfo> nodes;
    RecList<ErrNode> errs;
    int result = nameWork(outLog, &nodes, &errs);
    // Every return from nameWork comes back here, so both lists and the socket layer are released
    // on each path, including the failures.
    vxg_freeList(&nodes);
    vxg_freeList(&errs);
    vxp_wsaCleanup();
    return result;
}

}  // namespace

// Sets *netMgr and *velk for the installed components. 0; -1 (traced) when one cannot be
// tested.
int vxl_chkCompo(int *netMgr, int *velk)
{
    static const char F[] = "vxl_chkCompo";
    *netMgr = 0;
    *velk = 0;
    // Any result other than installed or not installed aborts the check. The netMgr flag may
    // already be set by then, but the caller ignores both flags on NG.
    int rc = vxl_chkInstallCmp_Sub("vxnetmgr");
    if (rc == VX_RC_OK) {
        *netMgr = 1;
    } else if (rc == VX_RC_NOCOMPONENT) {
        vxg_outTraceLog("ネットワーク管理機能がインストールされていない(VXNETMGR)", F);
    } else {
        vxg_outTraceLog("ネットワーク管理機能インストールチェックエラー(VXNETMGR)", F);
        return VX_RC_NG;
    }
    rc = vxl_chkInstallCmp_Sub("VxVelksv");
    if (rc == VX_RC_OK) {
        *velk = 1;
    } else if (rc == VX_RC_NOCOMPONENT) {
        vxg_outTraceLog("資源配付機能がインストールされていない(VXVELKSV)", F);
    } else {
        vxg_outTraceLog("資源配付機能インストールチェックエラー(VXVELKSV)", F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// Runs the node listing "-a sys -k <kind> -l sys" and adds its nodes to list. 0; -1 velkroot
// unset or unusable, an empty output, or a node not kept; -9988 the program is no regular
// file; -9998 no capture.
int vxl_chkVelkNode(const char *kind, RecList<HostsInfo> *list)
{
    static const char F[] = "vxl_chkVelkNode";
    std::string program;
    if (vxg_getVelklstPath(&program, F) != VX_RC_OK)
        return VX_RC_NG;
    // A missing program returns VX_RC_NOPROGRAM, and nameWork treats any nonzero return from this
    // function as a failure.
    if (vxg_getFileType(program.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLog("資源配付サービスのシステム定義一覧取得実行コマンドエラー", F);
        return VX_RC_NOPROGRAM;
    }
    VxProcCmd command;
    if (vxg_makVelklstCmd(kind, program.c_str(), &command, F) != VX_RC_OK)
        return VX_RC_NG;
    // The listing always prints its header: an empty one is lost, not a host without nodes.
    static const VxCaptureRules rules = {
        "資源配付サービスのシステム定義一覧取得実行ファイルオープンエラー", nullptr, false, VX_RC_NG,
        true};
    // The captured output is read by vxl_readNodeNames into the caller's list, and its result
    // becomes the capture's result.
    return vxg_runCapture(F, &command, rules,
                          [&](FILE *fp) { return vxl_readNodeNames(fp, list, F); });
}

int main(int argc, char **argv)
{
    // No start message code is passed here, because nameWork prints "04001" itself as its first
    // step.
    return vxg_runProgram(argc, argv, nullptr, probeMain);
}
