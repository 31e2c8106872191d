/*
 * vxplat.h - the only door from the suite to the operating system.
 *
 * Two backends implement this header:
 *   platform/win32  the real Win32 API (the deliverable, i686; its tests run under Wine);
 *   platform/posix  a simulated Windows host on Linux, selected by VXAUDIT_HOST.
 *
 * Every function keeps Windows semantics so the backends are interchangeable:
 *   - paths are Windows paths ("C:\dir\file", "..\trace\x"), CP932 byte strings;
 *   - failures come back as Windows error numbers (ERROR_*, WSAE*), never errno;
 *   - nothing here writes a trace record: the library traces what it is told.
 *
 * Nothing in lib/, driver/, checks/ or mibfetch/ includes a system header for these
 * facilities; it calls vxp_* instead.
 */
#ifndef VXPLAT_H
#define VXPLAT_H

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Windows error numbers the library and tests compare against ---- */
enum {
    VXP_ERROR_SUCCESS = 0,
    VXP_ERROR_FILE_NOT_FOUND = 2,
    VXP_ERROR_PATH_NOT_FOUND = 3,
    VXP_ERROR_ACCESS_DENIED = 5,
    VXP_ERROR_INVALID_HANDLE = 6,
    VXP_ERROR_NOT_ENOUGH_MEMORY = 8,
    VXP_ERROR_BAD_FORMAT = 11,
    VXP_ERROR_SHARING_VIOLATION = 32,
    VXP_ERROR_FILE_EXISTS = 80,
    VXP_ERROR_INVALID_PARAMETER = 87,
    VXP_ERROR_INSUFFICIENT_BUFFER = 122,
    VXP_ERROR_ALREADY_EXISTS = 183,
    VXP_ERROR_MORE_DATA = 234,
    VXP_ERROR_NO_MORE_ITEMS = 259,
    VXP_ERROR_NO_TOKEN = 1008,
    VXP_WSAETIMEDOUT = 10060,
    VXP_WSAECONNREFUSED = 10061,
    VXP_WSAEHOSTUNREACH = 10065,
    VXP_WSASYSNOTREADY = 10091,
    VXP_WSAVERNOTSUPPORTED = 10092,
    VXP_WSANOTINITIALISED = 10093,
    VXP_WSAHOST_NOT_FOUND = 11001,
    VXP_WSATRY_AGAIN = 11002,
    VXP_WSANO_RECOVERY = 11003,
    VXP_WSANO_DATA = 11004
};

/* An exit code the platform uses for "still running" (Windows STILL_ACTIVE). */
#define VXP_STILL_ACTIVE 259

/* ---- process start-up ---- */

/* Called first thing in every main(). Brings argv[0] into Windows form (posix: '/' -> '\')
 * and sets up anything the backend needs (console code page, Winsock is NOT started here).
 * A program started without argv[0] keeps argc 0; the caller handles it. */
void vxp_initProcess(int *argc, char ***argv);

/* ---- Windows version (GetVersionExA) ---- */

/* 0 and major/minor filled; otherwise a Windows error number. */
long vxp_getWinVersion(unsigned long *major, unsigned long *minor);

/* ---- registry, HKEY_LOCAL_MACHINE only ---- */

typedef struct VxpRegKey_ *VxpRegKey;

enum { VXP_REG_NONE = 0, VXP_REG_SZ = 1, VXP_REG_EXPAND_SZ = 2, VXP_REG_BINARY = 3, VXP_REG_DWORD = 4,
       VXP_REG_MULTI_SZ = 7 };

/* Opens HKLM\subkey with full access (KEY_ALL_ACCESS). 0 or a Windows error number:
 * 2 the key does not exist, 5 access denied (a user without administrator rights). */
long vxp_regOpen(const char *subkey, VxpRegKey *key);

/* RegQueryValueExA. data NULL: only *size is set to the stored size (string data counts its
 * terminator only when it was stored with one). data given: *size is its room on entry and
 * the bytes copied on return; 234 (MORE_DATA) when the room is too small, 2 when the value
 * does not exist. type may be NULL. */
long vxp_regQueryValue(VxpRegKey key, const char *name, unsigned long *type, unsigned char *data,
                       unsigned long *size);

/* RegEnumValueA over the key's values in their stored order. *nameSize: room of name on entry
 * (bytes, terminator included), the name's length without terminator on return. *dataSize:
 * room on entry, the data's size on return. 259 (NO_MORE_ITEMS) past the last value, 234
 * when name or data do not fit. type, data and dataSize may be NULL. */
