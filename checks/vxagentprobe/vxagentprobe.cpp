// vxagentprobe: on an operation management server, asks the SNMP agent of every managed node
// that the node status display policy lists whether it answers, and reports the silent ones
// and the nodes the policy leaves out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agentprobe.h"
#include "nodepolicy.h"
#include "vx/cluster.h"
#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

const char F[] = "main";
enum { VX_PATH_SIZE = 4096 };

const char kPolicyFolder[] = "ostrelin.hv\\vxnetmgr\\po\\pm";
const char kNodeFolder[] = "ostrelin.hv\\vxnetmgr\\var\\cmdr";

// folder + '\' + name into out (VX_PATH_SIZE bytes); false when it would not fit.
bool joinPath(char *out, const char *folder, const char *name)
{
    int n = snprintf(out, VX_PATH_SIZE, "%s%c%s", folder, '\\', name);
    return n >= 0 && n < VX_PATH_SIZE;
}

// Everything a run owns, released on every path.
struct AgentRun {
    RecList<NMPRec> policies;
    RecList<NODRec> nodes;
    char *mibfetch = nullptr;
    ~AgentRun()
    {
        vxg_freeList(&policies);
        vxg_freeList(&nodes);
        free(mibfetch);
    }
};

// Reads the policy and the node table into run->nodes. true go on; false the check ends here
// with *result (a console message has been printed or nothing is to be checked).
bool readNodes(AgentRun *run, const VxInstallInfo *info, int *result)
{
    if (strcmp(info->InstallType, "OMSV") != 0 && strcmp(info->InstallType, "SMSV") != 0) {
        *result = vxg_outSysMessage("12002") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    static char cluster[VX_CLUSTER_PATH_SIZE];
    if (vxl_getClusterPath(cluster) != VX_RC_OK) {
        vxg_outTraceLog("クラスタ環境チェックエラー", F);
        *result = VX_RC_NG;
        return false;
    }
    const char *base = cluster[0] != '\0' ? cluster : info->Path;
    static char policyDir[VX_PATH_SIZE];
    static char path[VX_PATH_SIZE];
    bool fits = joinPath(policyDir, base, kPolicyFolder);
    if (fits && cluster[0] != '\0' && vxg_getFileType(policyDir) != VX_RC_ISDIR) {
        vxg_outTraceLogEx(F, "クラスタパスなし[%s]", policyDir);
        *result = vxg_outSysMessage("12007") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    if (fits)
        vxg_outTraceLogEx(F, "設定ファイルパス[%s]", policyDir);
    if (!fits || !joinPath(path, policyDir, "nmnp.ini") ||
        vxl_getNMPList(path, &run->policies, VX_NMP_KIND_DISPLAY) != VX_RC_OK) {
        vxg_outTraceLog("設定ファイル 情報取得エラー", F);
        *result = VX_RC_NG;
        return false;
    }
    if (run->policies.count == 0) {
        *result = vxg_outSysMessage("12003") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    static char nodeDir[VX_PATH_SIZE];
    fits = joinPath(nodeDir, base, kNodeFolder);
    if (fits)
        vxg_outTraceLogEx(F, "情報ファイルパス[%s]", nodeDir);
    if (!fits || !joinPath(path, nodeDir, "NOD_050100.csv") ||
        vxl_getNODList(&run->policies, path, &run->nodes) != VX_RC_OK) {
        vxg_outTraceLog("情報ファイル 情報取得エラー", F);
        *result = VX_RC_NG;
        return false;
    }
    if (run->nodes.count == 0) {
        *result = vxg_outSysMessage("12003") == 0 ? VX_RC_OK : VX_RC_NG;
        return false;
    }
    return true;
}

int agentWork(const char *outLog, VxInstallInfo *info)
{
    AgentRun run;
    if (info->RunMode == 1) {
        int result = VX_RC_OK;
        if (!readNodes(&run, info, &result))
            return result;
    }
    if (vxg_makUseFilePath(&run.mibfetch, 1) != VX_RC_OK || run.mibfetch == nullptr) {
        vxg_outTraceLog("外部ファイルパス名取得エラー", F);
        return VX_RC_NG;
    }
    if (vxl_runNODMibfetch(&run.nodes, run.mibfetch) != VX_RC_OK) {
        vxg_outTraceLog("mibfetch 発行エラー", F);
        return VX_RC_NG;
    }
    return vxl_outAgentReport(&run.nodes, outLog);
}

}  // namespace

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "12001", agentWork);
}
