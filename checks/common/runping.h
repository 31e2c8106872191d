/*
 * runping.h - the ping probe of the port and ping checks: one ping through the system's ping
 * command with its output captured and searched for a reply line.
 */
#ifndef VX_RUNPING_H
#define VX_RUNPING_H

#include <stdio.h>

#include "vx/vxcommon.h"

/* Marker of a reply line in ping's standard output (byte-exact, case-sensitive). */
#define VX_PING_REPLY "Reply from"

/* 1 when dest may be passed to ping: non-empty and only ASCII letters, digits, '.', '-', '_'
 * and ':'. Anything else could change what the command line does. */
int vxl_isPingDest(const char *dest);

/* Sends one ping (the system folder's ping.exe with "<dest> -l 64 -n 1", in the process form)
 * and looks for a reply line in its output, captured in the trace folder's file "vxl_runPing"
 * (the same name in every program that pings).
 * 0 a reply line was seen; 18 no reply line, or dest refused by vxl_isPingDest (not run);
 * -1 the output is empty (ping always prints, so it went nowhere) or ping cannot be named;
 * -9998 the output could not be captured or opened; -9993 no memory. */
int vxl_runPing(const char *dest);

/* The reading step of vxl_runPing on an output already open for reading (traced under
 * vxl_runPing): each line trimmed, empty lines skipped, every other line traced.
 * 0 on the first line holding VX_PING_REPLY; 18 at the end; -9993 no memory. */
int vxl_scanPingOutput(FILE *out);

#endif /* VX_RUNPING_H */
