// Win32 backend: process start-up, Windows version, registry, the administrator test,
// environment, time and sleep, and what the code page does to a command line.
#include "w32internal.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

long vxw_crtError(void)
{
    if (_doserrno != 0)
        return (long)_doserrno;
    switch (errno) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
    }
}

void vxp_initProcess(int *argc, char ***argv)
{
    // argv[0] already comes in Windows form and the console keeps the host's code page.
    (void)argc;
    (void)argv;
}

long vxp_getWinVersion(unsigned long *major, unsigned long *minor)
{
    OSVERSIONINFOA vi;
    ZeroMemory(&vi, sizeof vi);
    vi.dwOSVersionInfoSize = sizeof vi;
    if (!GetVersionExA(&vi))
        return (long)GetLastError();
    *major = vi.dwMajorVersion;
    *minor = vi.dwMinorVersion;
    return 0;
}

/* ---- registry ---- */

static HKEY toHkey(VxpRegKey key) { return (HKEY)(void *)key; }

long vxp_regOpen(const char *subkey, VxpRegKey *key)
{
    HKEY h = NULL;
    // Full access on purpose: the open itself tells a user without administrator rights apart.
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_ALL_ACCESS, &h);
    if (rc != ERROR_SUCCESS) {
        *key = NULL;
        return rc;
    }
    *key = (VxpRegKey)(void *)h;
    return 0;
}

long vxp_regQueryValue(VxpRegKey key, const char *name, unsigned long *type, unsigned char *data,
                       unsigned long *size)
{
    DWORD t = 0;
    DWORD sz = size ? *size : 0;
    LONG rc = RegQueryValueExA(toHkey(key), name, NULL, &t, data, size ? &sz : NULL);
    if (type && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA))
        *type = t;
    if (size && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA))
        *size = sz;
    return rc;
}

long vxp_regEnumValue(VxpRegKey key, unsigned long index, char *name, unsigned long *nameSize,
                      unsigned long *type, unsigned char *data, unsigned long *dataSize)
{
    DWORD ns = *nameSize;
    DWORD t = 0;
    DWORD ds = dataSize ? *dataSize : 0;
    LONG rc = RegEnumValueA(toHkey(key), index, name, &ns, NULL, &t, data, dataSize ? &ds : NULL);
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        *nameSize = ns;
        if (type)
            *type = t;
        if (dataSize)
            *dataSize = ds;
    }
    return rc;
}

long vxp_regClose(VxpRegKey key)
{
    return RegCloseKey(toHkey(key));
}

/* ---- rights ---- */

int vxp_isAdministrator(void)
{
    HANDLE token = NULL;
    HANDLE impersonation = NULL;
    PSID admins = NULL;
    PSECURITY_DESCRIPTOR sd = NULL;
    PACL acl = NULL;
    int result = 0;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    GENERIC_MAPPING mapping = {1, 2, 0, 3};
    // AccessCheck wants room for a privilege set even though none is asked for: 20 bytes
    // hold the header and one entry.
    union {
        PRIVILEGE_SET set;
        unsigned char room[20];
    } privileges;
    DWORD privilegesLength = 20;
    DWORD granted = 0;
    BOOL status = FALSE;
    DWORD aclSize;

    // The thread's own token when it impersonates, else the process token.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, &token)) {
        token = NULL;
        if (GetLastError() != ERROR_NO_TOKEN)
            goto done;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token)) {
            token = NULL;
            goto done;
        }
    }
    if (!DuplicateToken(token, SecurityImpersonation, &impersonation)) {
        impersonation = NULL;
        goto done;
    }
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins)) {
        admins = NULL;
        goto done;
    }
    sd = (PSECURITY_DESCRIPTOR)LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!sd)
        goto done;
    if (!InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION))
        goto done;
    // ACL header (8) + allowed-ACE header and mask (8) + the identifier.
    aclSize = GetLengthSid(admins) + 16;
    acl = (PACL)LocalAlloc(LPTR, aclSize);
    if (!acl)
        goto done;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION2))
        goto done;
    if (!AddAccessAllowedAce(acl, ACL_REVISION2, 3, admins))
        goto done;
    if (!SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE))
        goto done;
    SetSecurityDescriptorGroup(sd, admins, FALSE);
    SetSecurityDescriptorOwner(sd, admins, FALSE);
    if (!IsValidSecurityDescriptor(sd))
        goto done;

    ZeroMemory(&privileges, sizeof privileges);
    if (!AccessCheck(sd, impersonation, 1, &mapping, &privileges.set, &privilegesLength, &granted,
                     &status))
        goto done;
    result = status ? 1 : 0;

