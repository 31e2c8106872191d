// vxpingprobe: pings the managed nodes that the network management feature's policies mark
// for probing and reports in the output log the nodes that gave no reply and the nodes that
// the policies list as not probed.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "nodepolicy.h"
#include "nodereport.h"
#include "runping.h"
#include "vx/cluster.h"
#include "vx/frame.h"
#include "vx/install.h"
#include "vx/meter.h"
#include "vx/outlog.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

int vxl_runNODPing(RecList<NODRec> *nodes);

namespace {

// Room of every path built here (at most 4095 bytes of path).
enum { VX_PING_PATH_SIZE = 4096 };

const char kPolicyFolder[] = "ostrelin.hv\\vxnetmgr\\po\\pm";
const char kNodeFolder[] = "ostrelin.hv\\vxnetmgr\\var\\cmdr";
const char kColumnHeader[] = "[接続先ホスト名],[接続先IPアドレス],[機能名]\n";
const char kMonitorName[] = "ノード状態の監視";
const char kDisplayName[] = "ノード状態の表示";

// Joins folder and name with a backslash into out (VX_PING_PATH_SIZE bytes); false when the
// path would not fit (a cut path would name another file).
bool joinPath(char *out, const char *folder, const char *name)
{
    int n = snprintf(out, VX_PING_PATH_SIZE, "%s%c%s", folder, '\\', name);
    if (n < 0 || n >= VX_PING_PATH_SIZE) {
        out[0] = '\0';
        vxg_outTraceLog("パス長エラー", "main");
        return false;
    }
    return true;
}

// The rows of one node: one per function that named it.
bool writeRows(const char *outLog, const NODRec &node)
{
    const char *names[2] = {nullptr, nullptr};
    if (node.funcKind == VX_NMP_KIND_MONITOR) {
        names[0] = kMonitorName;
    } else if (node.funcKind == VX_NMP_KIND_DISPLAY) {
        names[0] = kDisplayName;
    } else if (node.funcKind == VX_NMP_KIND_BOTH) {
        names[0] = kMonitorName;
        names[1] = kDisplayName;
    }
    for (const char *name : names) {
        if (name != nullptr &&
            vxg_outOLString(outLog, " %s, %s, %s\n", node.hostName, node.ipAddress, name) != 0)
            return false;
    }
    return true;
}

// The two report groups: nodes without reply, then nodes listed as not probed.
// 1 rows written; 0 nothing to report ("11006" printed); -1 a write failed.
int report(const char *outLog, const RecList<NODRec> *nodes)
{
    static const VxNodeReportForm form = {"11004", "11001", "11005", "11002", "11006",
                                          kColumnHeader, writeRows};
    return vxl_outNodeReport(nodes, outLog, form);
}

// A step of readNodes failed: the check ends with -1.
bool fail(int *result)
{
    *result = VX_RC_NG;
    return false;
}

// Reads the policies and the node table of the product into nodes. true go on; false the
// check ends here with *result (a console message has been printed, or a failure).
bool readNodes(const VxInstallInfo *info, RecList<NODRec> *nodes, RecList<NMPRec> *monitor,
               RecList<NMPRec> *display, int *result)
{
    static const char F[] = "main";
    static char cluster[VX_CLUSTER_PATH_SIZE];
    static char folder[VX_PING_PATH_SIZE];
    static char path[VX_PING_PATH_SIZE];

    if (vxl_getClusterPath(cluster) != 0) {
        vxg_outTraceLog("クラスタ環境チェックエラー", F);
        return fail(result);
    }
    const char *base = cluster[0] != '\0' ? cluster : info->Path;
    if (!joinPath(folder, base, kPolicyFolder))
        return fail(result);
    if (cluster[0] != '\0' && vxg_getFileType(folder) != VX_RC_ISDIR) {
        // Only the active node of a cluster has the product's folders.
        vxg_outTraceLogEx(F, "クラスタパスなし[%s]", folder);
        *result = vxg_outSysMessage("11007") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    vxg_outTraceLogEx(F, "設定ファイルパス[%s]", folder);

    if (!joinPath(path, folder, "nmhm.ini") ||
        vxl_getNMPList(path, monitor, VX_NMP_KIND_MONITOR) != 0 ||
        !joinPath(path, folder, "nmnp.ini") ||
        vxl_getNMPList(path, display, VX_NMP_KIND_DISPLAY) != 0) {
        vxg_outTraceLog("設定ファイル 情報取得エラー", F);
        return fail(result);
    }
    if (monitor->count == 0 && display->count == 0) {
        *result = vxg_outSysMessage("11003") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }

    if (!joinPath(folder, base, kNodeFolder))
        return fail(result);
    vxg_outTraceLogEx(F, "情報ファイルパス[%s]", folder);
    if (!joinPath(path, folder, "NOD_050100.csv") ||
        vxl_getNODList(monitor, path, nodes) != 0 || vxl_getNODList(display, path, nodes) != 0) {
        vxg_outTraceLog("情報ファイル 情報取得エラー", F);
        return fail(result);
    }
    if (nodes->count == 0) {
        *result = vxg_outSysMessage("11003") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    return true;
}

int pingWork(const char *outLog, VxInstallInfo *info, RecList<NODRec> *nodes,
             RecList<NMPRec> *monitor, RecList<NMPRec> *display)
{
    static const char F[] = "main";

    if (vxg_isWindows6(F))
        return VX_RC_OK;
    if (vxg_outStartMessage("11001") != 0)
        return VX_RC_NG;

    if (info->RunMode == 1) {
        if (strcmp(info->InstallType, "OMSV") != 0 && strcmp(info->InstallType, "SMSV") != 0)
            return vxg_outSysMessage("11002") == 0 ? VX_RC_OK : VX_RC_NG;
        int result = VX_RC_OK;
        if (!readNodes(info, nodes, monitor, display, &result))
            return result;
    }
    if (vxl_runNODPing(nodes) != 0) {
        vxg_outTraceLog("ping 発行エラー", F);
        return VX_RC_NG;
    }
    return report(outLog, nodes);
}

int pingMain(const char *outLog, VxInstallInfo *info)
{
    RecList<NMPRec> monitor;
    RecList<NMPRec> display;
    RecList<NODRec> nodes;
    int result = pingWork(outLog, info, &nodes, &monitor, &display);
    vxg_freeList(&nodes);
    vxg_freeList(&display);
    vxg_freeList(&monitor);
    return result;
}

} // namespace

int vxl_runNODPing(RecList<NODRec> *nodes)
{
    static const char F[] = "vxl_runNODPing";
    VxMeter meter((uint64_t)nodes->count, false);
    vxg_strMeter(&meter);
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODRec &node = nodes->items[i];
        vxg_outTraceLogEx(F, "[チェックIPアドレス]:[%s]", node.ipAddress);
        if (node.checkFlag != '1') {
            vxg_outTraceLog("警告レコードスキップ", F);
        } else {
            int rc = vxl_runPing(node.ipAddress);
            if (rc == VX_RC_OK) {
                vxg_outTraceLog("成功", F);
            } else if (rc == VX_RC_NOANSWER) {
                node.probeResult = VX_NODE_SILENT;
                vxg_outTraceLog("失敗", F);
            } else {
                return VX_RC_NG;
            }
        }
        vxg_advMeter(&meter, 1);
    }
    vxg_endMeter(&meter);
    return VX_RC_OK;
}

int main(int argc, char **argv)
{
    // The start message follows the Windows version test, so the work prints it.
    return vxg_runProgram(argc, argv, nullptr, pingMain);
}
