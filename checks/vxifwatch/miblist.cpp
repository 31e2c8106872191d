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
    static const char G[] = "vxl_getMIBList";
    FILE *stream = nullptr;
    if (vxg_opnUseFile(3, &stream) != 0 || stream == nullptr) {
        vxg_outTraceLog("外部ファイル オープンエラー", G);
        return VX_RC_NG;
    }
    MibLstInfo rec;
    memset(&rec, 0, sizeof rec);
    int result = VX_RC_OK;
    VxLineReader reader(stream, VX_LINE_DATA, G);
    char *line = nullptr;
    int got;
    while ((got = vxg_getNextLine(&reader, &line)) == VX_LINE_READ) {
        vxg_outTraceLog("[行取得]", G);
        vxg_outTraceLog(line, G);
        if (vxl_chkCmpLstFrm(line, VX_LAYOUT_MIBLST) != 0) {
            vxg_outTraceLog("フォーマットエラー", G);
            result = VX_RC_NG;
            break;
        }
        if (vxl_setCmpLstFrm(line, &rec) != 0) {
            vxg_outTraceLog("内容取得エラー", G);
            result = VX_RC_NG;
            break;
        }
        if (vxl_addList(list, &rec) != 0) {
            vxg_outTraceLog("リスト追加エラー", G);
            result = VX_RC_NG;
            break;
        }
    }
    if (got == VX_RC_MEMORY)
        result = VX_RC_NG;
    fclose(stream);
    return result;
}

