// Win32 backend: files and the command lock file.
#include "w32internal.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

int vxp_fileKind(const char *path)
{
    struct _stat64 st;
    if (_stat64(path, &st) != 0)
        return VXP_KIND_NONE;
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        return VXP_KIND_DIR;
    if ((st.st_mode & _S_IFMT) == _S_IFREG)
        return VXP_KIND_FILE;
    return VXP_KIND_OTHER;
}

/* Exclusive creation ('x'), which not every C runtime understands: opened with
 * _O_CREAT|_O_EXCL and handed to the runtime with the remaining mode letters. */
static FILE *openExclusive(const char *path, const char *mode, long *err)
{
    std::string rest;
    for (const char *m = mode; *m; ++m)
        if (*m != 'x')
            rest += *m;
    if (rest.empty() || rest[0] != 'w') {
        if (err)
            *err = ERROR_INVALID_PARAMETER;
        return NULL;
    }
    int flags = _O_CREAT | _O_EXCL | _O_TRUNC;
    flags |= rest.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY;
    flags |= rest.find('b') != std::string::npos ? _O_BINARY : _O_TEXT;
    _doserrno = 0;
    errno = 0;
    int fd = _open(path, flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        if (err)
            *err = vxw_crtError();
        return NULL;
    }
    FILE *f = _fdopen(fd, rest.c_str());
    if (!f) {
        long e = vxw_crtError();
        _close(fd);
        DeleteFileA(path);
        if (err)
            *err = e;
        return NULL;
    }
    if (err)
        *err = 0;
    return f;
}

FILE *vxp_fopen(const char *path, const char *mode, long *err)
{
    if (strchr(mode, 'x'))
        return openExclusive(path, mode, err);
    _doserrno = 0;
    errno = 0;
    FILE *f = fopen(path, mode);
    if (err)
        *err = f ? 0 : vxw_crtError();
    // The runtime derives the position of a buffered text stream by assuming every line feed
    // in its buffer stood for CR LF, so over bare-LF lines fgetpos/fsetpos miss the line that
    // vxg_getLineSize measured. Unbuffered, it is the handle's offset less the one or two
    // characters held, which at a line start names that line (at worst the LF of its CR LF,
    // read back the same). Only read-only text streams: writers keep their buffer, and
    // binary positions are exact anyway. Costs a read call per character or two.
    if (f && mode[0] == 'r' && !strchr(mode, '+') && !strchr(mode, 'b'))
        setvbuf(f, NULL, _IONBF, 0);
    return f;
}

FILE *vxp_fcreateNew(const char *path, long *err)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        if (err)
            *err = (long)GetLastError();
        return NULL;
    }
    long e = 0;
    FILE *f = NULL;
    int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        e = vxw_crtError();
        CloseHandle(h);
    } else {
        f = _fdopen(fd, "w");
        if (!f) {
            e = vxw_crtError();
            _close(fd);
        }
    }
    if (!f) {
        // It was created here and cannot be handed out: do not leave it behind.
        DeleteFileA(path);
        if (err)
            *err = e ? e : ERROR_NOT_ENOUGH_MEMORY;
        return NULL;
    }
    if (err)
        *err = 0;
    return f;
}

long vxp_remove(const char *path)
{
    if (!DeleteFileA(path))
        return (long)GetLastError();
    return 0;
}

long vxp_rename(const char *from, const char *to)
{
    // MoveFileA never replaces an existing target.
    if (!MoveFileA(from, to))
        return (long)GetLastError();
    return 0;
}

long vxp_fileStat(const char *path, int64_t *size, int64_t *mtime)
{
    WIN32_FILE_ATTRIBUTE_DATA fa;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &fa))
        return (long)GetLastError();
    if (size)
        *size = ((int64_t)fa.nFileSizeHigh << 32) | fa.nFileSizeLow;
    if (mtime) {
        // 100 ns ticks since 1601 -> seconds since 1970.
        uint64_t ticks = ((uint64_t)fa.ftLastWriteTime.dwHighDateTime << 32) |
                         fa.ftLastWriteTime.dwLowDateTime;
        *mtime = (int64_t)(ticks / 10000000ULL) - INT64_C(11644473600);
    }
    return 0;
}

/* ---- the command lock file ---- */

long vxp_lockCreate(const char *path, VxpLock *lock)
{
    // No delete sharing: while this handle is open nobody can remove the file, which is
    // what keeps a second instance out.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        *lock = NULL;
        return (long)GetLastError();
    }
    *lock = (VxpLock)(void *)h;
    return 0;
}

long vxp_lockClose(VxpLock lock)
{
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (!CloseHandle((HANDLE)(void *)lock))
        return (long)GetLastError();
    return 0;
}
