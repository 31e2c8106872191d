/*
 * portprobe.h - whether a destination answers on a TCP port: a ping first (vxl_runPing), then
 * a connect (vxl_conTCP).
 */
#ifndef VX_PORTPROBE_H
#define VX_PORTPROBE_H

#include <stdint.h>

#include "vx/vxcommon.h"

/* Note stored in ErrMsg when the ping before a connect fails. */
#define VX_PING_FAILED_NOTE "対象のホストへのpingに失敗しました。"

/* Room of the ErrMsg buffer that vxl_conTCP writes (terminator included). */
enum { VX_PROBE_MSG_SIZE = 4096 };

/* Resolves dest (dotted address or host name), pings it and then connects to port.
 * errMsg: VX_PROBE_MSG_SIZE bytes, set to VX_PING_FAILED_NOTE only when the ping fails (also
 * when its output cannot be captured); *errorNo: set to the WSA error only when the name
 * lookup or every connect fails.
 * 0 connected; 22 not reachable; -1 the socket layer did not start, no socket was made, or
 * the ping gave no result at all (vxl_runPing -1); the record is then untouched. */
int vxl_conTCP(const char *dest, char *errMsg, uint32_t port, int32_t *errorNo);

#endif
