// Cluster paths and the resource distribution component's service state, settings file and
// node listing.
#include "vx/cluster.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/install.h"
#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// Finds the cluster and install paths in registry values, tells whether the resource distribution
// service is started by capturing the output of "net start", looks up one key of that component's
// settings file, and lists its nodes by running velklst. The three registry readers share
// readRegPath and differ only in the key, the value name and the texts they trace. Both command
// listings go through vxg_runCapture, and a lambda hands the captured stream to a reader function
// here. Several readers keep their buffers and records in static storage, so none of them is
// reentrant.
const char kClusterKey[] = "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\Cluster";
const char kQ7Key[] = "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\VxQelnsv";

// The display name of the resource distribution service in the list of started services.
const char kVelkService[] = "Quintarvelle VxVelk";

const char kStandbyText[] = "ファイルなし(クラスタ環境待機系と見なす)[%s]";

// The texts one registry path reader traces.
struct PathReader {
    const char *func;
    const char *key;
    const char *value;
    const char *openFailed;
    const char *readFailed;
    const char *found;  // followed by the path in brackets
};

// Empties out first. A key that cannot be opened or a value that cannot be read counts as no path:
// the failure is traced and 0 is returned with out empty. Only a memory failure (-9993) and a
// close failure (-1) are errors, and after a close failure out may already hold the path.
int readRegPath(const PathReader &r, char *out)
{
    out[0] = '\0';
    VxpRegKey key = nullptr;
    if (vxp_regOpen(r.key, &key) != 0) {
        vxg_outTraceLog(r.openFailed, r.func);
        return VX_RC_OK;
    }
    // This buffer is static and shared by every call, so out must have room for as many bytes as
    // it holds, terminator included.
    static char buf[VX_CLUSTER_PATH_SIZE];
    int rc = vxg_readRegString(key, r.value, buf, sizeof buf);
    if (rc == VX_RC_MEMORY) {
        // A value that could not be read for want of memory is no absent value: taken for
        // "no path", the check would read other files and could find nothing.
        vxg_outTraceLog("メモリ確保エラー", r.func);
        vxp_regClose(key);
        return VX_RC_MEMORY;
    }
    if (rc != 0) {
        vxg_outTraceLog(r.readFailed, r.func);
    } else {
        memcpy(out, buf, strlen(buf) + 1);
        vxg_outTraceLogEx(r.func, "%s[%s]", r.found, out);
    }
    // A close failure comes after the path is found and traced, so the caller gets -1 with out
    // already set.
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", r.func);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// A listing that does not end with 0 is traced with this text, the node listing too.
const char kListingExitError[] = "資源配付のサービス起動状態取得コマンドエラー";

char *trim(char *text)
{
    return vxg_delRightSpace(vxg_delLeftSpace(text));
}

// Copies word into a field of N bytes; false when it does not fit with its terminator.
template <size_t N>
bool setField(char (&field)[N], const char *word)
{
    size_t len = strlen(word);
    // The limit leaves room for the terminator: a field of 13 bytes takes at most 12.
    if (len >= N)
        return false;
    memcpy(field, word, len + 1);
    return true;
}

using NodeKey = VxRecKey<&VelkNodeInfo::column1, &VelkNodeInfo::column2, &VelkNodeInfo::host,
                         &VelkNodeInfo::commKind, &VelkNodeInfo::column5, &VelkNodeInfo::column6,
                         &VelkNodeInfo::column7, &VelkNodeInfo::column9, &VelkNodeInfo::column10,
                         &VelkNodeInfo::column11, &VelkNodeInfo::column12>;

}  // namespace

int vxl_getClusterPath(char *out)
{
    static const PathReader r = {"vxl_getClusterPath", kClusterKey, "Cluster HV PathName",
                                 "レジストリのオープン失敗（非クラスタ環境とする）",
                                 "キー取得失敗（非クラスタ環境とする）", "クラスタパス取得"};
    return readRegPath(r, out);
}

int vxg_getClusterPath_q7(char *out)
{
    static const PathReader r = {"vxg_getClusterPath_q7", kQ7Key, "ClusterPathNameB",
                                 "レジストリのオープン失敗（非クラスタ環境とする）",
                                 "キー取得失敗（非クラスタ環境とする）", "クラスタパス取得(q7)"};
    return readRegPath(r, out);
}

// Unlike the two cluster readers, a failure here is traced without the "non-cluster" note, but the
// result is the same: 0 and an empty path.
int vxg_getInsPath_q7(char *out)
{
    static const PathReader r = {"vxg_getInsPath_q7", kQ7Key, "PathNameB",
                                 "レジストリのオープン失敗", "キー取得失敗",
                                 "インストールパス取得(q7)"};
    return readRegPath(r, out);
}

