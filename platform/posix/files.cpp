/*
 * Files with Windows rules on Linux. Every file this backend opens keeps a shared flock for as
 * long as it is open; removing or renaming a file takes an exclusive one first, so a file held
 * open anywhere cannot be deleted (Windows: opened without delete sharing). A file without any
 * write bit stands for the read-only attribute, which even root must respect here.
 */
#include "host.h"

#include "vxplat.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

using vxposix::currentHost;
using vxposix::fileError;
using vxposix::holdShared;
using vxposix::mapFilePath;
using vxposix::mapPath;

namespace {

// Writes the code only when the caller gave a place for it; vxp_fopen and vxp_fcreateNew call it
// on every path, so a success leaves 0 there.
void setErr(long *err, long value)
{
    if (err)
        *err = value;
}

// The read-only attribute is read from the mode bits rather than from access(), so the answer is
// the same for root as for any other user: any write bit for owner, group or others makes the file
// writable.
bool readOnly(const struct stat &st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

/* A stream whose writes fail as on a full disk (the fault switch writefail). */
ssize_t fullWrite(void *, const char *, size_t)
{
    // stdio then reports a failed fwrite or fflush with errno ENOSPC, which fileError turns into
    // 112, as a full disk would.
    errno = ENOSPC;
    return -1;
}

// Reads go through the real descriptor carried in the cookie, so a "+" stream under the writefail
// switch can still read the file.
ssize_t fullRead(void *cookie, char *buf, size_t size)
{
    return read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, size);
}

// Closing the descriptor also drops the shared flock that holdShared took on it.
int fullClose(void *cookie)
{
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

/* Whether the fault switch childwritefail names winPath. */
bool childWritesFail(const char *winPath)
{
    // The switch lists Windows paths; the caller's path is compared as given, without mapping, and
    // ASCII case does not count.
    std::shared_ptr<const vxposix::Host> h = currentHost();
    for (const std::string &p : h->childWriteFailPaths)
        if (vxposix::equalNoCase(p, winPath))
            return true;
    return false;
}

/* fd is open on the file and already holds its shared lock. */
FILE *streamFor(const char *winPath, int fd, const char *mode, bool writing)
{
    std::shared_ptr<const vxposix::Host> h = currentHost();
    // Only streams that write are rerouted, and the match is made on the caller's Windows
    // spelling; a read-only open of the same file gets an ordinary stream.
    if (writing && !h->writeFailPath.empty() && winPath &&
        vxposix::equalNoCase(h->writeFailPath, winPath)) {
        cookie_io_functions_t io{fullRead, fullWrite, nullptr, fullClose};
        // The descriptor travels in the cookie pointer, so fclose on this stream closes it through
        // fullClose.
        return fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), mode, io);
    }
    // On failure the descriptor stays open; each caller closes it.
    return fdopen(fd, mode);
}

} // namespace

// A path that cannot be mapped (a drive letter on a bare host), an empty mapping and a missing
// name all give NONE; stat follows links, so a link to a folder counts as DIR.
int vxp_fileKind(const char *path)
{
    std::string p;
    struct stat st;
    if (!mapPath(path, &p, nullptr) || p.empty() || stat(p.c_str(), &st) != 0)
        return VXP_KIND_NONE;
    if (S_ISREG(st.st_mode))
        return VXP_KIND_FILE;
    if (S_ISDIR(st.st_mode))
        return VXP_KIND_DIR;
    return VXP_KIND_OTHER;
}

