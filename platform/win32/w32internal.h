/*
 * Private to the Win32 backend: system headers and the small helpers the backend's files share.
 */
#ifndef VX_W32INTERNAL_H
#define VX_W32INTERNAL_H

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "vxplat.h"

/* The Windows error number of a failed C-runtime call: the runtime keeps the system's own
 * number in _doserrno when a system call failed; a failure of the runtime itself (bad mode,
 * no memory) only sets errno, which is mapped. */
long vxw_crtError(void);

#endif
