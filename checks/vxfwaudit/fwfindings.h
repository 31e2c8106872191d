/*
 * fwfindings.h - the findings of one vxfwaudit run (lines whose port and program the firewall
 * does not let through, or lets through for a limited scope only) and the JRE version that
 * the "%JREVER%" placeholder of a program path stands for.
 */
#ifndef VX_FWFINDINGS_H
#define VX_FWFINDINGS_H

#include <stdint.h>

#include "vx/services.h"
#include "vx/vxcommon.h"

/* Room of the JRE version value, terminator included. */
enum { VX_JREVER_SIZE = 4096 };

/* Records added to a full WarList at a time. */
enum { VX_WARLIST_GROW = 20 };

/* One finding, zero-filled before it is filled and compared as a whole. */
struct WarRec {
    char name[257];     /* function name of the component-list line */
    char portProto[19]; /* "port/protocol" after the services lookup */
    char path[8191];    /* program path as it was looked up, at most 8190 bytes */
    char scope[4096];   /* scope of a warning */
    /* 1 a warning, 0 an error: a warning's scope can be empty (a scope line of one word, or
     * none after the last entry), so the scope alone cannot tell the two apart. */
    int32_t isWarning;
};

/* The findings of one run in the order they were added; started all zero, freed once. */
struct WarList {
    int32_t errCount;
    int32_t warnCount;
    int32_t capacity;
    WarRec *items;
};

/* Adds the finding of rec: an error when scope is NULL, else a warning with that scope.
 * A record equal to a stored one is not added again ("重複レコードあり" traced).
 * 0 added or already there; -9993 no memory (traced, list unchanged). */
int vxl_addWarRec(const CmpLstInfo *rec, WarList *list, const char *scope);

/* Frees the list's records and leaves it all zero. */
void vxl_freeWarList(WarList *list);

/* The value of "%JREVER%" for the product version of info into value (VX_JREVER_SIZE bytes):
 * "1.4.1", "1.4.2" or "1.5.0"; empty (traced) for an unknown minor version of 13.
 * 0; -1 an unknown major version (value empty, traced): the placeholder is then kept. */
int vxl_getJreVer(char *value, const VxInstallInfo *info);

#endif /* VX_FWFINDINGS_H */
