// nmclass.cpp - CNMString, CNMAddress, CNMLog and the value rendering of mibfetch.
#include "nmclass.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "vxplat.h"

namespace {

char *zeroed(uint32_t capacity)
{
    // capacity + 1 cannot be had when capacity is the largest 32-bit value.
    if (capacity == UINT32_MAX)
        return nullptr;
    return (char *)calloc((size_t)capacity + 1, 1);
}

}  // namespace

// Throws code 3, with its place as detail, when the buffer cannot be had. An object never exists
// with a null buffer.
CNMString::CNMString(uint32_t cap) : buf(zeroed(cap)), capacity(cap)
{
    if (buf == nullptr)
        throw CNMExpt(3, 164, 0);
}

CNMString::CNMString(const CNMString &other) : buf(zeroed(other.capacity)), capacity(other.capacity)
{
    if (buf == nullptr)
        throw CNMExpt(3, 174, 0);
    // Copies all capacity + 1 bytes, bytes past the terminator included, so the copy matches byte
    // for byte.
    memcpy(buf, other.buf, (size_t)capacity + 1);
}

CNMString::~CNMString()
{
    free(buf);
}

// Counts to the first zero byte, so the result is at most capacity.
uint32_t CNMString::Length() const
{
    return (uint32_t)strlen(buf);
}

// Grows to exactly length when needed. Otherwise it clears the whole buffer so no tail of an
// older, longer text follows; capacity never shrinks. text must not lie inside buf, since the
// clear would erase it.
void CNMString::assign(const char *text, uint32_t length, int32_t place)
{
    if (length > capacity) {
        char *fresh = zeroed(length);
        if (fresh == nullptr)
            throw CNMExpt(3, place, 0);
        free(buf);
        buf = fresh;
        capacity = length;
    } else {
        memset(buf, 0, (size_t)capacity + 1);
    }
    memcpy(buf, text, length);
}

CNMString &CNMString::operator=(const CNMString &other)
{
    // Sizes by the other's length, not its capacity, so the target grows only as far as the text
    // needs.
    if (this != &other)
        assign(other.buf, other.Length(), 174);
    return *this;
}

CNMString &CNMString::operator=(const char *text)
{
    if (text == nullptr)
        text = "";
    size_t n = strlen(text);
    if (n >= UINT32_MAX)
        throw CNMExpt(3, 251, 0);
    // The text may lie in this very buffer; copy it before the buffer is cleared.
    if (text >= buf && text <= buf + capacity) {
        std::string copy(text, n);
        assign(copy.c_str(), (uint32_t)n, 251);
    } else {
        assign(text, (uint32_t)n, 251);
    }
    return *this;
}

CNMString &CNMString::operator+=(const char *text)
{
    if (text == nullptr)
        return *this;
    size_t add = strlen(text);
    size_t have = strlen(buf);
    // Keeps total below UINT32_MAX, the one capacity that zeroed refuses. With have 10, add 5 and
    // capacity 12, total is 15 and a 16-byte buffer replaces the old one.
    if (add >= UINT32_MAX - have)
        throw CNMExpt(3, 301, 0);
    uint32_t total = (uint32_t)(have + add);
    if (total > capacity) {
        char *fresh = zeroed(total);
        if (fresh == nullptr)
            throw CNMExpt(3, 301, 0);
        // The old bytes and text are copied before the old buffer is freed, so appending the
        // string's own Text() still works.
        memcpy(fresh, buf, have);
        memcpy(fresh + have, text, add);
        free(buf);
        buf = fresh;
        capacity = total;
    } else {
        // memmove, because text may point into buf.
        memmove(buf + have, text, add);
        buf[total] = '\0';
    }
    return *this;
}

bool CNMString::operator==(const char *text) const
{
    return text != nullptr && strcmp(buf, text) == 0;
}

CNMString CNMString::Left(uint32_t n) const
{
    if (n > Length())
        throw CNMExpt(2, 398, 0);
    // An empty left part has the default 32-byte capacity. Any other has capacity exactly n, and
    // the private constructor adopts the buffer without copying it.
    if (n == 0)
        return CNMString(32);
    char *fresh = zeroed(n);
    if (fresh == nullptr)
        throw CNMExpt(3, 406, 0);
    memcpy(fresh, buf, n);
    return CNMString(fresh, n);
}

void CNMString::Clear()
{
    memset(buf, 0, (size_t)capacity + 1);
}

void CNMAddress::SetAddr(uint32_t address)
{
    char dotted[16];
    vxp_inetNtoa(address, dotted);
    text = dotted;
    // addr changes only when the conversion gave text; otherwise it keeps its earlier value.
    if (text.Length() > 0)
        addr = (int32_t)address;
}

