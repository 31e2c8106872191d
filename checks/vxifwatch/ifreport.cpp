// The findings lists of the interface polling check and the report step.
#include "ifreport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/ini.h"
#include "vx/outlog.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

// Room of a host group's name text: at most 4095 bytes and its terminator.
enum { VX_GROUP_TEXT_SIZE = 4096 };

// A null src is stored as the empty text. A longer one is cut to size - 1 bytes.
void copyField(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src != nullptr ? src : "");
}

// True when word is one of the blank-separated entries of list.
bool hasBlankEntry(const char *list, const char *word)
{
    // Leading blanks of each entry are skipped. In list "3 12" the word "12" is compared with "3"
    // first, then found after the blank. An empty list never matches.
    size_t len = strlen(word);
    for (const char *p = list; *p != '\0';) {
        while (*p == ' ')
            ++p;
        const char *end = strchr(p, ' ');
        size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
        if (n == len && memcmp(p, word, len) == 0)
            return true;
        p += n;
    }
    return false;
}

// True when name is one of the entries of text, each of which is followed by ", ".
bool hasCommaEntry(const char *text, const char *name)
{
    size_t len = strlen(name);
    for (const char *p = text; *p != '\0';) {
        // In "a.1, b.2, " the name "b.2" is compared with "a.1" first, then matches. The empty
        // rest after the final ", " ends the loop. A last entry without ", " (a cut text) is
        // compared whole.
        const char *end = strstr(p, ", ");
        size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
        if (n == len && memcmp(p, name, len) == 0)
            return true;
        p += n + (end != nullptr ? 2 : 0);
    }
    return false;
}

// Appends name and ", " to the group's text (VX_GROUP_TEXT_SIZE bytes) unless it is listed
// already. A text that reaches its limit is cut there: it is report text, and the report is
// written all the same (*cut: the cut is traced once per text).
void addGroupName(char *text, const char *name, bool *cut)
{
    if (hasCommaEntry(text, name))
        return;
    // The name is stored with its ", " so hasCommaEntry can find it later. A cut is traced under
    // "main".
    vxg_catCutString(text, VX_GROUP_TEXT_SIZE, (std::string(name) + ", ").c_str(), "main", cut);
}

// The group's text without its final ", " (a text cut at its limit may end without one).
void dropLastSeparator(char *text)
{
    size_t len = strlen(text);
    // Texts shorter than two bytes or not ending in ", " stay as they are.
    if (len >= 2 && strcmp(text + len - 2, ", ") == 0)
        text[len - 2] = '\0';
}

// Writes one node's group: the host line, the heading, then one line per gathered monitoring item
// named by its WitemID entry in the master file. Items show their interfaces unless their kindCode
// is "5", and the failed MIB names follow. The first failed read or write gives -1.
int printMibGroup(const char *outLog, const char *masterPath, const char *node,
                  const RecList<KKInfo> *kk, char *names)
{
    if (vxg_outOLString(outLog, "%s%s\n", "ホスト名：", node) != 0 ||
        vxg_outOLString(outLog, "%s\n", "監視しない項目：") != 0)
        return VX_RC_NG;
    char *display = (char *)malloc(VX_INI_BUF_SIZE);
    if (display == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", "main");
        return VX_RC_NG;
    }
    for (int32_t i = 0; i < kk->count; ++i) {
        const KKInfo &e = kk->items[i];
        if (vxg_readIniString("WitemID", display, e.itemId, masterPath) != 0) {
            vxg_outTraceLog("監視項目名取得エラー", "main");
            free(display);
            return VX_RC_NG;
        }
        int rc = strcmp(e.kindCode, "5") == 0
                     ? vxg_outOLString(outLog, "  ・%s\n", display)
                     : vxg_outOLString(outLog, "  ・%s(インタフェース=%s)\n", display, e.interfaces);
        if (rc != 0) {
            free(display);
            return VX_RC_NG;
        }
    }
    free(display);
    // names loses its final separator in place; the caller empties it after the group.
    dropLastSeparator(names);
    if (vxg_outOLString(outLog, "%s\n  %s\n\n", "取得できなかったMIB：", names) != 0)
        return VX_RC_NG;
    return VX_RC_OK;
}

