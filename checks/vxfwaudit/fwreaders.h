/*
 * fwreaders.h - what vxfwaudit learns from the text of the "netsh firewall" commands: the
 * current profile, whether the firewall or its exceptions are off in it, and the port
 * opening or allowed-program entry that applies to it.
 *
 * The firewall has two profiles, "STANDARD" and "DOMAIN"; isStandard is 1 for "STANDARD" and
 * any other value means "DOMAIN". Markers are matched byte for byte and case-sensitively on
 * lines trimmed at both ends; empty lines are skipped. The commands' exit status is never
 * judged: an output without the markers is the only sign of trouble.
 */
#ifndef VX_FWREADERS_H
#define VX_FWREADERS_H

#include <stdio.h>

#include "vx/vxcommon.h"

/* Room of the profile, mode and scope buffers, terminator included (at most 4095 bytes). */
enum { VX_FW_TEXT_SIZE = 4096 };

/* Temporary names of the two outputs that vxfwaudit captures once per run. */
#define VX_FW_PORT_CAPTURE "portopening"
#define VX_FW_PROGRAM_CAPTURE "allowedprogram"

/* Captures the output of "netsh firewall show <what>", followed by filter unless it is NULL
 * (the system folder's netsh.exe, in the process form), under the capture name name
 * (vxg_opnSysComTmpFile). Its exit status is not judged. 0 *out open; -1 an empty output
 * (netsh always prints) or no command line; -9998, -9980, -9993 the capture failed. */
int vxl_opnNetshShow(const char *name, FILE **out, const char *what, const char *filter);

/* Runs "netsh firewall show currentprofile" and reads it with vxl_scanCurProfile.
 * 0 with "STANDARD" or "DOMAIN" in profile; -9977 the firewall service is stopped (or no
 * profile is named); -9993 no memory; -9998 the output could not be captured. */
int vxl_getCurProfile(char *profile);

/* Runs "netsh firewall show opmode" and reads it with vxl_scanFirewallSetting.
 * 0 on with exceptions allowed; -9987 off in the current profile; -9986 no exceptions
 * allowed there; -9998 the output could not be captured; -1 no memory. */
int vxl_chkFirewallSetting(int isStandard);

/* The current-profile reading of an output already open for reading (traced under
 * vxl_getCurProfile). profile (VX_FW_TEXT_SIZE bytes) is emptied first; the first line that
 * contains "STANDARD", "DOMAIN" or the stopped-service text decides. 0; -9977; -9993. */
int vxl_scanCurProfile(FILE *out, char *profile);

/* The operating-mode reading of an output already open for reading (traced under
 * vxl_chkFirewallSetting). A disabled firewall wins over disallowed exceptions. 0; -9987;
 * -9986; -1 no memory. */
int vxl_scanFirewallSetting(FILE *out, int isStandard);

/* Looks the port opening for port and protocol up in the open output of
 * "netsh firewall show portopening ENABLE", from its start. mode and scope are
 * VX_FW_TEXT_SIZE-byte buffers, emptied first; the scope is "*" for an entry of a section of
 * neither profile. 0 found (mode not empty); -9989 no entry; -1 no memory. The read position
 * is left where the search stopped. */
int vxl_getFWPrtPro(FILE *out, const char *protocol, int isStandard, const char *port, char *mode,
                    char *scope);

/* Looks the allowed-program entry for path up (ASCII case ignored) in the open output of
 * "netsh firewall show allowedprogram ENABLE", from its start. scope and mode as above.
 * 0 found; -9989 no entry; -1 no memory. */
int vxl_getFWPrcPath(FILE *out, char *scope, int isStandard, const char *path, char *mode);

#endif /* VX_FWREADERS_H */