void CNMAddress::SetText(const char *value)
{
    text.Clear();
    addr = (int32_t)vxp_inetAddr(value != nullptr ? value : "");
    // Text stays cleared when the address reads as -1.
    if (addr != -1)
        text = value;
}

CNMLog &CNMLog::Print(const char *format, ...)
{
    char line[BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A formatting error prints nothing. A cut message still prints its first 2047 bytes.
    if (n < 0)
        return *this;
    fputs(line, stdout);
    fputc('\n', stdout);
    // No flush per line: a console shows each line at once anyway, and into a pipe or the
    // callers' capture file (written through to disk on Windows) a write per value cost more
    // than the value's request. The run's end writes what is left.
    return *this;
}

CNMString TypeName(int32_t type)
{
    static const char *const names[] = {"INTEGER", "OCTET_STRING", "OBJECT_IDENTIFIER",
                                        "NULL",    "IPADDRESS",    "COUNTER",
                                        "GAUGE",   "TIMETICKS",    "OPAQUE"};
    CNMString s(32);
    if (type >= 1 && type <= 9)
        s = names[type - 1];
    else
        s = "UNKNOWN";
    return s;
}

CNMString ValueText(const QJsnmpVarBind &b)
{
    CNMString s(32);
    char number[32];
    switch (b.type) {
    case QJSNMP_INTEGER:
        // Reads the low 32 bits as signed, so 0xFFFFFFFF prints -1.
        snprintf(number, sizeof number, "%d", (int)(int32_t)(uint32_t)b.value);
        s = number;
        return s;
    case QJSNMP_COUNTER:
    case QJSNMP_GAUGE:
    case QJSNMP_TIMETICKS:
        snprintf(number, sizeof number, "%u", (unsigned)(uint32_t)b.value);
        s = number;
        return s;
    case QJSNMP_IPADDRESS: {
        CNMAddress a;
        a.SetAddr((uint32_t)b.value);
        s = a.text;
        return s;
    }
    case QJSNMP_OCTET_STRING:
    case QJSNMP_OPAQUE:
    case QJSNMP_OBJECT_IDENTIFIER:
        break;
    default:
        s = "(null)";
        return s;
    }
    const char *bytes = (const char *)b.value;
    size_t count = 0;
    // An OID value is zero-terminated text; an octet string uses its stored length.
    if (bytes != nullptr)
        count = b.type == QJSNMP_OBJECT_IDENTIFIER ? strlen(bytes)
                                                   : (b.length > 0 ? (size_t)b.length : 0);
    // A null or empty value shows as "(null)", with its six bytes dumped.
    if (count == 0) {
        bytes = "(null)";
        count = 6;
    }
    // The value as text ends at its first zero byte; the dump shows every byte.
    char *copy = (char *)calloc(count + 1, 1);
    if (copy == nullptr)
        throw CNMExpt(3, 194, 0);
    memcpy(copy, bytes, count);
    std::string text;
    try {
        // Reserves room for the text, "[ ", three characters per byte and "]". "ab" gives "ab[ 61
        // 62 ]", 11 characters, as reserved.
        text.reserve(strlen(copy) + 3 + 3 * count);
        text = copy;
        text += "[ ";
        static const char hex[] = "0123456789abcdef";
        for (size_t i = 0; i < count; ++i) {
            unsigned char c = (unsigned char)copy[i];
            text += hex[c >> 4];
            text += hex[c & 15];
            text += ' ';
        }
        text += "]";
    } catch (const std::bad_alloc &) {
        free(copy);
        throw CNMExpt(3, 194, 0);
    }
    free(copy);
    s = text.c_str();
    return s;
}

CNMString MibToDot(const char *text)
{
    if (text == nullptr)
        throw CNMExpt(2, 44, 0);
    CNMString s(32);
    char *dotted = nullptr;
    QJsnmpError err;
    // A failed conversion leaves s empty; err is not passed on.
    if (QJsnmpMib2Dot(text, &dotted, &err)) {
        s = dotted;
        QJsnmpFree(dotted);
    }
    return s;
}

bool IsInSubtree(const char *base, const char *oid)
{
    if (base == nullptr || oid == nullptr)
        throw CNMExpt(2, 60, 0);
    CNMString d = MibToDot(oid);
    size_t n = strlen(base);
    if (n > d.Length())
        return false;
    if (memcmp(d.Text(), base, n) != 0)
        return false;
    // Whole arcs only: 1.3.6.1.2.1.2.2.1.10 is not below 1.3.6.1.2.1.2.2.1.1.
    char next = d.Text()[n];
    return next == '\0' || next == '.';
}
