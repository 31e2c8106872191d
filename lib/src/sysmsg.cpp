// Console message table: loading, lookup and print, escape conversion, plain console print.
#include "vx/sysmsg.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// First slots of the entry block; it doubles when full, so a large table loads in one pass.
const uint32_t kFirstSlots = 32;

// Frees the entry block before the list that points to it. A list whose entries are still null
// (calloc'd, no row stored yet) passes, since free accepts null.
void freeTable(VxSysMsgList *list)
{
    if (list == nullptr)
        return;
    free(list->entries);
    free(list);
}

// One kind of escape: backslash + second becomes repl. Reducing on a stack of the bytes
// written so far replaces the leftmost occurrence first, exactly as searching again from the
// start after every replacement would, but in one pass.
size_t reduceEscape(char *text, size_t len, char second, char repl)
{
    size_t w = 0;
    for (size_t r = 0; r < len; ++r) {
        text[w++] = text[r];
        // A while rather than an if, because a replacement can form a new pair with an earlier
        // backslash when repl equals second. With second '\\', four backslashes reduce to one.
        while (w >= 2 && text[w - 2] == '\\' && text[w - 1] == second) {
            text[w - 2] = repl;
            --w;
        }
    }
    return w;
}

// Linear scan, so with duplicate IDs the earliest row wins. Null comes back both when no table is
// loaded and when the ID is null.
VxSysMsgEntry *findEntry(const char *id)
{
    VxSysMsgList *list = g_vxFrame.sysMessages;
    if (list == nullptr || id == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (strcmp(list->entries[i].id, id) == 0)
            return &list->entries[i];
    }
    return nullptr;
}

// Looks the ID up, traces it and converts its text: the part both print forms share.
VxSysMsgEntry *prepareEntry(const char *id)
{
    // Both print overloads trace under the public function's name.
    static const char F[] = "vxg_outSysMessage";
    VxSysMsgEntry *entry = findEntry(id);
    if (entry == nullptr) {
        vxg_outTraceLogEx(F, "[メッセージIDなしエラー][%s]", id != nullptr ? id : "");
        return nullptr;
    }
    // The text is traced as stored: raw at its first print, converted afterwards.
    vxg_outTraceLog(entry->id, F);
    vxg_outTraceLog(entry->text, F);
    // Converts in place on the table's own copy. Each escape shrinks two bytes to one, so the text
    // never grows past its field.
    vxg_cnvEscString(entry->text);
    return entry;
}

// Writes raw bytes with no format parsing, so a '%' in a message or value prints as it is.
void writeOut(const char *bytes, size_t len)
{
    if (len > 0)
        fwrite(bytes, 1, len, stdout);
}

} // namespace

