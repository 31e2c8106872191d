/*
 * Environment, local time and sleep.
 *
 * Variable names match without regard to ASCII case, as on Windows. PATH is offered in Windows
 * form: a value that already looks like one (holds '\' or ';', or starts with a drive letter)
 * is passed on as it is; a POSIX list ("/usr/bin:/bin") becomes "\usr\bin;\bin", whose
 * rooted paths map back to the same folders.
 */
#include "host.h"

#include "vxplat.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

extern char **environ;

namespace vxposix {

namespace {

std::string windowsPathList(const std::string &v)
{
    bool windows = v.find('\\') != std::string::npos || v.find(';') != std::string::npos ||
                   (v.size() >= 2 && v[1] == ':' &&
                    ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')));
    if (windows)
        return v;
    std::string out = v;
    for (char &c : out)
        c = c == ':' ? ';' : c == '/' ? '\\' : c;
    return out;
}

/* Names in the environment equal to name without regard to case. */
std::vector<std::string> matchingNames(const char *name)
{
    std::vector<std::string> names;
    for (char **e = environ; e && *e; ++e) {
        const char *eq = strchr(*e, '=');
        if (!eq)
            continue;
        std::string n(*e, static_cast<size_t>(eq - *e));
        if (equalNoCase(n, name))
            names.push_back(n);
    }
    return names;
}

} // namespace

bool envValue(const char *name, std::string *value)
{
    if (!name || !*name || strchr(name, '='))
        return false;
    /* the exact spelling first, then any other case */
    const char *v = getenv(name);
    if (!v) {
        std::vector<std::string> names = matchingNames(name);
        if (names.empty())
            return false;
        v = getenv(names.front().c_str());
        if (!v)
            return false;
    }
    *value = v;
    if (equalNoCase(name, "PATH"))
        *value = windowsPathList(*value);
    return true;
}

} // namespace vxposix

const char *vxp_getenv(const char *name)
{
    static std::string held;
    std::string v;
    if (!vxposix::envValue(name, &v))
        return nullptr;
    held.swap(v);
    return held.c_str();
}

long vxp_setenv(const char *name, const char *value)
{
    if (!name || !*name || strchr(name, '='))
        return VXP_ERROR_INVALID_PARAMETER;
    for (const std::string &n : vxposix::matchingNames(name))
        unsetenv(n.c_str());
    if (value && setenv(name, value, 1) != 0)
        return errno == ENOMEM ? VXP_ERROR_NOT_ENOUGH_MEMORY : VXP_ERROR_INVALID_PARAMETER;
    return 0;
}

void vxp_localTime(VxpTime *t)
{
    if (!t)
        return;
    time_t now = time(nullptr);
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    localtime_r(&now, &tm);
    t->year = tm.tm_year + 1900;
    t->month = tm.tm_mon + 1;
    t->day = tm.tm_mday;
    t->hour = tm.tm_hour;
    t->minute = tm.tm_min;
    t->second = tm.tm_sec;
}

void vxp_sleep(unsigned long ms)
{
    // Sleep(0) returns at once unless another thread is ready for the processor; the
    // simulation does not play the scheduler (a yield per request slowed mibfetch walks).
    if (ms == 0)
        return;
    const char *s = getenv("VXAUDIT_SLEEP_SCALE");
    if (s && *s) {
        char *end = nullptr;
        unsigned long scale = strtoul(s, &end, 10);
        if (end && *end == '\0' && scale > 1)
            ms /= scale;
    }
    if (ms == 0)
        return;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
