/*
 * strings.h - text, line and list primitives of the library: line sizes, word splitters,
 * in-place replacement, trims, ASCII-case-insensitive comparisons, environment references,
 * and the one append rule of every RecList.
 *
 * Texts are CP932 byte strings, but nothing here knows double-byte characters: every byte
 * is judged by its own value. None of these functions allocates memory the caller frees.
 */
#ifndef VX_STRINGS_H
#define VX_STRINGS_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <type_traits>

#include "vx/vxcommon.h"
#include "vx/trace.h"

/* Room of the output of vxg_cnvEnvString (at most 4095 bytes of text). */
enum { VX_ENV_STRING_SIZE = 4096 };

/* Rounds of reference replacement vxg_cnvEnvString does at most (a value that refers to
 * its own name would otherwise grow without end). */
enum { VX_ENV_MAX_ROUNDS = 64 };

/* vxg_getLineSize at the end of the stream. */
enum { VX_LINESIZE_END = -1 };

/* Bytes to reserve for the next line of a text stream: the characters before its line feed
 * (or the end of the file) plus 5, so a bounded line read of that size returns the whole
 * line with its line feed. VX_LINESIZE_END (-1) at end of file, on a read error, or when the
 * stream cannot be positioned. The stream is left where it was (fgetpos/fsetpos, never offset arithmetic).
 * On Windows a text-mode stream must come from vxp_fopen: a buffered one of the runtime
 * misplaces its position over bare-LF lines, and vxp_fopen reads them unbuffered. */
int vxg_getLineSize(FILE *stream);

/* Next field of text from *pos up to the separator byte sep into out (room >= strlen(text)+1);
 * *pos steps past the separator. Past the end: out empty, *pos unchanged. */
void vxg_getDelimWord(uint32_t *pos, char *out, const char *text, char sep);

/* Next word of text separated by runs of blanks and tabs into out (room >= strlen(text)+1);
 * *pos steps past the one blank or tab after it. Past the end: out empty, *pos unchanged. */
void vxg_getSpaceWord(uint32_t *pos, const char *text, char *out);

/* Replaces the first occurrence of from in text (a buffer of size bytes) by to.
 * 0 replaced; 14 from empty or absent (text unchanged); -1 the result would not fit in
 * size bytes (text unchanged, traced). A replace-all loop ends on any non-zero result. */
int vxg_rplString(char *text, size_t size, const char *from, const char *to);

/* Removes leading blanks, tabs, CR and LF in place; returns text. */
char *vxg_delLeftSpace(char *text);

/* Removes trailing blanks, tabs, CR and LF in place; returns text. */
char *vxg_delRightSpace(char *text);

/* Compares at most n bytes without regard to ASCII case ('a' to 'z' fold byte by byte,
 * a CP932 second byte too) as unsigned bytes: exactly -1, 0, 1. Takes no memory.
 * Both NULL 0; s1 NULL -1 (traced); s2 NULL 1. */
int vxg_cmpStrni(const char *s1, const char *s2, size_t n);

/* vxg_cmpStrni over the whole texts (a NULL s1 traced under this name). */
int vxg_cmpStri(const char *s1, const char *s2);

/* Upper-cases the bytes 'a' to 'z' in place; every other byte is unchanged. */
void vxg_cnvUpper(char *text);

/* 1 when every byte is '0' to '9' (also for the empty text), 0 otherwise. */
int vxg_chkDigit(const char *text);

/* The number that the decimal digits at the start of text give (no digit: 0; the first other
 * byte ends them) into *value when it is at most max. 0; -9995 (VX_RC_FORMAT) the digits give
 * more than max, *value untouched: a digit string is never wrapped, whatever the width of
 * long on the build. */
int vxg_cnvDecimal(const char *text, uint32_t max, uint32_t *value);

/* Appends add to text, a report or trace text in a buffer of size bytes. What does not fit
 * is cut off, so the text ends at size - 1 bytes at most (bytes, not characters). A cut is
 * traced under funcName as "<size - 1>バイトを超えるため切り詰め"; when cut is given, only
 * while *cut is false, and *cut becomes true (one record per text). 0 appended whole; 1 cut. */
int vxg_catCutString(char *text, size_t size, const char *add, const char *funcName,
                     bool *cut = nullptr);

/* The text between the first start marker and the next end marker after it into out
 * (room >= strlen(text)+1). 0; -9985 no start marker (out empty); -9984 no end marker
 * (out holds everything after the start marker). */
int vxg_getEnclosedString(const char *text, const char *start, char *out, const char *end);

/* Expands "%NAME%" references in src to environment values into dst (VX_ENV_STRING_SIZE
 * bytes). A reference to an unset variable (also "%%"), an expansion that would pass 4095
 * bytes, or more than VX_ENV_MAX_ROUNDS rounds leave dst equal to src (cut at 4095 bytes). */
void vxg_cnvEnvString(const char *src, char *dst);

/* ---- RecList: record keys and the one append rule ---- */

/* Equality of two fixed-width text fields of a record: their bytes up to the terminator
 * (never beyond the field). */
template <size_t N>
inline bool vxg_fieldEq(const char (&a)[N], const char (&b)[N])
{
    return strncmp(a, b, N) == 0;
}

