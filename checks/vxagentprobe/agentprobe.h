/*
 * agentprobe.h - the SNMP agent check's own steps: the mibfetch command line of a node, the
 * query loop over the node list with its progress meter, and the two-group report.
 */
#ifndef VX_AGENTPROBE_H
#define VX_AGENTPROBE_H

#include "nodepolicy.h"
#include "runmibfetch.h"
#include "vx/vxcommon.h"

/* Room of a mibfetch command line, terminator included. */
enum { VX_MIBFETCH_CMD_SIZE = VX_MIBFETCH_CMD_MAX + 1 };

/* Builds "\"<mibfetch>\" -a <address> -m <object> -c <community>" into buf
 * (VX_MIBFETCH_CMD_SIZE bytes); address and community each stay one argument (quoted by the
 * Windows rules when they hold a blank, a tab or a quote, or are empty).
 * 0; -1 the line would exceed VX_MIBFETCH_CMD_MAX bytes, or the path holds a double quote. */
int vxl_makMibfetchCmd(char *buf, const char *mibfetch, const char *address,
                       const char *objName, const char *community);

/* Queries the agent of every node whose checkFlag is '1' ("ifOperStatus", then
 * "ifAdminStatus" while it answers), sets probeResult -1 for a silent one and draws the
 * progress meter after each node. 0; -1 a query could not be run. */
int vxl_runNODMibfetch(RecList<NODRec> *nodes, const char *mibfetch);

/* Writes the two groups (silent agents, nodes listed as not probed) with their console
 * message, title and records. 1 rows written; 0 nothing to report ("12006" printed);
 * -1 a print or write failed. */
int vxl_outAgentReport(const RecList<NODRec> *nodes, const char *outLog);

#endif /* VX_AGENTPROBE_H */
