// The SNMP agent check's query loop and report.
#include "agentprobe.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vx/meter.h"
#include "vx/outlog.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

const char kOperStatus[] = "ifOperStatus";
const char kAdminStatus[] = "ifAdminStatus";

// Header line and rows of one group.
const char kHeader[] = "[接続先ホスト名],[接続先IPアドレス]\n";

}  // namespace

int vxl_runNODMibfetch(RecList<NODRec> *nodes, const char *mibfetch)
{
    static const char *const fn = "vxl_runNODMibfetch";
    VxMeter meter((uint64_t)nodes->count, false);
    vxg_strMeter(&meter);
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODRec *node = &nodes->items[i];
        vxg_outTraceLogEx(fn, "[チェックIPアドレス]:[%s]", node->ipAddress);
        if (node->checkFlag != '1') {
            vxg_outTraceLog("警告レコードスキップ", fn);
        } else {
            int rc = vxl_askMibfetch(mibfetch, node->ipAddress, node->community, kOperStatus, fn);
            if (rc == 18)
                node->probeResult = -1;
            else if (rc != 0)
                return -1;
            if (node->probeResult == 0) {
                rc = vxl_askMibfetch(mibfetch, node->ipAddress, node->community, kAdminStatus, fn);
                if (rc == 18)
                    node->probeResult = -1;
                else if (rc != 0)
                    return -1;
            }
        }
        vxg_advMeter(&meter, 1);
    }
    vxg_endMeter(&meter);
    return 0;
}

int vxl_outAgentReport(const RecList<NODRec> *nodes, const char *outLog)
{
    bool group1 = false;
    for (int32_t i = 0; i < nodes->count; ++i) {
        const NODRec *node = &nodes->items[i];
        if (node->probeResult != -1)
            continue;
        if (!group1) {
            if (vxg_outSysMessage("12004") != 0 || vxg_outOLTitle(outLog) != 0 ||
                vxg_outOLMessageEx("12001", outLog, 0) != 0 ||
                vxg_outOLString(outLog, "%s", kHeader) != 0)
                return -1;
            group1 = true;
        }
        if (vxg_outOLString(outLog, " %s, %s\n", node->hostName, node->ipAddress) != 0)
            return -1;
    }
    bool group2 = false;
    for (int32_t i = 0; i < nodes->count; ++i) {
        const NODRec *node = &nodes->items[i];
        if (node->checkFlag != '0')
            continue;
        if (!group2) {
            if (group1) {
                if (vxg_outOLString(outLog, "%s", "\n") != 0 ||
                    vxg_outOLMessageEx("12002", outLog, 1) != 0)
                    return -1;
            } else if (vxg_outSysMessage("12005") != 0 || vxg_outOLTitle(outLog) != 0 ||
                       vxg_outOLMessageEx("12002", outLog, 0) != 0) {
                return -1;
            }
            if (vxg_outOLString(outLog, "%s", kHeader) != 0)
                return -1;
            group2 = true;
        }
        if (vxg_outOLString(outLog, " %s, %s\n", node->hostName, node->ipAddress) != 0)
            return -1;
    }
    if (group1 || group2)
        return vxg_outOLString(outLog, "%s", "\n\n") == 0 ? 1 : -1;
    return vxg_outSysMessage("12006") == 0 ? 0 : -1;
}