// Each run of consecutive entries of one node prints as one group, so entries A, A, B print two
// groups and A, B, A print three. Per group, the item IDs of each row go into kk and the names
// "mibName.index" go into names.
int writeMibReport(const char *outLog, const RecList<MibErrInfo> *mibErr, const char *masterPath)
{
    RecList<KKInfo> kk;
    bool namesCut = false;
    bool kkCut = false;
    char *names = (char *)calloc(1, VX_GROUP_TEXT_SIZE);
    char *word = (char *)malloc(sizeof(MibLstInfo{}.itemIds));
    // Room for the longest index text (4095 bytes), the dot, mibName and the terminator, so the
    // snprintf below does not cut.
    char *name = (char *)malloc(4096 + sizeof(MibLstInfo{}.mibName) + 1);
    int rc = VX_RC_OK;
    if (names == nullptr || word == nullptr || name == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", "main");
        rc = VX_RC_NG;
    }
    for (int32_t i = 0; rc == VX_RC_OK && i < mibErr->count; ++i) {
        const MibErrInfo &e = mibErr->items[i];
        const char *itemIds = e.row.itemIds;
        uint32_t pos = 0;
        for (;;) {
            vxg_getSpaceWord(&pos, itemIds, word);
            // An empty word means the row's item IDs are used up.
            if (word[0] == '\0')
                break;
            // An item ID already gathered for this node gets this entry's index added instead of a
            // second line.
            if (vxl_addListKK(&kk, e.row.kindCode, word, e.index, &kkCut) != 0) {
                vxg_outTraceLog("MIB情報チェックエラー", "main");
                rc = VX_RC_NG;
                break;
            }
        }
        if (rc != VX_RC_OK)
            break;
        snprintf(name, 4096 + sizeof(MibLstInfo{}.mibName) + 1, "%s.%s", e.row.mibName,
                 e.index);
        addGroupName(names, name, &namesCut);
        // last is true at the final entry or when the next entry's node text differs.
        bool last = i + 1 == mibErr->count || strcmp(mibErr->items[i + 1].node, e.node) != 0;
        if (last) {
            // A failed print sets rc, which ends the loop. The group state below is reset either
            // way.
            rc = printMibGroup(outLog, masterPath, e.node, &kk, names);
            vxg_freeList(&kk);
            names[0] = '\0';
            namesCut = false;
            kkCut = false;
        }
    }
    // Also releases items gathered when the loop broke off inside a group.
    vxg_freeList(&kk);
    free(names);
    free(word);
    free(name);
    return rc;
}

int writeIfSpeedReport(const char *outLog, const RecList<IfSpErrInfo> *ifSpErr)
{
    char *names = (char *)calloc(1, VX_GROUP_TEXT_SIZE);
    if (names == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", "main");
        return VX_RC_NG;
    }
    bool namesCut = false;
    int rc = VX_RC_OK;
    for (int32_t i = 0; rc == VX_RC_OK && i < ifSpErr->count; ++i) {
        const IfSpErrInfo &e = ifSpErr->items[i];
        addGroupName(names, e.name, &namesCut);
        bool last = i + 1 == ifSpErr->count || strcmp(ifSpErr->items[i + 1].node, e.node) != 0;
        if (last) {
            dropLastSeparator(names);
            if (vxg_outOLString(outLog, "%s%s\n", "ホスト名：", e.node) != 0 ||
                vxg_outOLString(outLog, "  %s\n\n", names) != 0)
                rc = VX_RC_NG;
            // names and its cut flag are reset so the next node's group starts empty.
            names[0] = '\0';
            namesCut = false;
        }
    }
    free(names);
    return rc;
}

} // namespace

int vxl_addListSNMPERR(RecList<SnmpErrInfo> *list, const char *node)
{
    SnmpErrInfo rec{};
    copyField(rec.node, sizeof rec.node, node);
    return vxg_appendRecord(list, &rec, "vxl_addListSNMPERR");
}

