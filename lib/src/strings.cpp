// Text, line and list primitives. Bytes are judged one by one; double-byte characters are
// not recognised anywhere here.
#include "vx/strings.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bounded copy that always terminates within size bytes.
void copyCut(char *dst, size_t size, const char *src)
{
    size_t len = strlen(src);
    if (len >= size)
        len = size - 1;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

unsigned char upperByte(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

// Both case-insensitive comparisons, over at most n bytes: the texts ordered as if
// upper-cased. Folded byte by byte rather than on copies, so no comparison can run out of
// memory; every byte 'a'..'z' folds, a CP932 second byte too, as with the copies.
int compareUpper(const char *s1, const char *s2, size_t n, const char *funcName)
{
    if (s1 == nullptr && s2 == nullptr)
        return 0;
    if (s1 == nullptr) {
        vxg_outTraceLog("iString1 == NULL", funcName);
        return -1;
    }
    if (s2 == nullptr)
        return 1;
    const unsigned char *a = (const unsigned char *)s1;
    const unsigned char *b = (const unsigned char *)s2;
    for (; n > 0; --n, ++a, ++b) {
        unsigned char x = upperByte(*a), y = upperByte(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == '\0')
            break;
    }
    return 0;
}

} // namespace

int vxg_getLineSize(FILE *stream)
{
    // fgetpos/fsetpos: offsets of a Windows text-mode stream do not count characters. There
    // they hold over bare-LF lines only because vxp_fopen reads such streams unbuffered.
    fpos_t start;
    if (fgetpos(stream, &start) != 0)
        return VX_LINESIZE_END;
    int c = fgetc(stream);
    if (c == EOF) {
        fsetpos(stream, &start);
        return VX_LINESIZE_END;
    }
    long n = 0;
    while (c != EOF && c != '\n') {
        if (n < INT_MAX - 5)
            ++n;
        c = fgetc(stream);
    }
    if (fsetpos(stream, &start) != 0)
        return VX_LINESIZE_END;
    return (int)n + 5;
}

void vxg_getDelimWord(uint32_t *pos, char *out, const char *text, char sep)
{
    out[0] = '\0';
    size_t len = strlen(text);
    size_t p = *pos;
    if (p >= len)
        return;
    size_t o = 0;
    while (p < len && text[p] != sep)
        out[o++] = text[p++];
    out[o] = '\0';
    if (p < len)
        ++p;
    *pos = (uint32_t)p;
}

void vxg_getSpaceWord(uint32_t *pos, const char *text, char *out)
{
    out[0] = '\0';
    size_t len = strlen(text);
    size_t p = *pos;
    if (p >= len)
        return;
    while (p < len && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    size_t o = 0;
    while (p < len && text[p] != ' ' && text[p] != '\t')
        out[o++] = text[p++];
    out[o] = '\0';
    if (p < len)
        ++p;
    *pos = (uint32_t)p;
}

int vxg_rplString(char *text, size_t size, const char *from, const char *to)
{
    if (text == nullptr || from == nullptr || from[0] == '\0')
        return VX_RC_NOMATCH;
    char *hit = strstr(text, from);
    if (hit == nullptr)
        return VX_RC_NOMATCH;
    if (to == nullptr)
        to = "";
    size_t len = strlen(text), fromLen = strlen(from), toLen = strlen(to);
    if (len - fromLen + toLen >= size) {
        vxg_outTraceLogEx("vxg_rplString", "置換後の文字列が領域を超えるエラー[%lu]", (unsigned long)size);
        return VX_RC_NG;
    }
    char *rest = hit + fromLen;
    memmove(hit + toLen, rest, strlen(rest) + 1);
    memcpy(hit, to, toLen);
    return VX_RC_OK;
}

char *vxg_delLeftSpace(char *text)
{
    if (text == nullptr)
        return text;
    size_t n = 0;
    while (text[n] != '\0' && isBlank((unsigned char)text[n]))
        ++n;
    if (n > 0)
        memmove(text, text + n, strlen(text + n) + 1);
    return text;
}

char *vxg_delRightSpace(char *text)
{
    if (text == nullptr)
        return text;
    size_t len = strlen(text);
    while (len > 0 && isBlank((unsigned char)text[len - 1]))
        --len;
    text[len] = '\0';
    return text;
}

int vxg_cmpStrni(const char *s1, const char *s2, size_t n)
{
    return compareUpper(s1, s2, n, "vxg_cmpStrni");
}

int vxg_cmpStri(const char *s1, const char *s2)
{
    return compareUpper(s1, s2, SIZE_MAX, "vxg_cmpStri");
}

void vxg_cnvUpper(char *text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; ++text)
        *text = (char)upperByte((unsigned char)*text);
}

int vxg_chkDigit(const char *text)
{
    if (text == nullptr)
        return 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
    }
    return 1;
}

