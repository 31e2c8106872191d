// Target builders of the port check: each reads where the product keeps one kind of partner
// host and appends one record per destination, duplicates refused.
#include "porttargets.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "vx/cluster.h"
#include "vx/ini.h"
#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

const char kListError[] = "リスト構造体設定エラー";

// Bounded copy into a fixed field; longer text is cut.
template <size_t N>
void setField(char (&field)[N], const char *text)
{
    // The copy stops at N - 1 bytes, and so does the scan of text, so the terminator always fits.
    // For a 256-byte field and a 300-byte host, 255 bytes are kept and field[255] is the
    // terminator.
    size_t len = strnlen(text, N - 1);
    memcpy(field, text, len);
    field[len] = '\0';
}

using TargetKey = VxRecKey<&TCPCHKRec::Name, &TCPCHKRec::Host, &TCPCHKRec::Port,
                           &TCPCHKRec::ErrMsg, &TCPCHKRec::ErrorNo>;

// Name and Port of a builder's record; ErrorNo 0, Host empty, ErrMsg empty unless the port is
// out of range (then every destination of the line carries that note and none is probed).
void prepareRec(TCPCHKRec *rec, const RecList<ServicesInfo> *services, const CmpLstInfo *line,
                const char *funcName)
{
    // The whole record is zeroed first, so ErrorNo is 0, Host and ErrMsg are empty, and only the
    // fields set below differ between records.
    memset(rec, 0, sizeof *rec);
    setField(rec->Name, line->funcName);
    // The return is ignored on purpose: a port above 65535 leaves its note in ErrMsg, and that
    // note alone keeps the record from being probed.
    vxl_getLinePort(services, line, funcName, &rec->Port, rec->ErrMsg);
}

// The hosts of the message destination file: the first word of each line. 0; -1 an append
// failed; -9993 no memory.
int readMsgHosts(FILE *fp, const RecList<ServicesInfo> *services, RecList<TCPCHKRec> *list,
                 const CmpLstInfo *line)
{
    static const char F[] = "vxl_getHostMsg";
    VxLineReader reader(fp, VX_LINE_DATA, F);
    // The loop ends at the first result other than a read line; reader.result then tells a normal
    // end from a failure.
    for (char *text; vxg_getNextLine(&reader, &text) == VX_LINE_READ;) {
        vxg_outTraceLogEx(F, "行取得[%s]", text);
        // The buffer is as long as the whole line plus a terminator, so any single word taken from
        // the line fits.
        std::string word(strlen(text) + 1, '\0');
        uint32_t pos = 0;
        vxg_getSpaceWord(&pos, text, &word[0]);
        TCPCHKRec rec;
        // Each line gets a freshly prepared record, so a port note is repeated on every host of
        // the file.
        prepareRec(&rec, services, line, F);
        setField(rec.Host, word.c_str());
        // A duplicate is refused without error; only a real append failure, such as no memory,
        // ends the read.
        if (vxl_addListTCPCHK(list, &rec) != VX_RC_OK) {
            vxg_outTraceLog(kListError, F);
            return VX_RC_NG;
        }
    }
    // A reader failure is passed through unchanged; a normal end of file gives 0.
    return reader.result == VX_LINE_END ? VX_RC_OK : reader.result;
}

// The hosts of the distribution schedule file: the text of each line's "sysname(...)", added
// as rec with that Host. 0; -1 an append failed; -9993 no memory.
int readScheduleHosts(FILE *fp, TCPCHKRec *rec, RecList<TCPCHKRec> *list)
{
    static const char F[] = "vxl_getHostVelk";
    VxLineReader reader(fp, VX_LINE_DATA | VX_LINE_TRACE, F);
    // The caller's rec is reused, so only Host changes from line to line.
    for (char *text; vxg_getNextLine(&reader, &text) == VX_LINE_READ;) {
        std::string host(strlen(text) + 1, '\0');
        // Lines without a "sysname(...)" part are skipped and add nothing.
        if (vxg_getEnclosedString(text, "sysname(", &host[0], ")") != VX_RC_OK)
            continue;
        vxg_outTraceLogEx(F, "ホスト名[%s]", host.c_str());
        setField(rec->Host, host.c_str());
        if (vxl_addListTCPCHK(list, rec) != VX_RC_OK) {
            vxg_outTraceLog(kListError, F);
            return VX_RC_NG;
        }
    }
    return reader.result == VX_LINE_END ? VX_RC_OK : reader.result;
}

} // namespace

