/*
 * outlog.h - the output log: the report a check program appends to when it has findings.
 *
 * Every writer opens the log for appending, writes and closes it again, so nothing holds the
 * file between writes and the checks of one driver run can append one after the other.
 * Every write and the close are checked: a report that did not reach the disk fails with -1
 * and the check ends as a failure, never as "findings written".
 *
 * The wording of a record comes from "OutLogMessage.csv" in the tool root's sys folder:
 * rows "name,level,ID,title,text", only those named "VxAudit" count, the first match wins.
 */
#ifndef VX_OUTLOG_H
#define VX_OUTLOG_H

#include "vx/vxcommon.h"

/* The output-log message table in the sys folder. */
#define VX_OLOG_MSG_FILE "OutLogMessage.csv"

/* The name of the rows this suite writes. */
#define VX_OLOG_ROW_NAME "VxAudit"

/* One parsed row of the message table; the caller zero-fills it before use. */
struct VxOLogMsgFrm {
    char name[25];   /* at most 24 bytes */
    char level[2];   /* "0", "1" or "2" */
    char id[6];      /* at most 5 bytes */
    char title[1024];/* at most 1023 bytes */
    char *text;      /* the rest of the row after the fourth comma (empty when there is none);
                        points into the row buffer, valid while it lives; converted in place
                        by vxl_outLogMsg */
};

/* Writes the record of message id to the output log outLog: header (unless noHeader is 1)
 * and text. 0 written; -9998 the table cannot be opened; -9994 no "VxAudit" row of that ID;
 * -9995 a malformed row came before it; -9993 memory; -1 the row could not be split or the
 * record could not be written. */
int vxg_outOLMessageEx(const char *id, const char *outLog, int noHeader);

/* Writes one record: the header "\n[time] name:level word:id:title\n\n" (left out when
 * noHeader is 1), then the text unchanged after escape conversion (rec->text is changed in
 * place). 0; -9998 the log cannot be opened; -9995 level not 0, 1 or 2 (the log was opened,
 * so a missing one now exists empty); -1 a write or the close failed. */
int vxl_outLogMsg(VxOLogMsgFrm *rec, const char *outLog, int noHeader);

/* Writes the title "\n□<Comment>にて以下の情報が検出されました\n" with the running program's
 * Comment from the suite INI. 0; -9998 the log cannot be opened; -1 no Comment, or a write
 * or the close failed. */
int vxg_outOLTitle(const char *outLog);

/* What a check run has written of its report: the title goes once, before the first record. */
struct VxReport {
    const char *outLog;
    bool titled = false;

    explicit VxReport(const char *log) : outLog(log) {}
};

/* Starts a group of findings: before the run's first record the console message msgId (NULL:
 * the check prints its message after its writes) and then the title; then the group's record
 * recId with its header. 0; -1 a print or a write failed (traced by the writers). */
int vxg_outOLGroup(VxReport *report, const char *msgId, const char *recId);

/* Appends the formatted text (format is always the caller's own literal; data goes in as a
 * value, so a prepared row is written with "%s"). 0; -9998 the log cannot be opened; -1 a
 * write or the close failed. */
int vxg_outOLString(const char *outLog, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* Checks the first four comma-separated fields of a trimmed row against their limits
 * (24, 1, 5, 1023 bytes). 0; -9995 a field is too long; -9993 memory. */
int vxl_chkOLogMsgFrm(const char *row);

/* Fills rec from a row that passed vxl_chkOLogMsgFrm: the first four fields (missing ones
 * empty) and text pointing into row after the fourth comma, or at its end. 0; -9993. */
int vxl_setOLogMsgFrm(char *row, VxOLogMsgFrm *rec);

#endif /* VX_OUTLOG_H */
