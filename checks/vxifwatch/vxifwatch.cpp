// vxifwatch: checks the traffic agent's polling policy. Every node of "watchplan.ini" is asked
// for its SNMP answer, every polled interface of an answering node for the MIB objects its
// monitoring attribute needs; what fails is reported in the output log.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ifmib.h"
#include "ifreport.h"
#include "miblist.h"
#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/install.h"
#include "vx/meter.h"
#include "vx/process.h"
#include "vx/services.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

const char F[] = "main";
const char kConf[] = "Configulation";
enum { VX_NODE_BUF = 4096 };

// Everything a run owns, released on every path.
struct IfRun {
    char *mibfetch = nullptr;
    RecList<MibLstInfo> mibList;
    RecList<SnmpErrInfo> snmpErr;
    RecList<MibErrInfo> mibErr;
    RecList<IfSpErrInfo> ifSpErr;
    char policy[VX_IFPATH_SIZE] = {};
    VxIniFile plan; // the policy file, read once for all its values
    char section[VX_NODE_BUF] = {};
    char ipAddress[VX_NODE_BUF] = {};
    char community[VX_NODE_BUF] = {};
    char manageKind[VX_NODE_BUF] = {};
    char ifNumber[VX_NODE_BUF] = {};
    char index[VX_NODE_BUF] = {};
    char key[VX_NODE_BUF] = {};
    // A node without SNMP answer moves it by all its interfaces at once; the marks of one
    // step go out together.
    VxMeter meter{0, true};
    ~IfRun()
    {
        free(mibfetch);
        vxg_freeList(&mibList);
        vxg_freeList(&snmpErr);
        vxg_freeList(&mibErr);
        vxg_freeList(&ifSpErr);
        vxg_cloIniFile(&plan);
    }
};

bool fail(const char *text)
{
    vxg_outTraceLog(text, F);
    return false;
}

// Value of prefix followed by number in section into out; false when it cannot be read.
bool readNumbered(IfRun *run, const char *section, const char *prefix, unsigned long number,
                  char *out)
{
    int n = snprintf(run->key, sizeof run->key, "%s%lu", prefix, number);
    if (n < 0 || n >= (int)sizeof run->key)
        return false;
    return vxg_readIniValue(&run->plan, section, out, run->key) == 0;
}

// A count value: digits only, the empty value 0, at most 2147483647. A longer digit string is
// no count, like one holding a letter (never wrapped, so both builds agree).
bool toCount(const char *text, unsigned long *count)
{
    int32_t n = 0;
    if (vxl_parseCount(text, &n) != VX_RC_OK)
        return false;
    *count = (unsigned long)n;
    return true;
}

// Pass 1: the meter's total, the sum of the nodes' ifNumber values (64 bits: never wraps).
bool sumInterfaces(IfRun *run, unsigned long nodes)
{
    uint64_t sum = 0;
    for (unsigned long i = 1; i <= nodes; ++i) {
        if (!readNumbered(run, kConf, "NodeName", i, run->section))
            return fail("セクション名称取得エラー");
        if (vxg_readIniValue(&run->plan, run->section, run->ifNumber, "ifNumber") != 0)
            return fail("インデックス数取得エラー");
        unsigned long n = 0;
        if (!toCount(run->ifNumber, &n))
            return fail("インデックス数が数値でないエラー");
        sum += n;
    }
    vxg_outTraceLogEx(F, "進捗メーター最大件数[%llu]", (unsigned long long)sum);
    run->meter.total = sum;
    return true;
}

