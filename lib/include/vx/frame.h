/*
 * frame.h - the program frame every program of the suite but mibfetch runs in: the start
 * sequence (nine gates in a fixed order), the end sequence (result to exit code, release of
 * what the start took) and the main skeleton built from the two.
 *
 * Exit codes leaving a program: 0 nothing to report (also after the help), 1 findings written
 * to the output log, -1 failure or refusal.
 */
#ifndef VX_FRAME_H
#define VX_FRAME_H

#include "vx/vxcommon.h"

/* Room of the output log path buffer that main provides (at most 4095 bytes of path). */
enum { VX_OUTLOG_PATH_SIZE = 4096 };

/* The built-in console texts of the frame: printed before the message table exists, or by
 * the end sequence. */
#define VX_TXT_NOT_SUBJECT "\nIt is not possible to execute it because of [%s] of off the subject.\n\n"
#define VX_TXT_TRACE_START "\nThe error occurred when the trace log processing was started.\n\n"
#define VX_TXT_MISSING_FILES \
    "\n必要なファイルまたはディレクトリが存在しません。\nツールを再インストールしてください。\n\n"
#define VX_TXT_ABORT "\n障害によりチェックが中断しました。トレースログをご確認ください。\n\n"

/* The start sequence: Windows version, product language, trace start, required folders and
 * files, console messages, command lock, administrator right, installation state, command
 * line. outLog is main's VX_OUTLOG_PATH_SIZE-byte buffer, info main's zeroed record.
 * 0 go on; 2 the help was shown; -9999 refused, the reason is on the console; -1 failure.
 * A program started without argv[0] (argc 0) fails like a failed trace start. */
int vxg_strAuditCom(int argc, char **argv, char *outLog, VxInstallInfo *info);

/* The end sequence: the abort text for -1, -9999 becomes -1, "return[%d]" traced, then the
 * lock, the message table and the trace are released. Returns the exit code. */
int vxg_endAuditCom(int result);

/* A program's own work, run after a successful start sequence: outLog is the settled output
 * log path, info the installation state. Returns 0, 1, -1 or -9999. */
typedef int (*VxWorkFn)(const char *outLog, VxInstallInfo *info);

/* The whole main of a program: vxp_initProcess, the start sequence, the start message
 * startMsgId (when it cannot be printed the result is -1 and work is not called), work, and
 * the end sequence. startMsgId NULL leaves the start message to work (vxg_outStartMessage),
 * for the checks that take one step before it. Returns the process exit code. */
int vxg_runProgram(int argc, char **argv, const char *startMsgId, VxWorkFn work);

/* Prints a program's start message: 0, or -1 when it cannot be printed. */
int vxg_outStartMessage(const char *startMsgId);

#endif /* VX_FRAME_H */
