/*
 * The simulated host: reading registry.reg and host.ini, mapping Windows paths, and turning
 * errno into Windows error numbers.
 */
#include "host.h"

#include "vxplat.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

// Read by childEnvironment to copy the current environment for a child.
extern char **environ;

namespace vxposix {

namespace {

// Set on the host in currentHost when registry.reg cannot be read or parsed; the keys are then
// emptied.
const long kErrorBadDb = 1009;          /* ERROR_BADDB: the registry cannot be read */

// Reads in binary 8 KiB chunks; a failed open returns false with fopen's errno, which loadRegistry
// and loadIni test for ENOENT. The "e" in the mode sets close-on-exec in glibc.
bool readWhole(const std::string &path, std::string *bytes)
{
    FILE *f = fopen(path.c_str(), "rbe");
    if (!f)
        return false;
    char buf[8192];
    size_t n;
    bytes->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The format attribute lets the compiler check each complain call's arguments against its format.
void complain(const std::string &file, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

void complain(const std::string &file, int line, const char *fmt, ...)
{
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    // A line of 0 marks a message about the whole file, printed without a line number.
    if (line > 0)
        fprintf(stderr, "simulated host: %s:%d: %s\n", file.c_str(), line, msg);
    else
        fprintf(stderr, "simulated host: %s: %s\n", file.c_str(), msg);
}

// Splits on '\n' and strips one trailing '\r' per line. For example "a\r\nb\n" gives "a" and "b":
// the empty piece after the final newline is dropped, while empty lines inside are kept. Empty
// input gives no lines.
std::vector<std::string> splitLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t nl = bytes.find('\n', start);
        std::string line = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Strips only spaces and tabs; a line of nothing else becomes empty.
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* A quoted text starting at s[*pos] == '"'; \\ and \" are the only escapes. The second byte
 * of a double-byte character is taken as it is. */
bool parseQuoted(const std::string &s, size_t *pos, std::string *out, const char **why)
{
    // Parsing starts just past the opening quote; on success *pos moves past the closing quote.
    size_t i = *pos + 1;
    out->clear();
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        // A lead byte takes the next byte with it, so a second byte of 0x5C or 0x22 is neither an
        // escape nor the end of the text. A lead byte that is the string's last byte is taken as a
        // plain byte.
        if (isLeadByte(c) && i + 1 < s.size()) {
            out->append(s, i, 2);
            i += 2;
            continue;
        }
        if (c == '\\') {
            if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
                *out += s[i + 1];
                i += 2;
                continue;
            }
            *why = "unknown escape in a quoted text (only \\\\ and \\\" are allowed)";
            return false;
        }
        *out += static_cast<char>(c);
        ++i;
    }
    *why = "quoted text without its closing quote";
    return false;
}

// Linear search with ASCII case folding. The pointer points into the vector, so a push_back can
// invalidate it; loadRegistry takes cur afresh after each push.
RegKeyData *findKey(std::vector<RegKeyData> &keys, const std::string &path)
{
    for (RegKeyData &k : keys)
        if (equalNoCase(k.path, path))
            return &k;
    return nullptr;
}

/* Reads registry.reg; false (after a message naming file and line) when it is malformed. */
bool loadRegistry(const std::string &file, std::vector<RegKeyData> *keys)
{
    std::string bytes;
    if (!readWhole(file, &bytes)) {
        if (errno == ENOENT)
            return true;    /* no registry file: a host without keys */
        complain(file, 0, "cannot be read: %s", strerror(errno));
        return false;
    }
    std::vector<std::string> lines = splitLines(bytes);
    static const char kRoot[] = "HKEY_LOCAL_MACHINE";
    RegKeyData *cur = nullptr;
    // Blank lines and ';' comments may come before the header; the first other line must be
    // exactly REGEDIT4.
    bool header = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i + 1);
        std::string line = trim(lines[i]);
        if (line.empty() || line[0] == ';')
            continue;
        if (!header) {
            if (line != "REGEDIT4") {
                complain(file, lineNo, "the first line must be REGEDIT4");
                return false;
            }
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') {
                complain(file, lineNo, "a key line must end with ]");
                return false;
            }
            // For example "[HKEY_LOCAL_MACHINE\Software\X]" gives root "HKEY_LOCAL_MACHINE" and is
            // stored as "Software\X"; "[HKEY_LOCAL_MACHINE]" alone is stored as "".
            std::string path = line.substr(1, line.size() - 2);
            std::string root = path.substr(0, path.find('\\'));
            if (!equalNoCase(root, kRoot)) {
                complain(file, lineNo, "only keys under HKEY_LOCAL_MACHINE are supported");
                return false;
            }
            path = path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
            // A key named a second time, in any case, reopens the same entry, so its values merge.
            cur = findKey(*keys, path);
            if (!cur) {
                keys->push_back(RegKeyData{path, {}});
                cur = &keys->back();
            }
            continue;
        }
        if (line[0] != '"' && line[0] != '@') {
            complain(file, lineNo, "expected a key [..], a value \"name\"=... or @=...");
            return false;
        }
        if (!cur) {
            complain(file, lineNo, "a value before the first key");
            return false;
        }
        RegValue v;
        size_t pos = 0;
        const char *why = nullptr;
        if (line[0] == '@') {
            // '@' stands for the default value, whose name stays empty.
            pos = 1;
        } else if (!parseQuoted(line, &pos, &v.name, &why)) {
            complain(file, lineNo, "%s", why);
            return false;
        }
        if (pos >= line.size() || line[pos] != '=') {
            complain(file, lineNo, "expected = after the value name");
            return false;
        }
        ++pos;
        std::string rest = line.substr(pos);
        if (!rest.empty() && rest[0] == '"') {
            size_t p = 0;
            if (!parseQuoted(rest, &p, &v.data, &why)) {
                complain(file, lineNo, "%s", why);
                return false;
            }
            if (!trim(rest.substr(p)).empty()) {
                complain(file, lineNo, "text after the closing quote");
                return false;
            }
            v.type = VXP_REG_SZ;
            // Text values are stored with their terminating NUL.
            v.data += '\0';
        } else if (rest.compare(0, 6, "dword:") == 0) {
            std::string digits = trim(rest.substr(6));
            if (digits.empty() || digits.size() > 8) {
                complain(file, lineNo, "dword: takes 1 to 8 hex digits");
                return false;
            }
            uint32_t n = 0;
            for (char c : digits) {
                int d = hexDigit(c);
                if (d < 0) {
                    complain(file, lineNo, "dword: takes 1 to 8 hex digits");
                    return false;
                }
                n = n * 16 + static_cast<uint32_t>(d);
            }
            v.type = VXP_REG_DWORD;
            // Stored little-endian: "dword:0000012c" is 300, which becomes the bytes 2C 01 00 00.
            for (int b = 0; b < 4; ++b)
                v.data += static_cast<char>((n >> (8 * b)) & 0xFF);
        } else if (rest.compare(0, 3, "hex") == 0) {
            size_t p = 3;
            v.type = VXP_REG_BINARY;
            // "hex:" gives REG_BINARY; "hex(n):" stores n, read in hex, as the value's type.
            if (p < rest.size() && rest[p] == '(') {
                size_t close = rest.find(')', p);
                // A missing ')' leaves t empty, which is reported as a bad type number.
                std::string t = close == std::string::npos ? std::string() : rest.substr(p + 1, close - p - 1);
                if (t.empty() || t.size() > 8) {
                    complain(file, lineNo, "hex(n): needs a hex type number");
                    return false;
                }
                unsigned long type = 0;
                for (char c : t) {
                    int d = hexDigit(c);
                    if (d < 0) {
                        complain(file, lineNo, "hex(n): needs a hex type number");
                        return false;
                    }
                    type = type * 16 + static_cast<unsigned long>(d);
                }
                v.type = type;
                p = close + 1;
            }
            if (p >= rest.size() || rest[p] != ':') {
                complain(file, lineNo, "expected : after hex");
                return false;
            }
            std::string list = rest.substr(p + 1);
            /* a line ending in a backslash continues on the next one */
            while (!trim(list).empty() && trim(list).back() == '\\') {
                list = trim(list);
                list.pop_back();
                if (i + 1 >= lines.size()) {
                    complain(file, lineNo, "continued hex list at the end of the file");
                    return false;
                }
                list += trim(lines[++i]);
            }
            list = trim(list);
            size_t q = 0;
            while (q < list.size()) {
                // find returning npos makes the length huge, so substr takes the rest of the list.
                // Each item must be exactly two hex digits once spaces are trimmed; "hex:" with
                // nothing after it gives empty data.
                std::string item = trim(list.substr(q, list.find(',', q) - q));
                size_t comma = list.find(',', q);
                if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0) {
                    complain(file, static_cast<int>(i + 1), "a hex list takes two-digit hex bytes separated by commas");
                    return false;
                }
                v.data += static_cast<char>(hexDigit(item[0]) * 16 + hexDigit(item[1]));
                if (comma == std::string::npos)
                    break;
                q = comma + 1;
                if (q >= list.size()) {
                    complain(file, static_cast<int>(i + 1), "a hex list must not end with a comma");
                    return false;
                }
            }
        } else {
            complain(file, lineNo, "unknown value form (use \"text\", dword:, hex: or hex(n):)");
            return false;
        }
        // A value named twice in the same key keeps the later type and data.
        bool replaced = false;
        for (RegValue &old : cur->values)
            if (equalNoCase(old.name, v.name)) {
                old.type = v.type;      /* the name keeps its first spelling */
                old.data = v.data;
                replaced = true;
                break;
            }
        if (!replaced)
            cur->values.push_back(v);
    }
    // A file holding only blank and comment lines is refused, while an empty file is accepted as a
    // host without keys.
    if (!header && !lines.empty()) {
        complain(file, 1, "the first line must be REGEDIT4");
        return false;
    }
    return true;
}