int vxl_cnvPortNum(const char *text, uint32_t *port)
{
    const char *p = text;
    // Only space characters are skipped; a leading tab reaches the decimal conversion as it
    // stands.
    while (*p == ' ')
        ++p;
    *port = 0;
    return vxg_cnvDecimal(p, 65535, port);
}

int vxl_getLinePort(const RecList<ServicesInfo> *services, const CmpLstInfo *line,
                    const char *funcName, uint32_t *port, char *errMsg)
{
    // The line's own port is the default. The first services entry that matches replaces it, and
    // later matches are ignored.
    const char *text = line->port;
    for (int32_t i = 0; i < services->count; ++i) {
        const ServicesInfo &s = services->items[i];
        if (vxg_cmpStri(s.name, line->serviceName) == 0 && vxg_cmpStri(s.protocol, "tcp") == 0) {
            vxg_outTraceLogEx(funcName, "Servicesのポート番号[%s]", s.port);
            text = s.port;
            break;
        }
    }
    if (vxl_cnvPortNum(text, port) == VX_RC_OK)
        return VX_RC_OK;
    // The size is that of TCPCHKRec::ErrMsg (4096), so errMsg must be such a field or at least
    // that large. For the text "70000" the note names 70000 and *port stays 0.
    snprintf(errMsg, sizeof(TCPCHKRec{}.ErrMsg),
             "ポート番号[%s]が65535を超えるためチェックを行いません。", text);
    vxg_outTraceLog(errMsg, funcName);
    return VX_RC_FORMAT;
}

int vxl_addListTCPCHK(RecList<TCPCHKRec> *list, const TCPCHKRec *rec)
{
    static const char F[] = "vxl_addListTCPCHK";
    vxg_outTraceLog("[TCPチェック情報リスト追加レコード]", F);
    vxg_outTraceLogEx(F, " Name[%s]", rec->Name);
    vxg_outTraceLogEx(F, " Host[%s]", rec->Host);
    vxg_outTraceLogEx(F, " Port[%d]", (int)rec->Port);
    vxg_outTraceLogEx(F, " ErrMsg[%s]", rec->ErrMsg);
    vxg_outTraceLogEx(F, " ErrorNo[%d]", (int)rec->ErrorNo);
    // Records are equal by all five fields, as TargetKey lists them. An equal record is traced
    // with the duplicate note and not stored.
    return vxg_addRecord<TargetKey>(list, rec, F, "■重複レコードが存在するため追加しない■");
}

