/*
 * services.h - the Windows services file as a list of entries, and the check and split of
 * one comma-separated line of a component list (or of the MIB information list, which has
 * the same shape with four fields).
 */
#ifndef VX_SERVICES_H
#define VX_SERVICES_H

#include <stddef.h>

#include "vx/vxcommon.h"

/* Room of the services file path, terminator included (at most 4095 bytes). */
enum { VX_SERVICES_PATH_SIZE = 4096 };

/* Room of one bounded read of the services file: a longer line comes in pieces. */
enum { VX_SERVICES_LINE_SIZE = 4096 };

/* One entry of the services file. */
struct ServicesInfo {
    char name[129];    /* at most 128 bytes */
    char port[13];     /* port number as text, at most 12 bytes */
    char protocol[6];  /* such as "tcp", at most 5 bytes */
};

/* One line of a component list (11 fields). */
struct CmpLstInfo {
    char funcName[257];
    char osName[8];           /* empty or "Windows" */
    char componentKey[129];   /* empty: no condition */
    char serviceName[129];
    char fwInstallTypes[129]; /* blank-separated install types */
    char tcpInstallTypes[129];
    char programPath[8192];   /* at most 4095 bytes; "%ZEKTDIR%", "%WINDIR%", "%JREVER%" */
    char port[13];
    char protocol[6];
    char progCheck[4];        /* not empty: the program must exist; "2": 64-bit names too */
    char tcpCheck[4];         /* "1": probed by the port check */
};

/* One line of the MIB information list (4 fields). */
struct MibLstInfo {
    char kindCode[4];
    char mibName[129];
    char getKey[129];
    char itemIds[1025];
};

/* The two line layouts vxl_chkCmpLstFrm knows. */
enum VxLstLayout {
    VX_LAYOUT_CMPLST = 0, /* CmpLstInfo: limits 256,7,128,128,128,128,4095,12,5,3,3 */
    VX_LAYOUT_MIBLST = 1  /* MibLstInfo: limits 3,128,128,1024 */
};

/* Path of the services file, "<Windir>\system32\drivers\etc\services", into out
 * (VX_SERVICES_PATH_SIZE bytes, emptied first). 0; -1 "Windir" unset or the path would pass
 * 4095 bytes (traced). */
int vxg_getServicesFilename(char *out);

/* Reads the services file into list (empty on entry; the caller frees it with vxg_freeList,
 * also after a failure: what was read stays). Per line: trimmed, blank lines and lines
 * starting with '#' skipped, tabs made blanks, then name up to a blank, port up to '/',
 * protocol up to a blank, each trimmed; the rest is ignored. A line whose name, port or
 * protocol is longer than its field is skipped with a trace record. Duplicates give one
 * entry. 0 (also for an empty file); -1 path or append failure; -9998 the file cannot be
 * opened. */
int vxg_getServicesFile(RecList<ServicesInfo> *list);

/* Appends a copy of *rec unless an equal entry (name, port and protocol) is stored already.
 * 0 appended or refused as duplicate; -9993 no memory (list unchanged). */
int vxl_addServicesInfo(RecList<ServicesInfo> *list, const ServicesInfo *rec);

/* Checks the fields of line (comma-separated, untrimmed, no quoting; missing fields are
 * empty, fields after the layout's last are ignored) against the layout's byte limits.
 * 0; -9995 a field is over its limit (traced with the limit and the field); -9993 memory. */
int vxl_chkCmpLstFrm(const char *line, VxLstLayout layout);

/* Splits line as vxl_chkCmpLstFrm reads it into every field of rec (missing fields become
 * empty). Call only after vxl_chkCmpLstFrm accepted the line: a field over its limit is cut
 * to the field. 0; -9993 memory. */
int vxl_setCmpLstFrm(const char *line, CmpLstInfo *rec);
int vxl_setCmpLstFrm(const char *line, MibLstInfo *rec);

/* One line of a component list (or of the MIB information list) into rec as the checks take
 * it: vxl_chkCmpLstFrm with the record's layout, then vxl_setCmpLstFrm. A refused line traces
 * "フォーマットエラー", a failed fill "内容取得エラー", under funcName. 0; -1. */
int vxg_getCmpLstLine(const char *line, CmpLstInfo *rec, const char *funcName);
int vxg_getCmpLstLine(const char *line, MibLstInfo *rec, const char *funcName);

#endif /* VX_SERVICES_H */
