// ber.cpp - bounded BER reading and writing for SNMPv1 messages, OID arcs and their texts.
#include "ber.h"

#include <stdio.h>
#include <string.h>

namespace ber {

Reader reader(const unsigned char *data, size_t length)
{
    Reader r;
    r.data = data;
    r.pos = 0;
    r.end = length;
    r.failed = false;
    r.failAt = 0;
    return r;
}

// Keeps the first failure's position, so later failures cannot move it. It returns false so
// callers can return its result directly.
static bool fail(Reader &r, size_t at)
{
    if (!r.failed) {
        r.failed = true;
        r.failAt = at;
    }
    return false;
}

// On success, r moves past the element and content becomes a reader over the same bytes, bounded
// to the value. A reader that has failed stays failed.
bool readTlv(Reader &r, unsigned char *tag, Reader *content)
{
    if (r.failed)
        return false;
    size_t start = r.pos;
    if (r.end - r.pos < 2)
        return fail(r, r.pos);
    unsigned char t = r.data[r.pos];
    // Multi-byte tag numbers never occur in SNMPv1.
    if ((t & 0x1F) == 0x1F)
        return fail(r, start);
    unsigned char first = r.data[r.pos + 1];
    size_t p = r.pos + 2;
    size_t len;
    if (first < 0x80) {
        len = first;
    } else {
        // The long form gives n big-endian length bytes, at most 4, so the length fits in 32 bits.
        // 0x82 0x01 0x2C means n = 2 and len = 300.
        size_t n = first & 0x7F;
        // 0x80 is the indefinite form, which BER for SNMP does not allow.
        if (n == 0 || n > 4)
            return fail(r, start + 1);
        if (r.end - p < n)
            return fail(r, start + 1);
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | r.data[p + i];
        p += n;
        len = v;
    }
    // Compares with the bytes that remain rather than adding p + len, so a huge length cannot
    // wrap.
    if (len > r.end - p)
        return fail(r, start + 1);
    *tag = t;
    content->data = r.data;
    content->pos = p;
    content->end = p + len;
    content->failed = false;
    content->failAt = 0;
    r.pos = p + len;
    return true;
}

bool expectTlv(Reader &r, unsigned char tag, Reader *content)
{
    size_t start = r.pos;
    unsigned char t;
    if (!readTlv(r, &t, content))
        return false;
    // On a tag mismatch, the position returns to the element's start and the failure is recorded
    // there.
    if (t != tag) {
        r.pos = start;
        return fail(r, start);
    }
    return true;
}

bool atEnd(Reader &r)
{
    if (r.failed)
        return false;
    // Bytes left over count as a failure at their position.
    if (r.pos != r.end)
        return fail(r, r.pos);
    return true;
}

bool integerValue(Reader &v, int64_t *out)
{
    size_t n = v.end - v.pos;
    if (n == 0 || n > 8)
        return fail(v, v.pos);
    const unsigned char *p = v.data + v.pos;
    // Sign extension: the top bit pre-fills u with ones. 0xFF 0x7F gives -129.
    uint64_t u = (p[0] & 0x80) ? ~(uint64_t)0 : 0;
    for (size_t i = 0; i < n; ++i)
        u = (u << 8) | p[i];
    *out = (int64_t)u;
    v.pos = v.end;
    return true;
}

bool oidValue(Reader &v, Arcs *arcs)
{
    arcs->clear();
    size_t p = v.pos;
    if (p == v.end)
        return fail(v, p);
    bool firstSub = true;
    while (p < v.end) {
        // The first octet of a subidentifier may not be 0x80: that would be a padded encoding.
        if (v.data[p] == 0x80)
            return fail(v, p);
        uint64_t sub = 0;
        size_t subStart = p;
        for (;;) {
            if (p >= v.end)
                return fail(v, subStart);
            unsigned char b = v.data[p++];
            sub = (sub << 7) | (b & 0x7F);
            // The first subidentifier carries 40 * first + second and may exceed 32 bits by 80.
            if (sub > 0xFFFFFFFFull + 80)
                return fail(v, subStart);
            if (!(b & 0x80))
                break;
        }
        if (firstSub) {
            // The first subidentifier holds two arcs. Below 40 it is arc 0, below 80 arc 1,
            // otherwise arc 2 with the rest; 43 gives 1.3.
            uint64_t a = sub < 40 ? 0 : sub < 80 ? 1 : 2;
            uint64_t b = sub - 40 * a;
            if (b > 0xFFFFFFFFull)
                return fail(v, subStart);
            arcs->push_back((uint32_t)a);
            arcs->push_back((uint32_t)b);
            firstSub = false;
        } else {
            if (sub > 0xFFFFFFFFull)
                return fail(v, subStart);
            // MAX_ARCS is checked only from the third arc on; the first two are always stored.
            if (arcs->size() >= MAX_ARCS)
                return fail(v, subStart);
            arcs->push_back((uint32_t)sub);
        }
    }
    v.pos = v.end;
    return true;
}

static void putLength(std::vector<unsigned char> &out, size_t length)
{
    // The short form is used below 128. Otherwise 0x80 plus the byte count comes first, then the
    // bytes big-endian; 300 gives 0x82 0x01 0x2C.
    if (length < 0x80) {
        out.push_back((unsigned char)length);
        return;
    }
    unsigned char bytes[sizeof(size_t)];
    int n = 0;
    while (length > 0) {
        bytes[n++] = (unsigned char)(length & 0xFF);
        length >>= 8;
    }
    out.push_back((unsigned char)(0x80 | n));
    while (n > 0)
        out.push_back(bytes[--n]);
}

void putTlv(std::vector<unsigned char> &out, unsigned char tag, const unsigned char *value,
            size_t length)
{
    out.push_back(tag);
    putLength(out, length);
    if (length > 0)
        out.insert(out.end(), value, value + length);
}

void putInteger(std::vector<unsigned char> &out, unsigned char tag, int64_t value)
{
    unsigned char bytes[9];
    int n = 0;
    uint64_t u = (uint64_t)value;
    for (int i = 7; i >= 0; --i)
        bytes[n++] = (unsigned char)(u >> (8 * i));
    // Minimal two's complement: drop leading bytes that only repeat the sign.
    int start = 0;
    // 128 keeps two bytes, 00 80, because 80 alone would read as negative. -1 is a single FF and 0
    // a single 00.
    while (start < 7 && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80)) ||
                         (bytes[start] == 0xFF && (bytes[start + 1] & 0x80))))
        ++start;
    putTlv(out, tag, bytes + start, (size_t)(8 - start));
}