// Pass 2: one node. false ends the run with -1.
bool checkNode(IfRun *run, unsigned long i)
{
    if (!readNumbered(run, kConf, "NodeName", i, run->section))
        return fail("セクション名称取得エラー");
    vxg_outTraceLogEx(F, "ノード名称[%s]", run->section);
    if (vxg_readIniValue(&run->plan, run->section, run->ipAddress, "ipAddress") != 0)
        return fail("IPアドレス取得エラー");
    if (vxg_readIniValue(&run->plan, run->section, run->community, "Community(R)") != 0)
        return fail("コミュニティ名取得エラー");
    vxg_outTraceLogEx(F, "IPアドレス[%s]", run->ipAddress);
    if (vxg_readIniValue(&run->plan, run->section, run->manageKind, "ifManageKind") != 0)
        return fail("監視属性取得エラー");
    vxg_outTraceLogEx(F, "監視属性[%s]", run->manageKind);
    if (vxg_readIniValue(&run->plan, run->section, run->ifNumber, "ifNumber") != 0)
        return fail("インタフェース数取得エラー");
    unsigned long n = 0;
    if (!toCount(run->ifNumber, &n))
        return fail("インタフェース数が数値でないエラー");
    vxg_outTraceLogEx(F, "インタフェース数[%d]", (int)n);

    int rc = vxl_chkSnmpAns(run->mibfetch, run->ipAddress, run->community);
    if (rc == VX_RC_NOANSWER) {
        vxg_outTraceLog("SNMP応答なし 次のノードへ", F);
        if (vxl_addListSNMPERR(&run->snmpErr, run->section) != 0)
            return fail("SNMP応答エラー情報追加エラー");
        vxg_advMeter(&run->meter, n);
        return true;
    }
    if (rc != 0)
        return fail("SNMP応答チェックエラー");
    vxg_outTraceLog("SNMP応答あり", F);
    for (unsigned long j = 0; j < n; ++j) {
        if (!readNumbered(run, run->section, "ifIndex.", j + 1, run->index))
            return fail("インデックス取得エラー");
        vxg_outTraceLogEx(F, "インデックス[%s]", run->index);
        if (vxl_chkMIBInfo(run->community, run->section, &run->mibList, run->ipAddress,
                           run->manageKind, run->index, (int32_t)j, &run->mibErr,
                           &run->ifSpErr) != 0)
            return fail("MIB情報チェックエラー");
        vxg_advMeter(&run->meter, 1);
    }
    return true;
}

int ifWatchWork(const char *outLog, VxInstallInfo *)
{
    IfRun run;
    int rc = vxl_chkInstallCmp_Sub("Vxtrfagt");
    if (rc == VX_RC_NOCOMPONENT) {
        vxg_outTraceLogEx(F, "インストールされていないコンポ[%s]", "Vxtrfagt");
        return vxg_outSysMessage("13002") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    if (rc != 0)
        return fail("コンポーネントインストールチェックエラー"), VX_RC_NG;
    vxg_outTraceLog("インストールされているコンポ", F);

    if (vxl_getIniPath(run.policy) != 0)
        return fail("ポリシーファイルパス取得エラー"), VX_RC_NG;
    if (vxg_getFileType(run.policy) != VX_RC_ISFILE) {
        vxg_outTraceLogEx(F, "ポリシーファイルなし[%s]", run.policy);
        return vxg_outSysMessage("13008") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    vxg_opnIniFile(&run.plan, run.policy);
    char count[VX_INI_BUF_SIZE];
    if (vxg_readIniValue(&run.plan, kConf, count, "NodeNumber") != 0)
        return fail("ノード数取得エラー"), VX_RC_NG;
    unsigned long nodes = 0;
    if (!toCount(count, &nodes))
        return fail("ノード数が数値でないエラー"), VX_RC_NG;
    vxg_outTraceLogEx(F, "ノード数[%d]", (int)nodes);
    if (nodes == 0)
        return vxg_outSysMessage("13003") == 0 ? VX_RC_OK : VX_RC_NG;

    if (vxg_makUseFilePath(&run.mibfetch, 1) != 0 || run.mibfetch == nullptr)
        return fail("外部ファイルパス名取得エラー（mibfetchコマンド）"), VX_RC_NG;
    if (vxl_getMIBList(&run.mibList) != 0)
        return fail("ネットワーク性能監視MIB情報一覧 取得エラー"), VX_RC_NG;

    if (!sumInterfaces(&run, nodes))
        return VX_RC_NG;
    vxg_strMeter(&run.meter);
    for (unsigned long i = 1; i <= nodes; ++i) {
        if (!checkNode(&run, i))
            return VX_RC_NG;
    }
    vxg_endMeter(&run.meter);
    return vxl_outIfWatchReport(outLog, &run.snmpErr, &run.mibErr, &run.ifSpErr);
}

}  // namespace

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "13001", ifWatchWork);
}