namespace vxkey {

template <class V>
inline typename std::enable_if<std::is_integral<V>::value, bool>::type
fieldEqual(const V &a, const V &b)
{
    return a == b;
}

template <size_t N>
inline bool fieldEqual(const char (&a)[N], const char (&b)[N])
{
    return vxg_fieldEq(a, b);
}

inline uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

template <class V>
inline typename std::enable_if<std::is_integral<V>::value, uint64_t>::type
fieldHash(uint64_t h, const V &v)
{
    return mix(h, (uint64_t)v);
}

/* The bytes vxg_fieldEq compares, and nothing after them. */
template <size_t N>
inline uint64_t fieldHash(uint64_t h, const char (&a)[N])
{
    uint64_t f = 14695981039346656037ull;
    size_t n = 0;
    for (; n < N && a[n] != '\0'; ++n)
        f = (f ^ (unsigned char)a[n]) * 1099511628211ull;
    return mix(h, f ^ n);
}

} // namespace vxkey

/* The key of a list: the fields, named by member pointers, that make two records equal;
 * a text field counts up to its terminator, a number by its value. The equality and the
 * hash of a list's index both come from this one list of fields, so they cannot disagree:
 *     using ServicesKey = VxRecKey<&ServicesInfo::name, &ServicesInfo::port,
 *                                  &ServicesInfo::protocol>; */
template <auto... Fields>
struct VxRecKey {
    static_assert(sizeof...(Fields) > 0, "a key names at least one field");

    template <class T>
    static bool equal(const T &a, const T &b)
    {
        return (vxkey::fieldEqual(a.*Fields, b.*Fields) && ...);
    }

    template <class T>
    static uint32_t hash(const T &r)
    {
        uint64_t h = 0;
        ((h = vxkey::fieldHash(h, r.*Fields)), ...);
        return (uint32_t)(h ^ (h >> 32));
    }
};

typedef uint32_t (*VxRecHashFn)(const void *rec);
typedef bool (*VxRecEqualFn)(const void *a, const void *b);

template <class Key, class T>
uint32_t vxl_recHash(const void *rec)
{
    return Key::hash(*static_cast<const T *>(rec));
}

template <class Key, class T>
bool vxl_recEqual(const void *a, const void *b)
{
    return Key::equal(*static_cast<const T *>(a), *static_cast<const T *>(b));
}

/* Position of the first of count records (size bytes each) that equals rec by (hash, equal),
 * or -1: exactly what a scan from the first record gives. *index is made, caught up with
 * records appended since, or made anew for another key; without memory for it the records
 * are scanned. Key fields of stored records must not change while lookups follow. */
int32_t vxl_findRecordAt(VxRecIndex **index, const void *items, int32_t count, size_t size,
                         const void *rec, VxRecHashFn hash, VxRecEqualFn equal);

/* Frees *index and leaves it NULL. */
void vxl_freeRecIndex(VxRecIndex **index);

/* items grown from *capacity records of size bytes by half of it (at least 20, a multiple of
 * 20), the stored ones kept; *capacity raised. NULL (nothing changed) without memory or when
 * the count range would be passed. */
void *vxl_growRecords(void *items, int32_t *capacity, size_t size);

/* Traces "メモリーの確保エラー" or the duplicate text under funcName; used by the appends. */
void vxl_traceListEvent(const char *funcName, const char *text);

/* Position of the first record of list that equals rec by Key, or -1. */
template <class Key, class T>
int32_t vxg_findRecord(const RecList<T> *list, const T *rec)
{
    return vxl_findRecordAt(&list->index, list->items, list->count, sizeof(T), rec,
                            &vxl_recHash<Key, T>, &vxl_recEqual<Key, T>);
}

/* Appends a copy of *rec without a duplicate test (lists that take every record). 0; -9993
 * no memory ("メモリーの確保エラー" traced under funcName, list unchanged). */
template <class T>
int vxg_appendRecord(RecList<T> *list, const T *rec, const char *funcName)
{
    static_assert(std::is_trivially_copyable<T>::value, "records hold no pointers");
    if (list->count >= list->capacity) {
        void *items = vxl_growRecords(list->items, &list->capacity, sizeof(T));
        if (items == nullptr) {
            vxl_traceListEvent(funcName, "メモリーの確保エラー");
            return VX_RC_MEMORY;
        }
        list->items = static_cast<T *>(items);
    }
    memcpy(&list->items[list->count], rec, sizeof(T));
    list->count++;
    return VX_RC_OK;
}

/* The append of a list that refuses duplicates: when a stored record equals *rec by Key,
 * dupText is traced under funcName and 0 returned with the list unchanged; otherwise as
 * vxg_appendRecord. */
template <class Key, class T>
int vxg_addRecord(RecList<T> *list, const T *rec, const char *funcName, const char *dupText)
{
    if (vxg_findRecord<Key>(list, rec) >= 0) {
        vxl_traceListEvent(funcName, dupText);
        return VX_RC_OK;
    }
    return vxg_appendRecord(list, rec, funcName);
}

/* Releases the list's array and index and leaves it empty. */
template <class T>
void vxg_freeList(RecList<T> *list)
{
    free(list->items);
    vxl_freeRecIndex(&list->index);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

#endif /* VX_STRINGS_H */
