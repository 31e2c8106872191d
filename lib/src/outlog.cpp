// The output log writers and the reader of "OutLogMessage.csv".
#include "vx/outlog.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/linereader.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

// The same trace text serves failed writes and failed closes.
const char kWriteError[] = "出力ログファイル書込みエラー";

// Opens the output log for appending in text mode; traces the failure under funcName.
FILE *openLog(const char *outLog, const char *funcName)
{
    // "a" opens for appending, so every writer adds to the end of the same log.
    FILE *fp = vxp_fopen(outLog, "a", nullptr);
    if (fp == nullptr)
        vxg_outTraceLog("ファイルオープンエラー", funcName);
    return fp;
}

// Closes the log. A write error may only surface when the buffer is flushed, so the close
// decides as much as the writes: writeOk false or a failed close gives -1 with a trace.
int closeLog(FILE *fp, bool writeOk, const char *funcName)
{
    // Picks up write failures that were never checked, such as those the format writers left in
    // the stream.
    if (ferror(fp))
        writeOk = false;
    // fclose runs even when writeOk is already false, so the stream is closed on every path.
    if (fclose(fp) != 0)
        writeOk = false;
    if (!writeOk) {
        vxg_outTraceLog(kWriteError, funcName);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// Copies field number index (0-based, comma-separated) of row into out (room size); the
// field's full length comes back so that the caller can judge the limit.
size_t fieldAt(const char *row, int index, char *out, size_t size)
{
    // A row with too few fields leaves p on its terminator. For example, "A,B" at index 3 gives an
    // empty field of length 0.
    const char *p = row;
    for (int i = 0; i < index; ++i) {
        const char *comma = strchr(p, ',');
        if (comma == nullptr) {
            p = p + strlen(p);
            break;
        }
        p = comma + 1;
    }
    const char *comma = strchr(p, ',');
    size_t len = comma != nullptr ? (size_t)(comma - p) : strlen(p);
    if (out != nullptr && size > 0) {
        // Truncates to size - 1. A field of length 10 copied into size 5 gets 4 bytes, and the
        // return is still 10.
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(out, p, n);
        out[n] = '\0';
    }
    return len;
}

} // namespace

int vxl_chkOLogMsgFrm(const char *row)
{
    // Limits are for name, level, id and title, in that order. The text after the fourth comma is
    // never checked, and a field that doesn't exist measures 0 and passes.
    static const size_t limits[4] = {24, 1, 5, 1023};
    for (int i = 0; i < 4; ++i) {
        if (fieldAt(row, i, nullptr, 0) > limits[i]) {
            vxg_outTraceLog("ワードが指定バイトを超えているエラー", "vxl_chkOLogMsgFrm");
            return VX_RC_FORMAT;
        }
    }
    return VX_RC_OK;
}

int vxl_setOLogMsgFrm(char *row, VxOLogMsgFrm *rec)
{
    // Each field is cut to its member's size. vxl_chkOLogMsgFrm is what rejects overlong fields.
    fieldAt(row, 0, rec->name, sizeof rec->name);
    fieldAt(row, 1, rec->level, sizeof rec->level);
    fieldAt(row, 2, rec->id, sizeof rec->id);
    fieldAt(row, 3, rec->title, sizeof rec->title);
    // rec->text points into row itself, so row must outlive rec. The text keeps any further
    // commas, and with fewer than four commas it is the empty end of row.
    char *p = row;
    for (int i = 0; i < 4; ++i) {
        char *comma = strchr(p, ',');
        if (comma == nullptr) {
            p = p + strlen(p);
            break;
        }
        p = comma + 1;
    }
    rec->text = p;
    return VX_RC_OK;
}

int vxl_outLogMsg(VxOLogMsgFrm *rec, const char *outLog, int noHeader)
{
    static const char F[] = "vxl_outLogMsg";
    FILE *fp = openLog(outLog, F);
    if (fp == nullptr)
        return VX_RC_FILEOPEN;

    const char *word;
    // Levels "0", "1" and "2" map to error, warning and information. Any other level, "00"
    // included, is a format error.
    if (strcmp(rec->level, "0") == 0)
        word = "エラー";
    else if (strcmp(rec->level, "1") == 0)
        word = "警告";
    else if (strcmp(rec->level, "2") == 0)
        word = "情報";
    else {
        vxg_outTraceLog("フォーマットエラー", F);
        // Nothing was written yet, so the close result is not checked.
        fclose(fp);
        return VX_RC_FORMAT;
    }

    char stamp[VX_STAMP_SIZE];
    vxl_fmtTimeStamp(stamp);

    // vxg_cnvEscString takes a writable string, so a missing text gets a local empty buffer rather
    // than a string literal.
    char empty[1] = "";
    char *text = rec->text != nullptr ? rec->text : empty;
    vxg_cnvEscString(text);

    vxg_outTraceLogEx(F, "[出力ログメッセージ情報][%s:%s:%s:%s]", rec->name, word, rec->id,
                      rec->title);

    bool ok = true;
    // Only noHeader equal to 1 drops the header; every other value writes it.
    if (noHeader != 1 &&
        fprintf(fp, "\n[%s] %s:%s:%s:%s\n\n", stamp, rec->name, word, rec->id, rec->title) < 0)
        ok = false;
    // The row text is data: written as it stands, '%' included.
    if (ok && fputs(text, fp) == EOF)
        ok = false;
    return closeLog(fp, ok, F);
}

int vxg_outOLMessageEx(const char *id, const char *outLog, int noHeader)
{
    static const char F[] = "vxg_outOLMessageEx";
    VxOLogMsgFrm rec;
    memset(&rec, 0, sizeof rec);

    FILE *fp = nullptr;
    if (vxl_opnMsgList(VX_OLOG_MSG_FILE, &fp) != 0 || fp == nullptr) {
        vxg_outTraceLog("ファイルオープンにエラー", F);
        return VX_RC_FILEOPEN;
    }

    int rc;
    VxLineReader reader(fp, VX_LINE_DATA, F);
    char *line = nullptr;
    for (;;) {
        rc = vxg_getNextLine(&reader, &line);
        // A memory failure is returned as VX_RC_MEMORY.
        if (rc == VX_RC_MEMORY)
            break;
        if (rc == VX_LINE_END) {
            vxg_outTraceLogEx(F, "メッセージIDなしエラー[%s]", id);
            rc = VX_RC_NOMSGID;
            break;
        }
        // A malformed row ends the search wherever it stands: what follows is not trusted.
        if (vxl_chkOLogMsgFrm(line) != 0) {
            vxg_outTraceLog("フォーマットエラー", F);
            rc = VX_RC_FORMAT;
            break;
        }
        memset(&rec, 0, sizeof rec);
        if (vxl_setOLogMsgFrm(line, &rec) != 0) {
            vxg_outTraceLog("内容取得エラー", F);
            rc = VX_RC_NG;
            break;
        }
        // Both the id and the row name must match. The first such row is written and ends the
        // search, so later duplicates are never used.
        if (strcmp(rec.id, id) != 0 || strcmp(rec.name, VX_OLOG_ROW_NAME) != 0)
            continue;
        if (vxl_outLogMsg(&rec, outLog, noHeader) != 0) {
            vxg_outTraceLogEx(F, "出力ログファイル出力エラー[%s]", id);
            rc = VX_RC_NG;
        } else {
            rc = VX_RC_OK;
        }
        break;
    }
    // Closed on every path once it is open, including the success path.
    fclose(fp);
    return rc;
}

int vxg_outOLTitle(const char *outLog)
{
    static const char F[] = "vxg_outOLTitle";
    FILE *fp = openLog(outLog, F);
    if (fp == nullptr)
        return VX_RC_FILEOPEN;

    char comment[VX_INI_BUF_SIZE] = "";
    if (vxl_getIniPrm("Comment", g_vxFrame.programName, comment) != 0) {
        vxg_outTraceLog("コマンドコメント取得エラー", "vxg_getComComment");
        vxg_outTraceLog("コマンドコメント取得エラー", F);
        fclose(fp);
        return VX_RC_NG;
    }
    bool ok = fprintf(fp, "\n□%sにて以下の情報が検出されました\n", comment) >= 0;
    return closeLog(fp, ok, F);
}

int vxg_outOLGroup(VxReport *report, const char *msgId, const char *recId)
{
    // Set only after both writes succeed, so a failed title is tried again on the next call. With
    // a null msgId, no system message is written.
    if (!report->titled) {
        if (msgId != nullptr && vxg_outSysMessage(msgId) != 0)
            return VX_RC_NG;
        if (vxg_outOLTitle(report->outLog) != 0)
            return VX_RC_NG;
        report->titled = true;
    }
    // Every failure, whatever its code, comes back as VX_RC_NG.
    return vxg_outOLMessageEx(recId, report->outLog, 0) == 0 ? VX_RC_OK : VX_RC_NG;
}

int vxg_outOLString(const char *outLog, const char *format, ...)
{
    static const char F[] = "vxg_outOLString";
    FILE *fp = openLog(outLog, F);
    if (fp == nullptr)
        return VX_RC_FILEOPEN;
    va_list ap;
    va_start(ap, format);
    // The format comes from the caller, and the output is appended after whatever the log already
    // holds.
    bool ok = vfprintf(fp, format, ap) >= 0;
    va_end(ap);
    return closeLog(fp, ok, F);
}
