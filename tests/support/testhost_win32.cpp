// The test host on Windows (and Wine): registry values go into the real HKEY_LOCAL_MACHINE of
// the private prefix, files into a fresh folder under the temporary folder. Whatever a test
// set up is undone when its TestHost goes.
//
// Settings that the real system cannot be made to show are refused (false), so the test
// skips; a setting the system already has (the version it reports, the administrator token
// Wine gives every program) is accepted as it is.
#ifdef _WIN32

#include "testhost.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "vxplat.h"

namespace {

// HKLM and the environment are shared by every test program running at the same time under
// one prefix: one host at a time, across processes.
const char kHostMutex[] = "vxaudit-testhost";

bool isUnder(const std::string &key, const std::string &root)
{
    if (key.size() < root.size())
        return false;
    if (_strnicmp(key.c_str(), root.c_str(), root.size()) != 0)
        return false;
    return key.size() == root.size() || key[root.size()] == '\\';
}

bool keyExists(const std::string &key)
{
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

void removeTree(const std::string &dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, ".."))
                continue;
            std::string p = dir + "\\" + fd.cFileName;
            SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(p);
            else
                DeleteFileA(p.c_str());
        } while (FindNextFileA(f, &fd));
        FindClose(f);
    }
    SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(dir.c_str());
}

