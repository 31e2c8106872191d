// The test host on Linux: a simulated Windows host in a fresh folder under the system's
// temporary folder, named by VXAUDIT_HOST while the object lives.
#ifndef _WIN32

#include "testhost.h"

#include "host.h"
#include "vxplat.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// An environment variable as it was before the host first changed it; had false means it was
// unset, so the destructor unsets it again.
struct SavedVar {
    std::string name;
    bool had;
    std::string value;
};

// One registry value; bytes hold the raw data as stored, so a string carries its terminating NUL.
struct Value {
    std::string name;
    unsigned long type;
    std::string bytes;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

// A byte in these ranges starts a two-byte character; callers copy the pair whole so its second
// byte is never read as a backslash or quote.
bool lead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Sizes are compared first, so a name that is only a prefix of the other never matches.
bool sameNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Wraps s in double quotes and puts a backslash before each backslash or quote, so a\b becomes
// "a\\b"; a lead byte and its follower are copied unescaped.
std::string quoted(const std::string &s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte as the very last byte has no follower and is treated as an ordinary byte.
        if (lead(c) && i + 1 < s.size()) {
            out += s.substr(i++, 2);
            continue;
        }
        if (c == '\\' || c == '"')
            out += '\\';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

// Writes each byte as two lowercase hex digits joined by commas, e.g. bytes 0x01 0xAB give
// "01,ab"; buf holds ",xx" plus its NUL.
std::string hexList(const std::string &bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", static_cast<unsigned char>(bytes[i]));
        out += buf;
    }
    return out;
}

// Success needs every byte written and fclose to succeed, so a buffered write error that shows
// only on close still counts as failure.
bool writeAll(const std::string &file, const std::string &bytes)
{
    FILE *f = fopen(file.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The simulated host reads its files once per host folder: a rewrite must be announced.
bool writeAnnounced(const std::string &file, const std::string &bytes)
{
    bool ok = writeAll(file, bytes);
    vxposix::forgetHostFiles();
    return ok;
}

// Creates each prefix ending at a slash and then the whole path, so "/tmp/x/a" makes "/tmp",
// "/tmp/x", "/tmp/x/a"; starting at 1 skips the empty prefix before the leading slash, and folders
// that already exist are accepted.
bool makeDirs(const std::string &dir)
{
    for (size_t p = 1; p <= dir.size(); ++p) {
        if (p == dir.size() || dir[p] == '/') {
            std::string part = dir.substr(0, p);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// With FTW_DEPTH a folder's entries come before the folder, so remove finds it empty; a nonzero
// result stops the walk.
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Gives the owner read and write, plus search on folders, so the removal pass can enter and delete
// what setReadOnly locked; returning 0 keeps the walk going.
int makeWritable(const char *path, const struct stat *st, int, struct FTW *)
{
    chmod(path, (st->st_mode & 07777) | S_IWUSR | S_IRUSR | (S_ISDIR(st->st_mode) ? S_IXUSR : 0));
    return 0;
}

} // namespace

// The keys and ini lists are the whole simulated registry and settings; every change rewrites the
// matching file in full from them.
struct TestHost::State {
    bool ok = false;
    // Bare mode leaves VXAUDIT_HOST unset, keeps files under root/files, and makes the registry,
    // setting and host-file calls return false.
    bool bare = false;
    std::string root;                   // the host folder
    std::vector<SavedVar> saved;
    std::vector<Key> keys;
    // Settings sections in insertion order, each with its key/value pairs; unlike registry keys,
    // section and key names are matched with exact case.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> ini;

    // Turns a drive path into a path under root/drives, e.g. "C:\test\a.txt" becomes root +
    // "/drives/c/test/a.txt" and "C:a" becomes root + "/drives/c/a"; other paths only have
    // backslashes turned into slashes, which maps a bare-mode path() result back onto root.
    std::string map(const std::string &win) const
    {
        std::string out;
        size_t i = 0;
        if (win.size() >= 2 && isalpha(static_cast<unsigned char>(win[0])) && win[1] == ':') {
            out = root + "/drives/" + static_cast<char>(tolower(static_cast<unsigned char>(win[0])));
            i = 2;
            if (i >= win.size() || win[i] != '\\')
                out += '/';
        }
        for (; i < win.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(win[i]);
            // The second byte of a pair is copied as is, so one equal to '\\' is not turned into a
            // slash.
            if (lead(c) && i + 1 < win.size()) {
                out += win.substr(i++, 2);
                continue;
            }
            out += c == '\\' ? '/' : static_cast<char>(c);
        }
        return out;
    }

    // Only the first value seen for a name is kept, so repeated setEnv calls still restore the
    // value from before the host.
    void save(const char *name)
    {
        for (const SavedVar &v : saved)
            if (v.name == name)
                return;
        const char *old = getenv(name);
        saved.push_back({name, old != nullptr, old ? old : ""});
    }

    // Writes every key under HKEY_LOCAL_MACHINE as REGEDIT4 text; an empty value name is written
    // as @.
    bool writeRegistry() const
    {
        std::string text = "REGEDIT4\n";
        for (const Key &k : keys) {
            text += "\n[HKEY_LOCAL_MACHINE\\" + k.path + "]\n";
            for (const Value &v : k.values) {
                text += v.name.empty() ? std::string("@") : quoted(v.name);
                text += '=';
                const std::string &b = v.bytes;
                // A string is written plain only with exactly one NUL, at the end, and no CR or
                // LF; anything else falls through to the hex form.
                bool plain = v.type == VXP_REG_SZ && !b.empty() && b.back() == '\0' &&
                             b.find('\0') == b.size() - 1 && b.find_first_of("\r\n") == std::string::npos;
                char buf[32];
                if (plain) {
                    text += quoted(b.substr(0, b.size() - 1));
                } else if (v.type == VXP_REG_DWORD && b.size() == 4) {
                    // The four bytes are read little-endian, so 78 56 34 12 gives dword:12345678;
                    // the cast on the top byte keeps the shift out of int's sign bit.
                    uint32_t n = static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8 |
                                 static_cast<unsigned char>(b[2]) << 16 |
                                 static_cast<uint32_t>(static_cast<unsigned char>(b[3])) << 24;
                    snprintf(buf, sizeof buf, "dword:%08x", n);
                    text += buf;
                } else {
                    // REG_BINARY uses "hex:", any other type puts its number in hex, e.g. type 7
                    // gives "hex(7):".
                    if (v.type == VXP_REG_BINARY)
                        snprintf(buf, sizeof buf, "hex:");
                    else
                        snprintf(buf, sizeof buf, "hex(%lx):", v.type);
                    text += buf + hexList(b);
                }
                text += '\n';
            }
        }
        return writeAnnounced(root + "/registry.reg", text);
    }

    // Values are written unquoted, as given.
    bool writeIni() const
    {
        std::string text;
        for (const auto &sec : ini) {
            text += "[" + sec.first + "]\n";
            for (const auto &kv : sec.second)
                text += kv.first + "=" + kv.second + "\n";
        }
        return writeAnnounced(root + "/host.ini", text);
    }

    // A null path means the empty path. The returned pointer points into keys and is valid only
    // until the next key is added.
    Key *key(const char *path, bool create)
    {
        std::string p = path ? path : "";
        for (Key &k : keys)
            if (sameNoCase(k.path, p))
                return &k;
        if (!create)
            return nullptr;
        keys.push_back(Key{p, {}});
        return &keys.back();
    }

    // A value already present under the same name in any case is replaced in place, keeping its
    // first spelling and position; a missing key is created first.
    bool setValue(const char *keyPath, const char *name, unsigned long type, const std::string &bytes)
    {
        Key *k = key(keyPath, true);
        std::string n = name ? name : "";
        for (Value &v : k->values)
            if (sameNoCase(v.name, n)) {
                v.type = type;
                v.bytes = bytes;
                return writeRegistry();
            }
        k->values.push_back(Value{n, type, bytes});
        return writeRegistry();
    }
};

// ok stays false if the folder or its subfolders could not be made; root stays empty if mkdtemp
// fails, so the destructor removes nothing.
TestHost::TestHost(bool bare) : st_(new State)
{
    st_->bare = bare;
    char tmpl[] = "/tmp/vxhost.XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return;
    st_->root = dir;
    // Saved before it is changed, so the destructor can restore or unset it.
    st_->save("VXAUDIT_HOST");
    if (bare) {
        unsetenv("VXAUDIT_HOST");
        st_->ok = makeDirs(st_->root + "/files");
    } else {
        setenv("VXAUDIT_HOST", st_->root.c_str(), 1);
        // drives/c/test is the folder path() names as C:\test; drive D exists but starts empty.
        st_->ok = makeDirs(st_->root + "/drives/c/test") && makeDirs(st_->root + "/drives/d");
    }
    vxposix::forgetHostFiles(); // a folder name of an earlier host may come again
}

TestHost::~TestHost()
{
    // Restored newest first, matching the order the values were saved in.
    for (auto it = st_->saved.rbegin(); it != st_->saved.rend(); ++it) {
        if (it->had)
            setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            unsetenv(it->name.c_str());
    }
    // Setting VXAUDIT_KEEP_TESTHOST leaves the host folder in place for inspection.
    if (!st_->root.empty() && !getenv("VXAUDIT_KEEP_TESTHOST")) {
        // Two passes: first make everything writable, then delete bottom-up; FTW_PHYS keeps both
        // walks from following symbolic links out of root.
        nftw(st_->root.c_str(), makeWritable, 16, FTW_PHYS);
        nftw(st_->root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

bool TestHost::ok() const
{
    return st_->ok;
}

bool TestHost::regCreateKey(const char *key)
{
    if (st_->bare)
        return false;
    // The registry file is rewritten even when the key already existed.
    st_->key(key, true);
    return st_->writeRegistry();
}

bool TestHost::regSetString(const char *key, const char *name, const std::string &text)
{
    // The NUL is appended so writeRegistry can write the value in its plain quoted form.
    return !st_->bare && st_->setValue(key, name, VXP_REG_SZ, text + '\0');
}

bool TestHost::regSetDword(const char *key, const char *name, uint32_t value)
{
    std::string b;
    // Little-endian, so 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((value >> (8 * i)) & 0xFF);
    return !st_->bare && st_->setValue(key, name, VXP_REG_DWORD, b);
}

bool TestHost::regSetRaw(const char *key, const char *name, unsigned long type, const std::string &bytes)
{
    return !st_->bare && st_->setValue(key, name, type, bytes);
}

bool TestHost::setting(const char *section, const char *key, const char *value)
{
    if (st_->bare)
        return false;
    // An existing key in the section is replaced in place; a new key goes at the end of its
    // section, a new section at the end of the file.
    for (auto &sec : st_->ini)
        if (sec.first == section) {
            for (auto &kv : sec.second)
                if (kv.first == key) {
                    kv.second = value;
                    return st_->writeIni();
                }
            sec.second.push_back({key, value});
            return st_->writeIni();
        }
    st_->ini.push_back({section, {{key, value}}});
    return st_->writeIni();
}

bool TestHost::writeHostFile(const char *name, const std::string &bytes)
{
    // name is relative to the host folder; no folders are created for it.
    return !st_->bare && writeAnnounced(st_->root + "/" + name, bytes);
}

// Gives "C:\test" or, in bare mode, the real files folder written with backslashes; a null or
// empty rel returns that folder itself.
std::string TestHost::path(const char *rel) const
{
    std::string base;
    if (st_->bare) {
        base = st_->root + "/files";
        for (char &c : base)
            if (c == '/')
                c = '\\';
    } else {
        base = "C:\\test";
    }
    return rel && *rel ? base + "\\" + rel : base;
}

bool TestHost::writeFile(const std::string &winPath, const std::string &bytes)
{
    std::string p = st_->map(winPath);
    size_t slash = p.rfind('/');
    // slash > 0 keeps a path such as "/x" from asking for an empty parent; missing parent folders
    // are created.
    if (slash != std::string::npos && slash > 0 && !makeDirs(p.substr(0, slash)))
        return false;
    if (!writeAll(p, bytes))
        return false;
    // A program copied onto the host must be startable, as any .exe is on Windows.
    if (p.size() > 4 && strcasecmp(p.c_str() + p.size() - 4, ".exe") == 0)
        chmod(p.c_str(), 0755);
    return true;
}

// Reads to end of file in 4096-byte pieces, replacing any earlier contents of *bytes.
bool TestHost::readFile(const std::string &winPath, std::string *bytes) const
{
    FILE *f = fopen(st_->map(winPath).c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    fclose(f);
    return true;
}

bool TestHost::makeDir(const std::string &winPath)
{
    return makeDirs(st_->map(winPath));
}

bool TestHost::exists(const std::string &winPath) const
{
    struct stat st;
    // lstat counts a symbolic link as existing even when its target is gone.
    return lstat(st_->map(winPath).c_str(), &st) == 0;
}

bool TestHost::setReadOnly(const std::string &winPath, bool on)
{
    // Sets the whole mode, so turning read-only off also drops the execute bits writeFile gave an
    // .exe.
    return chmod(st_->map(winPath).c_str(), on ? 0444 : 0644) == 0;
}

bool TestHost::setEnv(const char *name, const char *value)
{
    st_->save(name);
    // A null value unsets the variable.
    return value ? setenv(name, value, 1) == 0 : unsetenv(name) == 0;
}

// Takes the running test program's own path, drops two components and appends fakes/name.exe, e.g.
// /b/tests/unit/t gives \b\tests\fakes\name.exe; empty if the path cannot be read.
std::string th_fakeProgram(const char *name)
{
    char buf[4096];
    // readlink does not add a NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string p(buf, static_cast<size_t>(n));
    p = p.substr(0, p.rfind('/'));      // tests/unit
    p = p.substr(0, p.rfind('/'));      // tests
    p += "/fakes/";
    p += name;
    p += ".exe";
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

#endif // _WIN32