int vxg_cnvDecimal(const char *text, uint32_t max, uint32_t *value)
{
    uint64_t n = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (uint64_t)(*p - '0');
        if (n > max)
            return VX_RC_FORMAT;
    }
    *value = (uint32_t)n;
    return VX_RC_OK;
}

int vxg_catCutString(char *text, size_t size, const char *add, const char *funcName, bool *cut)
{
    size_t used = strlen(text);
    size_t room = size - 1 - used;
    size_t len = strlen(add);
    if (len <= room) {
        memcpy(text + used, add, len + 1);
        return 0;
    }
    memcpy(text + used, add, room);
    text[used + room] = '\0';
    if (cut == nullptr || !*cut)
        vxg_outTraceLogEx(funcName, "%luバイトを超えるため切り詰め", (unsigned long)(size - 1));
    if (cut != nullptr)
        *cut = true;
    return 1;
}

int vxg_getEnclosedString(const char *text, const char *start, char *out, const char *end)
{
    out[0] = '\0';
    const char *hit = strstr(text, start);
    if (hit == nullptr)
        return VX_RC_NOSTARTMARK;
    const char *after = hit + strlen(start);
    memmove(out, after, strlen(after) + 1);
    char *close = strstr(out, end);
    if (close == nullptr)
        return VX_RC_NOENDMARK;
    *close = '\0';
    return VX_RC_OK;
}

void vxg_cnvEnvString(const char *src, char *dst)
{
    if (src == nullptr)
        src = "";
    copyCut(dst, VX_ENV_STRING_SIZE, src);
    for (int round = 0;; ++round) {
        char *open = strchr(dst, '%');
        if (open == nullptr)
            return;
        char *close = strchr(open + 1, '%');
        if (close == nullptr)
            return;
        if (round == VX_ENV_MAX_ROUNDS) {
            // A value that names itself would be expanded forever.
            vxg_outTraceLogEx("vxg_cnvEnvString", "環境変数展開回数超過[%s]", src);
            copyCut(dst, VX_ENV_STRING_SIZE, src);
            return;
        }
        char ref[VX_ENV_STRING_SIZE];
        size_t refLen = (size_t)(close - open) + 1;
        memcpy(ref, open, refLen); // dst holds at most 4095 bytes, so ref fits
        ref[refLen] = '\0';
        const char *value = nullptr;
        if (refLen > 2) {
            ref[refLen - 1] = '\0';
            value = vxp_getenv(ref + 1);
            ref[refLen - 1] = '%';
        }
        if (value == nullptr) {
            copyCut(dst, VX_ENV_STRING_SIZE, src);
            return;
        }
        if (vxg_rplString(dst, VX_ENV_STRING_SIZE, ref, value) != VX_RC_OK) {
            // Too long: nothing of this expansion is kept.
            copyCut(dst, VX_ENV_STRING_SIZE, src);
            return;
        }
    }
}

void vxl_traceListEvent(const char *funcName, const char *text) { vxg_outTraceLog(text, funcName); }

// ---- the index of a RecList ----

struct VxRecIndex {
    VxRecHashFn hash;
    VxRecEqualFn equal;
    int32_t covered; // records 0 .. covered-1 are in the table
    uint32_t mask;   // slots - 1; slots is a power of two
    uint32_t used;
    struct Slot {
        uint32_t hash;
        int32_t pos; // -1: empty
    } *slots;
};