long vxp_regEnumValue(VxpRegKey key, unsigned long index, char *name, unsigned long *nameSize,
                      unsigned long *type, unsigned char *data, unsigned long *dataSize);

/* 0 or a Windows error number. */
long vxp_regClose(VxpRegKey key);

/* ---- rights ---- */

/* 1 when the process token holds the Administrators group (S-1-5-32-544) enabled, checked
 * with AccessCheck against a descriptor that admits that group alone; 0 otherwise and when
 * any step fails. */
int vxp_isAdministrator(void);

/* ---- files ---- */

enum { VXP_KIND_NONE = 0, VXP_KIND_FILE = 1, VXP_KIND_DIR = 2, VXP_KIND_OTHER = 3 };

/* What a path names (runtime stat). VXP_KIND_NONE also when it cannot be examined. */
int vxp_fileKind(const char *path);

/* fopen with a Windows path and the runtime's mode letters ("r", "a", "w", "rt", "wx" ...).
 * Text modes behave as on Windows: CR LF on disk for "\n" when the backend is win32; the
 * posix backend writes LF. A read-only stream ("r", "rt", "rb") keeps exact fgetpos/fsetpos
 * positions at line starts whatever its line ends (the win32 backend reads such text
 * streams unbuffered). NULL on failure, *err (may be NULL) the Windows error number. */
FILE *vxp_fopen(const char *path, const char *mode, long *err);

/* Creates a new empty file for writing and returns it open; fails with 80 when any entry of
 * that name exists. Used to prove an output log can be made without touching an existing one. */
FILE *vxp_fcreateNew(const char *path, long *err);

/* Removes a file. 0 or a Windows error number: 2 absent, 5 read-only or a folder,
 * 32 held open by another process without delete sharing. */
long vxp_remove(const char *path);

/* Renames without replacing an existing target. 0 or a Windows error number (183 target exists). */
long vxp_rename(const char *from, const char *to);

/* Size in bytes and modification time in whole seconds since 1970 (UTC). 0 or an error number. */
long vxp_fileStat(const char *path, int64_t *size, int64_t *mtime);

/* ---- the command lock file ---- */

typedef struct VxpLock_ *VxpLock;

/* Creates the lock file (CREATE_NEW) and keeps it open: others may read and write it but
 * nobody can delete it while it is held. 0 or a Windows error number (80 when an entry of
 * that name exists). */
long vxp_lockCreate(const char *path, VxpLock *lock);

/* Closes the held lock file (does not remove it). 0 or an error number. */
long vxp_lockClose(VxpLock lock);

/* ---- command interpreter and processes ---- */

/* Runs one command line through the command interpreter and waits: the runtime's system().
 * The line has the form  command-and-arguments [> "target"]  where the optional final
 * redirection sends standard output into target. Returns the command's exit code (-1 kept
 * as -1), or -1 when the interpreter cannot be run. A command the interpreter cannot find
 * ends with the interpreter's own 9009, a target it cannot create with 1. */
int vxp_system(const char *cmdline);

/* The Windows system folder (GetSystemDirectoryA) into out (size bytes, terminator included),
 * without a trailing backslash: the system's own programs (ping, netsh) are started there by
 * their full path, never found by a search. The simulated host's is "C:\Windows\system32".
 * 0, or a Windows error number: 122 (INSUFFICIENT_BUFFER) when it does not fit (out empty). */
long vxp_getSystemDir(char *out, size_t size);

typedef struct VxpProc_ *VxpProc;
typedef struct VxpFile_ *VxpFile;

/* CreateFileA(path, GENERIC_READ|GENERIC_WRITE, FILE_SHARE_READ|FILE_SHARE_WRITE, inheritable,
 * CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH|FILE_ATTRIBUTE_NORMAL): the target of a child's
 * standard output. 0 or a Windows error number. */
long vxp_createOutFile(const char *path, VxpFile *file);
/* FlushFileBuffers; 0 or an error number. */
long vxp_flushOutFile(VxpFile file);
/* CloseHandle; 0 or an error number. */
long vxp_closeOutFile(VxpFile file);