// Needs at least two arcs and a first arc of 0 to 2. The second arc must be below 40 unless the
// first is 2, so the pair folds into one subidentifier that reads back the same.
bool arcsEncodable(const Arcs &arcs)
{
    if (arcs.size() < 2 || arcs.size() > MAX_ARCS)
        return false;
    if (arcs[0] > 2)
        return false;
    if (arcs[0] < 2 && arcs[1] >= 40)
        return false;
    return true;
}

static void putSub(std::vector<unsigned char> &out, uint64_t sub)
{
    unsigned char bytes[10];
    int n = 0;
    do {
        bytes[n++] = (unsigned char)(sub & 0x7F);
        sub >>= 7;
    } while (sub > 0);
    // The 7-bit groups are stored least significant first and emitted most significant first, with
    // 0x80 on all but the last. 300 gives 0x82 0x2C.
    while (n > 1)
        out.push_back((unsigned char)(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

bool putOid(std::vector<unsigned char> &out, const Arcs &arcs)
{
    // Appends nothing when the arcs cannot be encoded.
    if (!arcsEncodable(arcs))
        return false;
    std::vector<unsigned char> v;
    // Folds the first two arcs, so 1.3 becomes 43.
    putSub(v, (uint64_t)arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i)
        putSub(v, arcs[i]);
    putTlv(out, TAG_OID, v.data(), v.size());
    return true;
}

// Digits and dots from text up to its end: appends the arcs; false on anything else.
static bool appendDotted(const char *text, Arcs *arcs)
{
    const char *p = text;
    for (;;) {
        // Each arc must start with a digit, so an empty text, a leading or trailing dot, or two
        // dots in a row all fail.
        if (*p < '0' || *p > '9')
            return false;
        uint64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (uint64_t)(*p - '0');
            if (v > 0xFFFFFFFFull)
                return false;
            ++p;
        }
        if (arcs->size() >= MAX_ARCS)
            return false;
        arcs->push_back((uint32_t)v);
        if (*p == '\0')
            return true;
        if (*p != '.')
            return false;
        ++p;
    }
}

bool parseDotted(const char *text, Arcs *arcs)
{
    arcs->clear();
    arcs->reserve(32); // enough for the OIDs of a walk without growing
    // On false, arcs may still hold the arcs read before the failure.
    if (text == nullptr || !appendDotted(text, arcs))
        return false;
    return arcsEncodable(*arcs);
}

void appendArcs(std::string &s, const Arcs &arcs, size_t from)
{
    // Every value of a walk passes here several times: digits by hand, not by printf.
    for (size_t i = from; i < arcs.size(); ++i) {
        char num[16];
        char *p = num + sizeof num;
        uint32_t v = arcs[i];
        do {
            *--p = (char)('0' + v % 10);
            v /= 10;
        } while (v != 0);
        // A dot goes before every arc but index 0. Starting from 1 on 1.3.6 therefore gives
        // ".3.6", ready to follow a prefix.
        if (i != 0)
            *--p = '.';
        s.append(p, (size_t)(num + sizeof num - p));
    }
}

std::string dotted(const Arcs &arcs)
{
    std::string s;
    appendArcs(s, arcs, 0);
    return s;
}

// Lexicographic by arc, with a prefix sorting first: 1.3 sorts before 1.3.6. Returns -1, 0 or 1.
int compareArcs(const Arcs &a, const Arcs &b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace ber
