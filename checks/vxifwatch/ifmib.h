/*
 * ifmib.h - the per-node and per-interface checks of the interface polling check: whether a
 * node's SNMP agent answers (through mibfetch), which MIB objects the traffic agent would
 * poll on one interface and whether the MIB get tool fetches each of them, and the readers
 * of the traffic agent's paths from the registry.
 */
#ifndef VX_IFMIB_H
#define VX_IFMIB_H

#include <stdint.h>
#include <stdio.h>

#include "ifreport.h"
#include "vx/services.h"
#include "vx/strings.h"

/* The traffic agent's registry key (HKEY_LOCAL_MACHINE). */
#define VX_TRFAGT_KEY "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\VxTrfAgt"

/* Room of every path and command line buffer here (at most 4095 bytes of text). */
enum { VX_IFPATH_SIZE = 4096 };

/* One string value of the traffic agent key into out (VX_IFPATH_SIZE bytes). 0; -1 (traced). */
int vxl_getInsPath(char *out, const char *valueName);

/* The policy file, MIB get tool and interface speed settings paths into out
 * (VX_IFPATH_SIZE bytes). 0; -1 the value cannot be read or the path would pass 4095 bytes. */
int vxl_getIniPath(char *out);
int vxl_getComPath(char *out);
int vxl_getIfiniPath(char *out);

/* Asks mibfetch for ifOperStatus, then ifAdminStatus. 0 both answered; 18 one did not; any
 * other value the failure of the mibfetch run; -1 a command line that would pass 4095 bytes. */
int vxl_chkSnmpAns(const char *mibfetchPath, const char *ipAddress, const char *community);

/* Fetches every row of mibList that ifManageKind selects for interface j (index text index)
 * and records what fails in the error lists. 0; -1 a failure. */
int vxl_chkMIBInfo(const char *community, const char *node, const RecList<MibLstInfo> *mibList,
                   const char *ipAddress, const char *ifManageKind, const char *index, int32_t j,
                   RecList<MibErrInfo> *mibErrList, RecList<IfSpErrInfo> *ifSpErrList);

/* Fetches object with the MIB get tool. 0 fetched; 18 not fetched; 19 not fetched and name
 * holds "ifSpeed"; -1; -9993 memory; -9998 the output could not be captured. */
int vxl_runMIBCom(const char *community, const char *object, const char *ipAddress,
                  const char *name);

/* Judges the block after a "# Common Information" line, reading on from stream's position.
 * 0 accepted; 18 rejected; -9993 memory. */
int vxl_chkMIBRet(FILE *stream);

/* 0 "ifSpeed.ini" sets a speed (not empty, not "0") for name in section node; else 19. */
int vxl_chkIFSpIni(const char *name, const char *node);

#endif /* VX_IFMIB_H */
