// vxnicaudit: on a host with more than one IPv4 address, reports the installed components of
// the managed product that have not been told which address to use, and those that always
// need a look on such a host.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/cluster.h"
#include "vx/frame.h"
#include "vx/install.h"
#include "vx/linereader.h"
#include "vx/outlog.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

// Room of an Address value, terminator included.
enum { VX_ADDRESS_SIZE = 4096 };

// The node listing's command line is built in 4096 bytes: the velkroot value may take up
// to this many of them.
enum { VX_VELKROOT_MAX = 4058 };

int vxl_cntLANNum(int32_t *count);
int vxl_getDawqAddress(const char *subkey, char *out);
int vxl_chkVelkNode(void);

namespace {

const char kExpertKey[] = "SOFTWARE\\Tavrino\\Dawnquay\\Expert\\tcp";
const char kMonitorKey[] = "SOFTWARE\\Tavrino\\Dawnquay\\Monitor\\tcp";
const char kClientKey[] = "SOFTWARE\\Tavrino\\Dawnquay\\Client\\tcp";

// A node with this host name stands for every address of the host.
const char kAllAddresses[] = "*";

struct Installed {
    int expert = 0;
    int client = 0;
    int velk = 0;
    int monitor = 0;
    int link = 0;
};

// 0 sets *flag for an installed component; a missing one leaves it 0. false on failure.
bool checkComponent(const char *name, int *flag)
{
    static const char F[] = "main";
    int rc = vxl_chkInstallCmp_Sub(name);
    if (rc == VX_RC_OK) {
        *flag = 1;
        return true;
    }
    if (rc == VX_RC_NOCOMPONENT) {
        vxg_outTraceLogEx(F, "インストールされていないコンポ[%s]：次へ", name);
        return true;
    }
    vxg_outTraceLog("コンポーネントインストールチェックエラー", F);
    return false;
}

bool readInstalled(const VxInstallInfo *info, Installed *in)
{
    static const char F[] = "main";
    if (!checkComponent("vxdawqex", &in->expert) || !checkComponent("vxdawqcl", &in->client))
        return false;
    const char *type = info->InstallType;
    if (strcmp(type, "OMSV") == 0 || strcmp(type, "SMSV") == 0 || strcmp(type, "JBSV") == 0) {
        if (!checkComponent("VxVelksv", &in->velk) || !checkComponent("vxopagt", &in->monitor))
            return false;
    }
    if (strcmp(type, "OMSV") == 0 && !checkComponent("Vxfwbs", &in->link))
        return false;
    vxg_outTraceLogEx(F, "＊リモート操作エキスパート機能[%d]", in->expert);
    vxg_outTraceLogEx(F, "＊リモート操作クラアント機能[%d]", in->client);
    vxg_outTraceLogEx(F, "＊資源配付機能[%d]", in->velk);
    vxg_outTraceLogEx(F, "＊システム監視機能[%d]", in->monitor);
    vxg_outTraceLogEx(F, "＊サーバー間連携機能[%d]", in->link);
    return true;
}

int nicWork(const char *outLog, VxInstallInfo *info)
{
    static const char F[] = "main";
    static char expertAddr[VX_ADDRESS_SIZE];
    static char monitorAddr[VX_ADDRESS_SIZE];
    static char clientAddr[VX_ADDRESS_SIZE];
    Installed in;

    if (info->RunMode == 1) {
        if (!readInstalled(info, &in))
            return VX_RC_NG;
        if (!in.expert && !in.client && !in.velk && !in.monitor && !in.link) {
            vxg_outTraceLog("チェック対象がすべてインストールされていない＞終了(0)", F);
            return vxg_outSysMessage("02006") == 0 ? VX_RC_OK : VX_RC_NG;
        }
    }

    int32_t count = 0;
    if (vxl_cntLANNum(&count) != 0) {
        vxg_outTraceLog("インタフェースの数取得エラー", F);
        return VX_RC_NG;
    }
    if (count <= 1)
        return vxg_outSysMessage("02002") == 0 ? VX_RC_OK : VX_RC_NG;
    if (info->RunMode != 1)
        return vxg_outSysMessage("02004") == 0 ? VX_RC_OK : VX_RC_NG;

    int expertWarn = 0;
    int clientWarn = 0;
    int velkWarn = 0;
    int32_t running = 0;

    vxg_outTraceLog("リモート操作エキスパート機能の設定状態チェック", F);
    if (in.expert) {
        if (vxl_getDawqAddress(kExpertKey, expertAddr) != 0 ||
            vxl_getDawqAddress(kMonitorKey, monitorAddr) != 0) {
            vxg_outTraceLog("リモート操作エキスパート機能チェックエラー", F);
            return VX_RC_NG;
        }
        vxg_outTraceLogEx(F, "＊リモート操作 Expert[%s] Monitor[%s]", expertAddr, monitorAddr);
        if (expertAddr[0] == '\0' && monitorAddr[0] == '\0') {
            vxg_outTraceLog("リモート操作エキスパート設定なし＞警告", F);
            expertWarn = 1;
        }
    }

    vxg_outTraceLog("リモート操作クライアント機能の設定状態チェック", F);
    if (in.client) {
        if (vxl_getDawqAddress(kClientKey, clientAddr) != 0) {
            vxg_outTraceLog("リモート操作クライアント機能チェックエラー", F);
            return VX_RC_NG;
        }
        vxg_outTraceLogEx(F, "＊リモート操作 Cliant[%s]", clientAddr);
        if (clientAddr[0] == '\0') {
            vxg_outTraceLog("リモート操作クライアント設定なし＞警告", F);
            clientWarn = 1;
        }
    }

    vxg_outTraceLog("資源配付のサービス起動状態取得", F);
    if (in.velk) {
        if (vxg_chkVxVelk(&running) != 0) {
            vxg_outTraceLog("資源配付のサービス起動状態取得エラー", F);
            return VX_RC_NG;
        }
        vxg_outTraceLogEx(F, "＊資源配付のサービス起動状態[%d]", (int)running);
        if (running == 0) {
            vxg_outTraceLog("資源配付のサービス起動していない＞警告", F);
            velkWarn = 1;
        } else {
            int rc = vxl_chkVelkNode();
            if (rc == VX_RC_DETECTED) {
                vxg_outTraceLog("ノードに「*」が含まれている＞警告", F);
                velkWarn = 1;
            } else if (rc != VX_RC_OK) {
                vxg_outTraceLog("資源配付サービスのシステム定義一覧取得エラー", F);
                return VX_RC_NG;
            }
        }
        vxg_outTraceLogEx(F, "＊資源配付機能警告フラグ[%d]", velkWarn);
    }

    // The console message follows the records.
    VxReport report(outLog);
    if (expertWarn) {
        vxg_outTraceLog("リモート操作エキスパート機能で警告", F);
        if (vxg_outOLGroup(&report, nullptr, "02004") != VX_RC_OK)
            return VX_RC_NG;
    }
    if (clientWarn) {
        vxg_outTraceLog("リモート操作クラアント機能で警告", F);
        if (vxg_outOLGroup(&report, nullptr, "02005") != VX_RC_OK)
            return VX_RC_NG;
    }
    if (velkWarn) {
        vxg_outTraceLog("資源配付機能で警告", F);
        if (vxg_outOLGroup(&report, nullptr, running == 0 ? "02006" : "02002") != VX_RC_OK)
            return VX_RC_NG;
    }
    if (in.monitor) {
        vxg_outTraceLog("システム監視機能で警告", F);
        if (vxg_outOLGroup(&report, nullptr, "02003") != VX_RC_OK)
            return VX_RC_NG;
    }
    if (in.link) {
        vxg_outTraceLog("サーバー間連携機能で警告", F);
        if (vxg_outOLGroup(&report, nullptr, "02001") != VX_RC_OK)
            return VX_RC_NG;
    }

    if (report.titled) {
        vxg_outTraceLog("複数ネットワークIFありで、警告が発生＞終了(1)", F);
        return vxg_outSysMessage("02003") == 0 ? VX_RC_FINDINGS : VX_RC_NG;
    }
    vxg_outTraceLog("複数ネットワークIFありで、正常終了＞終了(0)", F);
    return vxg_outSysMessage("02005") == 0 ? VX_RC_OK : VX_RC_NG;
}

// True when the node name of a listing line is exactly the all-addresses host name.
bool hasAllAddressNode(const char *line)
{
    // Room for the name alone: a longer column is cut and then is not the name.
    char column[sizeof kAllAddresses];
    return vxg_getNodeColumn(line, column, sizeof column) == VX_RC_OK &&
           strcmp(column, kAllAddresses) == 0;
}

// 16 when a line of the node listing has the all-addresses host name; 0 none; -1 no memory.
int findAllAddressNode(FILE *fp)
{
    static const char F[] = "vxl_chkVelkNode";
    VxLineReader reader(fp, VX_LINE_NONEMPTY, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (hasAllAddressNode(line))
            return VX_RC_DETECTED;
    }
    return reader.result == VX_LINE_END ? VX_RC_OK : VX_RC_NG;
}

}  // namespace

