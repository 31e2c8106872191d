// Allocation failures on demand, for the torture build. Its programs are linked with
// --wrap=malloc,calloc,realloc,strdup, so every such call made by the suite's own objects
// comes here; the C and C++ runtimes and ASan allocate unseen, and the real allocator behind
// __real_malloc stays ASan's.
//
//   VXAUDIT_TORTURE_FAIL=N   the N-th call (counted from 1) fails as a failed allocation
//                            does (NULL; realloc leaves the old block alone)
//   VXAUDIT_TORTURE_LOG=FILE one line per event: "fail N <frames>" for the failed call, or,
//                            without FAIL, "alloc N <frames>" for every call (the census);
//                            "count N" with the number of calls when the program ends
//
// Frames are offsets into the program file, the caller of the allocation first, for
// addr2line. Both variables leave the environment at start-up: a program that this one
// starts (a check run by the driver, a fake) allocates undisturbed.
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
char *__real_strdup(const char *text);
}

namespace {

const int kMaxFrames = 32;
const int kMaxSegments = 8;

struct Segment {
    uintptr_t start, end;
};

long g_failAt = 0;        // 0: nothing fails
long g_calls = 0;
int g_log = -1;
uintptr_t g_bias = 0;     // load address of the program file
Segment g_segments[kMaxSegments];
int g_segmentCount = 0;

int programSegments(struct dl_phdr_info *info, size_t, void *)
{
    // The first object is the program itself.
    g_bias = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum && g_segmentCount < kMaxSegments; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            uintptr_t start = info->dlpi_addr + ph.p_vaddr;
            g_segments[g_segmentCount++] = {start, start + ph.p_memsz};
        }
    }
    return 1;
}

bool inProgram(uintptr_t pc)
{
    for (int i = 0; i < g_segmentCount; ++i)
        if (pc >= g_segments[i].start && pc < g_segments[i].end)
            return true;
    return false;
}

void writeAll(const char *text, size_t len)
{
    while (len > 0) {
        ssize_t n = write(g_log, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= (size_t)n;
    }
}

// One log line: the word, the call number and the program's frames from the wrapper's return
// address (caller) on.
void logCall(const char *word, long call, void *caller)
{
    void *frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    int first = 0;
    while (first < n && frames[first] != caller)
        ++first;
    if (first == n) {
        // An unwinder that lost its way: the caller at least.
        frames[0] = caller;
        first = 0;
        n = 1;
    }
    char line[64 + kMaxFrames * 20];
    int len = snprintf(line, sizeof line, "%s %ld", word, call);
    for (int i = first; i < n && len < (int)sizeof line - 20; ++i) {
        // A return address: the call lies one byte before it.
        uintptr_t pc = (uintptr_t)frames[i] - 1;
        if (inProgram(pc))
            len += snprintf(line + len, sizeof line - (size_t)len, " %lx",
                            (unsigned long)(pc - g_bias));
    }
    line[len++] = '\n';
    writeAll(line, (size_t)len);
}

// True when this call, made from caller, is the one to fail.
bool failNow(void *caller)
{
    ++g_calls;
    if (g_log >= 0) {
        if (g_failAt == 0)
            logCall("alloc", g_calls, caller);
        else if (g_calls == g_failAt)
            logCall("fail", g_calls, caller);
    }
    return g_calls == g_failAt;
}

void logCount()
{
    if (g_log < 0)
        return;
    char line[48];
    int len = snprintf(line, sizeof line, "count %ld\n", g_calls);
    writeAll(line, (size_t)len);
    close(g_log);
    g_log = -1;
}

__attribute__((constructor)) void startTorture()
{
    const char *fail = getenv("VXAUDIT_TORTURE_FAIL");
    const char *log = getenv("VXAUDIT_TORTURE_LOG");
    if (fail != nullptr)
        g_failAt = strtol(fail, nullptr, 10);
    if (log != nullptr && log[0] != '\0') {
        g_log = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        dl_iterate_phdr(programSegments, nullptr);
        // backtrace loads the unwinder on its first call; not inside an allocation.
        void *warm[1];
        backtrace(warm, 1);
        atexit(logCount);
    }
    unsetenv("VXAUDIT_TORTURE_FAIL");
    unsetenv("VXAUDIT_TORTURE_LOG");
}

} // namespace

extern "C" {

void *__wrap_malloc(size_t size)
{
    return failNow(__builtin_return_address(0)) ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size)
{
    return failNow(__builtin_return_address(0)) ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size)
{
    return failNow(__builtin_return_address(0)) ? nullptr : __real_realloc(block, size);
}

char *__wrap_strdup(const char *text)
{
    return failNow(__builtin_return_address(0)) ? nullptr : __real_strdup(text);
}

} // extern "C"