FILE *vxp_fopen(const char *path, const char *mode, long *err)
{
    // Only the first character picks the mode; '+' and 'x' are looked for anywhere in the string
    // after it.
    if (!mode || !strchr("rwa", mode[0])) {
        setErr(err, VXP_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string p;
    if (long e = mapFilePath(path, &p)) {
        setErr(err, e);
        return nullptr;
    }
    bool plus = strchr(mode, '+') != nullptr;
    bool exclusive = strchr(mode, 'x') != nullptr;
    bool writing = mode[0] != 'r' || plus;
    // For example "r+" gives O_RDWR, "a" gives O_WRONLY with O_CREAT and O_APPEND, and "wx" adds
    // O_EXCL to O_CREAT and O_TRUNC.
    int flags = O_CLOEXEC | (plus ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
    else if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;

    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
        // An existing folder is refused, and so is a read-only file opened for writing. "wx" skips
        // the read-only test, so open's O_EXCL fails with EEXIST and fileError reports
        // FILE_EXISTS. A folder gives FILE_EXISTS for an exclusive mode and ACCESS_DENIED
        // otherwise.
        if (S_ISDIR(st.st_mode) || (writing && readOnly(st) && !(exclusive && mode[0] == 'w'))) {
            setErr(err, exclusive ? VXP_ERROR_FILE_EXISTS : VXP_ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    int fd = open(p.c_str(), flags, 0666);
    if (fd < 0) {
        setErr(err, fileError(errno, p));
        return nullptr;
    }
    // The shared lock is taken before the stream exists, so from here on the exclusive try in
    // vxp_remove or vxp_rename fails until the stream is closed.
    holdShared(fd);
    // The mode given to stdio keeps only the first character and '+'; 'x' has already done its
    // work through O_EXCL.
    const char *fmode = plus ? (mode[0] == 'r' ? "r+" : mode[0] == 'w' ? "w+" : "a+")
                             : (mode[0] == 'r' ? "r" : mode[0] == 'w' ? "w" : "a");
    // The Windows path is passed, not the mapped one, because the writefail switch is matched
    // against Windows spelling.
    FILE *f = streamFor(path, fd, fmode, writing);
    if (!f) {
        setErr(err, fileError(errno, p));
        close(fd);
        return nullptr;
    }
    setErr(err, 0);
    return f;
}

FILE *vxp_fcreateNew(const char *path, long *err)
{
    std::string p;
    if (long e = mapFilePath(path, &p)) {
        setErr(err, e);
        return nullptr;
    }
    // O_EXCL makes an existing name fail with FILE_EXISTS, so no read-only test is needed: the
    // file this call opens is always new.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        setErr(err, fileError(errno, p));
        return nullptr;
    }
    holdShared(fd);
    FILE *f = streamFor(path, fd, "w", true);
    if (!f) {
        setErr(err, fileError(errno, p));
        close(fd);
        // The file was created by this call, so it is removed again and no empty file is left
        // after a failure.
        unlink(p.c_str());
        return nullptr;
    }
    setErr(err, 0);
    return f;
}

long vxp_remove(const char *path)
{
    std::string p;
    if (long e = mapFilePath(path, &p))
        return e;
    struct stat st;
    // lstat judges a symbolic link itself, not its target; unlink below then removes the link.
    if (lstat(p.c_str(), &st) != 0)
        return fileError(errno, p);
    if (S_ISDIR(st.st_mode) || readOnly(st))
        return VXP_ERROR_ACCESS_DENIED;
    // O_NONBLOCK keeps the open from waiting on a FIFO. If the open fails, the unlink goes ahead
    // without the lock test.
    int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    // A non-blocking exclusive flock fails while any descriptor anywhere holds the shared lock
    // that every open in this backend takes, which stands for a file open without delete sharing.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return VXP_ERROR_SHARING_VIOLATION;
    }
    // The exclusive lock is held across the unlink and dropped only after it.
    long rc = unlink(p.c_str()) == 0 ? 0 : fileError(errno, p);
    if (fd >= 0)
        close(fd);
    return rc;
}

long vxp_rename(const char *from, const char *to)
{
    std::string f, t;
    if (long e = mapFilePath(from, &f))
        return e;
    if (long e = mapFilePath(to, &t))
        return e;
    struct stat st;
    if (lstat(f.c_str(), &st) != 0)
        return fileError(errno, f);
    int fd = -1;
    // Only regular files get the lock test; folders and links are renamed without it.
    if (S_ISREG(st.st_mode)) {
        fd = open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return VXP_ERROR_SHARING_VIOLATION;
        }
    }
    long rc = 0;
    // RENAME_NOREPLACE makes an existing target fail with EEXIST instead of being replaced.
    if (renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) != 0) {
        int saved = errno;
        struct stat ts;
        // EINVAL with no target present is taken to mean the flag is unsupported. EINVAL with a
        // target present falls through to ALREADY_EXISTS.
        if (saved == EINVAL && lstat(t.c_str(), &ts) != 0 && errno == ENOENT) {
            /* a file system without RENAME_NOREPLACE: the target was checked just now */
            rc = rename(f.c_str(), t.c_str()) == 0 ? 0 : fileError(errno, t);
        } else if (saved == EEXIST || saved == EINVAL || saved == ENOTEMPTY) {
            rc = VXP_ERROR_ALREADY_EXISTS;
        } else {
            // ENOENT while the source still exists means the target's folder is missing. The error
            // is then worked out from the target path, so fileError gives PATH_NOT_FOUND.
            rc = fileError(saved, saved == ENOENT && access(f.c_str(), F_OK) == 0 ? t : f);
        }
    }
    if (fd >= 0)
        close(fd);
    return rc;
}

long vxp_fileStat(const char *path, int64_t *size, int64_t *mtime)
{
    std::string p;
    if (long e = mapFilePath(path, &p))
        return e;
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return fileError(errno, p);
    if (size)
        *size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    if (mtime)
        *mtime = static_cast<int64_t>(st.st_mtime);
    return 0;
}

// Holds the descriptor of the lock file; its shared flock lasts until vxp_lockClose closes the
// descriptor.
struct VxpLock_ {
    int fd;
};

long vxp_lockCreate(const char *path, VxpLock *lock)
{
    if (!lock)
        return VXP_ERROR_INVALID_PARAMETER;
    *lock = nullptr;
    std::string p;
    if (long e = mapFilePath(path, &p))
        return e;
    // O_EXCL makes the file's existence the lock: a second create on the same path fails with
    // FILE_EXISTS while the file remains.
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fileError(errno, p);
    holdShared(fd);
    VxpLock l = new (std::nothrow) VxpLock_{fd};
    if (!l) {
        close(fd);
        // The file was made by this call, so it is removed and the path is not left locked with no
        // handle to release it.
        unlink(p.c_str());
        return VXP_ERROR_NOT_ENOUGH_MEMORY;
    }
    *lock = l;
    return 0;
}

long vxp_lockClose(VxpLock lock)
{
    if (!lock)
        return VXP_ERROR_INVALID_HANDLE;
    // The descriptor and its flock go away, but the lock file is not removed here.
    long rc = close(lock->fd) == 0 ? 0 : VXP_ERROR_INVALID_HANDLE;
    delete lock;
    return rc;
}

long vxp_createOutFile(const char *path, VxpFile *file)
{
    if (!file)
        return VXP_ERROR_INVALID_PARAMETER;
    *file = nullptr;
    std::string p;
    if (long e = mapFilePath(path, &p))
        return e;
    struct stat st;
    // A folder or a read-only file is refused before open, because O_TRUNC would otherwise empty a
    // file that has the read-only attribute.
    if (stat(p.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || readOnly(st)))
        return VXP_ERROR_ACCESS_DENIED;
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fileError(errno, p);
    holdShared(fd);
    // The file is created and truncated first, then its descriptor is replaced by /dev/full. The
    // file exists empty while every write through the handle fails with ENOSPC.
    if (childWritesFail(path)) {
        // The file is made, but what the child writes meets a full disk.
        int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0) {
            // With an empty mapped path, fileError can only give FILE_NOT_FOUND for ENOENT; other
            // errno values map as usual.
            long e = fileError(errno, std::string());
            close(fd);
            return e;
        }
        close(fd);
        fd = full;
    }
    VxpFile f = new (std::nothrow) VxpFile_{fd};
    if (!f) {
        close(fd);
        return VXP_ERROR_NOT_ENOUGH_MEMORY;
    }
    *file = f;
    return 0;
}

long vxp_flushOutFile(VxpFile file)
{
    if (!file)
        return VXP_ERROR_INVALID_HANDLE;
    // EINVAL, which fsync returns for a descriptor that cannot be synced, counts as success; any
    // other failure goes through fileError with no path.
    return fsync(file->fd) == 0 || errno == EINVAL ? 0 : fileError(errno, std::string());
}

long vxp_closeOutFile(VxpFile file)
{
    if (!file)
        return VXP_ERROR_INVALID_HANDLE;
    // Closes the descriptor, which also drops its shared lock, then frees the handle even when
    // close fails.
    long rc = close(file->fd) == 0 ? 0 : VXP_ERROR_INVALID_HANDLE;
    delete file;
    return rc;
}
