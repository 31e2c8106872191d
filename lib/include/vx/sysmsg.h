/*
 * sysmsg.h - the console message table "SysMessage.csv" of the tool root's sys folder, the
 * plain console print, and the escape conversion that the output log shares.
 *
 * Rows are "ID,text" (split at the first comma, no quoting); the table is loaded once by the
 * start sequence into g_vxFrame.sysMessages and freed by the end sequence. A message text is
 * never used as a printf format: it is printed as it stands, and the one message that takes
 * a value (the driver's "00004") gets it by replacing its "%s".
 */
#ifndef VX_SYSMSG_H
#define VX_SYSMSG_H

#include <stdio.h>

#include "vx/vxcommon.h"

/* The console message table in the sys folder. */
#define VX_SYSMSG_FILE "SysMessage.csv"

/* Limits of one row, in bytes (the fields of VxSysMsgEntry less their terminators). */
enum { VX_SYSMSG_ID_MAX = 5, VX_SYSMSG_TEXT_MAX = 2047 };

/* Room of the line buffer the table is read with: a longer line is read in pieces, and each
 * piece counts as a row. */
enum { VX_SYSMSG_LINE_SIZE = 4096 };

/* Loads the table into g_vxFrame.sysMessages (a table loaded before is freed first).
 * 0; -9993 memory; -9998 the file cannot be opened; -9995 a row over its limits.
 * On failure sysMessages is left empty. */
int vxg_startSysMessage(void);

/* Frees the table and leaves sysMessages empty; nothing when none is loaded. */
void vxg_endSysMessage(void);

/* Checks a trimmed row "ID,text" against the limits. 0; -9995 over a limit (traced). */
int vxl_chkSysMsgFrm(const char *row);

/* Opens basePath\sys\fileName for reading in text mode into *stream (NULL on failure).
 * 0; -9998 not opened (traced with the full path); -9993 the path cannot be built. */
int vxl_opnMsgList(const char *fileName, FILE **stream);

/* Prints the text of message id on standard output as it stands ("%" signs included),
 * after converting its escapes in place. 0 printed; -9994 id not in the table or no table
 * loaded (traced, nothing printed). */
int vxg_outSysMessage(const char *id);

/* As above, with the first "%s" of the converted text replaced by value (a text without
 * "%s" is printed as it stands). Used for the driver's "00004" and the output log path. */
int vxg_outSysMessage(const char *id, const char *value);

/* Prints the formatted text on standard output and flushes it; always 0. The format is
 * always the caller's own literal. */
int vxg_outStdString(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Converts the ten escapes (\a \b \f \n \r \t \v \\ \' \") in place, byte by byte, kind
 * after kind in that order; every byte 0x5C counts as a backslash, also the second byte of a
 * double-byte character. Converting a converted text changes nothing. */
void vxg_cnvEscString(char *text);

#endif /* VX_SYSMSG_H */