/* CreateProcessA(NULL, cmdline, ...): the first word of cmdline (or the quoted text at its
 * start) names the program; a name without extension gets ".exe"; a bare name is searched
 * as Windows does (the program's folder, the current folder, PATH). With stdoutFile the
 * child's standard output is that file (standard input and error none, handles inherited,
 * SW_SHOWMINNOACTIVE); without it the child shares the caller's console and handles.
 * Arguments are split from cmdline by the Windows C-runtime rules.
 * 0 or a Windows error number (2 program not found). */
long vxp_procStart(const char *cmdline, VxpFile stdoutFile, VxpProc *proc);

/* Whether the conversion a command line goes through on its way to the child gives back
 * text's bytes: CreateProcessA takes the line from the ANSI code page (932 on the hosts the
 * suite is made for) to UTF-16, and the child's runtime takes it back. Under code page 932 a
 * pair with no character comes back as 0x81 0x45, and a second code of a character that has
 * two (NEC row 13 and the NEC-selected IBM extensions beside the IBM ones) comes back as the
 * code the system prefers; every single byte comes back as it was. The Win32 backend asks the
 * system (MultiByteToWideChar, WideCharToMultiByte); the simulated host answers from code page
 * 932's table. 1 unchanged, 0 changed. */
int vxp_cmdLineKeeps(const char *text);

/* GetExitCodeProcess: 0 with *running 1 while the child runs, *running 0 and *exitCode set
 * once it has ended (an exit code of 259 is an ended child; -1 reads back as -1).
 * Otherwise a Windows error number. */
long vxp_procPoll(VxpProc proc, int *running, int *exitCode);

/* WaitForSingleObject on the child for at most ms milliseconds, then as vxp_procPoll: returns
 * as soon as the child has ended (*running 0, *exitCode set), or after ms with *running 1.
 * The posix backend does not scale ms by VXAUDIT_SLEEP_SCALE: it is no pause. */
long vxp_procWait(VxpProc proc, unsigned long ms, int *running, int *exitCode);

/* Closes the process and thread handles. *threadErr and *processErr get the error number of
 * a close that failed (0 otherwise); either may be NULL. */
void vxp_procClose(VxpProc proc, long *processErr, long *threadErr);

/* ---- environment, time, sleep ---- */

/* Environment variable by name, compared without regard to ASCII case. Returns a pointer
 * valid until the next vxp_getenv/vxp_setenv call, or NULL when unset. PATH comes in Windows
 * form: ';'-separated Windows paths. */
const char *vxp_getenv(const char *name);

/* Sets (value non-NULL) or removes (value NULL) a variable; 0 or an error number. */
long vxp_setenv(const char *name, const char *value);

typedef struct VxpTime {
    int year;   /* four digits */
    int month;  /* 1 to 12 */
    int day;    /* 1 to 31 */
    int hour;   /* 0 to 23 */
    int minute;
    int second;
} VxpTime;

/* The local time now. */
void vxp_localTime(VxpTime *t);

/* Sleeps ms milliseconds (the posix backend divides by VXAUDIT_SLEEP_SCALE when set). */
void vxp_sleep(unsigned long ms);

/* ---- Windows Sockets ---- */

/* WSAStartup with the requested version (major, minor). 0 or the WSA error number. */
int vxp_wsaStartup(int major, int minor);
void vxp_wsaCleanup(void);

/* IPv4 addresses are in network byte order, as in_addr.s_addr. */

/* inet_addr: the address of a dotted text, or 0xFFFFFFFF (INADDR_NONE) when refused. */
uint32_t vxp_inetAddr(const char *text);
/* inet_ntoa into out (at least 16 bytes). */
void vxp_inetNtoa(uint32_t addr, char *out);

/* gethostbyname: up to maxAddrs addresses into addrs, their count in *count.
 * 0 or the WSA error number (11001 host not found, 11004 no data). */
int vxp_nameToIPv4(const char *name, uint32_t *addrs, int maxAddrs, int *count);

/* gethostbyaddr (AF_INET): the official name into name (room size). 0 or the WSA error;
 * 122 (INSUFFICIENT_BUFFER) when the name does not fit, and name is then empty. */
int vxp_ipv4ToName(uint32_t addr, char *name, size_t size);

typedef struct VxpTcp_ *VxpTcp;
/* socket(AF_INET, SOCK_STREAM). 0 or the WSA error. */
int vxp_tcpOpen(VxpTcp *sock);
/* connect to addr:port (port in host order). timeoutMs 0: the system's own time-out.
 * 0 or the WSA error (10061 refused, 10060 timed out). The socket may be reused for a
 * further address after a failed connect, as Winsock allows. */
