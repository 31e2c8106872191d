/*
 * ini.h - the line-oriented INI reader and the lookups of the suite INI
 * (basePath\sys\vxaudit_WIN.ini) and of the running program's use files.
 *
 * Every lookup of the suite INI opens the file, finds one value and closes it again; a file
 * with many values to look up can be read once (VxIniFile). Nothing is written. Every failure
 * is traced under the operation that found it.
 */
#ifndef VX_INI_H
#define VX_INI_H

#include <stdint.h>
#include <stdio.h>

#include "vx/vxcommon.h"

/* Room of every caller buffer handed to the reader and the lookups (key, value, letter list). */
enum { VX_INI_BUF_SIZE = 4096 };

/* Reads the value of key in section of the INI file path into out (VX_INI_BUF_SIZE bytes).
 * Section and key ignore ASCII case; the first match wins. 0 with the value; -9998 file not
 * opened (out untouched); -9997 no such section; -9996 no line for the key. Once the file is
 * open, out is empty on every failure. */
int vxg_readIniString(const char *section, char *out, const char *key, const char *path);

/* An INI file read once for many lookups (a policy file of thousands of nodes would
 * otherwise be read again for every value). The caller owns it: vxg_opnIniFile, lookups,
 * vxg_cloIniFile. */
struct VxIniIndex;
struct VxIniFile {
    const char *path = nullptr;   /* the file; the caller keeps the text */
    VxIniIndex *index = nullptr;  /* its sections and keys as read; NULL: lookups read the file */

    VxIniFile() = default;
    VxIniFile(const VxIniFile &) = delete;
    VxIniFile &operator=(const VxIniFile &) = delete;
};

/* Reads the INI file path (as vxg_readIniString reads it: pieces of at most 4095 bytes, text
 * mode) into ini. Without memory for it, every lookup reads the file itself. */
void vxg_opnIniFile(VxIniFile *ini, const char *path);

/* vxg_readIniString on the file as vxg_opnIniFile found it: the same result, the same out
 * and the same trace records (under "vxg_readIniString"); a file that could not be opened
 * gives -9998 with out untouched. */
int vxg_readIniValue(const VxIniFile *ini, const char *section, char *out, const char *key);

/* Releases what vxg_opnIniFile read. */
void vxg_cloIniFile(VxIniFile *ini);

/* *path = new allocation "basePath\sys\vxaudit_WIN.ini"; the caller frees it. 0; -9993. */
int vxl_memINIFilePath(char **path);

/* The reader on the suite INI. 0; -9993 path not built; -9995 any reader failure. */
int vxl_getIniPrm(const char *key, const char *section, char *out);

/* RunMode of info: 1 when [RunMode] ZEKT is exactly "YES", else 0. 0; -9995 key not read
 * (RunMode untouched). */
int vxg_getZEKTFlg(VxInstallInfo *info);

/* A count: decimal digits only, empty = 0, at most 2147483647 (never wrapped). 0 with
 * *count set; -9995 otherwise (*count untouched). Traces nothing. */
int vxl_parseCount(const char *text, int32_t *count);

/* vxl_parseCount on a value of an INI file; a value that is no count is traced under
 * funcName as formatError followed by the value in brackets. 0; -9995. */
int vxl_chkIniCount(const char *value, int32_t *count, const char *funcName,
                    const char *formatError);

/* The count in key of section of the INI file path, read with vxg_readIniString and checked
 * with vxl_chkIniCount; readError is traced under funcName when the key cannot be read.
 * 0; -9995. */
int vxl_readIniCount(const char *path, const char *section, const char *key, int32_t *count,
                     const char *funcName, const char *readError, const char *formatError);

/* The name of the i-th (from 1) sub-command ([CmdList] subCMD<i>) of the INI file path into
 * name (VX_INI_BUF_SIZE bytes); readError is traced under funcName when it cannot be read.
 * 0; -9995. */
int vxl_readSubCmdName(const char *path, int32_t i, char *name, const char *funcName,
                       const char *readError);

/* The i-th (from 1) use file of program in the INI file path: [program] useFile<i> names a
 * section whose FilePath goes to folder and FileName to name (VX_INI_BUF_SIZE bytes each).
 * The value that cannot be read is traced under funcName. 0; -9995. */
int vxl_readUseFile(const char *path, const char *program, int32_t i, char *folder, char *name,
                    const char *funcName);

/* [programName] FileNumber: digits only, empty = 0, at most 2147483647. 0; -9995. */
int vxg_getFileNum(int32_t *count);

/* [CmdList] CmdNumber: digits only, empty = 0, at most 2147483647. 0; -9995. */
int vxg_getCommandNum(int32_t *count);

/* The i-th (from 1) sub-command's name ([CmdList] subCMD<i>) and its whole Opt value, into
 * caller buffers of VX_INI_BUF_SIZE bytes, both emptied first. 0; -9993; -9995. */
int vxg_getComOptName(char *opt, char *name, int32_t i);

/* The letter list: the Opt values of every sub-command in order (defaultOnly 1: only those
 * whose DefaultFlg does not begin with '0') into out (VX_INI_BUF_SIZE bytes, emptied first).
 * 0; -9993; -9995 (also when the list would pass 4095 bytes). On failure out holds the
 * letters appended so far. */
int vxg_getOptChkStringEx(char *out, int32_t defaultOnly);

/* *path = new allocation "basePath\FilePath\FileName" of the running program's i-th use file
 * ([programName] useFile<i> names its section); NULL on failure. The caller frees it.
 * 0; -9993; -9995. Traced under "vxg_opnUseFile". */
int vxg_makUseFilePath(char **path, int32_t i);

/* *stream = the i-th use file opened for reading as a text stream (NULL on failure); the
 * caller closes it with fclose. 0; -9998 for every failure. */
int vxg_opnUseFile(int32_t i, FILE **stream);

#endif /* VX_INI_H */
