// Required folders and files of the tool root.
#include "vx/reqfiles.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

const char kIniFunc[] = "vxg_chkINIFileExist";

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

// A count of the suite INI: digits only, the empty value 0, never beyond INT32_MAX.
bool parseCount(const char *value, int32_t *count)
{
    if (!vxg_chkDigit(value))
        return false;
    int64_t n = 0;
    for (const char *p = value; *p != '\0'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX)
            return false;
    }
    *count = (int32_t)n;
    return true;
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
    char key[32];
    int32_t count = 0;
    if (vxg_readIniString("CmdList", value, "CmdNumber", ini) != VX_RC_OK) {
        vxg_outTraceLog("サブコマンド数取得エラー", kIniFunc);
        return VX_RC_FORMAT;
    }
    if (!parseCount(value, &count)) {
        vxg_outTraceLogEx(kIniFunc, "サブコマンド数フォーマットエラー[%s]", value);
        return VX_RC_FORMAT;
    }
    for (int32_t i = 1; i <= count; ++i) {
        snprintf(key, sizeof key, "subCMD%d", (int)i);
        if (vxg_readIniString("CmdList", value, key, ini) != VX_RC_OK) {
            vxg_outTraceLog("サブコマンド名取得エラー", kIniFunc);
            return VX_RC_FORMAT;
        }
        if (!isPlainName(value)) {
            vxg_outTraceLogEx(kIniFunc, "サブコマンド名フォーマットエラー[%s]", value);
            return VX_RC_FORMAT;
        }
        // isPlainName left room for ".exe" within VX_INI_BUF_SIZE; the spare bytes only
        // keep the compiler's bound check quiet.
        char item[VX_INI_BUF_SIZE + 8];
        snprintf(item, sizeof item, "%s.exe", value);
        int kind = vxg_chkSysFileExist("bin", item);
        if (kind == VX_RC_MEMORY)
            return VX_RC_MEMORY;
        if (kind != VX_RC_ISFILE)
            appendItem(list, item);
    }
    return VX_RC_OK;
}

int checkUseFiles(const char *ini, const char *program, char *list)
{
    char value[VX_INI_BUF_SIZE];
    char section[VX_INI_BUF_SIZE];
    char folder[VX_INI_BUF_SIZE];
    char key[32];
    int32_t count = 0;
    if (vxg_readIniString(program, value, "FileNumber", ini) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイル数取得エラー", kIniFunc);
        return VX_RC_FORMAT;
    }
    if (!parseCount(value, &count)) {
        vxg_outTraceLogEx(kIniFunc, "外部ファイル数フォーマットエラー[%s]", value);
        return VX_RC_FORMAT;
    }
    for (int32_t i = 1; i <= count; ++i) {
        snprintf(key, sizeof key, "useFile%d", (int)i);
        if (vxg_readIniString(program, section, key, ini) != VX_RC_OK) {
            vxg_outTraceLog("外部ファイルセクション名取得エラー", kIniFunc);
            return VX_RC_FORMAT;
        }
        if (vxg_readIniString(section, folder, "FilePath", ini) != VX_RC_OK) {
            vxg_outTraceLog("外部ファイルパス取得エラー", kIniFunc);
            return VX_RC_FORMAT;
        }
        if (vxg_readIniString(section, value, "FileName", ini) != VX_RC_OK) {
            vxg_outTraceLog("外部ファイル名取得エラー", kIniFunc);
            return VX_RC_FORMAT;
        }
        int kind = vxg_chkSysFileExist(folder, value);
        if (kind == VX_RC_MEMORY)
            return VX_RC_MEMORY;
        if (kind != VX_RC_ISFILE)
            appendItem(list, value);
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
    int kind = vxp_fileKind(path);
    free(path);
    switch (kind) {
    case VXP_KIND_FILE:
        return VX_RC_ISFILE;
    case VXP_KIND_DIR:
        return VX_RC_ISDIR;
    case VXP_KIND_OTHER:
        return VX_RC_ISOTHER;
    default:
        return VX_RC_NOTFOUND;
    }
}

int vxg_chkINIFileExist(char *list)
{
    list[0] = '\0';
    char *ini = nullptr;
    if (vxl_memINIFilePath(&ini) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", kIniFunc);
        return VX_RC_MEMORY;
    }
    const char *program = g_vxFrame.programName != nullptr ? g_vxFrame.programName : "";
    int rc = strcmp(program, "vxaudit") == 0 ? checkSubCommands(ini, list)
                                              : checkUseFiles(ini, program, list);
    free(ini);
    if (rc != VX_RC_OK)
        return rc;
    if (finishList(list)) {
        vxg_outTraceLog("外部ファイルなし", kIniFunc);
        return VX_RC_MISSING;
    }
    return VX_RC_OK;
}

int vxg_chkVxFileExist(char *list)
{
    static const char *const fn = "vxg_chkVxFileExist";
    static const char *const folders[] = {"sys", "def", "trace"};
    static const char *const sysFiles[] = {"vxaudit_WIN.ini", "SysMessage.csv", "OutLogMessage.csv"};

    list[0] = '\0';
    for (const char *folder : folders) {
        int kind = vxg_chkSysFileExist(folder, "");
        if (kind == VX_RC_MEMORY)
            return VX_RC_MEMORY;
        if (kind != VX_RC_ISDIR)
            appendItem(list, folder);
    }
    if (finishList(list)) {
        vxg_outTraceLog("システムファイルなし", fn);
        return VX_RC_MISSING;
    }
    for (const char *file : sysFiles) {
        int kind = vxg_chkSysFileExist("sys", file);
        if (kind == VX_RC_MEMORY)
            return VX_RC_MEMORY;
        if (kind != VX_RC_ISFILE)
            appendItem(list, file);
    }
    if (finishList(list)) {
        vxg_outTraceLog("システムファイルなし", fn);
        return VX_RC_MISSING;
    }
    return vxg_chkINIFileExist(list);
}
