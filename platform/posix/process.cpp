/*
 * Processes the Windows way: a command line is split by the C-runtime rules, the program is
 * found as CreateProcess or the command interpreter finds it (".exe" added), and the argument
 * vector goes to execve directly; nothing is handed to a shell.
 *
 * Exit codes: POSIX keeps only 8 bits, Windows 32. A child started here gets the write end of
 * a pipe (VXAUDIT_EXITFD=fd:parent-pid); vxp_initProcess in the child arranges that its exit
 * status is written there whole, so 259 and -1 arrive as such, whether the child returns,
 * calls exit() or ends at once with _exit()/_Exit(). Without that record an exit status of 255
 * is read as -1, and a child killed by a signal ends with 3 (as abort() on Windows).
 */
#include "host.h"

#include "vxplat.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <new>

using vxposix::fileError;
using vxposix::mapPath;

namespace {

const char kExitFdVar[] = "VXAUDIT_EXITFD";
int exitFd = -1;

void writeExitStatus(int status, void *)
{
    if (exitFd < 0)
        return;
    int32_t code = status;
    ssize_t n = write(exitFd, &code, sizeof code);
    (void)n;
}

void appendArg(const char *arg, size_t len, void *ctx)
{
    static_cast<std::vector<std::string> *>(ctx)->push_back(std::string(arg, len));
}

bool isRegularFile(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ownFolder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}

/* Finds the file a program name stands for. searchOwnFolder: CreateProcess looks in the
 * caller's folder first; the command interpreter does not. 0 or a Windows error number. */
long findProgram(const std::string &name, bool searchOwnFolder, std::string *found)
{
    if (name.empty())
        return VXP_ERROR_FILE_NOT_FOUND;
    std::string prog = name;
    size_t sep = prog.find_last_of("\\/:");
    std::string last = sep == std::string::npos ? prog : prog.substr(sep + 1);
    if (last.find('.') == std::string::npos)
        prog += ".exe";

    if (sep != std::string::npos) {
        long e = 0;
        if (!mapPath(prog.c_str(), found, &e))
            return e;
        struct stat st;
        if (stat(found->c_str(), &st) != 0)
            return fileError(errno, *found);
        return S_ISREG(st.st_mode) ? 0 : VXP_ERROR_ACCESS_DENIED;
    }

    std::vector<std::string> folders;
    if (searchOwnFolder) {
        std::string own = ownFolder();
        if (!own.empty()) {
            std::string cand = own + "/" + prog;
            vxposix::matchNameCase(&cand, own.size());
            if (isRegularFile(cand)) {
                *found = cand;
                return 0;
            }
        }
    }
    folders.push_back(".");
    std::string path;
    if (vxposix::envValue("PATH", &path)) {
        size_t p = 0;
        while (p <= path.size()) {
            size_t semi = path.find(';', p);
            std::string el = path.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!el.empty())
                folders.push_back(el);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
    }
    for (const std::string &f : folders) {
        std::string win = f;
        if (win.back() != '\\')
            win += '\\';
        win += prog;
        std::string cand;
        if (mapPath(win.c_str(), &cand, nullptr) && isRegularFile(cand)) {
            *found = cand;
            return 0;
        }
    }
    return VXP_ERROR_FILE_NOT_FOUND;
}

struct Child {
    pid_t pid = -1;
    int exitRead = -1;
};

/* Starts file with args. stdoutFd >= 0 becomes the child's standard output; noStdio: its
 * standard input and error lead nowhere. 0 or a Windows error number.
 * posix_spawn, not fork: as with CreateProcess, starting a child costs the same however much
 * memory the caller holds (a fork copies the caller's page tables for every child). */
long spawn(const std::string &file, const std::vector<std::string> &args, int stdoutFd, bool noStdio,
           Child *child)
{
    /* The write end stays open across the start (this process starts one child at a time) and
     * is closed here right after it. */
    int exitPipe[2];
    if (pipe(exitPipe) != 0)
        return fileError(errno, std::string());
    fcntl(exitPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(exitPipe[0], F_SETFL, O_NONBLOCK);

    char exitVar[64];
    snprintf(exitVar, sizeof exitVar, "%s=%d:%ld", kExitFdVar, exitPipe[1], static_cast<long>(getpid()));
    std::vector<std::string> env = vxposix::childEnvironment({exitVar});
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (std::string &a : argCopy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc == 0 && stdoutFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (rc == 0 && noStdio) {
        rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&actions, 0, 2);
    }
    /* no flush here: as with CreateProcess, the caller's buffered output stays in its buffer */
    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(exitPipe[1]);
    if (rc != 0) {
        close(exitPipe[0]);
        return fileError(rc, file);
    }
    child->pid = pid;
    child->exitRead = exitPipe[0];
    return 0;
}

int exitCodeOf(int status, int exitRead)
{
    int32_t code = 0;
    ssize_t n = exitRead >= 0 ? read(exitRead, &code, sizeof code) : -1;
    if (WIFEXITED(status)) {
        if (n == static_cast<ssize_t>(sizeof code) && (code & 0xFF) == WEXITSTATUS(status))
            return code;
        return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
    }
    return 3;
}

int waitChild(Child &c)
{
    int st = 0;
    while (waitpid(c.pid, &st, 0) < 0) {
        if (errno != EINTR) {
            close(c.exitRead);
            return -1;
        }
    }
    int code = exitCodeOf(st, c.exitRead);
    close(c.exitRead);
    return code;
}

/* %NAME% of a set variable is replaced, as the command interpreter does with a command line. */
std::string expandVariables(const std::string &line)
{
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
        std::string value;
        if (close != std::string::npos && close > i + 1 &&
            vxposix::envValue(line.substr(i + 1, close - i - 1).c_str(), &value)) {
            out += value;
            i = close + 1;
        } else {
            out += line[i++];
        }
    }
    return out;
}

std::string trimBlanks(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int refuse(const char *why, const char *line)
{
    fprintf(stderr, "simulated host: command interpreter: %s: %s\n", why, line);
    return -1;
}

} // namespace

/* A Windows process ends with its whole exit code however it ends. Ending at once skips the exit
 * handlers, so these take the place of the C library's own: the record first, then the end. */
extern "C" void _exit(int status)
{
    writeExitStatus(status, nullptr);
    for (;;)
        syscall(SYS_exit_group, status);
}

extern "C" void _Exit(int status) noexcept
{
    _exit(status);
}

void vxp_initProcess(int *argc, char ***argv)
{
    if (argc && argv && *argv && *argc > 0 && (*argv)[0]) {
        for (char *p = (*argv)[0]; *p; ++p)
            if (*p == '/')
                *p = '\\';
    }
    const char *v = getenv(kExitFdVar);
    if (v) {
        int fd = -1;
        long parent = -1;
        if (sscanf(v, "%d:%ld", &fd, &parent) == 2 && parent == static_cast<long>(getppid()) && fd > 2 &&
            fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) {
            exitFd = fd;
            on_exit(writeExitStatus, nullptr);
        }
        unsetenv(kExitFdVar);
    }
}

int vxp_system(const char *cmdline)
{
    if (cmdline == nullptr)
        return 1;   /* the interpreter is there */
    std::string line = expandVariables(cmdline);

    /* one command and at most one final redirection; quoted text is left alone */
    bool quoted = false;
    size_t redirect = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (vxposix::isLeadByte(c) && i + 1 < line.size()) {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '^' || c == '\n'))
            return refuse("only one command is supported", cmdline);
        else if (!quoted && c == '>') {
            if (redirect != std::string::npos)
                return refuse("only one redirection is supported", cmdline);
            redirect = i;
        }
    }
    std::string command = line, target;
    if (redirect != std::string::npos) {
        command = line.substr(0, redirect);
        target = trimBlanks(line.substr(redirect + 1));
        if (!target.empty() && target[0] == '"') {
            if (target.size() < 2 || target.back() != '"' || target.find('"', 1) != target.size() - 1)
                return refuse("the redirection must end the line", cmdline);
            target = target.substr(1, target.size() - 2);
        } else if (target.find_first_of(" \t\"") != std::string::npos) {
            return refuse("the redirection must end the line", cmdline);
        }
        if (target.empty())
            return refuse("the redirection has no target", cmdline);
    }

    std::vector<std::string> args;
    vxp_splitCmdLine(trimBlanks(command).c_str(), appendArg, &args);
    if (args.empty() || args[0].empty())
        return 0;
    std::string file;
    if (findProgram(args[0], false, &file) != 0) {
        fprintf(stderr, "'%s' is not recognized as an internal or external command,\n"
                        "operable program or batch file.\n", args[0].c_str());
        return 9009;    /* the interpreter's exit code for an unknown command */
    }

    int out = -1;
    if (redirect != std::string::npos) {
        std::string mapped;
        long e = 0;
        struct stat st;
        if (!mapPath(target.c_str(), &mapped, &e) || mapped.empty()) {
            fprintf(stderr, "The system cannot find the path specified.\n");
            return 1;
        }
        if (stat(mapped.c_str(), &st) == 0 &&
            (S_ISDIR(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
            fprintf(stderr, "Access is denied.\n");
            return 1;
        }
        out = open(mapped.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) {
            long we = fileError(errno, mapped);
            fprintf(stderr, we == VXP_ERROR_ACCESS_DENIED ? "Access is denied.\n"
                                                          : "The system cannot find the path specified.\n");
            return 1;
        }
        vxposix::holdShared(out);
    }
    Child c;
    long rc = spawn(file, args, out, false, &c);
    if (rc != 0) {
        if (out >= 0)
            close(out);
        fprintf(stderr, "simulated host: command interpreter: %s cannot be run (error %ld)\n",
                args[0].c_str(), rc);
        return 1;
    }
    int code = waitChild(c);
    if (out >= 0)
        close(out);
    return code;
}

long vxp_getSystemDir(char *out, size_t size)
{
    static const char kSystemDir[] = "C:\\Windows\\system32";
    if (size == 0)
        return VXP_ERROR_INSUFFICIENT_BUFFER;
    if (size < sizeof kSystemDir) {
        out[0] = '\0';
        return VXP_ERROR_INSUFFICIENT_BUFFER;
    }
    memcpy(out, kSystemDir, sizeof kSystemDir);
    return 0;
}

struct VxpProc_ {
    Child child;
    bool ended = false;
    int exitCode = 0;
    int pidfd = -1;     /* made by the first wait that has to block */
};

long vxp_procStart(const char *cmdline, VxpFile stdoutFile, VxpProc *proc)
{
    if (!cmdline || !proc)
        return VXP_ERROR_INVALID_PARAMETER;
    *proc = nullptr;
    std::vector<std::string> args;
    vxp_splitCmdLine(cmdline, appendArg, &args);
    std::string file;
    long rc = findProgram(args.empty() ? std::string() : args[0], true, &file);
    if (rc != 0)
        return rc;
    VxpProc p = new (std::nothrow) VxpProc_;
    if (!p)
        return VXP_ERROR_NOT_ENOUGH_MEMORY;
    rc = spawn(file, args, stdoutFile ? stdoutFile->fd : -1, stdoutFile != nullptr, &p->child);
    if (rc != 0) {
        delete p;
        return rc;
    }
    *proc = p;
    return 0;
}

namespace {

/* Reaps the child when it has ended. false with *err when it cannot be asked. */
bool reapIfEnded(VxpProc proc, long *err)
{
    if (proc->ended)
        return true;
    int st = 0;
    pid_t r;
    while ((r = waitpid(proc->child.pid, &st, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r < 0) {
        *err = VXP_ERROR_INVALID_HANDLE;
        return false;
    }
    if (r > 0) {
        proc->exitCode = exitCodeOf(st, proc->child.exitRead);
        proc->ended = true;
    }
    return true;
}

long long nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/* Blocks until the child ends or ms have passed. A process descriptor becomes readable when
 * its process ends; without one (an old kernel) the child is looked at every millisecond. */
void waitForEnd(VxpProc proc, unsigned long ms)
{
    long long deadline = nowMs() + static_cast<long long>(ms);
#ifdef SYS_pidfd_open
    if (proc->pidfd < 0)
        proc->pidfd = static_cast<int>(syscall(SYS_pidfd_open, proc->child.pid, 0));
    if (proc->pidfd >= 0) {
        for (;;) {
            long long left = deadline - nowMs();
            struct pollfd pfd = {proc->pidfd, POLLIN, 0};
            int n = poll(&pfd, 1, left > 0 ? static_cast<int>(left > 60000 ? 60000 : left) : 0);
            if (n > 0 || left <= 0 || (n < 0 && errno != EINTR))
                return;
        }
    }
#endif
    for (;;) {
        long err = 0;
        if (!reapIfEnded(proc, &err) || proc->ended || nowMs() >= deadline)
            return;
        struct timespec ts = {0, 1000000L};
        nanosleep(&ts, nullptr);
    }
}

} // namespace

long vxp_procWait(VxpProc proc, unsigned long ms, int *running, int *exitCode)
{
    if (!proc || !running || !exitCode)
        return VXP_ERROR_INVALID_PARAMETER;
    long err = 0;
    if (!reapIfEnded(proc, &err))
        return err;
    if (!proc->ended && ms > 0) {
        waitForEnd(proc, ms);
        if (!reapIfEnded(proc, &err))
            return err;
    }
    *running = proc->ended ? 0 : 1;
    if (proc->ended)
        *exitCode = proc->exitCode;
    return 0;
}

void vxp_procClose(VxpProc proc, long *processErr, long *threadErr)
{
    if (processErr)
        *processErr = proc ? 0 : VXP_ERROR_INVALID_HANDLE;
    if (threadErr)
        *threadErr = proc ? 0 : VXP_ERROR_INVALID_HANDLE;
    if (!proc)
        return;
    if (!proc->ended) {
        int st;
        waitpid(proc->child.pid, &st, WNOHANG);   /* closing a handle does not end the child */
    }
    if (proc->child.exitRead >= 0)
        close(proc->child.exitRead);
    if (proc->pidfd >= 0)
        close(proc->pidfd);
    delete proc;
}