// Decimal only, with no sign or spaces. The limit of 10 digits keeps n within unsigned long long
// before the max test.
bool parseUnsigned(const std::string &s, unsigned long max, unsigned long *out)
{
    if (s.empty() || s.size() > 10)
        return false;
    unsigned long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > max)
        return false;
    *out = static_cast<unsigned long>(n);
    return true;
}

// inet_pton accepts only four dotted decimal parts; the address is kept in network byte order.
bool parseDotted(const std::string &s, uint32_t *addr)
{
    struct in_addr a;
    if (inet_pton(AF_INET, s.c_str(), &a) != 1)
        return false;
    *addr = a.s_addr;
    return true;
}

// Empty items are kept: "" gives one empty item and "a,,b" gives "a", "" and "b".
std::vector<std::string> splitList(const std::string &s)
{
    std::vector<std::string> items;
    size_t p = 0;
    while (p <= s.size()) {
        size_t c = s.find(',', p);
        items.push_back(trim(s.substr(p, c == std::string::npos ? std::string::npos : c - p)));
        if (c == std::string::npos)
            break;
        p = c + 1;
    }
    return items;
}

// A missing host.ini leaves the defaults. Sections and keys are compared in lower case, values
// keep their case, and comments start with ';' or '#'.
bool loadIni(const std::string &file, Host *h)
{
    std::string bytes;
    if (!readWhole(file, &bytes)) {
        if (errno == ENOENT)
            return true;
        complain(file, 0, "cannot be read: %s", strerror(errno));
        return false;
    }
    std::vector<std::string> lines = splitLines(bytes);
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i + 1);
        std::string line = trim(lines[i]);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                complain(file, lineNo, "a section line must end with ]");
                return false;
            }
            section = lowerAscii(trim(line.substr(1, line.size() - 2)));
            static const char *const known[] = {"os", "user", "net", "resolve", "reverse", "snmp", "fault"};
            bool ok = false;
            for (const char *k : known)
                ok = ok || section == k;
            if (!ok) {
                complain(file, lineNo, "unknown section [%s]", section.c_str());
                return false;
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) {
            complain(file, lineNo, section.empty() ? "a setting before the first section" : "expected key=value");
            return false;
        }
        std::string key = lowerAscii(trim(line.substr(0, eq)));
        std::string value = trim(line.substr(eq + 1));
        unsigned long n = 0;
        bool bad = false;
        // The version is "major.minor" with each part 0 to 255, or "fail". A bad value still
        // stores ma and mi, but the file is then rejected.
        if (section == "os" && key == "version") {
            if (value == "fail") {
                h->versionFails = true;
            } else {
                size_t dot = value.find('.');
                unsigned long ma = 0, mi = 0;
                if (dot == std::string::npos || !parseUnsigned(value.substr(0, dot), 255, &ma) ||
                    !parseUnsigned(value.substr(dot + 1), 255, &mi))
                    bad = true;
                h->major = ma;
                h->minor = mi;
            }
        } else if (section == "user" && key == "administrator") {
            bad = value != "0" && value != "1";
            h->administrator = value == "1";
        } else if (section == "net" && key == "addresses") {
            // haveAddresses is set even for an empty value, so an empty list differs from no
            // setting at all.
            h->haveAddresses = true;
            if (!value.empty())
                for (const std::string &item : splitList(value)) {
                    size_t slash = item.find('/');
                    unsigned long bits = 24;
                    AddrRow row{};
                    if (!parseDotted(item.substr(0, slash), &row.addr) ||
                        (slash != std::string::npos && !parseUnsigned(item.substr(slash + 1), 32, &bits))) {
                        bad = true;
                        break;
                    }
                    // A prefix without a slash means /24. For example "/20" shifts 0xFFFFFFFF left
                    // by 12 to 0xFFFFF000, which is stored in network order. /0 is handled apart
                    // because a 32-bit shift by 32 is undefined.
                    row.mask = bits == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - bits));
                    h->addresses.push_back(row);
                }
        } else if (section == "net" && key == "wsastartup") {
            bad = !parseUnsigned(value, 99999, &n);
            h->wsaStartupError = static_cast<int>(n);
        } else if (section == "resolve" && !key.empty()) {
            uint32_t a;
            if (!value.empty())
                for (const std::string &item : splitList(value))
                    bad = bad || !parseDotted(item, &a);
            h->resolve[key] = value;
        } else if (section == "reverse") {
            uint32_t a;
            // The key must be a dotted address and the name it maps to must not be empty.
            bad = !parseDotted(key, &a) || value.empty();
            h->reverse[key] = value;
        } else if (section == "snmp" && key == "port") {
            bad = !parseUnsigned(value, 65535, &n) || n == 0;
            h->snmpPort = static_cast<int>(n);
        } else if (section == "fault" && key == "writefail") {
            bad = value.empty();
            h->writeFailPath = value;
        } else if (section == "fault" && key == "childwritefail") {
            // Repeated childwritefail lines add to the list; an empty item makes the line bad.
            for (const std::string &item : splitList(value)) {
                bad = bad || item.empty();
                h->childWriteFailPaths.push_back(item);
            }
        } else if (section == "fault" && key == "tcptimeout") {
            // Items are "address" or "address:port"; a missing port is kept as 0.
            for (const std::string &item : splitList(value)) {
                size_t colon = item.find(':');
                uint32_t a;
                unsigned long port = 0;
                if (!parseDotted(item.substr(0, colon), &a) ||
                    (colon != std::string::npos && !parseUnsigned(item.substr(colon + 1), 65535, &port))) {
                    bad = true;
                    break;
                }
                h->tcpTimeouts.push_back({a, static_cast<int>(port)});
            }
        } else if (section == "fault" && key == "ipaddrtable") {
            bad = !parseUnsigned(value, 0x7FFFFFFF, &n) || n == 0;
            h->ipAddrTableError = static_cast<long>(n);
        } else {
            complain(file, lineNo, "unknown setting %s in [%s]", key.c_str(), section.c_str());
            return false;
        }
        // Any bad value or unknown key stops the whole file; currentHost then drops every setting
        // already read from it.
        if (bad) {
            complain(file, lineNo, "bad value for %s in [%s]", key.c_str(), section.c_str());
            return false;
        }
    }
    return true;
}

