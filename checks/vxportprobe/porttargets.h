/*
 * porttargets.h - the destinations of the port check: where the product keeps the partner
 * hosts of a component-list line (the message destination file, the event action hosts, the
 * resource distribution nodes and schedule file), turned into a list of TCPCHKRec.
 */
#ifndef VX_PORTTARGETS_H
#define VX_PORTTARGETS_H

#include <stdint.h>

#include "vx/services.h"
#include "vx/vxcommon.h"

/* One destination. Two records are equal when all five fields are equal (texts byte for
 * byte up to their terminators). */
struct TCPCHKRec {
    char Name[256];     /* function name of the line, at most 255 bytes (longer is cut) */
    char Host[256];     /* host name, dotted address or "*", at most 255 bytes (longer is cut) */
    uint32_t Port;
    char ErrMsg[4096];  /* empty: to be probed; else the note the report shows */
    int32_t ErrorNo;    /* WSA error of a failed lookup or connect */
};

/* Unsigned decimal value of text into *port: leading blanks skipped, stops at the first
 * non-digit, no digits give 0. 0; -9995 the digits give more than 65535 (*port 0): no port,
 * never a wrapped one. */
int vxl_cnvPortNum(const char *text, uint32_t *port);

/* The port of a line into *port: the text of the first services entry named like serviceName
 * with protocol "tcp" (both ASCII case ignored; traced under funcName), else of the default
 * port. 0; -9995 the text gives more than 65535: *port is 0 and errMsg (ErrMsg of a record)
 * holds the note that names the text, traced under funcName. */
int vxl_getLinePort(const RecList<ServicesInfo> *services, const CmpLstInfo *line,
                    const char *funcName, uint32_t *port, char *errMsg);

/* Appends rec unless an equal record is stored. 0; -9993 no memory (list unchanged). */
int vxl_addListTCPCHK(RecList<TCPCHKRec> *list, const TCPCHKRec *rec);

/* Destinations from "<path>\ostrelin.hv\vxopagt\etc\opasndsys" (the cluster path instead
 * of installPath when installType is "OMSV" and one is set). 0; -1; -9998; -9993. */
int vxl_getHostMsg(const RecList<ServicesInfo> *services, RecList<TCPCHKRec> *list,
                   const CmpLstInfo *line, const char *installPath, const char *installType);

/* Destinations from the ExeHost keys of the event action component's q7zuvo.def. 0; -1. */
int vxl_getHostAct(const CmpLstInfo *line, const RecList<ServicesInfo> *services,
                   RecList<TCPCHKRec> *list);

/* One ExeHost key of defPath into a destination based on rec. 0; -1. */
int vxl_setHostAct(const char *key, TCPCHKRec *rec, const char *defPath,
                   RecList<TCPCHKRec> *list);

/* Destinations of the resource distribution nodes and schedule file. 0; -1; -9998. */
int vxl_getHostVelk(const CmpLstInfo *line, const RecList<ServicesInfo> *services,
                    RecList<TCPCHKRec> *list);

#endif