// The number of IPv4 address rows other than "127.0.0.1" into *count. 0, or -1 (traced)
// when the table cannot be had.
int vxl_cntLANNum(int32_t *count)
{
    static const char F[] = "vxl_cntLANNum";
    unsigned long rows = 0;
    long rc = vxp_getIpAddrTable(nullptr, &rows);
    if (rc != VXP_ERROR_INSUFFICIENT_BUFFER) {
        vxg_outTraceLogEx(F, "GetIpAddrTableエラー[%ld]", rc);
        return VX_RC_NG;
    }
    VxpIpAddrRow *table = (VxpIpAddrRow *)malloc((rows == 0 ? 1 : rows) * sizeof(VxpIpAddrRow));
    if (table == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_NG;
    }
    rc = vxp_getIpAddrTable(table, &rows);
    if (rc != 0) {
        // A table that grew between the two calls is no table either.
        vxg_outTraceLogEx(F, "GetIpAddrTableエラー[%ld]", rc);
        free(table);
        return VX_RC_NG;
    }
    vxg_outTraceLog("[取得アドレス]", F);
    int32_t n = 0;
    for (unsigned long i = 0; i < rows; ++i) {
        char text[16];
        vxp_inetNtoa(table[i].addr, text);
        vxg_outTraceLog(text, F);
        if (strcmp(text, "127.0.0.1") != 0)
            ++n;
    }
    free(table);
    *count = n;
    return VX_RC_OK;
}

