// The MIB information list of the interface polling check: use file 3 read into a RecList.
#include "miblist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/linereader.h"
#include "vx/strings.h"
#include "vx/trace.h"

int vxl_addList(RecList<MibLstInfo> *list, const MibLstInfo *rec)
{
    // File order, duplicates kept.
    return vxg_appendRecord(list, rec, "vxl_addList");
}

int vxl_getMIBList(RecList<MibLstInfo> *list)
{
    static const char F[] = "vxl_getMIBList";
    FILE *stream = nullptr;
    // A failure code and a null stream both count as a file that cannot be opened.
    if (vxg_opnUseFile(3, &stream) != 0 || stream == nullptr) {
        vxg_outTraceLog("外部ファイル オープンエラー", F);
        return VX_RC_NG;
    }
    MibLstInfo rec;
    memset(&rec, 0, sizeof rec);
    int result = VX_RC_OK;
    VxLineReader reader(stream, VX_LINE_USEFILE, F);
    // The first bad line or failed append stops reading. Rows appended before it stay in the list.
    for (char *line; result == VX_RC_OK && vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (vxg_getCmpLstLine(line, &rec, F) != VX_RC_OK) {
            result = VX_RC_NG;
        } else if (vxl_addList(list, &rec) != 0) {
            vxg_outTraceLog("リスト追加エラー", F);
            result = VX_RC_NG;
        }
    }
    // A reader that ran out of memory makes the result -1 even when every line read was valid.
    if (reader.result == VX_RC_MEMORY)
        result = VX_RC_NG;
    // The stream is closed on every path once it was opened.
    fclose(stream);
    return result;
}