/* The host as read for one value of VXAUDIT_HOST: a file status per call would cost more
 * than many of the calls themselves (a socket send, a path mapping). */
struct Cache {
    // Guards every field; the cached host stays valid while VXAUDIT_HOST keeps the same bare state
    // and folder.
    std::mutex lock;
    bool loaded = false;
    bool bare = true;
    std::string dir;
    // Points to const, so a caller still holding an earlier snapshot keeps it unchanged after a
    // reload.
    std::shared_ptr<const Host> host;
};

Cache &cache()
{
    // A function-local static is built once, safely even when threads call this at the same time.
    static Cache c;
    return c;
}

} // namespace

bool isLeadByte(unsigned char c)
{
    // The CP932 lead-byte ranges; the byte after a lead byte is never read on its own.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool equalNoCase(const std::string &a, const std::string &b)
{
    // Only ASCII letters fold, so strings of different length never match. A double-byte pair is
    // detected from a's bytes and must match b byte for byte.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (isLeadByte(x) && i + 1 < a.size()) {
            /* a double-byte character has no case: 0x83 0x41 is not 0x83 0x61 */
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// VXAUDIT_HOST is read on every call, and files are reread only when it changes or after
// forgetHostFiles. Trailing slashes are trimmed, but "/" is kept.
std::shared_ptr<const Host> currentHost()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    const char *env = getenv("VXAUDIT_HOST");
    bool bare = env == nullptr || *env == '\0';
    std::string dir = bare ? std::string() : std::string(env);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (c.loaded && c.bare == bare && c.dir == dir)
        return c.host;

    auto h = std::make_shared<Host>();
    h->bare = bare;
    h->dir = dir;
    if (!bare) {
        struct stat st;
        // A missing folder only gives a message. Both files then read as absent, which leaves a
        // non-bare host with no keys and default settings.
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            complain(dir, 0, "VXAUDIT_HOST names no folder");
        if (!loadRegistry(dir + "/registry.reg", &h->keys)) {
            h->registryError = kErrorBadDb;
            h->keys.clear();
        }
        // A bad host.ini discards every ini setting, including those read before the bad line. The
        // registry result is kept, iniError records the failure and administrator is set false.
        if (!loadIni(dir + "/host.ini", h.get())) {
            Host fresh;
            fresh.bare = false;
            fresh.dir = dir;
            fresh.registryError = h->registryError;
            fresh.keys = h->keys;
            fresh.iniError = VXP_ERROR_BAD_FORMAT;
            fresh.administrator = false;
            *h = fresh;
        }
    }
    // The new snapshot replaces the cache while the lock is still held, so callers never see a
    // half-built host.
    c.loaded = true;
    c.bare = bare;
    c.dir = dir;
    c.host = h;
    return c.host;
}

void forgetHostFiles()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    // The next currentHost call rereads both files even if VXAUDIT_HOST has not changed; snapshots
    // already handed out stay as they were.
    c.loaded = false;
}

