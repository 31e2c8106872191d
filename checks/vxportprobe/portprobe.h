/*
 * portprobe.h - whether a destination answers: one ping through the system's ping command
 * (vxl_runPing, shared with vxpingprobe) and a ping-then-connect TCP probe (vxl_conTCP).
 * Link the check core library vxportcore to use them.
 */
#ifndef VX_PORTPROBE_H
#define VX_PORTPROBE_H

#include <stdint.h>
#include <stdio.h>

#include "vx/vxcommon.h"

/* Temporary output file of the ping command in the trace folder; every program that pings
 * uses this same name. */
#define VX_PING_CAPTURE "vxl_runPing"

/* Marker of a reply line in ping's standard output (byte-exact, case-sensitive). */
#define VX_PING_REPLY "Reply from"

/* Note stored in ErrMsg when the ping before a connect fails. */
#define VX_PING_FAILED_NOTE "対象のホストへのpingに失敗しました。"

/* Room of the ErrMsg buffer that vxl_conTCP writes (terminator included). */
enum { VX_PROBE_MSG_SIZE = 4096 };

/* 1 when dest may be passed to ping: non-empty and only ASCII letters, digits, '.', '-', '_'
 * and ':'. Anything else could change what the command line does. */
int vxl_isPingDest(const char *dest);

/* The port and ping checks end with 0 before their start message on Windows major version 6.
 * Traces the version (or the failure to read it) under funcName; 1 on major version 6, else 0
 * (also when the version cannot be read). */
int vxl_isWindows6(const char *funcName);

/* Sends one ping (the system folder's ping.exe with "<dest> -l 64 -n 1", in the process form)
 * and looks for a reply line in its output.
 * 0 a reply line was seen; 18 no reply line, or dest refused by vxl_isPingDest (not run);
 * -1 the output is empty (ping always prints, so it went nowhere) or ping cannot be named;
 * -9998 the output could not be captured or opened; -9993 no memory. */
int vxl_runPing(const char *dest);

/* The reading step of vxl_runPing on an output already open for reading (traced under
 * vxl_runPing): each line trimmed, empty lines skipped, every other line traced.
 * 0 on the first line holding VX_PING_REPLY; 18 at the end; -9993 no memory. */
int vxl_scanPingOutput(FILE *out);

/* Resolves dest (dotted address or host name), pings it and then connects to port.
 * errMsg: VX_PROBE_MSG_SIZE bytes, set to VX_PING_FAILED_NOTE only when the ping fails (also
 * when its output cannot be captured); *errorNo: set to the WSA error only when the name
 * lookup or every connect fails.
 * 0 connected; 22 not reachable; -1 the socket layer did not start, no socket was made, or
 * the ping gave no result at all (vxl_runPing -1); the record is then untouched. */
int vxl_conTCP(const char *dest, char *errMsg, uint32_t port, int32_t *errorNo);

#endif
