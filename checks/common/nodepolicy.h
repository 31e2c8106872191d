/*
 * nodepolicy.h - readers of the network management feature's node policy files ("nmhm.ini",
 * "nmnp.ini") and node table ("NOD_050100.csv"): the policy entries and the managed nodes
 * that the ICMP and SNMP reachability checks probe. Shared by vxpingprobe and vxagentprobe.
 */
#ifndef VX_NODEPOLICY_H
#define VX_NODEPOLICY_H

#include <stdint.h>

#include "vx/vxcommon.h"

/* funcKind values: which policy named the entry or node. */
enum {
    VX_NMP_KIND_MONITOR = 1, /* "nmhm.ini": node status monitoring */
    VX_NMP_KIND_DISPLAY = 2, /* "nmnp.ini": node status display */
    VX_NMP_KIND_BOTH = 3     /* a node named by entries of both kinds */
};

/* One policy entry; zeroed before its fields are set so equal fields mean equal records. */
struct NMPRec {
    char settingId[257]; /* field 2 of the entry line, double quotes removed; at most 256 bytes */
    char checkFlag;      /* first byte of field 8: '1' probe, '0' list as not probed, else neither */
    int32_t funcKind;    /* VX_NMP_KIND_MONITOR or VX_NMP_KIND_DISPLAY, set by the caller */
};

/* One managed node; zeroed before its fields are set. */
struct NODRec {
    char hostName[257];  /* field 6 of the node row, double quotes removed */
    char ipAddress[257]; /* field 17: the address that is pinged or queried */
    char community[257]; /* field 8: SNMP community; never written to the trace log */
    char checkFlag;      /* from the matching policy entry */
    int32_t funcKind;    /* from the matching entry; VX_NMP_KIND_BOTH when both kinds matched */
    int32_t probeResult; /* VX_NODE_OK when read; the probing loops set VX_NODE_SILENT */
};

/* probeResult: as read (and while the node answers), and after it did not answer. */
enum { VX_NODE_OK = 0, VX_NODE_SILENT = -1 };

/* Reads the "[PO]" block of the policy file at path and appends one NMPRec per entry line
 * with funcKind kind (duplicates refused). 0 (also for a missing path or one that is not a
 * regular file: nothing appended); -9998 cannot open; -9993 no memory; -1 an append failed.
 * Records appended before a failure stay. */
int vxl_getNMPList(const char *path, RecList<NMPRec> *list, int32_t kind);

/* Appends one policy entry unless a record with equal settingId, checkFlag and funcKind is
 * stored. A settingId over 256 bytes is cut. 0; -9993 no memory (list unchanged). */
int vxl_addNMPRec(const char *settingId, RecList<NMPRec> *list, char checkFlag, int32_t kind);

/* Reads the node table at path and adds, through vxl_addNODRec, one node per
 * representative-interface row matched by an entry of policies (field 1, then 3, then 2).
 * 0 (also for a missing path or one that is not a regular file); -9998 cannot open;
 * -9993 no memory; -1 an add failed. */
int vxl_getNODList(const RecList<NMPRec> *policies, const char *path, RecList<NODRec> *nodes);

/* Adds a node built from the texts (each cut at 256 bytes) and entry's checkFlag and
 * funcKind, or merges it into the first stored node with equal hostName, ipAddress,
 * community and checkFlag (its funcKind becomes VX_NMP_KIND_BOTH when the kinds differ).
 * 0; -9993 no memory (list unchanged). */
int vxl_addNODRec(const char *community, const char *ipAddress, RecList<NODRec> *nodes,
                  const NMPRec *entry, const char *hostName);

#endif /* VX_NODEPOLICY_H */
