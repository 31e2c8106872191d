/*
 * runmibfetch.h - one SNMP query through mibfetch: the command line runs as a child process
 * (never through the command interpreter) with its standard output captured into
 * basePath\trace\vxl_runMibfetch, and the output is searched for the object name.
 * Shared by the agent check and the interface polling check; both use the same capture file
 * name, so two queries at the same moment make the later one fail with -9998.
 */
#ifndef VX_RUNMIBFETCH_H
#define VX_RUNMIBFETCH_H

#include <stdio.h>

#include "vx/process.h"

/* Builds "\"<mibfetch>\" -a <address> -m <object> -c <community>" into cmd with
 * vxg_makProcCmd: address, object and community each stay one argument (quoted by the
 * Windows rules when they hold a blank, a tab or a quote, or are empty), and the trace copy
 * leaves the community out. 0; -1 the line would exceed 4095 bytes, the path holds a double
 * quote, or a word ends inside a double-byte character (traced; cmd empty). */
int vxl_makMibfetchCmd(VxProcCmd *cmd, const char *mibfetch, const char *address,
                       const char *objName, const char *community);

/* Runs cmdline (mibfetch path in double quotes, then its arguments) and reads its captured
 * output line by line: each line trimmed, empty lines skipped, every other line traced
 * unchanged; the first line holding objName (case-sensitive substring) ends the reading.
 * 0 a line holds objName (the agent answered); 18 no line does;
 * -1 mibfetch exited with a code other than 0 or could not be started;
 * -9998 the output could not be captured or opened; -9993 memory shortage.
 * The capture file is closed and removed before every return once it was opened. */
int vxl_runMibfetch(const VxProcCmd *cmdline, const char *objName);

/* One query of the agent at address for objName: the command line of vxl_makMibfetchCmd run
 * by vxl_runMibfetch, its outcome traced under funcName ("%s成功" or "%s失敗" with objName).
 * 0 answered; 18 silent; -1 the command line cannot be made (traced "コマンドライン作成エラー"
 * under funcName); else the failure of vxl_runMibfetch. */
int vxl_askMibfetch(const char *mibfetch, const char *address, const char *community,
                    const char *objName, const char *funcName);

/* The reading part of vxl_runMibfetch on an open stream (on Windows one of vxp_fopen):
 * whole lines, trimmed, empty ones skipped, the others traced; 0 at the first line holding
 * objName, 18 at the end without one, -9993 memory shortage. */
int vxl_scanMibfetchOut(FILE *stream, const char *objName);

#endif /* VX_RUNMIBFETCH_H */
