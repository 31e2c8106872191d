// The one process-wide frame state; empty (all zero) when the program starts.
#include "vx/vxcommon.h"

VxFrameState g_vxFrame;