namespace {

const void *recordAt(const void *items, int32_t pos, size_t size)
{
    return (const unsigned char *)items + (size_t)pos * size;
}

// The slot of the record equal to rec, or the empty slot where it would go.
uint32_t probeSlot(const VxRecIndex *ix, const void *items, size_t size, const void *rec,
                   uint32_t h)
{
    uint32_t i = h & ix->mask;
    while (ix->slots[i].pos >= 0) {
        if (ix->slots[i].hash == h && ix->equal(recordAt(items, ix->slots[i].pos, size), rec))
            return i;
        i = (i + 1) & ix->mask;
    }
    return i;
}

bool resizeSlots(VxRecIndex *ix, uint32_t slots)
{
    VxRecIndex::Slot *table = (VxRecIndex::Slot *)malloc((size_t)slots * sizeof *table);
    if (table == nullptr)
        return false;
    for (uint32_t i = 0; i < slots; ++i)
        table[i].pos = -1;
    for (uint32_t i = 0; ix->slots != nullptr && i <= ix->mask; ++i) {
        if (ix->slots[i].pos < 0)
            continue;
        uint32_t j = ix->slots[i].hash & (slots - 1);
        while (table[j].pos >= 0)
            j = (j + 1) & (slots - 1);
        table[j] = ix->slots[i];
    }
    free(ix->slots);
    ix->slots = table;
    ix->mask = slots - 1;
    return true;
}

// Enters the records appended since the last lookup. An equal record met earlier keeps its
// slot, so a lookup finds the first one, as a scan does.
bool coverRecords(VxRecIndex *ix, const void *items, int32_t count, size_t size)
{
    while (ix->covered < count) {
        if ((uint64_t)(ix->used + 1) * 2 > (uint64_t)ix->mask + 1) {
            if (ix->mask >= 0x7FFFFFFFu || !resizeSlots(ix, (ix->mask + 1) * 2))
                return false;
        }
        const void *rec = recordAt(items, ix->covered, size);
        uint32_t h = ix->hash(rec);
        uint32_t i = probeSlot(ix, items, size, rec, h);
        if (ix->slots[i].pos < 0) {
            ix->slots[i].hash = h;
            ix->slots[i].pos = ix->covered;
            ix->used++;
        }
        ix->covered++;
    }
    return true;
}

VxRecIndex *newIndex(int32_t count, VxRecHashFn hash, VxRecEqualFn equal)
{
    VxRecIndex *ix = (VxRecIndex *)calloc(1, sizeof *ix);
    if (ix == nullptr)
        return nullptr;
    ix->hash = hash;
    ix->equal = equal;
    uint32_t slots = 64;
    while (slots < 0x40000000u && (uint64_t)slots < (uint64_t)count * 2)
        slots *= 2;
    if (!resizeSlots(ix, slots)) {
        free(ix);
        return nullptr;
    }
    return ix;
}

} // namespace

void vxl_freeRecIndex(VxRecIndex **index)
{
    if (*index == nullptr)
        return;
    free((*index)->slots);
    free(*index);
    *index = nullptr;
}

int32_t vxl_findRecordAt(VxRecIndex **index, const void *items, int32_t count, size_t size,
                         const void *rec, VxRecHashFn hash, VxRecEqualFn equal)
{
    VxRecIndex *ix = *index;
    // Another key, or a list that was emptied: the table says nothing about these records.
    if (ix != nullptr && (ix->hash != hash || ix->equal != equal || ix->covered > count)) {
        vxl_freeRecIndex(index);
        ix = nullptr;
    }
    if (ix == nullptr)
        ix = *index = newIndex(count, hash, equal);
    if (ix == nullptr || !coverRecords(ix, items, count, size)) {
        // Without memory for the index the scan gives the same answer, only slower.
        vxl_freeRecIndex(index);
        for (int32_t p = 0; p < count; ++p) {
            if (equal(recordAt(items, p, size), rec))
                return p;
        }
        return -1;
    }
    return ix->slots[probeSlot(ix, items, size, rec, hash(rec))].pos;
}

void *vxl_growRecords(void *items, int32_t *capacity, size_t size)
{
    const int32_t unit = 20;
    int32_t cap = *capacity;
    int32_t step = (cap / 2 + unit - 1) / unit * unit;
    if (step < unit)
        step = unit;
    if (cap > INT32_MAX - step)
        step = unit; // near the end of the count range, the smallest step
    if (cap > INT32_MAX - step || (size_t)(cap + step) > (size_t)-1 / size)
        return nullptr;
    void *grown = realloc(items, (size_t)(cap + step) * size);
    if (grown == nullptr)
        return nullptr;
    *capacity = cap + step;
    return grown;
}
