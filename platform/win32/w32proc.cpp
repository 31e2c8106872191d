// Win32 backend: the command interpreter, child processes and their output files.
#include "w32internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

int vxp_system(const char *cmdline)
{
    // cmd /C drops the first and the last double quote of a line that starts with one, so the
    // line goes in wrapped in one more pair and arrives as written.
    std::string line;
    line.reserve(strlen(cmdline) + 2);
    line += '"';
    line += cmdline;
    line += '"';
    return system(line.c_str());
}

long vxp_getSystemDir(char *out, size_t size)
{
    if (size == 0)
        return ERROR_INSUFFICIENT_BUFFER;
    out[0] = '\0';
    UINT n = GetSystemDirectoryA(out, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (UINT)size);
    if (n == 0) {
        DWORD err = GetLastError();
        return err != 0 ? (long)err : ERROR_INVALID_FUNCTION;
    }
    // Too small a room gives the size it needs, terminator included, and writes nothing.
    if (n >= size) {
        out[0] = '\0';
        return ERROR_INSUFFICIENT_BUFFER;
    }
    return 0;
}

struct VxpFile_ {
    HANDLE h;
};

struct VxpProc_ {
    HANDLE process;
    HANDLE thread;
};

long vxp_createOutFile(const char *path, VxpFile *file)
{
    *file = NULL;
    VxpFile_ *f = new (std::nothrow) VxpFile_;
    if (!f)
        return ERROR_NOT_ENOUGH_MEMORY;
    // Inheritable, so the child can write into it as its standard output.
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = NULL;
    sa.bInheritHandle = TRUE;
    f->h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, NULL);
    if (f->h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        delete f;
        return (long)err;
    }
    *file = f;
    return 0;
}

long vxp_flushOutFile(VxpFile file)
{
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!FlushFileBuffers(file->h))
        return (long)GetLastError();
    return 0;
}

long vxp_closeOutFile(VxpFile file)
{
    if (!file)
        return ERROR_INVALID_HANDLE;
    long rc = 0;
    if (!CloseHandle(file->h))
        rc = (long)GetLastError();
    delete file;
    return rc;
}

long vxp_procStart(const char *cmdline, VxpFile stdoutFile, VxpProc *proc)
{
    *proc = NULL;
    VxpProc_ *p = new (std::nothrow) VxpProc_;
    if (!p)
        return ERROR_NOT_ENOUGH_MEMORY;

    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    BOOL inherit = FALSE;
    if (stdoutFile) {
        // Output into the file, no input and no error stream, minimised and not activated.
        si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWMINNOACTIVE;
        si.hStdInput = NULL;
        si.hStdOutput = stdoutFile->h;
        si.hStdError = NULL;
        inherit = TRUE;
    }
    // Without a file the child shares this console and its handles: nothing is inherited.

    // CreateProcessA may write into the command line.
    std::vector<char> line(cmdline, cmdline + strlen(cmdline) + 1);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, inherit, 0, NULL, NULL, &si, &pi)) {
        DWORD err = GetLastError();
        delete p;
        return (long)err;
    }
    p->process = pi.hProcess;
    p->thread = pi.hThread;
    *proc = p;
    return 0;
}

long vxp_procWait(VxpProc proc, unsigned long ms, int *running, int *exitCode)
{
    if (!proc)
        return ERROR_INVALID_HANDLE;
    // Whether the child has ended is asked of the process itself: an exit code of 259
    // (STILL_ACTIVE) from an ended child must end the wait too.
    DWORD w = WaitForSingleObject(proc->process, (DWORD)ms);
    if (w == WAIT_TIMEOUT) {
        *running = 1;
        return 0;
    }
    if (w != WAIT_OBJECT_0)
        return (long)GetLastError();
    DWORD code = 0;
    if (!GetExitCodeProcess(proc->process, &code))
        return (long)GetLastError();
    *running = 0;
    *exitCode = (int)code;
    return 0;
}

void vxp_procClose(VxpProc proc, long *processErr, long *threadErr)
{
    if (processErr)
        *processErr = 0;
    if (threadErr)
        *threadErr = 0;
    if (!proc)
        return;
    if (!CloseHandle(proc->process) && processErr)
        *processErr = (long)GetLastError();
    if (!CloseHandle(proc->thread) && threadErr)
        *threadErr = (long)GetLastError();
    delete proc;
}
