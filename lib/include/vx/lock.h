/*
 * lock.h - the command lock that keeps a second instance of a program out, and the
 * administrator gate.
 *
 * The lock is basePath\trace\<programName>.flg, created new and held open for the whole run
 * so that nobody can delete it; the end sequence closes and removes it.
 */
#ifndef VX_LOCK_H
#define VX_LOCK_H

#include "vx/vxcommon.h"

/* Takes the lock into g_vxFrame.commandLock. A leftover lock file is removed first (with the
 * retries of vxg_delFileRetry). 0 held; -9976 another instance holds it, or the file cannot
 * be created (a folder in the way); -9993 no memory; -1 the frame has no tool root. */
int vxg_rocCommand(void);

/* Releases the lock when this run holds it (close, then remove); otherwise does nothing, so
 * a refused run never touches the holder's file. */
void vxg_unrCommand(void);

/* 1 when the user's token holds the Administrators group enabled; 0 otherwise and when any
 * step of the test fails. */
int vxl_chkAdmin_Sub(void);

#endif /* VX_LOCK_H */
