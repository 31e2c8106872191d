// The trace log: one record per open, write and close, the trace start with its tool-root
// derivation and history rotation, and the trace end.
#include "vx/trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A candidate folder path of the PATH search must stay below this length.
const size_t kCandidateRoom = 4096;

const char kTraceLog[] = "\\trace\\trace.log";

bool isEmpty(const char *s) { return s == nullptr || s[0] == '\0'; }

// malloc'd concatenation of up to four texts; NULL when memory is short.
char *joinAlloc(const char *a, const char *b, const char *c = "", const char *d = "")
{
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c), ld = strlen(d);
    char *p = (char *)malloc(la + lb + lc + ld + 1);
    if (p == nullptr)
        return nullptr;
    memcpy(p, a, la);
    memcpy(p + la, b, lb);
    memcpy(p + la + lb, c, lc);
    memcpy(p + la + lb + lc, d, ld);
    p[la + lb + lc + ld] = '\0';
    return p;
}

char *dupText(const char *s, size_t len)
{
    char *p = (char *)malloc(len + 1);
    if (p == nullptr)
        return nullptr;
    memcpy(p, s, len);
    p[len] = '\0';
    return p;
}

void clearFrameTexts()
{
    free(g_vxFrame.basePath);
    free(g_vxFrame.programName);
    g_vxFrame.basePath = nullptr;
    g_vxFrame.programName = nullptr;
}

// An empty piece counts as written, so the record keeps its separators.
bool writePiece(FILE *fp, const char *s)
{
    size_t len = s == nullptr ? 0 : strlen(s);
    return len == 0 || fwrite(s, 1, len, fp) == len;
}

bool isRegularFile(const char *path) { return vxp_fileKind(path) == VXP_KIND_FILE; }

// What programIn finds.
enum { PROGRAM_ABSENT = 0, PROGRAM_FOUND = 1 };

// Looks for folder\name.exe; candidates that would reach kCandidateRoom are skipped.
// PROGRAM_FOUND, PROGRAM_ABSENT or VX_RC_MEMORY.
int programIn(const char *folder, size_t folderLen, const char *name)
{
    size_t nameLen = strlen(name);
    if (folderLen + 1 + nameLen + 4 >= kCandidateRoom)
        return PROGRAM_ABSENT;
    char *cand = (char *)malloc(folderLen + 1 + nameLen + 5);
    if (cand == nullptr)
        return VX_RC_MEMORY;
    memcpy(cand, folder, folderLen);
    cand[folderLen] = '\\';
    memcpy(cand + folderLen + 1, name, nameLen);
    memcpy(cand + folderLen + 1 + nameLen, ".exe", 5);
    int found = isRegularFile(cand) ? PROGRAM_FOUND : PROGRAM_ABSENT;
    free(cand);
    return found;
}

// The program's folder for a bare name: the current folder, then each element of PATH.
// 0 with *folder (malloc'd, possibly empty when not found); -1 PATH unset; -9993 memory.
int findProgramFolder(const char *name, char **folder)
{
    int rc = programIn(".", 1, name);
    if (rc == VX_RC_MEMORY)
        return VX_RC_MEMORY;
    if (rc == PROGRAM_FOUND) {
        *folder = dupText(".", 1);
        return *folder == nullptr ? VX_RC_MEMORY : VX_RC_OK;
    }
    const char *env = vxp_getenv("PATH");
    if (env == nullptr) {
        printf("ERROR getenv[%s]\n", "PATH");
        return VX_RC_NG;
    }
    // vxp_getenv's text lives only until its next call; keep a copy.
    char *path = dupText(env, strlen(env));
    if (path == nullptr)
        return VX_RC_MEMORY;
    const char *elem = path;
    for (;;) {
        const char *semi = strchr(elem, ';');
        size_t len = semi != nullptr ? (size_t)(semi - elem) : strlen(elem);
        rc = programIn(elem, len, name);
        if (rc == VX_RC_MEMORY) {
            free(path);
            return VX_RC_MEMORY;
        }
        if (rc == PROGRAM_FOUND) {
            *folder = dupText(elem, len);
            free(path);
            return *folder == nullptr ? VX_RC_MEMORY : VX_RC_OK;
        }
        if (semi == nullptr)
            break;
        elem = semi + 1;
    }
    free(path);
    // Found nowhere: an empty folder, which gives the root ".".
    *folder = dupText("", 0);
    return *folder == nullptr ? VX_RC_MEMORY : VX_RC_OK;
}

} // namespace

