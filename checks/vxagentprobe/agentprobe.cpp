// The SNMP agent check's query loop and report.
#include "agentprobe.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "nodereport.h"
#include "vx/meter.h"
#include "vx/outlog.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

// Object names looked for in mibfetch output; a node counts as answering only when both are found,
// ifOperStatus first.
const char kOperStatus[] = "ifOperStatus";
const char kAdminStatus[] = "ifAdminStatus";

// The one row of a node in either group of the report.
bool writeRow(const char *outLog, const NODRec &node)
{
    // Only host name and address reach the report; the community is never written.
    return vxg_outOLString(outLog, " %s, %s\n", node.hostName, node.ipAddress) == 0;
}

}  // namespace

int vxl_runNODMibfetch(RecList<NODRec> *nodes, const char *mibfetch)
{
    static const char F[] = "vxl_runNODMibfetch";
    // The meter's total is the whole list, skipped nodes included, which is why it is advanced
    // once at the end of every pass.
    VxMeter meter((uint64_t)nodes->count, false);
    vxg_strMeter(&meter);
    for (int32_t i = 0; i < nodes->count; ++i) {
        NODRec *node = &nodes->items[i];
        vxg_outTraceLogEx(F, "[チェックIPアドレス]:[%s]", node->ipAddress);
        if (node->checkFlag != '1') {
            vxg_outTraceLog("警告レコードスキップ", F);
        } else {
            int rc = vxl_askMibfetch(mibfetch, node->ipAddress, node->community, kOperStatus, F);
            // Silence only marks the node and the loop goes on; any other failure ends the whole
            // loop with VX_RC_NG, and nodes already marked stay marked.
            if (rc == VX_RC_NOANSWER)
                node->probeResult = VX_NODE_SILENT;
            else if (rc != VX_RC_OK)
                return VX_RC_NG;
            // The second query runs only while probeResult is still VX_NODE_OK, so a node the
            // first query found silent is not asked again.
            if (node->probeResult == VX_NODE_OK) {
                rc = vxl_askMibfetch(mibfetch, node->ipAddress, node->community, kAdminStatus, F);
                if (rc == VX_RC_NOANSWER)
                    node->probeResult = VX_NODE_SILENT;
                else if (rc != VX_RC_OK)
                    return VX_RC_NG;
            }
        }
        vxg_advMeter(&meter, 1);
    }
    vxg_endMeter(&meter);
    return VX_RC_OK;
}

int vxl_outAgentReport(const RecList<NODRec> *nodes, const char *outLog)
{
    // By position: silent group message and record, not-probed group message and record, the
    // nothing-to-report message, the header, and writeRow for the rows of both groups.
    static const VxNodeReportForm form = {"12004", "12001", "12005", "12002", "12006",
                                          "[接続先ホスト名],[接続先IPアドレス]\n", writeRow};
    return vxl_outNodeReport(nodes, outLog, form);
}