// The "Address" value of HKLM\subkey into out (VX_ADDRESS_SIZE bytes), empty when the key or
// the value cannot be read. 0; -1 the key cannot be closed.
int vxl_getDawqAddress(const char *subkey, char *out)
{
    static const char F[] = "vxl_getDawqAddress";
    static char buf[VX_ADDRESS_SIZE];
    out[0] = '\0';
    VxpRegKey key = nullptr;
    if (vxp_regOpen(subkey, &key) != 0) {
        vxg_outTraceLog("レジストリのオープン失敗", F);
        return VX_RC_OK;
    }
    if (vxg_readRegString(key, "Address", buf, sizeof buf) != 0) {
        vxg_outTraceLog("キー取得失敗", F);
    } else {
        memcpy(out, buf, strlen(buf) + 1);
        vxg_outTraceLogEx(F, "アドレス取得[%s]", out);
    }
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// 16 when the host's own node listing has a node whose host name is "*"; 0 when it has none
// or the listing program is absent (the standby node of a cluster); -1 or -9998 on failure,
// also -1 for an empty listing.
int vxl_chkVelkNode(void)
{
    static const char F[] = "vxl_chkVelkNode";
    const char *root = vxp_getenv("velkroot");
    if (root != nullptr && strlen(root) > VX_VELKROOT_MAX) {
        vxg_outTraceLogEx(F, "環境変数Velkrootの値が長すぎる[%u]", (unsigned)strlen(root));
        return VX_RC_NG;
    }
    std::string program;
    if (vxg_getVelklstPath(&program, F) != VX_RC_OK)
        return VX_RC_NG;
    // The program is tested as a whole path, so a folder with blanks in its name is found.
    if (vxg_getFileType(program.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLogEx(F, "ファイルなし(クラスタ環境待機系と見なす)[%s]", program.c_str());
        return VX_RC_OK;
    }
    VxProcCmd command;
    if (vxg_makVelklstCmd("own", program.c_str(), &command, F) != VX_RC_OK)
        return VX_RC_NG;

    // The listing always prints its header: an empty one is lost, not a listing without "*".
    static const VxCaptureRules rules = {
        "資源配付サービスのシステム定義一覧取得実行ファイルオープンエラー",
        "資源配付サービスのシステム定義一覧取得コマンドエラー", false, VX_RC_NG, true};
    return vxg_runCapture(F, &command, rules, findAllAddressNode);
}

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "02001", nicWork);
}
