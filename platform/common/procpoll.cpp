// The look at a child without waiting, the same in both backends.
#include "vxplat.h"

long vxp_procPoll(VxpProc proc, int *running, int *exitCode)
{
    return vxp_procWait(proc, 0, running, exitCode);
}
