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

/* Bytes to reserve for the next line of a text stream: the characters before its line feed
 * (or the end of the file) plus 5, so a bounded line read of that size returns the whole
 * line with its line feed. -1 at end of file, on a read error, or when the stream cannot be
 * positioned. The stream is left where it was (fgetpos/fsetpos, never offset arithmetic).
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

/* Compares at most n bytes without regard to ASCII case (strncmp on upper-cased copies):
 * <0, 0, >0. Both NULL 0; s1 NULL -1 (traced); s2 NULL 1; -9993 no memory (traced). */
int vxg_cmpStrni(const char *s1, const char *s2, size_t n);

/* Compares whole texts without regard to ASCII case, as unsigned bytes: exactly -1, 0, 1.
 * NULL texts and memory failure as vxg_cmpStrni. */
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

/* ---- RecList: the one append rule ---- */

/* Equality of two fixed-width text fields of a record: their bytes up to the terminator
 * (never beyond the field). */
template <size_t N>
inline bool vxg_fieldEq(const char (&a)[N], const char (&b)[N])
{
    return strncmp(a, b, N) == 0;
}

/* Traces "メモリーの確保エラー" or the duplicate text under funcName; used by vxg_addRecord. */
void vxl_traceListEvent(const char *funcName, const char *text);

/* Appends *rec to list. With dupText non-NULL the list refuses duplicates: when equal(stored,
 * *rec) is true for a stored record, dupText is traced under funcName and 0 returned with
 * the list unchanged. A full list grows by 20 slots. 0 stored or refused; -9993 no memory
 * ("メモリーの確保エラー" traced, list unchanged). Records must be trivially copyable. */
template <class T, class Eq>
int vxg_addRecord(RecList<T> *list, const T *rec, const char *funcName, const char *dupText,
                  Eq equal)
{
    static_assert(std::is_trivially_copyable<T>::value, "records hold no pointers");
    if (dupText != nullptr) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (equal(list->items[i], *rec)) {
                vxl_traceListEvent(funcName, dupText);
                return VX_RC_OK;
            }
        }
    }
    if (list->count >= list->capacity) {
        const int32_t grow = 20;
        if (list->capacity > INT32_MAX - grow ||
            (size_t)(list->capacity + grow) > (size_t)-1 / sizeof(T)) {
            vxl_traceListEvent(funcName, "メモリーの確保エラー");
            return VX_RC_MEMORY;
        }
        T *items = (T *)malloc((size_t)(list->capacity + grow) * sizeof(T));
        if (items == nullptr) {
            vxl_traceListEvent(funcName, "メモリーの確保エラー");
            return VX_RC_MEMORY;
        }
        if (list->count > 0)
            memcpy(items, list->items, (size_t)list->count * sizeof(T));
        free(list->items);
        list->items = items;
        list->capacity += grow;
    }
    memcpy(&list->items[list->count], rec, sizeof(T));
    list->count++;
    return VX_RC_OK;
}

/* Releases the list's array and leaves it {0, 0, NULL}. */
template <class T>
void vxg_freeList(RecList<T> *list)
{
    free(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

#endif /* VX_STRINGS_H */
