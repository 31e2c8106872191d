/*
 * reqfiles.h - the required folders and files of the tool root, checked before the message
 * table is loaded: sys, def and trace; the suite INI and the two message tables in sys; and
 * the driver's sub-command programs in bin, or the running check program's use files.
 *
 * What is missing comes back as one list of names joined by commas (no blanks, no comma at
 * the end) in a caller buffer of VX_REQFILES_LIST_SIZE bytes.
 */
#ifndef VX_REQFILES_H
#define VX_REQFILES_H

#include "vx/vxcommon.h"

/* Room of the list of missing names, terminator included. */
enum { VX_REQFILES_LIST_SIZE = 4096 };

/* Checks sys, def and trace, then the three files in sys, then what the suite INI names;
 * each stage only when the one before found nothing. 0 all present; 7 something missing
 * (list names it); -9993 or -9995 passed up from vxg_chkINIFileExist. */
int vxg_chkVxFileExist(char *list);

/* The driver ("vxaudit"): bin\<subCMDi>.exe for every sub-command; a check program: every
 * use file FilePath\FileName of its own section. A name that does not fit the list is left
 * out. 0; 7 (list set); -9993 memory; -9995 a count, a sub-command name or a use-file value
 * is missing or malformed (a sub-command name is letters, digits, '_' and '-' only). */
int vxg_chkINIFileExist(char *list);

/* Kind of basePath\folder\file (or of basePath\folder when file is empty): 3 regular file,
 * 4 folder, 5 something else, -9989 absent; -9993 memory. Traces the path it examines. */
int vxg_chkSysFileExist(const char *folder, const char *file);

#endif /* VX_REQFILES_H */