done:
    if (acl)
        LocalFree(acl);
    if (sd)
        LocalFree(sd);
    if (admins)
        FreeSid(admins);
    if (impersonation)
        CloseHandle(impersonation);
    if (token)
        CloseHandle(token);
    return result;
}

/* ---- environment, time, sleep ---- */

/* ANSI text <-> UTF-16 in the process code page; false when it cannot be converted. */
static bool toWide(const char *s, std::wstring *out)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, NULL, 0);
    if (n <= 0)
        return false;
    out->assign((size_t)n, L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, s, -1, &(*out)[0], n) != n)
        return false;
    out->resize((size_t)n - 1);
    return true;
}

static bool toAnsi(const std::wstring &s, std::string *out)
{
    if (s.empty()) {
        out->clear();
        return true;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, s.data(), (int)s.size(), NULL, 0, NULL, NULL);
    if (n <= 0)
        return false;
    out->assign((size_t)n, '\0');
    return WideCharToMultiByte(CP_ACP, 0, s.data(), (int)s.size(), &(*out)[0], n, NULL, NULL) == n;
}

int vxp_cmdLineKeeps(const char *text)
{
    // The same conversions as CreateProcessA's of the line and the child's of its arguments.
    std::wstring wide;
    std::string back;
    if (!toWide(text ? text : "", &wide) || !toAnsi(wide, &back))
        return 0;
    return back == (text ? text : "") ? 1 : 0;
}

const char *vxp_getenv(const char *name)
{
    // One buffer for the last answer, as the header promises. Read in UTF-16 and converted
    // here: Wine's GetEnvironmentVariableA cuts a value with double-byte characters.
    static std::string value;
    std::wstring wname;
    if (!toWide(name, &wname))
        return NULL;
    std::wstring buf(256, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(wname.c_str(), &buf[0], (DWORD)buf.size());
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return NULL;
            value.clear();
            return value.c_str();
        }
        if (n < buf.size()) {
            buf.resize(n);
            if (!toAnsi(buf, &value))
                return NULL;
            return value.c_str();
        }
        // n is the room needed; the value may have grown again in between.
        buf.assign((size_t)n + 1, L'\0');
    }
    return NULL;
}

long vxp_setenv(const char *name, const char *value)
{
    if (!name || !*name || strchr(name, '='))
        return ERROR_INVALID_PARAMETER;
    // The runtime keeps a copy of its own for getenv() and hands it to system(); keep it in
    // step. It goes first: the runtime drops a variable set to the empty text, also from the
    // process environment, which is then set right below.
    std::string entry(name);
    entry += '=';
    if (value)
        entry += value;
    if (_putenv(entry.c_str()) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!SetEnvironmentVariableA(name, value)) {
        DWORD err = GetLastError();
        // Removing a variable that is not set is no failure.
        if (!(value == NULL && err == ERROR_ENVVAR_NOT_FOUND))
            return (long)err;
    }
    return 0;
}

void vxp_localTime(VxpTime *t)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    t->year = st.wYear;
    t->month = st.wMonth;
    t->day = st.wDay;
    t->hour = st.wHour;
    t->minute = st.wMinute;
    t->second = st.wSecond;
}

void vxp_sleep(unsigned long ms)
{
    Sleep(ms);
}
