/*
 * nodereport.h - the report of the ping and agent checks over their node list: the nodes
 * that did not answer, then the nodes the policies list as not probed. The second group
 * continues the first one's record when both have rows, so the console shows only the first
 * group's message.
 */
#ifndef VX_NODEREPORT_H
#define VX_NODEREPORT_H

#include "nodepolicy.h"
#include "vx/vxcommon.h"

/* What tells the two checks' reports apart. */
struct VxNodeReportForm {
    const char *silentMsg;     /* console message before the rows of silent nodes */
    const char *silentRec;     /* their output-log record */
    const char *notProbedMsg;  /* console message before the rows of nodes not probed, when no */
    const char *notProbedRec;  /* node was silent; and their record */
    const char *nothingMsg;    /* console message when there is nothing to report */
    const char *header;        /* the column head of both groups */
    /* Writes the rows of one node; false when a write failed. */
    bool (*writeRows)(const char *outLog, const NODRec &node);
};

/* Writes both groups over nodes in list order: nodes whose probeResult is VX_NODE_SILENT,
 * then nodes whose checkFlag is '0'. 1 rows written; 0 nothing to report (nothingMsg
 * printed); -1 a print or write failed. */
int vxl_outNodeReport(const RecList<NODRec> *nodes, const char *outLog,
                      const VxNodeReportForm &form);

#endif /* VX_NODEREPORT_H */
