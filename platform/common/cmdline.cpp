/*
 * Windows command lines: quoting one argument and splitting a line, by the rules of the
 * Windows C runtime. Both routines treat a CP932 double-byte
 * character as a unit, as the runtime does under code page 932: its second byte may be
 * 0x5C and is then no backslash.
 */
#include "vxplat.h"

#include <string>

namespace {

bool isLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool isTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

struct Out {
    char *buf;
    size_t size;
    size_t len;
    void put(char c)
    {
        if (size > 0 && len < size - 1)
            buf[len] = c;
        ++len;
    }
    void putN(char c, size_t n)
    {
        while (n-- > 0)
            put(c);
    }
};

} // namespace

size_t vxp_quoteArg(const char *value, char *out, size_t size)
{
    return vxp_quoteArgEx(value, 0, out, size);
}

int vxp_cp932Flaw(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    for (; *p != '\0'; ++p) {
        if (!isLeadByte(*p))
            continue;
        if (p[1] == '\0')
            return VXP_CP932_ENDS_IN_LEAD;
        if (!isTrailByte(p[1]))
            return VXP_CP932_BAD_PAIR;
        ++p;
    }
    return vxp_cmdLineKeeps(text ? text : "") ? VXP_CP932_WHOLE : VXP_CP932_CHANGED;
}

size_t vxp_quoteArgEx(const char *value, int always, char *out, size_t size)
{
    Out o{out, size, 0};
    const unsigned char *v = reinterpret_cast<const unsigned char *>(value ? value : "");
    bool quote = always != 0 || *v == '\0';
    for (const unsigned char *p = v; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '"')
            quote = true;

    if (!quote) {
        for (const unsigned char *p = v; *p; ++p)
            o.put(static_cast<char>(*p));
    } else {
        o.put('"');
        size_t slashes = 0;
        for (const unsigned char *p = v; *p; ++p) {
            if (*p == '\\') {
                ++slashes;
                continue;
            }
            if (*p == '"') {
                // backslashes before a quote stand for half their number: double them,
                // then one more escapes the quote itself
                o.putN('\\', slashes * 2 + 1);
                o.put('"');
            } else {
                o.putN('\\', slashes);
                o.put(static_cast<char>(*p));
                if (isLeadByte(*p) && p[1] != '\0')
                    o.put(static_cast<char>(*++p));
            }
            slashes = 0;
        }
        // the closing quote must not be escaped by trailing backslashes
        o.putN('\\', slashes * 2);
        o.put('"');
    }
    if (size > 0)
        out[o.len < size ? o.len : size - 1] = '\0';
    return o.len;
}

int vxp_splitCmdLine(const char *cmdline, void (*emit)(const char *arg, size_t len, void *ctx),
                     void *ctx)
{
    if (cmdline == nullptr)
        return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cmdline);
    std::string arg;
    int count = 0;

    // The program name: the quoted text up to the next quote (no escapes), or everything up
    // to the first blank or control character.
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            arg += static_cast<char>(*p++);
        if (*p == '"')
            ++p;
    } else {
        while (*p > ' ') {
            if (isLeadByte(*p) && p[1] != '\0')
                arg += static_cast<char>(*p++);
            arg += static_cast<char>(*p++);
        }
        if (*p != '\0')
            ++p; // the character that ended the name is not part of the arguments
    }
    if (emit)
        emit(arg.data(), arg.size(), ctx);
    ++count;

    bool inQuote = false;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        arg.clear();
        for (;;) {
            bool copy = true;
            size_t slashes = 0;
            while (*p == '\\') {
                ++p;
                ++slashes;
            }
            if (*p == '"') {
                if (slashes % 2 == 0) {
                    if (inQuote && p[1] == '"') {
                        ++p; // "" inside quotes: one literal quote, the quoted part goes on
                    } else {
                        copy = false;
                        inQuote = !inQuote;
                    }
                }
                slashes /= 2;
            }
            arg.append(slashes, '\\');
            if (*p == '\0' || (!inQuote && (*p == ' ' || *p == '\t')))
                break;
            if (copy) {
                if (isLeadByte(*p) && p[1] != '\0')
                    arg += static_cast<char>(*p++);
                arg += static_cast<char>(*p);
            }
            ++p;
        }
        if (emit)
            emit(arg.data(), arg.size(), ctx);
        ++count;
    }
    return count;
}
