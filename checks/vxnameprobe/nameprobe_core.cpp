// Reading the node listing and testing dotted addresses for the name resolution check.
#include "nameprobe_core.h"

#include <stdlib.h>
#include <string.h>

#include "vx/cluster.h"
#include "vx/linereader.h"
#include "vx/strings.h"
#include "vx/trace.h"

// Records are keyed on name alone, so the ipAddr and hostName fields play no part in spotting a
// duplicate.
int vxl_addHostsInfo(RecList<HostsInfo> *list, const HostsInfo *rec)
{
    return vxg_addRecord<VxRecKey<&HostsInfo::name>>(list, rec, "vxl_addHostsInfo",
                                                     "重複レコードあり");
}

// Keyed on name as well. In resolveNodes a node reaches this at most once, because each later pass
// skips the nodes that an earlier pass failed.
int vxl_addErrNode(RecList<ErrNode> *list, const ErrNode *rec)
{
    return vxg_addRecord<VxRecKey<&ErrNode::name>>(list, rec, "vxl_addErrNode",
                                                   "重複レコードあり");
}

int vxg_chkIpAddr(const char *text)
{
    if (text[0] == '\0')
        return VX_RC_OK;
    int parts = 0;
    const char *p = text;
    while (*p != '\0') {
        if (*p == '.') {
            ++p;
            continue;
        }
        // A fifth digit run fails at once, before its digits are read.
        if (++parts > 4)
            return VX_RC_NG;
        unsigned value = 0;
        while (*p != '\0' && *p != '.') {
            if (*p < '0' || *p > '9')
                return VX_RC_NG;
            value = value * 10 + (unsigned)(*p - '0');
            if (value > 255)  // stops growth too: a long digit run cannot wrap
                return VX_RC_NG;
            ++p;
        }
    }
    return parts == 4 ? VX_RC_OK : VX_RC_NG;
}

int vxl_readNodeNames(FILE *stream, RecList<HostsInfo> *list, const char *funcName)
{
    VxLineReader reader(stream, VX_LINE_NONEMPTY, funcName);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        HostsInfo rec;
        memset(&rec, 0, sizeof rec);
        // A line with fewer than three columns gives VX_RC_NOMATCH and adds nothing. A cut name is
        // still added, under its shortened form.
        int rc = vxg_getNodeColumn(line, rec.name, sizeof rec.name);
        if (rc == VX_RC_NOMATCH)
            continue;
        if (rc == VX_NODE_COLUMN_CUT)
            vxg_outTraceLogEx(funcName, "ノード名が長すぎるため切り詰め[%s]", rec.name);
        if (vxl_addHostsInfo(list, &rec) != 0) {
            vxg_outTraceLog("hostsinfo情報構造体定義エラー", funcName);
            return VX_RC_NG;
        }
    }
    // Ending on anything but VX_LINE_END, such as a failed line allocation, gives NG even after
    // nodes were added.
    return reader.result == VX_LINE_END ? VX_RC_OK : VX_RC_NG;
}