bool mapPath(const char *winPath, std::string *out, long *err)
{
    out->clear();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(winPath ? winPath : "");
    // A drive letter maps into the host folder. For example "C:\x\y" becomes dir +
    // "/drives/c/x/y", and "C:x" becomes dir + "/drives/c/x". A bare host has no drives and gives
    // PATH_NOT_FOUND.
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        std::shared_ptr<const Host> h = currentHost();
        if (h->bare) {
            if (err)
                *err = VXP_ERROR_PATH_NOT_FOUND;
            return false;
        }
        *out = h->dir + "/drives/";
        *out += static_cast<char>(p[0] | 0x20);
        p += 2;
        if (*p != '\\')
            *out += '/';
    }
    size_t fixed = out->size();
    for (; *p; ++p) {
        // Pairs are copied whole, so a second byte of 0x5C is not turned into '/'.
        if (isLeadByte(*p) && p[1] != '\0') {
            *out += static_cast<char>(*p++);
            *out += static_cast<char>(*p);
        } else {
            *out += *p == '\\' ? '/' : static_cast<char>(*p);
        }
    }
    matchNameCase(out, fixed);
    return true;
}

long mapFilePath(const char *winPath, std::string *out)
{
    long e = 0;
    if (!mapPath(winPath, out, &e))
        return e;
    // An empty path maps to an empty string, which is reported as PATH_NOT_FOUND.
    return out->empty() ? static_cast<long>(VXP_ERROR_PATH_NOT_FOUND) : 0;
}