void vxg_cnvEscString(char *text)
{
    static const char kinds[][2] = {
        {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
        {'t', '\t'}, {'v', '\v'}, {'\\', '\\'}, {'\'', '\''}, {'"', '"'},
    };
    if (text == nullptr)
        return;
    size_t len = strlen(text);
    // Each kind is a full pass, in table order. Letter escapes are reduced before the backslash
    // pair collapses, so backslash, backslash, n becomes a backslash followed by a newline.
    for (const auto &kind : kinds)
        len = reduceEscape(text, len, kind[0], kind[1]);
    // Terminates at the reduced length. The bytes left over past it are not cleared.
    text[len] = '\0';
}

// row must not be null. The ID is everything before the first comma, or the whole row when there
// is none. For "E001,Hello", idLen is 4 and textLen is 5. Both limits are inclusive.
int vxl_chkSysMsgFrm(const char *row)
{
    static const char F[] = "vxl_chkSysMsgFrm";
    size_t rowLen = strlen(row);
    const char *comma = strchr(row, ',');
    size_t idLen = comma != nullptr ? (size_t)(comma - row) : rowLen;
    if (idLen > VX_SYSMSG_ID_MAX) {
        vxg_outTraceLog("ワードが指定バイトを超えているエラー", F);
        return VX_RC_FORMAT;
    }
    size_t textLen = comma != nullptr ? rowLen - idLen - 1 : 0;
    if (textLen > VX_SYSMSG_TEXT_MAX) {
        vxg_outTraceLog("ワードが指定バイトを超えている(最後)エラー", F);
        return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

// *stream stays null on every failure path, so a caller can test it as well as the return code.
int vxl_opnMsgList(const char *fileName, FILE **stream)
{
    static const char F[] = "vxl_opnMsgList";
    *stream = nullptr;
    const char *base = g_vxFrame.basePath;
    if (base == nullptr || fileName == nullptr) {
        // No tool root yet: there is nothing that could be opened.
        vxg_outTraceLog("ファイルオープンエラー", F);
        return VX_RC_FILEOPEN;
    }
    // Counts the terminator: base "..", file "msg.txt" gives 2 + 5 + 7 + 1 = 15.
    size_t size = strlen(base) + strlen("\\sys\\") + strlen(fileName) + 1;
    char *path = (char *)malloc(size);
    if (path == nullptr) {
        vxg_outTraceLog("パスメモリ確保エラー", F);
        return VX_RC_MEMORY;
    }
    snprintf(path, size, "%s\\sys\\%s", base, fileName);
    FILE *fp = vxp_fopen(path, "rt", nullptr);
    if (fp == nullptr) {
        vxg_outTraceLog("ファイルオープンエラー", F);
        vxg_outTraceLog(path, F);
        free(path);
        return VX_RC_FILEOPEN;
    }
    free(path);
    *stream = fp;
    return VX_RC_OK;
}

int vxg_startSysMessage(void)
{
    static const char F[] = "vxg_startSysMessage";
    // Any previous table is dropped first. After a failed start, sysMessages is null and lookups
    // report a missing ID.
    vxg_endSysMessage();

    VxSysMsgList *list = (VxSysMsgList *)calloc(1, sizeof(VxSysMsgList));
    if (list == nullptr) {
        vxg_outTraceLog("構造体分のメモリー確保エラー", F);
        return VX_RC_MEMORY;
    }
    FILE *fp = nullptr;
    if (vxl_opnMsgList(VX_SYSMSG_FILE, &fp) != VX_RC_OK) {
        vxg_outTraceLog("ファイルオープンにエラー", F);
        freeTable(list);
        return VX_RC_FILEOPEN;
    }

    char line[VX_SYSMSG_LINE_SIZE];
    uint32_t capacity = 0;
    int rc = VX_RC_OK;
    while (fgets(line, sizeof line, fp) != nullptr) {
        vxg_delLeftSpace(line);
        vxg_delRightSpace(line);
        // Blank rows and rows starting with '#' are skipped after trimming, so indented comment
        // rows are skipped too.
        if (line[0] == '\0' || line[0] == '#')
            continue;
        if (vxl_chkSysMsgFrm(line) != VX_RC_OK) {
            vxg_outTraceLog("メッセージファイルフォーマットエラー", F);
            rc = VX_RC_FORMAT;
            // The first bad row ends the load, and the whole table is discarded.
            break;
        }
        if (list->count == capacity) {
            // The block grows 32, 64, 128 slots and so on. grown > capacity catches doubling that
            // wraps past 32 bits; the second test keeps the byte count within size_t.
            uint32_t grown = capacity == 0 ? kFirstSlots : capacity * 2;
            VxSysMsgEntry *entries = nullptr;
            if (grown > capacity && (size_t)grown <= SIZE_MAX / sizeof(VxSysMsgEntry))
                entries = (VxSysMsgEntry *)realloc(list->entries, grown * sizeof(VxSysMsgEntry));
            // A failed realloc leaves the old block in list->entries, where freeTable releases it.
            if (entries == nullptr) {
                vxg_outTraceLog("リストのメモリー確保エラー", F);
                rc = VX_RC_MEMORY;
                break;
            }
            list->entries = entries;
            capacity = grown;
        }
        VxSysMsgEntry *entry = &list->entries[list->count];
        // Zeroing first means the copied ID and text are terminated without writing a '\0'.
        memset(entry, 0, sizeof *entry);
        // The row passed the limits, so both parts fit their fields.
        char *comma = strchr(line, ',');
        size_t idLen = comma != nullptr ? (size_t)(comma - line) : strlen(line);
        memcpy(entry->id, line, idLen);
        // A row without a comma keeps an empty text.
        if (comma != nullptr)
            memcpy(entry->text, comma + 1, strlen(comma + 1));
        list->count++;
    }
    fclose(fp);
    if (rc != VX_RC_OK) {
        freeTable(list);
        return rc;
    }
    // The table is published only after the whole file is read.
    g_vxFrame.sysMessages = list;
    return VX_RC_OK;
}

void vxg_endSysMessage(void)
{
    freeTable(g_vxFrame.sysMessages);
    g_vxFrame.sysMessages = nullptr;
}

int vxg_outSysMessage(const char *id)
{
    VxSysMsgEntry *entry = prepareEntry(id);
    if (entry == nullptr)
        return VX_RC_NOMSGID;
    writeOut(entry->text, strlen(entry->text));
    fflush(stdout);
    return VX_RC_OK;
}

int vxg_outSysMessage(const char *id, const char *value)
{
    VxSysMsgEntry *entry = prepareEntry(id);
    if (entry == nullptr)
        return VX_RC_NOMSGID;
    const char *text = entry->text;
    // Only the first "%s" takes the value. "File %s missing" with "a.txt" prints "File a.txt
    // missing"; a null value leaves the slot empty.
    const char *slot = strstr(text, "%s");
    if (slot == nullptr) {
        writeOut(text, strlen(text));
    } else {
        writeOut(text, (size_t)(slot - text));
        if (value != nullptr)
            writeOut(value, strlen(value));
        writeOut(slot + 2, strlen(slot + 2));
    }
    fflush(stdout);
    return VX_RC_OK;
}

int vxg_outStdString(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    fflush(stdout);
    return VX_RC_OK;
}
