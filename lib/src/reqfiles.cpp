// Required folders and files of the tool root.
#include "vx/reqfiles.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// The INI check's trace name: its steps below trace under it.
const char F[] = "vxg_chkINIFileExist";

// Appends item and a comma when the list, the item and 2 bytes stay below the list's room;
// an item that does not fit is left out.
void appendItem(char *list, const char *item)
{
    size_t len = strlen(list);
    size_t itemLen = strlen(item);
    if (len + itemLen + 2 >= VX_REQFILES_LIST_SIZE)
        return;
    memcpy(list + len, item, itemLen);
    list[len + itemLen] = ',';
    list[len + itemLen + 1] = '\0';
}

// Drops the final comma. True when the list named something.
bool finishList(char *list)
{
    size_t len = strlen(list);
    if (len == 0)
        return false;
    list[len - 1] = '\0';
    return true;
}

// Looks at basePath\folder\file and puts item on the list unless it is of the kind want.
// 0; -9993.
int noteIfMissing(char *list, const char *folder, const char *file, int want, const char *item)
{
    int kind = vxg_chkSysFileExist(folder, file);
    if (kind == VX_RC_MEMORY)
        return VX_RC_MEMORY;
    if (kind != want)
        appendItem(list, item);
    return VX_RC_OK;
}

// A sub-command name becomes the file name of a program that the driver starts, so only
// plain names are taken: letters, digits, '_' and '-', and room for ".exe" after them.
bool isPlainName(const char *name)
{
    size_t len = strlen(name);
    if (len == 0 || len + strlen(".exe") >= VX_INI_BUF_SIZE)
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

int checkSubCommands(const char *ini, char *list)
{
    char value[VX_INI_BUF_SIZE];
    int32_t count = 0;
    if (vxl_readIniCount(ini, "CmdList", "CmdNumber", &count, F, "サブコマンド数取得エラー",
                         "サブコマンド数フォーマットエラー") != VX_RC_OK)
        return VX_RC_FORMAT;
    for (int32_t i = 1; i <= count; ++i) {
        if (vxl_readSubCmdName(ini, i, value, F, "サブコマンド名取得エラー") != VX_RC_OK)
            return VX_RC_FORMAT;
        if (!isPlainName(value)) {
            vxg_outTraceLogEx(F, "サブコマンド名フォーマットエラー[%s]", value);
            return VX_RC_FORMAT;
        }
        // isPlainName left room for ".exe" within VX_INI_BUF_SIZE; the spare bytes only
        // keep the compiler's bound check quiet.
        char item[VX_INI_BUF_SIZE + 8];
        snprintf(item, sizeof item, "%s.exe", value);
        if (noteIfMissing(list, "bin", item, VX_RC_ISFILE, item) != VX_RC_OK)
            return VX_RC_MEMORY;
    }
    return VX_RC_OK;
}

int checkUseFiles(const char *ini, const char *program, char *list)
{
    char value[VX_INI_BUF_SIZE];
    char folder[VX_INI_BUF_SIZE];
    int32_t count = 0;
    if (vxl_readIniCount(ini, program, "FileNumber", &count, F, "外部ファイル数取得エラー",
                         "外部ファイル数フォーマットエラー") != VX_RC_OK)
        return VX_RC_FORMAT;
    for (int32_t i = 1; i <= count; ++i) {
        if (vxl_readUseFile(ini, program, i, folder, value, F) != VX_RC_OK)
            return VX_RC_FORMAT;
        if (noteIfMissing(list, folder, value, VX_RC_ISFILE, value) != VX_RC_OK)
            return VX_RC_MEMORY;
    }
    return VX_RC_OK;
}

} // namespace

int vxg_chkSysFileExist(const char *folder, const char *file)
{
    const char *base = g_vxFrame.basePath;
    if (base == nullptr)
        return VX_RC_NOTFOUND;
    bool withFile = file != nullptr && file[0] != '\0';
    size_t size = strlen(base) + 1 + strlen(folder) + 1 + (withFile ? strlen(file) : 0) + 1;
    char *path = (char *)malloc(size);
    if (path == nullptr)
        return VX_RC_MEMORY;
    if (withFile)
        snprintf(path, size, "%s\\%s\\%s", base, folder, file);
    else
        snprintf(path, size, "%s\\%s", base, folder);
    vxg_outTraceLogEx("vxg_chkSysFileExist", "チェックパス[%s]", path);
    int kind = vxg_getFileType(path);
    free(path);
    return kind;
}

int vxg_chkINIFileExist(char *list)
{
    list[0] = '\0';
    char *ini = nullptr;
    if (vxl_memINIFilePath(&ini) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", F);
        return VX_RC_MEMORY;
    }
    const char *program = g_vxFrame.programName != nullptr ? g_vxFrame.programName : "";
    int rc = strcmp(program, "vxaudit") == 0 ? checkSubCommands(ini, list)
                                              : checkUseFiles(ini, program, list);
    free(ini);
    if (rc != VX_RC_OK)
        return rc;
    if (finishList(list)) {
        vxg_outTraceLog("外部ファイルなし", F);
        return VX_RC_MISSING;
    }
    return VX_RC_OK;
}

int vxg_chkVxFileExist(char *list)
{
    static const char F[] = "vxg_chkVxFileExist";
    static const char *const folders[] = {"sys", "def", "trace"};
    static const char *const sysFiles[] = {"vxaudit_WIN.ini", "SysMessage.csv", "OutLogMessage.csv"};

    list[0] = '\0';
    for (const char *folder : folders) {
        if (noteIfMissing(list, folder, "", VX_RC_ISDIR, folder) != VX_RC_OK)
            return VX_RC_MEMORY;
    }
    if (finishList(list)) {
        vxg_outTraceLog("システムファイルなし", F);
        return VX_RC_MISSING;
    }
    for (const char *file : sysFiles) {
        if (noteIfMissing(list, "sys", file, VX_RC_ISFILE, file) != VX_RC_OK)
            return VX_RC_MEMORY;
    }
    if (finishList(list)) {
        vxg_outTraceLog("システムファイルなし", F);
        return VX_RC_MISSING;
    }
    return vxg_chkINIFileExist(list);
}
