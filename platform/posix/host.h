/*
 * host.h - the simulated Windows host of the posix backend (private to platform/posix).
 *
 * The host is the folder named by VXAUDIT_HOST: registry.reg, host.ini and drives/<letter>/.
 * Both files are read once for a value of VXAUDIT_HOST: a program sees its host as it was
 * when it first looked. A test that rewrites them within one process calls
 * forgetHostFiles() (tests/support does), so the next call reads them again.
 */
#ifndef VXPOSIX_HOST_H
#define VXPOSIX_HOST_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxposix {

struct RegValue {
    std::string name;           /* "" for the default value */
    unsigned long type;
    std::string data;
};

struct RegKeyData {
    std::string path;           /* below HKEY_LOCAL_MACHINE, as written in the file */
    std::vector<RegValue> values;
};

struct AddrRow {
    uint32_t addr;              /* network byte order */
    uint32_t mask;
};

struct Host {
    bool bare = true;           /* no VXAUDIT_HOST */
    std::string dir;            /* the host folder, without trailing '/' */

    long registryError = 0;     /* malformed registry.reg: every registry call fails with it */
    std::vector<RegKeyData> keys;

    long iniError = 0;          /* malformed host.ini */
    bool versionFails = false;
    unsigned long major = 10, minor = 0;
    bool administrator = true;
    bool haveAddresses = false;
    std::vector<AddrRow> addresses;
    int wsaStartupError = 0;
    std::map<std::string, std::string> resolve;  /* lower-case name -> address list text */
    std::map<std::string, std::string> reverse;  /* dotted address -> name */
    int snmpPort = 0;
    std::string writeFailPath;  /* Windows path, compared without case */
    std::vector<std::string> childWriteFailPaths;  /* the same, for a child's output file */
    std::vector<std::pair<uint32_t, int>> tcpTimeouts;  /* address, port (0 any) */
    long ipAddrTableError = 0;
};

/* The current host (read when VXAUDIT_HOST changed or the files were forgotten). Never NULL. */
std::shared_ptr<const Host> currentHost();

/* The next currentHost() reads registry.reg and host.ini again. */
void forgetHostFiles();

/* Maps a Windows path to the file system. false with *err (3) when it names a drive and no
 * host is set. Names match existing files and folders without regard to case (matchNameCase). */
bool mapPath(const char *winPath, std::string *out, long *err);

/* Turns each name of path after its first `fixed` bytes into the existing entry it equals
 * without regard to case, as Windows finds files. A path that exists as written costs one
 * lstat; the first name missing under any case and all after it stay as written. */
void matchNameCase(std::string *path, size_t fixed);

/* mapPath for a file operation: 0, or the Windows error number of a path that cannot be
 * mapped or maps to nothing (3). */
long mapFilePath(const char *winPath, std::string *out);

/* Windows error number for an errno of a file operation on the mapped path (ENOENT becomes 3
 * when the folder of the path is missing). */
long fileError(int e, const std::string &mapped);

/* WSA error number for an errno of a socket operation. */
int wsaError(int e);

bool isLeadByte(unsigned char c);
/* Equality without regard to the case of ASCII letters; the second byte of a CP932 double-byte
 * character is compared as it is. */
bool equalNoCase(const std::string &a, const std::string &b);
std::string lowerAscii(std::string s);

/* Takes or tests the shared lock that marks a file as held open by this process. */
void holdShared(int fd);

/* An environment variable by name without regard to ASCII case; PATH in Windows form.
 * false when unset. */
bool envValue(const char *name, std::string *value);

/* The environment of a child: ours, plus extra "NAME=value" entries. */
std::vector<std::string> childEnvironment(const std::vector<std::string> &extra);

} // namespace vxposix

/* The target of a child's standard output (vxp_createOutFile). */
struct VxpFile_ {
    int fd;
};

#endif
