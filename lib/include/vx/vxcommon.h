/*
 * vxcommon.h - what every part of the common check library and every program of the suite
 * (all but mibfetch) shares: the result codes, the frame state, the installation state and
 * the growable record list.
 */
#ifndef VX_VXCOMMON_H
#define VX_VXCOMMON_H

#include <stdint.h>
#include <stdlib.h>

#include "vxplat.h"

/* Result codes: one convention for every function of the library and of the programs.
 * Only 0, 1 and -1 ever leave a program as exit codes. */
enum VxResult {
    VX_RC_OK = 0,
    VX_RC_NG = -1,
    VX_RC_FINDINGS = 1,
    VX_RC_HELPSHOWN = 2,
    VX_RC_ISFILE = 3,
    VX_RC_ISDIR = 4,
    VX_RC_ISOTHER = 5,
    VX_RC_MISSING = 7,
    VX_RC_ARGHELP = 8,
    VX_RC_ARGERROR = 9,
    VX_RC_ARGOPTION = 10,
    VX_RC_ARGOUTLOG = 11,
    VX_RC_NOCOMPONENT = 12,
    VX_RC_NOMATCH = 14,
    VX_RC_NOTINSTALLED = 15,
    VX_RC_DETECTED = 16,
    VX_RC_NOANSWER = 18,
    VX_RC_NOIFSPEED = 19,
    VX_RC_OLDOS = 20,
    VX_RC_WIN2000 = 21,
    VX_RC_NOCONNECT = 22,
    VX_RC_LOCKED = -9976,
    VX_RC_FWSTOPPED = -9977,
    VX_RC_VERSION = -9978,
    VX_RC_REMOVE = -9980,
    VX_RC_RENAME = -9981,
    VX_RC_STAT = -9982,
    VX_RC_NOKEY = -9983,
    VX_RC_NOENDMARK = -9984,
    VX_RC_NOSTARTMARK = -9985,
    VX_RC_FWNOEXCEPT = -9986,
    VX_RC_FWDISABLED = -9987,
    VX_RC_NOPROGRAM = -9988,
    VX_RC_NOTFOUND = -9989,
    VX_RC_WRITE = -9991,
    VX_RC_MEMORY = -9993,
    VX_RC_NOMSGID = -9994,
    VX_RC_FORMAT = -9995,
    VX_RC_NOINIKEY = -9996,
    VX_RC_NOINISECTION = -9997,
    VX_RC_FILEOPEN = -9998,
    VX_RC_REPORTED = -9999
};

/* One row of the console message table "SysMessage.csv". */
struct VxSysMsgEntry {
    char id[6];      /* at most 5 bytes */
    char text[2048]; /* at most 2047 bytes; escape-converted in place by its first print */
};

/* The loaded console message table. */
struct VxSysMsgList {
    uint32_t count;
    VxSysMsgEntry *entries; /* one block, file order; duplicates kept, lookups take the first */
};

/* The per-run state of the frame. Empty when a program starts; set by the start sequence
 * (trace start, message table, lock) and released by the end sequence in mirrored order. */
struct VxFrameState {
    char *basePath;          /* the tool root; owned; NULL while empty */
    char *programName;       /* own file name up to its first dot; owned; NULL while empty */
    VxSysMsgList *sysMessages; /* NULL while no table is loaded */
    VxpLock commandLock;     /* NULL while no lock is held */
};

/* The one process-wide frame state. */
extern VxFrameState g_vxFrame;

/* Installation state of the managed product; owned by main, zeroed before the start
 * sequence and filled by its installation-state gate. */
struct VxInstallInfo {
    int32_t RunMode;        /* 1: the suite INI says the product is installed */
    uint32_t MajorVersion;  /* "HV MajorVersion" */
    uint32_t MinorVersion;  /* "HV MinorVersion" */
    uint32_t MajorLevel;    /* "HV MajorLevel" */
    uint32_t VersionMJ;
    uint32_t VersionMI;
    uint32_t VersionML;
    char VlSuffix[32];      /* "HV VLSuffix" */
    char InstallType[8];    /* "HV InstallType2" */
    uint32_t Type;          /* "HV Type" */
    char Path[4096];        /* "HV PathName" */
    char Code[32];          /* never filled; only traced */
};

/* Index of a list's records by the fields of one key (strings.h). */
struct VxRecIndex;

/* The growable list of fixed-size records; capacity is a multiple of 20 and grows by half
 * when full. Records hold only fixed-width texts and numbers. The owner starts it empty and
 * frees it once with vxg_freeList, which also frees its index. */
template <class T>
struct RecList {
    int32_t count = 0;
    int32_t capacity = 0;
    T *items = nullptr;
    /* Made by the first lookup (the duplicate test of an append); only a faster way to the
     * answer of a scan, so a lookup in a const list may build it. */
    mutable VxRecIndex *index = nullptr;

    RecList() = default;
    /* A copy would share the arrays or leave the index behind. */
    RecList(const RecList &) = delete;
    RecList &operator=(const RecList &) = delete;
};

#endif /* VX_VXCOMMON_H */
