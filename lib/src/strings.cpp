// Text, line and list primitives. Bytes are judged one by one; double-byte characters are
// not recognised anywhere here.
#include "vx/strings.h"

#include <limits.h>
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

// The start of both case-insensitive comparisons: NULL texts are ordered here (two NULLs
// equal, a NULL first one traced under funcName), else both texts are copied upper-cased.
// True with *result when decided here (-9993 traced when memory is short); false with both
// copies, which the caller frees.
bool decidedOrUpper(const char *s1, const char *s2, char **c1, char **c2, const char *funcName,
                    int *result)
{
    if (s1 == nullptr && s2 == nullptr) {
        *result = 0;
        return true;
    }
    if (s1 == nullptr) {
        vxg_outTraceLog("iString1 == NULL", funcName);
        *result = -1;
        return true;
    }
    if (s2 == nullptr) {
        *result = 1;
        return true;
    }
    size_t l1 = strlen(s1), l2 = strlen(s2);
    *c1 = (char *)malloc(l1 + 1);
    *c2 = (char *)malloc(l2 + 1);
    if (*c1 == nullptr || *c2 == nullptr) {
        vxg_outTraceLog("メモリの割り当てエラー", funcName);
        free(*c1);
        free(*c2);
        *result = VX_RC_MEMORY;
        return true;
    }
    memcpy(*c1, s1, l1 + 1);
    memcpy(*c2, s2, l2 + 1);
    vxg_cnvUpper(*c1);
    vxg_cnvUpper(*c2);
    return false;
}

} // namespace

int vxg_getLineSize(FILE *stream)
{
    // fgetpos/fsetpos: offsets of a Windows text-mode stream do not count characters. There
    // they hold over bare-LF lines only because vxp_fopen reads such streams unbuffered.
    fpos_t start;
    if (fgetpos(stream, &start) != 0)
        return -1;
    int c = fgetc(stream);
    if (c == EOF) {
        fsetpos(stream, &start);
        return -1;
    }
    long n = 0;
    while (c != EOF && c != '\n') {
        if (n < INT_MAX - 5)
            ++n;
        c = fgetc(stream);
    }
    if (fsetpos(stream, &start) != 0)
        return -1;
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
    char *c1, *c2;
    int rc;
    if (decidedOrUpper(s1, s2, &c1, &c2, "vxg_cmpStrni", &rc))
        return rc;
    rc = strncmp(c1, c2, n);
    free(c1);
    free(c2);
    return rc;
}

int vxg_cmpStri(const char *s1, const char *s2)
{
    char *c1, *c2;
    int rc;
    if (decidedOrUpper(s1, s2, &c1, &c2, "vxg_cmpStri", &rc))
        return rc;
    const unsigned char *a = (const unsigned char *)c1;
    const unsigned char *b = (const unsigned char *)c2;
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    rc = *a < *b ? -1 : (*a > *b ? 1 : 0);
    free(c1);
    free(c2);
    return rc;
}

void vxg_cnvUpper(char *text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z')
            *text = (char)(*text - 'a' + 'A');
    }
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
