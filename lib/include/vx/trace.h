/*
 * trace.h - the common trace log "trace.log" in the tool root's trace folder, its history
 * of three files, and the start and end of tracing for one program run.
 *
 * Every record is appended by an open, write and close of its own, so the driver and the
 * check program it runs can share the file. Records are dropped (result 0) while the frame
 * state holds no basePath or programName: before the trace start and after the trace end.
 */
#ifndef VX_TRACE_H
#define VX_TRACE_H

#include "vx/vxcommon.h"

/* Room of a formatted trace message, terminator included: a longer message is cut. */
enum { VX_TRACE_MSG_SIZE = 4096 };

/* Threshold of the history rotation: a trace log larger than this is moved aside. */
#define VX_TRACE_ROTATE_SIZE 1048576

/* Appends one record "[MM/DD/YYYY_hh:mm:ss] programName:funcName message\n". message and
 * funcName are written unchanged (NULL counts as empty). 0 written or dropped; -9993 memory;
 * -9998 the trace log cannot be opened; -9991 a piece could not be written. */
int vxg_outTraceLog(const char *message, const char *funcName);

/* Room of a time stamp of vxl_fmtTimeStamp, terminator included. */
enum { VX_STAMP_SIZE = 96 };

/* The local time now as "MM/DD/YYYY_hh:mm:ss", the stamp of trace and output log records,
 * into out (VX_STAMP_SIZE bytes). */
void vxl_fmtTimeStamp(char *out);

/* Formats the message (format is always the caller's own literal) into VX_TRACE_MSG_SIZE
 * bytes, cutting a longer one at 4095 bytes, and writes it with vxg_outTraceLog. */
int vxg_outTraceLogEx(const char *funcName, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* Trace start: programName and basePath from the program's own path (argv[0], Windows
 * form), the PATH search for a bare name, the history rotation and the start banner.
 * 0; -1 programPath NULL, or "PATH" needed and unset ("ERROR getenv[PATH]" printed);
 * -9993 memory. On failure both frame texts are left empty. */
int vxg_TraceMemAllc(const char *programPath);

/* Trace end: the end banner when programName is set, then basePath and programName are
 * freed and emptied. */
void vxg_TraceMemFree(void);

/* Moves a trace log larger than VX_TRACE_ROTATE_SIZE to trace_01.log .. trace_03.log (the
 * first absent one, else replaces the oldest; equal times keep the lowest number).
 * 0 (also: nothing to do); -9993 memory; -9980 remove failed; -9981 rename failed;
 * -9982 a history file's status cannot be read. Called only by the trace start. */
int vxl_rotTraceLog(void);

/* Splits path at its last backslash: folder gets what is before it, name what is after it;
 * no backslash gives an empty folder and the whole path as name. Both buffers need at least
 * strlen(path) + 1 bytes. */
void vxg_splitPath(const char *path, char *folder, char *name);

#endif /* VX_TRACE_H */