int vxl_readVelkServices(FILE *stream, int32_t *running, const char *funcName)
{
    *running = 0;
    VxLineReader reader(stream, VX_LINE_NONEMPTY, funcName);
    // The first line that equals the service's display name (ASCII case ignored) sets *running and
    // stops the read. Any later lines are not read.
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (vxg_cmpStri(line, kVelkService) == 0) {
            *running = 1;
            return VX_RC_OK;
        }
    }
    // When the service is not found, the result depends only on how the reader stopped: 0 at a
    // clean end of the stream, -1 for any other stop.
    return reader.result == VX_LINE_END ? VX_RC_OK : VX_RC_NG;
}

// Results: -1 when Windir is unset or the command line cannot be built, -9988 when net.exe is not
// a regular file, otherwise the result of vxg_runCapture. *running is 1 only when the listing
// names the service.
int vxg_chkVxVelk(int32_t *running)
{
    static const char F[] = "vxg_chkVxVelk";
    *running = 0;
    const char *windir = vxp_getenv("Windir");
    if (windir == nullptr) {
        vxg_outTraceLog("環境変数Windir取得エラー", F);
        return VX_RC_NG;
    }
    std::string program = std::string(windir) + "\\system32\\net.exe";
    // The file first: a path that can hold no program (a quote in Windir) is none.
    if (vxg_getFileType(program.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLog("資源配付のサービス起動状態取得実行コマンドエラー", F);
        return VX_RC_NOPROGRAM;
    }
    static const char *const args[] = {"start", nullptr};
    VxProcCmd command;
    if (vxg_makProcCmd(&command, program.c_str(), args) != VX_RC_OK) {
        vxg_outTraceLog("コマンドライン作成エラー", F);
        return VX_RC_NG;
    }
    // net.exe always prints its title: an empty list is a lost one, never "not running".
    static const VxCaptureRules rules = {"資源配付のサービス起動状態取得実行ファイルオープンエラー",
                                         kListingExitError, true, VX_RC_NG, true};
    return vxg_runCapture(F, &command, rules,
                          [&](FILE *fp) { return vxl_readVelkServices(fp, running, F); });
}

// value is emptied first and gets the value of the first matching key only. Lines are trimmed, so
// '#' after leading blanks still marks a comment. In "a = b = c" the value is "b". A line longer
// than the buffer is read by fgets in pieces, and each piece is parsed as a line. -9983 when no
// line names the key.
int vxl_readVelkFileValue(FILE *stream, const char *key, char *value)
{
    value[0] = '\0';
    static char line[VX_VELK_LINE_SIZE];
    static char name[VX_VELK_LINE_SIZE];
    static char text[VX_VELK_LINE_SIZE];
    while (fgets(line, sizeof line, stream) != nullptr) {
        trim(line);
        if (line[0] == '#')
            continue;
        // A key up to the first '=', then a value up to the next '=' or the line's end; a line
        // without both (also "key =" alone) gives nothing.
        if (sscanf(line, " %4095[^\r\n=] = %4095[^\r\n=]", name, text) != 2)
            continue;
        trim(name);
        trim(text);
        if (vxg_cmpStri(name, key) == 0) {
            memcpy(value, text, strlen(text) + 1);
            return VX_RC_OK;
        }
    }
    return VX_RC_NOKEY;
}

// -1 when velkroot is unset. -9998 when velk.dat cannot be opened, traced with the standby text
// and the path. Otherwise the result of vxl_readVelkFileValue, with the file closed either way.
int vxg_chkVelkFileValue(const char *key, char *value)
{
    static const char F[] = "vxg_chkVelkFileValue";
    const char *root = vxp_getenv("velkroot");
    if (root == nullptr) {
        vxg_outTraceLog("環境変数Velkroot取得エラー", F);
        return VX_RC_NG;
    }
    std::string path = std::string(root) + "\\etc\\velk.dat";
    FILE *fp = vxp_fopen(path.c_str(), "r", nullptr);
    if (fp == nullptr) {
        vxg_outTraceLogEx(F, kStandbyText, path.c_str());
        return VX_RC_FILEOPEN;
    }
    int rc = vxl_readVelkFileValue(fp, key, value);
    fclose(fp);
    return rc;
}

// Reads twelve blank- or tab-separated words. Column 8 is read but kept nowhere. Columns missing
// from the line stay empty because the record is zeroed first. The word buffer takes
// strlen(line)+1 bytes, the room vxg_getSpaceWord needs. -9995 when any word is longer than its
// field.
int vxl_setVelkNodeInfo(const char *line, VelkNodeInfo *rec)
{
    memset(rec, 0, sizeof *rec);
    std::string word(strlen(line) + 1, '\0');
    uint32_t pos = 0;
    bool fits = true;
    for (int column = 1; column <= 12; ++column) {
        vxg_getSpaceWord(&pos, line, &word[0]);
        const char *w = word.c_str();
        switch (column) {
        case 1: fits = setField(rec->column1, w); break;
        case 2: fits = setField(rec->column2, w); break;
        case 3: fits = setField(rec->host, w); break;
        case 4: fits = setField(rec->commKind, w); break;
        case 5: fits = setField(rec->column5, w); break;
        case 6: fits = setField(rec->column6, w); break;
        case 7: fits = setField(rec->column7, w); break;
        case 9: fits = setField(rec->column9, w); break;
        case 10: fits = setField(rec->column10, w); break;
        case 11: fits = setField(rec->column11, w); break;
        case 12: fits = setField(rec->column12, w); break;
        default: break;
        }
        if (!fits)
            return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

int vxl_addVelkNodeInfo(RecList<VelkNodeInfo> *list, const VelkNodeInfo *rec)
{
    // A node equal in every column but column 8 is traced as a duplicate and not added, with the
    // result still 0.
    return vxg_addRecord<NodeKey>(list, rec, "vxl_addVelkNodeInfo", "重複レコードあり");
}

// Runs of tabs count as one separator and leading tabs are skipped. For "a\t\tb\tc" the third
// column is "c". A longer column is cut to size-1 bytes and gives VX_NODE_COLUMN_CUT, so size must
// be at least 1. Fewer than three columns give 14 with out empty.
int vxg_getNodeColumn(const char *line, char *out, size_t size)
{
    out[0] = '\0';
    int column = 0;
    const char *p = line;
    while (*p != '\0') {
        while (*p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && *p != '\t')
            ++p;
        if (++column == 3) {
            size_t len = (size_t)(p - start);
            int rc = VX_RC_OK;
            if (len >= size) {
                len = size - 1;
                rc = VX_NODE_COLUMN_CUT;
            }
            memcpy(out, start, len);
            out[len] = '\0';
            return rc;
        }
    }
    return VX_RC_NOMATCH;
}

int vxl_readVelkNodeLst(FILE *stream, RecList<VelkNodeInfo> *list, const char *funcName)
{
    static VelkNodeInfo rec;
    // The first line is the listing's header, whatever it holds (also when it is empty).
    VxLineReader reader(stream, VX_LINE_RAW, funcName);
    char *line = nullptr;
    // The header is read raw and dropped. After it, empty lines are skipped. If the header read
    // already fails, the loop is not entered and the reader's result decides: an empty stream ends
    // cleanly and gives 0.
    int got = vxg_getNextLine(&reader, &line);
    reader.flags = VX_LINE_NONEMPTY;
    while (got == VX_LINE_READ && (got = vxg_getNextLine(&reader, &line)) == VX_LINE_READ) {
        // A cut host name could name another host to probe: the whole node is left out.
        if (vxl_setVelkNodeInfo(line, &rec) != VX_RC_OK) {
            vxg_outTraceLogEx(funcName, "項目長超過のため読み飛ばし[%s]", line);
            continue;
        }
        // The first append failure stops the read with -1. The nodes added before it stay in list.
        if (vxl_addVelkNodeInfo(list, &rec) != VX_RC_OK) {
            vxg_outTraceLog("構造体追加エラー", funcName);
            return VX_RC_NG;
        }
    }
    return reader.result == VX_LINE_END ? VX_RC_OK : VX_RC_NG;
}

// program is cleared first, so after a -1 (velkroot unset) it is empty.
int vxg_getVelklstPath(std::string *program, const char *funcName)
{
    program->clear();
    const char *root = vxp_getenv("velkroot");
    if (root == nullptr) {
        vxg_outTraceLog("環境変数Velkroot取得エラー", funcName);
        return VX_RC_NG;
    }
    *program = std::string(root) + "\\bin\\velklst.exe";
    return VX_RC_OK;
}

int vxg_makVelklstCmd(const char *kind, const char *program, VxProcCmd *command,
                      const char *funcName)
{
    const char *const args[] = {"-a", "sys", "-k", kind, "-l", "sys", nullptr};
    if (vxg_makProcCmd(command, program, args) != VX_RC_OK) {
        vxg_outTraceLog("コマンドライン作成エラー", funcName);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// When velklst.exe is not a regular file, the node counts as a standby cluster node: this is
// traced and 0 is returned with list unchanged. Otherwise the result is that of vxg_runCapture,
// with the listing's nodes appended to list.
int vxg_getVelkNodeLst(RecList<VelkNodeInfo> *list)
{
    static const char F[] = "vxg_getVelkNodeLst";
    std::string program;
    if (vxg_getVelklstPath(&program, F) != VX_RC_OK)
        return VX_RC_NG;
    if (vxg_getFileType(program.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLogEx(F, kStandbyText, program.c_str());
        return VX_RC_OK;
    }
    VxProcCmd command;
    if (vxg_makVelklstCmd("serv", program.c_str(), &command, F) != VX_RC_OK)
        return VX_RC_NG;
    static const VxCaptureRules rules = {
        "資源配付サービスのシステム定義一覧取得実行ファイルオープンエラー", kListingExitError, true,
        VX_RC_NG, true};
    return vxg_runCapture(F, &command, rules,
                          [&](FILE *fp) { return vxl_readVelkNodeLst(fp, list, F); });
}