int vxp_tcpConnect(VxpTcp sock, uint32_t addr, unsigned short port, unsigned long timeoutMs);
void vxp_tcpClose(VxpTcp sock);

/* ---- IP Helper ---- */

typedef struct VxpIpAddrRow {
    uint32_t addr;    /* network byte order */
    uint32_t mask;    /* network byte order */
    unsigned long index;
} VxpIpAddrRow;

/* GetIpAddrTable (unsorted). rows NULL or *count too small: *count is set to the number of
 * rows and 122 (INSUFFICIENT_BUFFER) is returned. Otherwise 0 and *count rows filled. */
long vxp_getIpAddrTable(VxpIpAddrRow *rows, unsigned long *count);

/* ---- UDP for the SNMP library ---- */

typedef struct VxpUdp_ *VxpUdp;
/* socket(AF_INET, SOCK_DGRAM), bound to any local port. 0 or the WSA error. */
int vxp_udpOpen(VxpUdp *sock);
/* sendto addr:port (port in host order). 0 or the WSA error. The simulated host sends what
 * is meant for port 161 to its [snmp] port, so a test agent on 127.0.0.1 stands in. */
int vxp_udpSend(VxpUdp sock, uint32_t addr, unsigned short port, const void *data, size_t len);
/* Waits up to timeoutMs for one datagram. 0 with *len, *fromAddr, *fromPort set;
 * VXP_WSAETIMEDOUT when nothing came; another WSA error on failure. */
int vxp_udpRecv(VxpUdp sock, void *buf, size_t size, size_t *len, uint32_t *fromAddr,
                unsigned short *fromPort, unsigned long timeoutMs);
void vxp_udpClose(VxpUdp sock);
/* For test agents (the scripted SNMP agent): like vxp_udpOpen, but bound to addr:port (port in
 * host order; 0 lets the system choose). *boundPort (may be NULL) gets the port actually bound.
 * 0 or the WSA error (10048 when the port is in use). */
int vxp_udpOpenAt(VxpUdp *sock, uint32_t addr, unsigned short port, unsigned short *boundPort);

/* ---- Windows command lines (both backends alike; vxp_cp932Flaw asks the backend last) ---- */

/* Appends value to out as one argument by the Windows C-runtime rules: wrapped in double
 * quotes when it is empty or holds a blank, tab or quote; backslashes before a quote (and
 * before the closing quote) doubled; embedded quotes escaped as \". Returns the length the
 * full result needs (without NUL); writes at most size-1 bytes and always terminates. */
size_t vxp_quoteArg(const char *value, char *out, size_t size);

/* As vxp_quoteArg; always nonzero: the value is wrapped in double quotes even when it holds
 * no blank, tab or quote (a path handed on in quotes, as the driver passes the output log). */
size_t vxp_quoteArgEx(const char *value, int always, char *out, size_t size);

/* Whether text, read as CP932, can be carried on a command line. A lead byte (0x81-0x9F,
 * 0xE0-0xFC) takes the byte after it into its character, and the system's conversion of the
 * line turns a lead byte whose next byte is no second byte (0x40-0x7E, 0x80-0xFC) into another
 * character, swallowing that byte: a word ending in a lead byte takes the closing quote or the
 * blank after it, and a pair such as 0x83 0x20 reaches the program as other bytes. A whole
 * pair may come back changed too (vxp_cmdLineKeeps). No quoting helps. The first flaw from the
 * start by the byte rules; a word whole by them is then asked of the backend: */
enum {
    VXP_CP932_WHOLE = 0,        /* every lead byte has its second byte */
    VXP_CP932_ENDS_IN_LEAD = 1, /* the last byte is a lead byte without a second byte */
    VXP_CP932_BAD_PAIR = 2,     /* a lead byte is followed by a byte that cannot be its second */
    VXP_CP932_CHANGED = 3       /* every pair is whole, but the conversion gives other bytes */
};
int vxp_cp932Flaw(const char *text);

/* Splits a command line into arguments by the Windows C-runtime rules (the first word by the
 * program-name rule: up to the next blank, or the quoted text). Calls emit(arg, len, ctx) for
 * each argument in order and returns their count. Used by the posix backend to start
 * programs as Windows would split their command lines. */
int vxp_splitCmdLine(const char *cmdline, void (*emit)(const char *arg, size_t len, void *ctx),
                     void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* VXPLAT_H */
