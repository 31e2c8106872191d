// Readers of the node policy files and the node table of the network management feature.
#include "nodepolicy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// Fields of a node row that are read; later fields are ignored.
enum { VX_NOD_FIELDS = 30, VX_NMP_FIELDS = 8 };

// Room of the record text fields, terminator included.
enum { VX_NOD_TEXT_SIZE = 257 };

// Splits line in place at every comma into at most max fields; missing fields are empty.
void splitFields(char *line, char **fields, int max)
{
    static char empty[1] = {'\0'};
    int n = 0;
    char *p = line;
    while (n < max) {
        fields[n++] = p;
        char *comma = strchr(p, ',');
        if (comma == nullptr)
            break;
        *comma = '\0';
        p = comma + 1;
    }
    while (n < max)
        fields[n++] = empty;
}

// Removes every double-quote character of text in place.
void removeQuotes(char *text)
{
    char *out = text;
    for (const char *in = text; *in != '\0'; ++in) {
        if (*in != '"')
            *out++ = *in;
    }
    *out = '\0';
}

// Copies text into a field of N bytes, cut to fit.
template <size_t N>
void copyCut(char (&field)[N], const char *text)
{
    size_t len = strnlen(text, N - 1);
    memcpy(field, text, len);
    field[len] = '\0';
}

bool fits(const char *text)
{
    return strlen(text) < VX_NOD_TEXT_SIZE;
}

// A path the reader may open: an existing regular file.
bool isRegularFile(const char *path)
{
    return vxg_getFileType(path) == VX_RC_ISFILE;
}

// Reads the list file at path with read (a callable taking the open stream) and closes it.
// A missing file is no error: "ABSENT[path]" is traced and VX_RC_OK returned without a read.
// VX_RC_FILEOPEN (traced) when the file cannot be opened.
template <class Read>
int readList(const char *path, const char *absent, const char *funcName, Read read)
{
    if (!isRegularFile(path)) {
        vxg_outTraceLogEx(funcName, "%s[%s]", absent, path);
        return VX_RC_OK;
    }
    long err = 0;
    FILE *fp = vxp_fopen(path, "r", &err);
    if (fp == nullptr) {
        vxg_outTraceLogEx(funcName, "ファイルオープンエラー[%s]", path);
        return VX_RC_FILEOPEN;
    }
    int result = read(fp);
    fclose(fp);
    return result;
}

// A node merges into a stored one that equals it in these fields.
using NodeKey = VxRecKey<&NODRec::hostName, &NODRec::ipAddress, &NODRec::community,
                         &NODRec::checkFlag>;
using EntryKey = VxRecKey<&NMPRec::settingId, &NMPRec::checkFlag, &NMPRec::funcKind>;
using SettingIdKey = VxRecKey<&NMPRec::settingId>;

// The first entry of the list whose settingId equals id, or NULL.
const NMPRec *findEntry(const RecList<NMPRec> *policies, const char *id)
{
    NMPRec probe;
    memset(&probe, 0, sizeof probe);
    size_t len = strlen(id);
    if (len >= sizeof probe.settingId)
        return nullptr; // longer than any stored id
    memcpy(probe.settingId, id, len);
    int32_t at = vxg_findRecord<SettingIdKey>(policies, &probe);
    return at < 0 ? nullptr : &policies->items[at];
}

} // namespace

int vxl_addNMPRec(const char *settingId, RecList<NMPRec> *list, char checkFlag, int32_t kind)
{
    NMPRec rec;
    memset(&rec, 0, sizeof rec);
    copyCut(rec.settingId, settingId);
    rec.checkFlag = checkFlag;
    rec.funcKind = kind;
    return vxg_addRecord<EntryKey>(list, &rec, "vxl_addNMPRec", "重複レコードあり");
}