int vxl_addListMIBERR(RecList<MibErrInfo> *list, const char *node, const char *index,
                      const MibLstInfo *row)
{
    MibErrInfo *rec = (MibErrInfo *)calloc(1, sizeof(MibErrInfo));
    if (rec == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", "vxl_addListMIBERR");
        return VX_RC_MEMORY;
    }
    copyField(rec->node, sizeof rec->node, node);
    copyField(rec->index, sizeof rec->index, index);
    rec->row = *row;
    int rc = vxg_appendRecord(list, rec, "vxl_addListMIBERR");
    free(rec);
    return rc;
}

int vxl_addListIFSPERR(RecList<IfSpErrInfo> *list, const char *node, const char *name)
{
    IfSpErrInfo rec{};
    copyField(rec.node, sizeof rec.node, node);
    copyField(rec.name, sizeof rec.name, name);
    return vxg_appendRecord(list, &rec, "vxl_addListIFSPERR");
}

int vxl_addListKK(RecList<KKInfo> *list, const char *kindCode, const char *itemId,
                  const char *index, bool *cut)
{
    static const char F[] = "vxl_addListKK";
    for (int32_t i = 0; i < list->count; ++i) {
        KKInfo &e = list->items[i];
        if (strcmp(e.itemId, itemId) != 0)
            continue;
        if (hasBlankEntry(e.interfaces, index))
            return VX_RC_OK;
        vxg_catCutString(e.interfaces, sizeof e.interfaces, (std::string(" ") + index).c_str(),
                         F, cut);
        return VX_RC_OK;
    }
    KKInfo rec{};
    copyField(rec.kindCode, sizeof rec.kindCode, kindCode);
    copyField(rec.itemId, sizeof rec.itemId, itemId);
    // A new entry starts its interfaces with index alone, without a leading blank.
    vxg_catCutString(rec.interfaces, sizeof rec.interfaces, index, F, cut);
    return vxg_appendRecord(list, &rec, F);
}

int vxl_outIfWatchReport(const char *outLog, const RecList<SnmpErrInfo> *snmpErr,
                         const RecList<MibErrInfo> *mibErr,
                         const RecList<IfSpErrInfo> *ifSpErr)
{
    const int32_t s = snmpErr->count;
    const int32_t m = mibErr->count;
    const int32_t f = ifSpErr->count;
    // The first report's console message stands for all three.
    VxReport report(outLog);

    if (s > 0) {
        if (vxg_outOLGroup(&report, "13004", "13001") != VX_RC_OK)
            return VX_RC_NG;
        for (int32_t i = 0; i < s; ++i)
            if (vxg_outOLString(outLog, "  %s\n", snmpErr->items[i].node) != 0)
                return VX_RC_NG;
        if (vxg_outOLString(outLog, "\n") != 0)
            return VX_RC_NG;
    }

    if (m > 0) {
        char *masterPath = nullptr;
        // The master path is fetched only when there are MIB errors, and it is freed on the
        // failure path too.
        if (vxg_makUseFilePath(&masterPath, 2) != 0) {
            vxg_outTraceLog("監視項目マスタのパス取得エラー", "main");
            free(masterPath);
            return VX_RC_NG;
        }
        int rc = vxg_outOLGroup(&report, "13005", "13002");
        if (rc == VX_RC_OK)
            rc = writeMibReport(outLog, mibErr, masterPath);
        free(masterPath);
        if (rc != VX_RC_OK)
            return VX_RC_NG;
    }

    if (f > 0) {
        if (vxg_outOLGroup(&report, "13006", "13003") != VX_RC_OK ||
            writeIfSpeedReport(outLog, ifSpErr) != VX_RC_OK)
            return VX_RC_NG;
    }

    // When all three lists are empty, only message 13007 is written, with no closing blank line,
    // and the result is 0.
    if (s == 0 && m == 0 && f == 0) {
        vxg_outSysMessage("13007");
        return VX_RC_OK;
    }
    // One blank line closes the written reports.
    if (vxg_outOLString(outLog, "\n") != 0)
        return VX_RC_NG;
    return VX_RC_FINDINGS;
}
