/*
 * install.h - the Windows version gate, the product language gate, the managed product's
 * installation state and components, and the two registry value readers.
 *
 * Keys are opened on HKEY_LOCAL_MACHINE with full access although they are only read, and
 * closed on every path; a failed close makes the operation fail.
 */
#ifndef VX_INSTALL_H
#define VX_INSTALL_H

#include <stddef.h>
#include <stdint.h>

#include "vx/vxcommon.h"

/* The product's version key and the key of its installed components. */
#define VX_REG_VERSION_KEY "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion"
#define VX_REG_COMPONENT_KEY "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\InstallComponents\\Yelt"

/* Rooms of the registry texts, terminator included. */
enum { VX_LANGUAGE_SIZE = 10, VX_COMPONENT_SIZE = 4096 };

/* 20 major version 4 or lower; 21 version 5.0; 0 later; -1 the version cannot be read. */
int vxg_chkWinVer(void);

/* The port and ping checks end with 0 before their start message on Windows major version 6.
 * Traces the version (or the failure to read it) under funcName; 1 on major version 6, else 0
 * (also when the version cannot be read). */
int vxg_isWindows6(const char *funcName);

/* 0 when "HV Language" is exactly "ENGLISH"; -1 otherwise, also when it cannot be read. */
int vxg_chkZEKTLanguage(void);

/* Zeroes info, reads RunMode from the suite INI and, with RunMode 1, the product's
 * registry values. 0; 15 key or value missing; -9978 major version below 11 (record filled);
 * -1 any other failure. */
int vxg_getInstallInfo(VxInstallInfo *info);

/* The registry part of vxg_getInstallInfo, with the derived version fields. 0; 15 the key
 * cannot be opened or a value cannot be read (fields read before stay); -1 close failed. */
int vxl_getInstallInfo_Sub(VxInstallInfo *info);

/* 0 the component's value exists and is not empty; 12 missing or empty; -1 the key cannot
 * be opened or closed, or the value cannot be read; -9993 no memory to read it. */
int vxl_chkInstallCmp_Sub(const char *name);

/* Reads a registry value as text into out (size bytes, emptied first). The result is always
 * terminated within size: data stored with its terminator needs its own size, data stored
 * without one (also zero-length data, the empty text) needs one byte more.
 * 0; -9989 the value is absent; -1 too large for size, or not readable; -9993 no memory. */
int vxg_readRegString(VxpRegKey key, const char *name, char *out, size_t size);

/* Reads a registry value as an unsigned 32-bit number: its first four bytes little-endian,
 * shorter data filling the low bytes. 0; -9989 absent; -1 not readable; -9993 no memory. */
int vxg_readRegDWORD(VxpRegKey key, const char *name, uint32_t *value);

#endif /* VX_INSTALL_H */