int vxl_getHostMsg(const RecList<ServicesInfo> *services, RecList<TCPCHKRec> *list,
                   const CmpLstInfo *line, const char *installPath, const char *installType)
{
    static const char F[] = "vxl_getHostMsg";
    char cluster[VX_CLUSTER_PATH_SIZE] = "";
    // The cluster path is looked up only for the OMSV install type; for any other type it stays
    // empty and installPath is used.
    if (strcmp(installType, "OMSV") == 0 && vxl_getClusterPath(cluster) != VX_RC_OK) {
        vxg_outTraceLog("クラスタ環境チェックエラー", F);
        return VX_RC_NG;
    }
    std::string folder;
    if (cluster[0] != '\0') {
        folder = std::string(cluster) + "\\ostrelin.hv\\vxopagt\\etc";
        vxg_outTraceLogEx(F, "クラスタ環境チェックパス[%s]", cluster);
        // With a cluster path, a missing etc folder is read as a secondary node: the call returns
        // 0 and adds no records.
        if (vxg_getFileType(folder.c_str()) != VX_RC_ISDIR) {
            vxg_outTraceLog("クラスタ環境がセカンダリノードのため、チェックをおこないません。", F);
            return VX_RC_OK;
        }
        vxg_outTraceLog("クラスタ環境", F);
    } else {
        folder = std::string(installPath) + "\\ostrelin.hv\\vxopagt\\etc";
        vxg_outTraceLog("非クラスタ環境", F);
    }
    vxg_outTraceLogEx(F, "設定ファイルパス[%s]", folder.c_str());
    std::string file = folder + "\\opasndsys";
    // A path of 4096 bytes or more is reported as an open failure before any file access.
    if (file.size() >= 4096) {
        vxg_outTraceLogEx(F, "ファイルオープンエラー[%s]", file.c_str());
        return VX_RC_FILEOPEN;
    }
    // A missing destination file is not an error; the line simply gets no destinations.
    if (vxg_getFileType(file.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLogEx(F, "設定ファイルなし[%s]", file.c_str());
        return VX_RC_OK;
    }
    long err = 0;
    FILE *fp = vxp_fopen(file.c_str(), "r", &err);
    if (fp == nullptr) {
        vxg_outTraceLogEx(F, "ファイルオープンエラー[%s]", file.c_str());
        return VX_RC_FILEOPEN;
    }
    int result = readMsgHosts(fp, services, list, line);
    // The file is closed whatever the read returned.
    fclose(fp);
    return result;
}

int vxl_setHostAct(const char *key, TCPCHKRec *rec, const char *defPath,
                   RecList<TCPCHKRec> *list)
{
    static const char F[] = "vxl_setHostAct";
    char value[4096] = "";
    vxg_readIniString("ExeHost", value, key, defPath);
    // An empty value adds nothing and counts as success.
    if (value[0] == '\0') {
        vxg_outTraceLogEx(F, "%sホスト名なし", key);
        return VX_RC_OK;
    }
    vxg_outTraceLogEx(F, "%sホスト名[%s]", key, value);
    // Only Host is changed, so the records for the four keys differ only in Host; two keys naming
    // the same host give one record.
    setField(rec->Host, value);
    if (vxl_addListTCPCHK(list, rec) != VX_RC_OK) {
        vxg_outTraceLog(kListError, F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

int vxl_getHostAct(const CmpLstInfo *line, const RecList<ServicesInfo> *services,
                   RecList<TCPCHKRec> *list)
{
    static const char F[] = "vxl_getHostAct";
    char base[VX_CLUSTER_PATH_SIZE] = "";
    // A non-empty base means a cluster environment; otherwise the install path is fetched into the
    // same buffer.
    if (vxg_getClusterPath_q7(base) != VX_RC_OK) {
        vxg_outTraceLog("クラスタ環境チェックエラー", F);
        return VX_RC_NG;
    }
    bool cluster = base[0] != '\0';
    if (!cluster && vxg_getInsPath_q7(base) != VX_RC_OK) {
        vxg_outTraceLog("インストールパス取得エラー", F);
        return VX_RC_NG;
    }
    std::string file = std::string(base) + "\\base\\etc\\q7zuvo.def";
    if (file.size() >= 4096) {
        vxg_outTraceLogEx(F, "ファイルパスが長すぎる[%s]", file.c_str());
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, cluster ? "クラスタ環境パス[%s]" : "インストールパス[%s]", file.c_str());
    // Under a cluster, a missing definition file is read as a secondary node; in both cases the
    // call returns 0 with no records.
    if (vxg_getFileType(file.c_str()) != VX_RC_ISFILE) {
        vxg_outTraceLog(cluster ? "クラスタ環境がセカンダリノードのため、チェックをおこないません。"
                                : "設定ファイルが存在しないため、チェックをおこないません。",
                        F);
        return VX_RC_OK;
    }
    vxg_outTraceLog(cluster ? "クラスタ環境" : "非クラスタ環境", F);
    vxg_outTraceLogEx(F, "設定ファイル[%s]", file.c_str());
    TCPCHKRec rec;
    // One prepared record serves all four keys, so each key's record carries the same Name, Port
    // and any port note.
    prepareRec(&rec, services, line, F);
    static const char *const keys[] = {"SoundHost", "PagerHost", "PopupHost", "MailHost"};
    for (const char *key : keys) {
        if (vxl_setHostAct(key, &rec, file.c_str(), list) != VX_RC_OK) {
            vxg_outTraceLog("ホスト名設定設定エラー", F);
            return VX_RC_NG;
        }
    }
    return VX_RC_OK;
}

int vxl_getHostVelk(const CmpLstInfo *line, const RecList<ServicesInfo> *services,
                    RecList<TCPCHKRec> *list)
{
    static const char F[] = "vxl_getHostVelk";
    static const char kNotRunning[] = "資源配付サービスが起動していないためチェックを行いません。";
    static const char kNotTcp[] = "tcp/ip通信種別ではないためチェックを行いません。";
    TCPCHKRec rec;
    prepareRec(&rec, services, line, F);
    // "*" is the Host of the single record added when the service is not running.
    setField(rec.Host, "*");
    // The port note is kept because ErrMsg is later overwritten with other notes; it is restored
    // for each node and before the schedule file.
    const std::string portNote = rec.ErrMsg;
    int32_t running = 0;
    if (vxg_chkVxVelk(&running) != VX_RC_OK) {
        vxg_outTraceLog("資源配付のサービス起動状態取得エラー", F);
        return VX_RC_NG;
    }
    // When the service is not running, one record carrying the note is added and nothing is
    // probed.
    if (running == 0) {
        vxg_outTraceLog(kNotRunning, F);
        setField(rec.ErrMsg, kNotRunning);
        if (vxl_addListTCPCHK(list, &rec) != VX_RC_OK) {
            vxg_outTraceLog(kListError, F);
            return VX_RC_NG;
        }
        return VX_RC_OK;
    }
    RecList<VelkNodeInfo> nodes;
    if (vxg_getVelkNodeLst(&nodes) != VX_RC_OK) {
        // The node list is freed on every path once it has been requested, including when the
        // request fails.
        vxg_freeList(&nodes);
        vxg_outTraceLog("資源送信接続先取得エラー", F);
        return VX_RC_NG;
    }
    for (int32_t i = 0; i < nodes.count; ++i) {
        setField(rec.Host, nodes.items[i].host);
        setField(rec.ErrMsg, portNote.c_str());
        // A node that does not use tcp/ip gets the kNotTcp note in place of the port note, so it
        // is reported rather than probed.
        if (vxg_cmpStri(nodes.items[i].commKind, "tcp/ip") != 0) {
            vxg_outTraceLog(kNotTcp, F);
            setField(rec.ErrMsg, kNotTcp);
        }
        if (vxl_addListTCPCHK(list, &rec) != VX_RC_OK) {
            vxg_freeList(&nodes);
            vxg_outTraceLog(kListError, F);
            return VX_RC_NG;
        }
    }
    vxg_freeList(&nodes);

    char value[VX_VELK_VALUE_SIZE] = "";
    int rc = vxg_chkVelkFileValue("schedule", value);
    // An open failure is read as a standby cluster node and is not an error.
    if (rc == VX_RC_FILEOPEN) {
        vxg_outTraceLog("VELK編集ファイルオープン失敗（クラスタ環境待機系とみなす）", F);
        return VX_RC_OK;
    }
    if (rc == VX_RC_NOKEY) {
        vxg_outTraceLog("VELK編集ファイルなし", F);
        return VX_RC_OK;
    }
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("VELK編集ファイルオプション取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "VELK編集ファイルschedule[%s]", value);
    char *v = vxg_delRightSpace(vxg_delLeftSpace(value));
    size_t len = strlen(v);
    // One pair of surrounding double quotes is removed. For the value '  "abc"  ', trimming gives
    // '"abc"' (length 5); v[4] becomes the terminator and memmove shifts 4 bytes, leaving 'abc'.
    if (len >= 2 && v[0] == '"' && v[len - 1] == '"') {
        v[len - 1] = '\0';
        memmove(v, v + 1, len - 1);
    }
    char name[VX_ENV_STRING_SIZE];
    vxg_cnvEnvString(v, name);
    if (vxg_getFileType(name) != VX_RC_ISFILE) {
        vxg_outTraceLogEx(F, "VELK編集ファイルなし[%s]", name);
        return VX_RC_OK;
    }
    long err = 0;
    FILE *fp = vxp_fopen(name, "r", &err);
    if (fp == nullptr) {
        vxg_outTraceLog("ファイルオープンエラー", F);
        return VX_RC_FILEOPEN;
    }
    // Host is cleared, and ErrMsg is reset to the port note so that a kNotTcp note left from the
    // last node does not carry over to the schedule hosts.
    rec.Host[0] = '\0';
    setField(rec.ErrMsg, portNote.c_str());
    int result = readScheduleHosts(fp, &rec, list);
    fclose(fp);
    // Its lack of memory fails the builder as any of its failures.
    return result == VX_RC_MEMORY ? VX_RC_NG : result;
}
