// walk.h - mibfetch's command line and subtree walk.
#ifndef MIBFETCH_WALK_H
#define MIBFETCH_WALK_H

#include <stdint.h>

#include "nmclass.h"

// The whole program after process start-up; the exit code is 0 on every path.
int MibfetchMain(int argc, char **argv);

// Reads a number as "%d" input does (blanks, optional sign, digits, the rest ignored), but
// refuses a value outside 32 bits. 1 and *value set, or 0.
int ReadNumber(const char *text, int32_t *value);

// Sends one get-next request for oid. Throws CNMExpt on failure.
void SendGetNext(int32_t handle, const char *address, uint32_t requestId, const CNMString &community,
                 const char *oid);

#endif
