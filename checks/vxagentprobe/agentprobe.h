/*
 * agentprobe.h - the SNMP agent check's own steps: the query loop over the node list with its
 * progress meter, and the two-group report.
 */
#ifndef VX_AGENTPROBE_H
#define VX_AGENTPROBE_H

#include "nodepolicy.h"
#include "runmibfetch.h"
#include "vx/vxcommon.h"

/* Queries the agent of every node whose checkFlag is '1' ("ifOperStatus", then
 * "ifAdminStatus" while it answers), sets probeResult VX_NODE_SILENT for a silent one and
 * draws the progress meter after each node. 0; -1 a query could not be run. */
int vxl_runNODMibfetch(RecList<NODRec> *nodes, const char *mibfetch);

/* Writes the two groups (silent agents, nodes listed as not probed) with their console
 * message, title and records. 1 rows written; 0 nothing to report ("12006" printed);
 * -1 a print or write failed. */
int vxl_outAgentReport(const RecList<NODRec> *nodes, const char *outLog);

#endif /* VX_AGENTPROBE_H */
