// The MIB information list of the interface polling check: use file 3 read into a RecList.
#include "miblist.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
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
    char *line = nullptr;
    for (;;) {
        int size = vxg_getLineSize(stream);
        if (size < 0)
            break;
        line = (char *)malloc((size_t)size);
        if (line == nullptr) {
            vxg_outTraceLog("メモリーの確保エラー", G);
            result = VX_RC_NG;
            break;
        }
        if (fgets(line, size, stream) == nullptr)
            break;
        vxg_delRightSpace(vxg_delLeftSpace(line));
        if (line[0] != '\0' && line[0] != '#') {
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
        free(line);
        line = nullptr;
    }
    free(line);
    fclose(stream);
    return result;
}

