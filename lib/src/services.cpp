// The services file reader and the component list line check and split.
#include "vx/services.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// Largest byte length of each comma-separated word of a component list line, in field order; its
// 11 entries must stay in step with the 11 fields vxl_setCmpLstFrm fills for CmpLstInfo.
const size_t kCmpLstLimits[] = {256, 7, 128, 128, 128, 128, 4095, 12, 5, 3, 3};
// The same for a MIB list line: 4 limits in the order of the MibLstInfo fields.
const size_t kMibLstLimits[] = {3, 128, 128, 1024};

struct LayoutDef {
    const size_t *limits;
    size_t count;
};

// Any layout other than VX_LAYOUT_MIBLST is checked against the component list limits.
LayoutDef layoutOf(VxLstLayout layout)
{
    if (layout == VX_LAYOUT_MIBLST)
        return {kMibLstLimits, sizeof kMibLstLimits / sizeof kMibLstLimits[0]};
    return {kCmpLstLimits, sizeof kCmpLstLimits / sizeof kCmpLstLimits[0]};
}

// One destination field of a record: where its text goes and the room it has.
struct FieldRef {
    char *text;
    size_t room;
};

// The room comes from the array type, so a field's size is never written twice; it includes the
// terminator's byte.
template <size_t N>
FieldRef ref(char (&field)[N])
{
    return {field, N};
}

// Copies the first count comma words into fields in order. A missing word leaves its field empty,
// because vxg_getDelimWord writes an empty word once pos is past the end, and words after count
// are ignored. work has the line's length plus one, and no word is longer than the line.
int splitLine(const char *line, const FieldRef *fields, size_t count)
{
    static const char F[] = "vxl_setCmpLstFrm";
    size_t len = strlen(line);
    char *work = (char *)malloc(len + 1);
    if (work == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_MEMORY;
    }
    uint32_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        vxg_getDelimWord(&pos, work, line, ',');
        // The check has bounded every field already; the cut only guards a skipped check.
        snprintf(fields[i].text, fields[i].room, "%s", work);
    }
    free(work);
    return VX_RC_OK;
}

// Strips blanks from both ends in place: left first, then right.
void trimField(char *text)
{
    vxg_delRightSpace(vxg_delLeftSpace(text));
}

} // namespace