// Creates every missing folder of a Windows path (drive or UNC start left alone).
bool makeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':') {
        if (!makeDirs(path.substr(0, cut)))
            return false;
    }
    return CreateDirectoryA(path.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace

struct TestHost::State {
    bool ok = false;
    HANDLE mutex = NULL;
    std::string root; // this test's folder, no trailing backslash

    // Keys that did not exist before: removed with everything below them.
    std::vector<std::string> createdKeys;
    // Values set in keys that existed before: put back as they were.
    struct ValueUndo {
        std::string key;
        std::string name;
        bool existed;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<ValueUndo> values;

    struct EnvUndo {
        std::string name;
        bool existed;
        std::string value;
    };
    std::vector<EnvUndo> env;

    bool inCreatedKey(const std::string &key) const
    {
        for (const std::string &r : createdKeys)
            if (isUnder(key, r))
                return true;
        return false;
    }
};

TestHost::TestHost(bool bare) : st_(new State)
{
    (void)bare; // the real host is the same with or without a simulation
    st_->mutex = CreateMutexA(NULL, FALSE, kHostMutex);
    if (!st_->mutex)
        return;
    DWORD w = WaitForSingleObject(st_->mutex, INFINITE);
    // An abandoned mutex (a test program that died) is ours all the same.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        CloseHandle(st_->mutex);
        st_->mutex = NULL;
        return;
    }

    char tmp[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof tmp, tmp);
    if (n == 0 || n >= sizeof tmp)
        return;
    std::string base(tmp, n);
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    static unsigned serial = 0;
    for (int tries = 0; tries < 100; ++tries) {
        char name[64];
        snprintf(name, sizeof name, "\\vxth%lu_%u_%lu", (unsigned long)GetCurrentProcessId(),
                 ++serial, (unsigned long)(GetTickCount() & 0xFFFF));
        std::string dir = base + name;
        if (CreateDirectoryA(dir.c_str(), NULL)) {
            st_->root = dir;
            st_->ok = true;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

TestHost::~TestHost()
{
    for (auto it = st_->env.rbegin(); it != st_->env.rend(); ++it)
        vxp_setenv(it->name.c_str(), it->existed ? it->value.c_str() : NULL);

    for (auto it = st_->values.rbegin(); it != st_->values.rend(); ++it) {
        HKEY h;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, it->key.c_str(), 0, KEY_ALL_ACCESS, &h) !=
            ERROR_SUCCESS)
            continue;
        if (it->existed)
            RegSetValueExA(h, it->name.c_str(), 0, it->type, it->data.data(),
                           (DWORD)it->data.size());
        else
            RegDeleteValueA(h, it->name.c_str());
        RegCloseKey(h);
    }
    for (auto it = st_->createdKeys.rbegin(); it != st_->createdKeys.rend(); ++it)
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());

    if (!st_->root.empty())
        removeTree(st_->root);

    if (st_->mutex) {
        ReleaseMutex(st_->mutex);
        CloseHandle(st_->mutex);
    }
}

bool TestHost::ok() const
{
    return st_->ok;
}

bool TestHost::regCreateKey(const char *key)
{
    std::string k(key);
    if (k.empty())
        return false;
    if (!st_->inCreatedKey(k)) {
        // Remember the topmost folder of the path that this call brings into being.
        size_t pos = 0;
        for (;;) {
            size_t cut = k.find('\\', pos);
            std::string prefix = cut == std::string::npos ? k : k.substr(0, cut);
            if (!keyExists(prefix)) {
                st_->createdKeys.push_back(prefix);
                break;
            }
            if (cut == std::string::npos)
                break;
            pos = cut + 1;
        }
    }
    HKEY h;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h,
                        &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

bool TestHost::regSetRaw(const char *key, const char *name, unsigned long type,
                         const std::string &bytes)
{
    if (!regCreateKey(key))
        return false;
    std::string valueName = name ? name : "";
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return false;
    if (!st_->inCreatedKey(key)) {
        bool known = false;
        for (const State::ValueUndo &u : st_->values)
            if (!_stricmp(u.key.c_str(), key) && !_stricmp(u.name.c_str(), valueName.c_str()))
                known = true;
        if (!known) {
            State::ValueUndo u;
            u.key = key;
            u.name = valueName;
            u.type = REG_NONE;
            DWORD size = 0;
            u.existed = RegQueryValueExA(h, valueName.c_str(), NULL, &u.type, NULL, &size) ==
                        ERROR_SUCCESS;
            if (u.existed) {
                u.data.resize(size);
                if (RegQueryValueExA(h, valueName.c_str(), NULL, &u.type, u.data.data(),
                                     &size) != ERROR_SUCCESS)
                    size = 0;
                u.data.resize(size);
            }
            st_->values.push_back(u);
        }
    }
    // RegSetValueExA counts a string's terminator itself when the byte after the data is
    // NUL; a non-NUL byte there keeps a string stored without terminator as given.
    std::vector<BYTE> data(bytes.begin(), bytes.end());
    data.push_back(0xFF);
    LONG rc = RegSetValueExA(h, valueName.c_str(), 0, type, data.data(), (DWORD)bytes.size());
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

bool TestHost::regSetString(const char *key, const char *name, const std::string &text)
{
    std::string bytes = text;
    bytes.push_back('\0');
    return regSetRaw(key, name, REG_SZ, bytes);
}

bool TestHost::regSetDword(const char *key, const char *name, uint32_t value)
{
    unsigned char le[4] = {(unsigned char)value, (unsigned char)(value >> 8),
                           (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
    return regSetRaw(key, name, REG_DWORD, std::string((const char *)le, 4));
}

bool TestHost::setting(const char *section, const char *key, const char *value)
{
    std::string s(section), k(key), v(value ? value : "");
    if (s == "os" && k == "version") {
        // The version is the system's: accepted when the system reports that one already.
        unsigned long major, minor;
        unsigned wantMajor, wantMinor;
        char rest;
        if (sscanf(v.c_str(), "%u.%u%c", &wantMajor, &wantMinor, &rest) != 2)
            return false;
        OSVERSIONINFOA vi;
        ZeroMemory(&vi, sizeof vi);
        vi.dwOSVersionInfoSize = sizeof vi;
        if (!GetVersionExA(&vi))
            return false;
        major = vi.dwMajorVersion;
        minor = vi.dwMinorVersion;
        return major == wantMajor && minor == wantMinor;
    }
    if (s == "user" && k == "administrator") {
        // Asked of the token directly, not through the access check under test.
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = NULL;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                      DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
            return false;
        BOOL member = FALSE;
        BOOL asked = CheckTokenMembership(NULL, admins, &member);
        FreeSid(admins);
        if (!asked)
            return false;
        if (v == "1")
            return member != FALSE;
        if (v == "0")
            return member == FALSE;
        return false;
    }
    // Address tables, resolver tables, a redirected SNMP port and forced faults exist only
    // on the simulated host.
    return false;
}

bool TestHost::writeHostFile(const char *name, const std::string &bytes)
{
    (void)name;
    (void)bytes;
    return false;
}

std::string TestHost::path(const char *rel) const
{
    std::string p = st_->root;
    if (rel && *rel) {
        p += '\\';
        p += rel;
    }
    return p;
}

bool TestHost::writeFile(const std::string &winPath, const std::string &bytes)
{
    size_t cut = winPath.find_last_of('\\');
    if (cut != std::string::npos && cut > 0 && winPath[cut - 1] != ':' &&
        !makeDirs(winPath.substr(0, cut)))
        return false;
    HANDLE h = CreateFileA(winPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL good = bytes.empty() ||
                (WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, NULL) &&
                 written == bytes.size());
    return CloseHandle(h) && good;
}

bool TestHost::readFile(const std::string &winPath, std::string *bytes) const
{
    HANDLE h = CreateFileA(winPath.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buf[8192];
    DWORD got = 0;
    bool good = true;
    for (;;) {
        if (!ReadFile(h, buf, sizeof buf, &got, NULL)) {
            good = false;
            break;
        }
        if (got == 0)
            break;
        bytes->append(buf, got);
    }
    CloseHandle(h);
    return good;
}

bool TestHost::makeDir(const std::string &winPath)
{
    return makeDirs(winPath);
}

bool TestHost::exists(const std::string &winPath) const
{
    return GetFileAttributesA(winPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TestHost::setReadOnly(const std::string &winPath, bool on)
{
    DWORD a = GetFileAttributesA(winPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    a = on ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    if (a == 0)
        a = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(winPath.c_str(), a) != 0;
}

bool TestHost::setEnv(const char *name, const char *value)
{
    bool known = false;
    for (const State::EnvUndo &u : st_->env)
        if (!_stricmp(u.name.c_str(), name))
            known = true;
    if (!known) {
        State::EnvUndo u;
        u.name = name;
        const char *old = vxp_getenv(name);
        u.existed = old != NULL;
        if (old)
            u.value = old;
        st_->env.push_back(u);
    }
    return vxp_setenv(name, value) == 0;
}

std::string th_fakeProgram(const char *name)
{
    // The fakes are built into tests\fakes beside the folder of this test program.
    char self[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(NULL, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return std::string();
    std::string p(self, n);
    for (int up = 0; up < 2; ++up) {
        size_t cut = p.find_last_of('\\');
        if (cut == std::string::npos)
            return std::string();
        p.resize(cut);
    }
    return p + "\\fakes\\" + name + ".exe";
}

#endif // _WIN32
