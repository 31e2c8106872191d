/*
 * miblist.h - the MIB information list of the interface polling check (use file 3 of the
 * running program): one MibLstInfo per line "kindCode,mibName,getKey,itemIds".
 */
#ifndef VX_MIBLIST_H
#define VX_MIBLIST_H

#include "vx/services.h"
#include "vx/strings.h"

/* Fills the caller's empty list from use file 3 in file order (lines trimmed; empty lines and
 * lines starting with '#' skipped). 0; -1 the file cannot be opened, a line breaks the field
 * limits, or memory runs out (traced; the rows read before stay, the caller frees the list). */
int vxl_getMIBList(RecList<MibLstInfo> *list);

/* Appends a copy of *rec, duplicates included. 0; -9993 no memory (list unchanged). */
int vxl_addList(RecList<MibLstInfo> *list, const MibLstInfo *rec);

#endif /* VX_MIBLIST_H */