// out must hold VX_SERVICES_PATH_SIZE bytes and is left empty on every failure.
int vxg_getServicesFilename(char *out)
{
    static const char F[] = "vxg_getServicesFilename";
    out[0] = '\0';
    const char *windir = vxp_getenv("Windir");
    if (windir == nullptr) {
        vxg_outTraceLog("環境変数Windir取得エラー", F);
        return VX_RC_NG;
    }
    // A cut path would name some other file: refuse it instead.
    int n = snprintf(out, VX_SERVICES_PATH_SIZE, "%s\\system32\\drivers\\etc\\services", windir);
    // snprintf returns the length it wanted, so n at or above the room means the path was cut.
    if (n < 0 || n >= VX_SERVICES_PATH_SIZE) {
        out[0] = '\0';
        vxg_outTraceLog("Servicesファイル名長超過エラー", F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

int vxl_addServicesInfo(RecList<ServicesInfo> *list, const ServicesInfo *rec)
{
    using Key = VxRecKey<&ServicesInfo::name, &ServicesInfo::port, &ServicesInfo::protocol>;
    return vxg_addRecord<Key>(list, rec, "vxl_addServicesInfo", "重複レコードあり");
}

// Each kept line becomes one record added to list; the first add that fails stops the read with
// VX_RC_NG. The buffers are static, so they keep their contents between calls.
int vxg_getServicesFile(RecList<ServicesInfo> *list)
{
    static const char F[] = "vxg_getServicesFile";
    char path[VX_SERVICES_PATH_SIZE];
    if (vxg_getServicesFilename(path) != 0) {
        vxg_outTraceLog("Servicesファイル名取得エラー", F);
        return VX_RC_NG;
    }
    FILE *fp = vxp_fopen(path, "r", nullptr);
    if (fp == nullptr) {
        vxg_outTraceLog("ファイルオープンエラー", F);
        return VX_RC_FILEOPEN;
    }

    // Words are taken from one piece, so each fits a buffer of the piece's size.
    static char line[VX_SERVICES_LINE_SIZE];
    static char name[VX_SERVICES_LINE_SIZE];
    static char port[VX_SERVICES_LINE_SIZE];
    static char protocol[VX_SERVICES_LINE_SIZE];
    int rc = VX_RC_OK;
    while (fgets(line, sizeof line, fp) != nullptr) {
        trimField(line);
        if (line[0] == '\0' || line[0] == '#')
            continue;
        // With tabs turned into spaces, one separator splits on either. "http\t80/tcp www" gives
        // name "http", port "80" and protocol "tcp"; the alias "www" after it is never read.
        for (char *p = line; *p != '\0'; ++p) {
            if (*p == '\t')
                *p = ' ';
        }
        uint32_t pos = 0;
        vxg_getDelimWord(&pos, name, line, ' ');
        vxg_getDelimWord(&pos, port, line, '/');
        vxg_getDelimWord(&pos, protocol, line, ' ');
        // Runs of spaces leave blanks on a word: "http   80/tcp" yields port "  80" until trimmed.
        trimField(name);
        trimField(port);
        trimField(protocol);

        ServicesInfo rec;
        // A cut name or port could match an entry the file does not hold: leave the line out.
        if (strlen(name) >= sizeof rec.name || strlen(port) >= sizeof rec.port ||
            strlen(protocol) >= sizeof rec.protocol) {
            vxg_outTraceLogEx(F, "項目長超過のため読み飛ばし[%.128s]", name);
            continue;
        }
        // Zeroing first leaves every byte after each copied text at zero.
        memset(&rec, 0, sizeof rec);
        memcpy(rec.name, name, strlen(name) + 1);
        memcpy(rec.port, port, strlen(port) + 1);
        memcpy(rec.protocol, protocol, strlen(protocol) + 1);
        if (vxl_addServicesInfo(list, &rec) != 0) {
            vxg_outTraceLog("構造体追加エラー", F);
            rc = VX_RC_NG;
            break;
        }
    }
    fclose(fp);
    return rc;
}

// Only the first def.count words are measured. A line with fewer words passes, since a missing
// word is empty, and words past the last limit are never looked at. The first word over its limit
// ends the check with VX_RC_FORMAT.
int vxl_chkCmpLstFrm(const char *line, VxLstLayout layout)
{
    static const char F[] = "vxl_chkCmpLstFrm";
    LayoutDef def = layoutOf(layout);
    size_t len = strlen(line);
    char *work = (char *)malloc(len + 1);
    if (work == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_MEMORY;
    }
    uint32_t pos = 0;
    int rc = VX_RC_OK;
    for (size_t i = 0; i < def.count; ++i) {
        vxg_getDelimWord(&pos, work, line, ',');
        if (strlen(work) > def.limits[i]) {
            vxg_outTraceLogEx(F, "ワードが指定バイトを超えているエラー[%d][%s]",
                              (int)def.limits[i], work);
            rc = VX_RC_FORMAT;
            break;
        }
    }
    free(work);
    return rc;
}

// The order of these fields must match kCmpLstLimits, entry by entry.
int vxl_setCmpLstFrm(const char *line, CmpLstInfo *rec)
{
    const FieldRef fields[] = {
        ref(rec->funcName),       ref(rec->osName),         ref(rec->componentKey),
        ref(rec->serviceName),    ref(rec->fwInstallTypes), ref(rec->tcpInstallTypes),
        ref(rec->programPath),    ref(rec->port),           ref(rec->protocol),
        ref(rec->progCheck),      ref(rec->tcpCheck),
    };
    return splitLine(line, fields, sizeof fields / sizeof fields[0]);
}

int vxl_setCmpLstFrm(const char *line, MibLstInfo *rec)
{
    const FieldRef fields[] = {
        ref(rec->kindCode), ref(rec->mibName), ref(rec->getKey), ref(rec->itemIds),
    };
    return splitLine(line, fields, sizeof fields / sizeof fields[0]);
}

namespace {

// Runs the check before the split, so a line with an over-long word is never copied into rec. Both
// failures become VX_RC_NG, traced under the caller's funcName.
template <class Rec>
int getListLine(const char *line, VxLstLayout layout, Rec *rec, const char *funcName)
{
    if (vxl_chkCmpLstFrm(line, layout) != VX_RC_OK) {
        vxg_outTraceLog("フォーマットエラー", funcName);
        return VX_RC_NG;
    }
    if (vxl_setCmpLstFrm(line, rec) != VX_RC_OK) {
        vxg_outTraceLog("内容取得エラー", funcName);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

} // namespace

int vxg_getCmpLstLine(const char *line, CmpLstInfo *rec, const char *funcName)
{
    return getListLine(line, VX_LAYOUT_CMPLST, rec, funcName);
}

int vxg_getCmpLstLine(const char *line, MibLstInfo *rec, const char *funcName)
{
    return getListLine(line, VX_LAYOUT_MIBLST, rec, funcName);
}
