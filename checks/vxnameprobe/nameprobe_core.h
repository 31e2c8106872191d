// nameprobe_core.h - the parts of the name resolution check that read outside input: the
// node listing output and the test for a dotted IPv4 address.
#ifndef VX_NAMEPROBE_CORE_H
#define VX_NAMEPROBE_CORE_H

#include <stdio.h>

#include "vx/vxcommon.h"

// One resolution subject: a node of the listing and what its lookups gave.
struct HostsInfo {
    char name[1024];     // third column of a listing line
    char ipAddr[128];    // first address of the forward lookup; empty until then
    char hostName[512];  // official name of the reverse lookup; empty until then
};

// A node that failed one of the resolution passes.
struct ErrNode {
    char name[1024];
};

// Appends rec unless a node of the same name is stored ("重複レコードあり"). 0; -9993.
int vxl_addHostsInfo(RecList<HostsInfo> *list, const HostsInfo *rec);
int vxl_addErrNode(RecList<ErrNode> *list, const ErrNode *rec);

// 0 when text is empty or four dot-separated decimal parts of at most 255 each (empty parts
// do not count); -1 otherwise.
int vxg_chkIpAddr(const char *text);

// Reads a node listing line by line and appends each line's third column as a node. Every
// line counts (no header); empty lines and lines of fewer than three columns are skipped.
// 0; -1 no memory for a line or a node not appended (traced under funcName).
int vxl_readNodeNames(FILE *stream, RecList<HostsInfo> *list, const char *funcName);

#endif  // VX_NAMEPROBE_CORE_H