void vxg_splitPath(const char *path, char *folder, char *name)
{
    const char *sep = strrchr(path, '\\');
    if (sep == nullptr) {
        folder[0] = '\0';
        memmove(name, path, strlen(path) + 1);
        return;
    }
    size_t folderLen = (size_t)(sep - path);
    // name first: folder may be the same buffer as path.
    memmove(name, sep + 1, strlen(sep + 1) + 1);
    memmove(folder, path, folderLen);
    folder[folderLen] = '\0';
}

void vxl_fmtTimeStamp(char *out)
{
    VxpTime t;
    vxp_localTime(&t);
    snprintf(out, VX_STAMP_SIZE, "%02ld/%02ld/%ld_%02ld:%02ld:%02ld", (long)t.month, (long)t.day,
             (long)t.year, (long)t.hour, (long)t.minute, (long)t.second);
}

int vxg_outTraceLog(const char *message, const char *funcName)
{
    if (isEmpty(g_vxFrame.basePath) || isEmpty(g_vxFrame.programName))
        return VX_RC_OK;

    char *path = joinAlloc(g_vxFrame.basePath, kTraceLog);
    if (path == nullptr)
        return VX_RC_MEMORY;
    FILE *fp = vxp_fopen(path, "a", nullptr);
    free(path);
    if (fp == nullptr)
        return VX_RC_FILEOPEN;

    char now[VX_STAMP_SIZE];
    vxl_fmtTimeStamp(now);
    char stamp[VX_STAMP_SIZE + 2];
    snprintf(stamp, sizeof stamp, "[%s]", now);

    const char *pieces[8] = {stamp, " ", g_vxFrame.programName, ":", funcName, " ", message, "\n"};
    int rc = VX_RC_OK;
    for (const char *piece : pieces) {
        if (!writePiece(fp, piece)) {
            rc = VX_RC_WRITE;
            break;
        }
    }
    // Buffered pieces reach the file only here.
    if (fclose(fp) != 0 && rc == VX_RC_OK)
        rc = VX_RC_WRITE;
    return rc;
}

