/*
 * ifreport.h - the findings lists of the interface polling check and the report step that
 * writes them into the output log after the walk over the nodes.
 *
 * Three error lists fill while the nodes are walked (none refuses duplicates); the report
 * step groups their entries by node in the order they were appended and writes up to three
 * reports. The monitoring items that a failed MIB object takes down are gathered per node
 * in a KKInfo list of the report step's own.
 */
#ifndef VX_IFREPORT_H
#define VX_IFREPORT_H

#include "vx/services.h"
#include "vx/strings.h"
#include "vx/vxcommon.h"

/* A node whose SNMP agent did not answer. */
struct SnmpErrInfo {
    char node[4096]; /* the node's section name */
};

/* A MIB object that could not be fetched from one interface of a node. */
struct MibErrInfo {
    char node[4096];  /* the node's section name */
    char index[4096]; /* the index text used for the fetch ("1" for a server performance row) */
    MibLstInfo row;   /* the MIB information row whose object was not fetched */
};

/* An interface speed neither delivered by the node nor set by hand. */
struct IfSpErrInfo {
    char node[4096]; /* the node's section name */
    char name[4096]; /* the speed object's name: mibName, a dot, the index text */
};

/* One monitoring item that cannot be monitored, with the interfaces concerned. */
struct KKInfo {
    char kindCode[4];      /* kindCode of the row that brought the item in */
    char itemId[1025];     /* the monitoring item ID */
    char interfaces[4096]; /* index texts separated by one blank */
};

/* Append one record (texts cut to their fields). 0; -9993 the array cannot grow (traced
 * under the function's name, list unchanged). */
int vxl_addListSNMPERR(RecList<SnmpErrInfo> *list, const char *node);
int vxl_addListMIBERR(RecList<MibErrInfo> *list, const char *node, const char *index,
                      const MibLstInfo *row);
int vxl_addListIFSPERR(RecList<IfSpErrInfo> *list, const char *node, const char *name);

/* Adds interface index to the entry of itemId (the first with that exact ID; kindCode plays
 * no part), appending a blank and index unless index is one of its interfaces already, or
 * appends a new entry {kindCode, itemId, index}. The interfaces text is report text: what
 * would pass 4095 bytes is cut off, traced as vxg_catCutString does with cut. 0; -9993 the
 * array cannot grow. */
int vxl_addListKK(RecList<KKInfo> *list, const char *kindCode, const char *itemId,
                  const char *index, bool *cut = nullptr);

/* The report step: writes the SNMP, MIB and interface speed reports for the non-empty
 * lists into outLog, the console message of the first written report (or "13007" when all
 * are empty) and the title once before the first report's record. The monitoring item
 * master is use file 2 of the running program. 1 reports written; 0 nothing to report;
 * -1 a failure (what was written stays in the output log). */
int vxl_outIfWatchReport(const char *outLog, const RecList<SnmpErrInfo> *snmpErr,
                         const RecList<MibErrInfo> *mibErr,
                         const RecList<IfSpErrInfo> *ifSpErr);

#endif /* VX_IFREPORT_H */