namespace {

/* Whether name holds a letter that another case could match (the second byte of a CP932
 * double-byte character is none). */
bool hasLetter(const std::string &name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The second byte of a pair is skipped, so a name made only of double-byte characters and
        // digits never starts a folder scan.
        if (isLeadByte(c) && i + 1 < name.size())
            ++i;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    }
    return false;
}

/* The entry of folder dir whose name equals name without regard to case; of several, the
 * lowest in byte order, so the choice does not depend on the folder's order. */
bool findNoCase(const std::string &dir, const std::string &name, std::string *found)
{
    // An empty folder path means the current directory.
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        std::string n(e->d_name);
        if (equalNoCase(n, name) && (!any || n < *found)) {
            *found = n;
            any = true;
        }
    }
    closedir(d);
    return any;
}

} // namespace

void matchNameCase(std::string *path, size_t fixed)
{
    struct stat st;
    // A path that exists exactly as written is left alone, so lookups cost one lstat in the usual
    // case.
    if (lstat(path->c_str(), &st) == 0)
        return;
    /* the deepest folder that exists as written; the names after it are looked up */
    size_t known = path->size();
    for (;;) {
        // The search moves back one '/' at a time and stops at fixed. For example, with fixed
        // ending at "/h/drives/c" and "Data" missing as written, known becomes the length of
        // "/h/drives/c".
        known = known > fixed ? path->rfind('/', known - 1) : std::string::npos;
        if (known == std::string::npos || known <= fixed) {
            known = fixed;
            break;
        }
        if (lstat(path->substr(0, known).c_str(), &st) == 0)
            break;
    }
    std::string out = path->substr(0, known);
    size_t i = known;
    while (i < path->size()) {
        if ((*path)[i] == '/') {
            out += '/';
            ++i;
            continue;
        }
        size_t end = path->find('/', i);
        if (end == std::string::npos)
            end = path->size();
        std::string name = path->substr(i, end - i), match;
        // Each name after the known folder is tried as written, then under other case. With folder
        // "data" and file "log.txt", "Data/Log.txt" becomes "data/log.txt".
        if (lstat((out + name).c_str(), &st) != 0) {
            if (!hasLetter(name) || !findNoCase(out, name, &match)) {
                /* missing under any case: the rest stays as written (a name to create) */
                out.append(*path, i, std::string::npos);
                break;
            }
            name = match;
        }
        out += name;
        i = end;
    }
    *path = out;
}