int vxg_outTraceLogEx(const char *funcName, const char *format, ...)
{
    char message[VX_TRACE_MSG_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    if (n < 0)
        message[0] = '\0';
    return vxg_outTraceLog(message, funcName);
}

int vxl_rotTraceLog(void)
{
    char *logPath = joinAlloc(g_vxFrame.basePath, kTraceLog);
    if (logPath == nullptr)
        return VX_RC_MEMORY;
    int64_t size = 0, mtime = 0;
    if (vxp_fileStat(logPath, &size, &mtime) != 0 || size <= VX_TRACE_ROTATE_SIZE) {
        free(logPath);
        return VX_RC_OK;
    }

    // The first absent history file takes the log; when all three exist, the oldest
    // (the lowest number on equal times) is replaced.
    char *hist[3] = {nullptr, nullptr, nullptr};
    int rc = VX_RC_OK;
    bool moved = false;
    int oldest = -1;
    int64_t oldestTime = 0;
    for (long n = 1; n <= 3 && rc == VX_RC_OK && !moved; ++n) {
        char name[32];
        snprintf(name, sizeof name, "\\trace\\trace_%02ld.log", n);
        char *h = joinAlloc(g_vxFrame.basePath, name);
        if (h == nullptr) {
            rc = VX_RC_MEMORY;
            break;
        }
        hist[n - 1] = h;
        if (!isRegularFile(h)) {
            if (vxp_rename(logPath, h) != 0)
                rc = VX_RC_RENAME;
            moved = true;
            break;
        }
        int64_t hsize = 0, htime = 0;
        if (vxp_fileStat(h, &hsize, &htime) != 0) {
            rc = VX_RC_STAT;
            break;
        }
        if (oldest < 0 || htime < oldestTime) {
            oldest = (int)(n - 1);
            oldestTime = htime;
        }
    }
    if (rc == VX_RC_OK && !moved) {
        if (vxp_remove(hist[oldest]) != 0)
            rc = VX_RC_REMOVE;
        else if (vxp_rename(logPath, hist[oldest]) != 0)
            rc = VX_RC_RENAME;
    }
    for (char *h : hist)
        free(h);
    free(logPath);
    return rc;
}

int vxg_TraceMemAllc(const char *programPath)
{
    clearFrameTexts();
    // A program started without argv[0] cannot find its root.
    if (programPath == nullptr)
        return VX_RC_NG;

    size_t len = strlen(programPath);
    char *folder = (char *)malloc(len + 1);
    char *name = (char *)malloc(len + 1);
    if (folder == nullptr || name == nullptr) {
        free(folder);
        free(name);
        return VX_RC_MEMORY;
    }
    vxg_splitPath(programPath, folder, name);

    char *dot = strchr(name, '.');
    g_vxFrame.programName = dupText(name, dot != nullptr ? (size_t)(dot - name) : strlen(name));
    free(name);
    if (g_vxFrame.programName == nullptr) {
        free(folder);
        return VX_RC_MEMORY;
    }

    if (folder[0] == '\0') {
        free(folder);
        folder = nullptr;
        int rc = findProgramFolder(g_vxFrame.programName, &folder);
        if (rc != VX_RC_OK) {
            clearFrameTexts();
            return rc;
        }
    }

    if (strcmp(folder, ".") == 0) {
        g_vxFrame.basePath = dupText("..", 2);
    } else {
        // The root is the parent of the program's folder.
        size_t flen = strlen(folder);
        char *parent = (char *)malloc(flen + 1);
        char *last = (char *)malloc(flen + 1);
        if (parent != nullptr && last != nullptr) {
            vxg_splitPath(folder, parent, last);
            g_vxFrame.basePath = parent[0] == '\0' ? dupText(".", 1) : dupText(parent, strlen(parent));
        }
        free(parent);
        free(last);
    }
    free(folder);
    if (g_vxFrame.basePath == nullptr) {
        clearFrameTexts();
        return VX_RC_MEMORY;
    }

    if (vxl_rotTraceLog() != VX_RC_OK) {
        vxg_outTraceLog("トレースログ履歴管理失敗（処理は継続）", "vxg_TraceMemAllc");
        return VX_RC_OK;
    }
    if (strcmp(g_vxFrame.programName, "vxaudit") == 0)
        vxg_outTraceLog("▼▼▼定義チェックツール開始▼▼▼", "vxg_TraceMemAllc");
    else
        vxg_outTraceLogEx("vxg_TraceMemAllc", "▼[%s]コマンド開始▼", g_vxFrame.programName);
    vxg_outTraceLogEx("vxg_TraceMemAllc", "PATH=[%s]", g_vxFrame.basePath);
    vxg_outTraceLogEx("vxg_TraceMemAllc", "FILE=[%s]", g_vxFrame.programName);
    return VX_RC_OK;
}

void vxg_TraceMemFree(void)
{
    if (g_vxFrame.programName != nullptr) {
        if (strcmp(g_vxFrame.programName, "vxaudit") == 0)
            vxg_outTraceLog("▲▲▲定義チェックツール終了▲▲▲", "vxg_TraceMemFree");
        else
            vxg_outTraceLogEx("vxg_TraceMemFree", "▲[%s]コマンド終了▲", g_vxFrame.programName);
    }
    clearFrameTexts();
}
