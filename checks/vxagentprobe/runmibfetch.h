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

/* Longest mibfetch command line in bytes (a buffer of 4096 with its terminator). */
enum { VX_MIBFETCH_CMD_MAX = 4095 };

/* Runs cmdline (mibfetch path in double quotes, then its arguments) and reads its captured
 * output line by line: each line trimmed, empty lines skipped, every other line traced
 * unchanged; the first line holding objName (case-sensitive substring) ends the reading.
 * 0 a line holds objName (the agent answered); 18 no line does;
 * -1 mibfetch exited with a code other than 0 or could not be started;
 * -9998 the output could not be captured or opened; -9993 memory shortage.
 * The capture file is closed and removed before every return once it was opened. */
int vxl_runMibfetch(const char *cmdline, const char *objName);

/* The reading part of vxl_runMibfetch on an open stream (on Windows one of vxp_fopen):
 * whole lines, trimmed, empty ones skipped, the others traced; 0 at the first line holding
 * objName, 18 at the end without one, -9993 memory shortage. */
int vxl_scanMibfetchOut(FILE *stream, const char *objName);

/* Appends value to the command line buf (size bytes, holding a terminated text) as exactly
 * one argument by the rules of the Windows command line: bare when it holds no blank, tab or
 * double quote and is not empty, else in double quotes with quotes and the backslashes before
 * them escaped. 0; -1 when the result would not fit (buf is left unchanged). */
int vxl_appendCmdArg(char *buf, unsigned int size, const char *value);

#endif /* VX_RUNMIBFETCH_H */