// ENOENT is split by the parent folder: "/h/drives/c/nodir/x" with nodir missing gives
// PATH_NOT_FOUND, and a missing file in an existing folder gives FILE_NOT_FOUND. A name without a
// slash, or an empty one, gives FILE_NOT_FOUND.
long fileError(int e, const std::string &mapped)
{
    switch (e) {
    case ENOENT: {
        std::string dir = mapped;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos)
            return VXP_ERROR_FILE_NOT_FOUND;
        dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return VXP_ERROR_PATH_NOT_FOUND;
        return VXP_ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
        return VXP_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return VXP_ERROR_ACCESS_DENIED;
    case EEXIST:
        return VXP_ERROR_FILE_EXISTS;
    // On Linux EWOULDBLOCK is EAGAIN, which a non-blocking flock returns when another holder has
    // the file.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return VXP_ERROR_SHARING_VIOLATION;
    case ENOSPC:
        return 112;     /* ERROR_DISK_FULL */
    case EMFILE:
    case ENFILE:
        return 4;       /* ERROR_TOO_MANY_OPEN_FILES */
    case ENOMEM:
        return VXP_ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return 206;     /* ERROR_FILENAME_EXCED_RANGE */
    case EINVAL:
        return VXP_ERROR_INVALID_PARAMETER;
    case ENOEXEC:
        return 193;     /* ERROR_BAD_EXE_FORMAT */
    default:
        return 31;      /* ERROR_GEN_FAILURE */
    }
}

int wsaError(int e)
{
    switch (e) {
    case ECONNREFUSED: return VXP_WSAECONNREFUSED;
    case ETIMEDOUT: return VXP_WSAETIMEDOUT;
    case EHOSTUNREACH: return VXP_WSAEHOSTUNREACH;
    case ENETUNREACH: return 10051;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case EACCES: return 10013;
    case EMFILE: return 10024;
    case ENOBUFS: return 10055;
    case EAFNOSUPPORT: return 10047;
    case EMSGSIZE: return 10040;
    case ECONNRESET: return 10054;
    case EISCONN: return 10056;
    case EINTR: return 10004;
    default: return 10022;  /* WSAEINVAL */
    }
}

void holdShared(int fd)
{
    // A blocking shared flock retried after signals: it waits while vxp_remove or vxp_rename holds
    // the exclusive lock, which they keep only around their unlink or rename.
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
}

std::vector<std::string> childEnvironment(const std::vector<std::string> &extra)
{
    // An entry is dropped when an item of extra has the same name up to and including '='. The
    // match is case-sensitive, so "TMP=/x" replaces "TMP=..." but not "tmp=...". Items of extra
    // follow the kept entries, in their own order.
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const std::string &x : extra) {
            size_t n = x.find('=');
            if (entry.compare(0, n + 1, x, 0, n + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string &x : extra)
        env.push_back(x);
    return env;
}

} // namespace vxposix
