// The command lock and the administrator gate.
#include "vx/lock.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/process.h"
#include "vx/trace.h"

namespace {

// basePath\trace\<programName>.flg into a new allocation; NULL when memory is short.
char *makeLockPath() { return vxl_makTraceFilePath(g_vxFrame.programName, ".flg"); }

}  // namespace

int vxg_rocCommand(void)
{
    static const char F[] = "vxg_rocCommand";
    if (g_vxFrame.basePath == nullptr || g_vxFrame.programName == nullptr)
        return VX_RC_NG;
    char *path = makeLockPath();
    if (path == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", F);
        return VX_RC_MEMORY;
    }

    if (!vxl_clrLeftFile(path, F, "コマンドロックフラグファイル残存",
                         "■二重起動 又は ファイルロック■", "コマンドロックフラグファイル消去成功")) {
        free(path);
        return VX_RC_LOCKED;
    }

    // Created new, so of two instances starting together only one gets it.
    VxpLock lock = nullptr;
    if (vxp_lockCreate(path, &lock) != 0) {
        vxg_outTraceLogEx(F, "ファイルオープンエラー[%s]", path);
        free(path);
        return VX_RC_LOCKED;
    }
    g_vxFrame.commandLock = lock;
    free(path);
    return VX_RC_OK;
}

void vxg_unrCommand(void)
{
    static const char F[] = "vxg_unrCommand";
    // A run that never got the lock must not touch the holder's file.
    if (g_vxFrame.commandLock == nullptr)
        return;
    vxp_lockClose(g_vxFrame.commandLock);
    g_vxFrame.commandLock = nullptr;
    if (g_vxFrame.basePath == nullptr || g_vxFrame.programName == nullptr)
        return;
    char *path = makeLockPath();
    if (path == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", F);
        return;
    }
    vxg_delFileRetry(path);
    if (vxg_getFileType(path) == VX_RC_ISFILE)
        vxg_outTraceLogEx(F, "■二重起動 又は ファイルロック■[%s]", path);
    free(path);
}

int vxl_chkAdmin_Sub(void)
{
    return vxp_isAdministrator() == 1 ? 1 : 0;
}
