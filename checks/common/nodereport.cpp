// The two-group node report of the ping and agent checks.
#include "nodereport.h"

#include "vx/outlog.h"
#include "vx/sysmsg.h"

int vxl_outNodeReport(const RecList<NODRec> *nodes, const char *outLog,
                      const VxNodeReportForm &form)
{
    VxReport report(outLog);
    // Set once the silent group's message and header are written, so they appear only once; it
    // also decides below whether the second group opens a new record or continues this one.
    bool silent = false;
    for (int32_t i = 0; i < nodes->count; ++i) {
        const NODRec &node = nodes->items[i];
        if (node.probeResult != VX_NODE_SILENT)
            continue;
        if (!silent && (vxg_outOLGroup(&report, form.silentMsg, form.silentRec) != VX_RC_OK ||
                        vxg_outOLString(outLog, "%s", form.header) != 0))
            return VX_RC_NG;
        silent = true;
        if (!form.writeRows(outLog, node))
            return VX_RC_NG;
    }
    bool notProbed = false;
    for (int32_t i = 0; i < nodes->count; ++i) {
        const NODRec &node = nodes->items[i];
        // The two loops test unrelated fields, so a node that is silent and also has checkFlag '0'
        // is written in both groups.
        if (node.checkFlag != '0')
            continue;
        if (!notProbed) {
            // After the first group the record goes on without its header line.
            bool ok = silent ? vxg_outOLString(outLog, "%s", "\n") == 0 &&
                                   vxg_outOLMessageEx(form.notProbedRec, outLog, 1) == 0
                             : vxg_outOLGroup(&report, form.notProbedMsg, form.notProbedRec) ==
                                   VX_RC_OK;
            if (!ok || vxg_outOLString(outLog, "%s", form.header) != 0)
                return VX_RC_NG;
            notProbed = true;
        }
        if (!form.writeRows(outLog, node))
            return VX_RC_NG;
    }
    // Any row written closes the record with a blank line and gives VX_RC_FINDINGS; e.g. silent
    // node A and '0' node B give silentMsg, header, A's row, a newline, notProbedRec, header, B's
    // row, then "\n\n".
    if (silent || notProbed)
        return vxg_outOLString(outLog, "%s", "\n\n") == 0 ? VX_RC_FINDINGS : VX_RC_NG;
    return vxg_outSysMessage(form.nothingMsg) == 0 ? VX_RC_OK : VX_RC_NG;
}
