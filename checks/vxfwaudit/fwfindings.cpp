// Findings of the firewall check and the JRE version of the product.
#include "fwfindings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/trace.h"

namespace {

// Bounded copy into a field of size bytes, terminated within it.
void copyText(char *field, size_t size, const char *text)
{
    // strnlen stops at size - 1 bytes, so a longer text is cut and the terminator always lands
    // inside the field.
    size_t n = strnlen(text, size - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

} // namespace

int vxl_addWarRec(const CmpLstInfo *rec, WarList *list, const char *scope)
{
    static const char F[] = "vxl_addWarRec";
    // calloc zeroes every byte, padding and unset fields included, so the memcmp duplicate test
    // below compares only what was set.
    WarRec *war = (WarRec *)calloc(1, sizeof(WarRec));
    if (war == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_MEMORY;
    }
    copyText(war->name, sizeof war->name, rec->funcName);
    // snprintf cuts a joined text longer than the field; e.g. port "80" and protocol "tcp" give
    // "80/tcp".
    snprintf(war->portProto, sizeof war->portProto, "%s/%s", rec->port, rec->protocol);
    // The caller keeps the expanded path within 8190 bytes; the bound only guards the field.
    copyText(war->path, sizeof war->path, rec->programPath);
    // A scope makes the record a warning; without one it is an error with isWarning 0 and an empty
    // scope.
    if (scope != nullptr) {
        copyText(war->scope, sizeof war->scope, scope);
        war->isWarning = 1;
    }

    // Errors and warnings share one array of errCount + warnCount records in arrival order; the
    // two counts only tell how many of each there are.
    int32_t used = list->errCount + list->warnCount;
    for (int32_t i = 0; i < used; ++i) {
        // A byte-for-byte equal record, kind included, is dropped and the call still returns
        // VX_RC_OK.
        if (memcmp(&list->items[i], war, sizeof(WarRec)) == 0) {
            vxg_outTraceLog("重複レコードあり", F);
            free(war);
            return VX_RC_OK;
        }
    }
    // When full, the array grows by VX_WARLIST_GROW records; the capacity test refuses growth that
    // would overflow int32_t, and on refusal or failed malloc the list is left as it was.
    if (used >= list->capacity) {
        WarRec *items = nullptr;
        if (list->capacity <= INT32_MAX - VX_WARLIST_GROW)
            items = (WarRec *)malloc((size_t)(list->capacity + VX_WARLIST_GROW) * sizeof(WarRec));
        if (items == nullptr) {
            vxg_outTraceLog("メモリーの確保エラー", F);
            free(war);
            return VX_RC_MEMORY;
        }
        if (used > 0)
            memcpy(items, list->items, (size_t)used * sizeof(WarRec));
        // The old array is released only after its records are copied into the new one.
        free(list->items);
        list->items = items;
        list->capacity += VX_WARLIST_GROW;
    }
    memcpy(&list->items[used], war, sizeof(WarRec));
    free(war);
    if (scope != nullptr)
        list->warnCount++;
    else
        list->errCount++;
    return VX_RC_OK;
}

void vxl_freeWarList(WarList *list)
{
    free(list->items);
    // Zeroing resets items, counts and capacity, so the list can be filled again from empty.
    memset(list, 0, sizeof *list);
}

int vxl_getJreVer(char *value, const VxInstallInfo *info)
{
    static const char F[] = "vxl_getJreVer";
    value[0] = '\0';
    const char *ver = nullptr;
    // Majors 11 and 12 share one value; major 13 depends on the minor, and for minor 0 also on the
    // install type.
    if (info->VersionMJ == 11 || info->VersionMJ == 12) {
        ver = "1.4.1";
    } else if (info->VersionMJ == 13) {
        switch (info->VersionMI) {
        case 0:
            ver = strcmp(info->InstallType, "JBSV") == 0 ? "1.4.2" : "1.4.1";
            break;
        case 1:
            ver = "1.4.2";
            break;
        case 2:
            ver = "1.5.0";
            break;
        default:
            // A newer minor version: the placeholder goes away with an empty value.
            vxg_outTraceLogEx(F, "未対応マイナーバージョン[%d]", (int)info->VersionMI);
            return VX_RC_OK;
        }
    } else {
        // An unknown major is an error, unlike an unknown minor of 13, and leaves value empty.
        vxg_outTraceLogEx(F, "未対応メジャーバージョン[%d]", (int)info->VersionMJ);
        return VX_RC_NG;
    }
    // value must hold VX_JREVER_SIZE bytes; since it was emptied at entry, every return leaves it
    // a terminated text.
    snprintf(value, VX_JREVER_SIZE, "%s", ver);
    return VX_RC_OK;
}