int vxl_getNMPList(const char *path, RecList<NMPRec> *list, int32_t kind)
{
    static const char F[] = "vxl_getNMPList";
    return readList(path, "設定ファイルなし", F, [&](FILE *fp) -> int {
        bool open = false;
        VxLineReader reader(fp, VX_LINE_NONEMPTY, F);
        for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
            if (line[0] == '[') {
                if (strncmp(line, "[PO]", 4) == 0) {
                    vxg_outTraceLogEx(F, "%sセクション発見", line);
                    open = true;
                    continue;
                }
                vxg_outTraceLog("他のセクション発見", F);
                if (open)
                    return VX_RC_OK;
                continue;
            }
            if (!open)
                continue;
            char *fields[VX_NMP_FIELDS];
            splitFields(line, fields, VX_NMP_FIELDS);
            char *id = fields[1];
            removeQuotes(id);
            char flag = fields[7][0];
            if (!fits(id)) {
                // A cut id could name another entry's nodes.
                vxg_outTraceLogEx(F, "設定ID長すぎ[%.256s]", id);
                continue;
            }
            vxg_outTraceLogEx(F, "[%s][%c][%d]", id, flag, (int)kind);
            if (vxl_addNMPRec(id, list, flag, kind) != VX_RC_OK) {
                vxg_outTraceLog("構造体追加エラー", F);
                return VX_RC_NG;
            }
        }
        return reader.result == VX_LINE_END ? VX_RC_OK : reader.result;
    });
}

int vxl_addNODRec(const char *community, const char *ipAddress, RecList<NODRec> *nodes,
                  const NMPRec *entry, const char *hostName)
{
    static const char F[] = "vxl_addNODRec";
    NODRec rec;
    memset(&rec, 0, sizeof rec);
    copyCut(rec.hostName, hostName);
    copyCut(rec.ipAddress, ipAddress);
    copyCut(rec.community, community);
    rec.checkFlag = entry->checkFlag;
    rec.funcKind = entry->funcKind;
    rec.probeResult = VX_NODE_OK;
    int32_t at = vxg_findRecord<NodeKey>(nodes, &rec);
    if (at < 0)
        return vxg_appendRecord(nodes, &rec, F);
    NODRec &stored = nodes->items[at];
    vxg_outTraceLog("機能名以外が重複するデータあり", F);
    if (stored.funcKind == rec.funcKind) {
        vxg_outTraceLog("機能名も重複するのでレコード追加なし", F);
    } else {
        stored.funcKind = VX_NMP_KIND_BOTH;
        vxg_outTraceLog("両方の機能が対象のため機能名を「3:両方」に変更し、レコード追加なし", F);
    }
    return VX_RC_OK;
}

int vxl_getNODList(const RecList<NMPRec> *policies, const char *path, RecList<NODRec> *nodes)
{
    static const char F[] = "vxl_getNODList";
    return readList(path, "情報ファイルなし", F, [&](FILE *fp) -> int {
        VxLineReader reader(fp, VX_LINE_NONEMPTY, F);
        for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
            char *fields[VX_NOD_FIELDS];
            splitFields(line, fields, VX_NOD_FIELDS);
            if (fields[29][0] != '1') {
                vxg_outTraceLogEx(F, "代表IFフラグが'1'以外[%c]", fields[29][0]);
                continue;
            }
            const int used[] = {0, 1, 2, 5, 7, 16};
            for (int u : used)
                removeQuotes(fields[u]);
            const NMPRec *entry = findEntry(policies, fields[0]);
            if (entry == nullptr)
                entry = findEntry(policies, fields[2]);
            if (entry == nullptr)
                entry = findEntry(policies, fields[1]);
            if (entry == nullptr) {
                vxg_outTraceLog("設定IDが無い", F);
                continue;
            }
            const char *host = fields[5];
            const char *community = fields[7];
            const char *address = fields[16];
            vxg_outTraceLogEx(F, "一致行発見[%s]", entry->settingId);
            vxg_outTraceLogEx(F, "ホスト名[%.256s] IPアドレス[%.256s]", host, address);
            // The address and the community reach command lines: a cut one would name another
            // node, so such a row is left out. A long host name is only report text and is cut.
            if (!fits(address) || !fits(community)) {
                vxg_outTraceLog("IPアドレスまたはコミュニティ名が長すぎる", F);
                continue;
            }
            if (!fits(host))
                vxg_outTraceLog("ホスト名が長すぎるため切り詰め", F);
            if (vxl_addNODRec(community, address, nodes, entry, host) != VX_RC_OK) {
                vxg_outTraceLog("構造体追加エラー", F);
                return VX_RC_NG;
            }
        }
        return reader.result == VX_LINE_END ? VX_RC_OK : reader.result;
    });
}
