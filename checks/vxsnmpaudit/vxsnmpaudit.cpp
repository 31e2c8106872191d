// vxsnmpaudit: reports an SNMP service that is missing or not started automatically. When the
// managed product runs here with its performance monitoring extension agent, the service's
// accepted communities and permitted managers are listed in the output log for review.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vx/frame.h"
#include "vx/install.h"
#include "vx/outlog.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

int vxl_chkSnmpSetting(void);
int vxl_outSNMPSecInfo(const char *outLog);

namespace {

const char kSnmpKey[] = "SYSTEM\\CurrentControlSet\\Services\\SNMP";
const char kCommunitiesKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\ValidCommunities";
const char kManagersKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\SNMP\\Parameters\\PermittedManagers";

// The component whose presence makes the security settings worth listing.
const char kExtensionAgent[] = "vxtrfexa";

// Rooms of one enumerated value name and its data, terminator included.
enum { VX_ENUM_NAME_SIZE = 4096, VX_ENUM_DATA_SIZE = 4096 };

// Start types that do not start the service with the system: demand start and disabled.
const uint32_t kStartDemand = 3;
const uint32_t kStartDisabled = 4;

// Buffers of one enumeration step; the sizes are set again before every call because the
// call overwrites them with what it returned.
struct EnumBuf {
    char name[VX_ENUM_NAME_SIZE];
    unsigned char data[VX_ENUM_DATA_SIZE];
    unsigned long dataLen;
};

// Value index of key into buf with the name terminated within its room. 0, 259 past the
// last value, or another Windows error number (234 for a name or data that does not fit).
long enumValue(VxpRegKey key, unsigned long index, EnumBuf *buf)
{
    unsigned long nameSize = VX_ENUM_NAME_SIZE;
    unsigned long dataSize = VX_ENUM_DATA_SIZE;
    unsigned long type = 0;
    buf->name[0] = '\0';
    buf->dataLen = 0;
    long rc = vxp_regEnumValue(key, index, buf->name, &nameSize, &type, buf->data, &dataSize);
    if (rc != 0)
        return rc;
    if (nameSize >= VX_ENUM_NAME_SIZE || dataSize > VX_ENUM_DATA_SIZE)
        return VXP_ERROR_MORE_DATA;
    buf->name[nameSize] = '\0';
    buf->dataLen = dataSize;
    return 0;
}

// The data of the last enumerated value as a text: up to its first NUL or its length. Data
// that fills the whole buffer without a NUL has no room for the terminator and is refused.
bool dataAsText(EnumBuf *buf)
{
    const void *nul = memchr(buf->data, '\0', buf->dataLen);
    size_t len = nul != nullptr ? (size_t)((const unsigned char *)nul - buf->data) : buf->dataLen;
    if (len >= VX_ENUM_DATA_SIZE)
        return false;
    buf->data[len] = '\0';
    return true;
}

int snmpWork(const char *outLog, VxInstallInfo *info)
{
    static const char F[] = "main";
    VxReport report(outLog);

    int rc = vxl_chkSnmpSetting();
    if (rc == VX_RC_NOTINSTALLED) {
        vxg_outTraceLog("SNMPインストールされていない", F);
        if (vxg_outOLGroup(&report, "03002", "03001") != VX_RC_OK)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }
    if (rc == VX_RC_DETECTED) {
        vxg_outTraceLog("SNMP自動起動しない", F);
        if (vxg_outOLGroup(&report, "03003", "03002") != VX_RC_OK)
            return VX_RC_NG;
        return VX_RC_FINDINGS;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("SNMP設定確認エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("SNMPインストールＯＫ", F);

    // Without the product there is no agent whose security settings matter.
    if (info->RunMode != 1)
        return VX_RC_OK;

    rc = vxl_chkInstallCmp_Sub(kExtensionAgent);
    if (rc == VX_RC_NOCOMPONENT) {
        vxg_outTraceLog("性能監視拡張エージェントがインストールされていない", F);
        return vxg_outSysMessage("03004") == 0 ? VX_RC_OK : VX_RC_NG;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("性能監視拡張エージェントインストールチェックエラー", F);
        return VX_RC_NG;
    }
    if (vxg_outOLGroup(&report, "03006", "03003") != VX_RC_OK)
        return VX_RC_NG;
    if (vxl_outSNMPSecInfo(outLog) != 0) {
        vxg_outTraceLog("セキュリティ情報詳細出力エラー", F);
        return VX_RC_NG;
    }
    return VX_RC_FINDINGS;
}

} // namespace

// 0 installed and started automatically; 15 not installed (no service key); 16 not started
// automatically; -1 "Start" unreadable or the key not closed.
int vxl_chkSnmpSetting(void)
{
    static const char F[] = "vxl_chkSnmpSetting";
    VxpRegKey key = nullptr;
    if (vxp_regOpen(kSnmpKey, &key) != 0) {
        vxg_outTraceLog("レジストリのオープン失敗（インストールされていないとする）", F);
        return VX_RC_NOTINSTALLED;
    }
    int result = VX_RC_OK;
    uint32_t start = 0;
    if (vxg_readRegDWORD(key, "Start", &start) != 0) {
        vxg_outTraceLog("Startの取得エラー", F);
        result = VX_RC_NG;
    } else if (start == kStartDemand || start == kStartDisabled) {
        vxg_outTraceLog("自動起動しない", F);
        result = VX_RC_DETECTED;
    }
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        return VX_RC_NG;
    }
    return result;
}

// Appends the communities and the managers to the output log. 0, or -1 when a key cannot be
// enumerated or closed, or a line cannot be written; what was written before stays.
// Community names are secrets of the agent: they go to the output log, never to the trace.
int vxl_outSNMPSecInfo(const char *outLog)
{
    static const char F[] = "vxl_outSNMPSecInfo";
    static EnumBuf buf;
    int result = VX_RC_OK;

    VxpRegKey key = nullptr;
    int communities = 0;
    if (vxp_regOpen(kCommunitiesKey, &key) != 0) {
        vxg_outTraceLog("レジストリのオープン失敗（コミュニティ名無しとする）", F);
        key = nullptr;
    } else {
        for (unsigned long index = 0;; ++index) {
            long rc = enumValue(key, index, &buf);
            if (rc == VXP_ERROR_NO_MORE_ITEMS)
                break;
            if (rc != 0) {
                vxg_outTraceLog("コミュニティ名取得エラー", F);
                vxp_regClose(key);
                return VX_RC_NG;
            }
            if ((communities == 0 &&
                 vxg_outOLString(outLog, "%s", "・コミュニティ名は以下です\n") != 0) ||
                vxg_outOLString(outLog, "\t%s\n", buf.name) != 0) {
                vxp_regClose(key);
                return VX_RC_NG;
            }
            ++communities;
            vxg_outTraceLogEx(F, "コミュニティ名出力[%d件目]", communities);
        }
    }
    if ((communities == 0 &&
         vxg_outOLString(outLog, "%s", "・コミュニティ名は設定されていません\n") != 0) ||
        vxg_outOLString(outLog, "%s", "\n") != 0) {
        if (key != nullptr)
            vxp_regClose(key);
        return VX_RC_NG;
    }
    if (key != nullptr && vxp_regClose(key) != 0) {
        vxg_outTraceLog("コミュニティ名レジストリのクローズエラー", F);
        result = VX_RC_NG;
    }

    key = nullptr;
    if (vxp_regOpen(kManagersKey, &key) != 0) {
        vxg_outTraceLog("レジストリのオープン失敗（IPアドレスなしとする）", F);
        return result;
    }
    int managers = 0;
    bool failed = false;
    for (unsigned long index = 0;; ++index) {
        long rc = enumValue(key, index, &buf);
        if (rc == VXP_ERROR_NO_MORE_ITEMS)
            break;
        if (rc != 0 || !dataAsText(&buf)) {
            vxg_outTraceLog("IPアドレス取得エラー", F);
            result = VX_RC_NG;
            failed = true;
            break;
        }
        const char *manager = (const char *)buf.data;
        if ((managers == 0 &&
             vxg_outOLString(outLog, "%s",
                             "このノードが属する部門フォルダの部門管理サーバからの要求を受け付ける設定かどう\n"
                             "か確認してください。\n"
                             "・SNMPエージェントは、以下のIPアドレスまたはホスト名からの要求を受け付けます\n") != 0) ||
            vxg_outOLString(outLog, "\t%s\n", manager) != 0) {
            vxp_regClose(key);
            return VX_RC_NG;
        }
        ++managers;
        vxg_outTraceLogEx(F, "IPアドレス名[%s]", manager);
    }
    if (!failed && ((managers > 0 && vxg_outOLString(outLog, "%s", "\n") != 0) ||
                    vxg_outOLString(outLog, "%s", "\n") != 0)) {
        vxp_regClose(key);
        return VX_RC_NG;
    }
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        return VX_RC_NG;
    }
    return result;
}

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, "03001", snmpWork);
}
