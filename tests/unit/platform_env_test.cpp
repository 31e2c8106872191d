// Environment variables, local time and sleep.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "testhost.h"
#include "vxplat.h"

namespace {

// Clearing the variable first means a value left over from another run cannot satisfy the first
// lookup. The stored value holds double-byte characters whose second byte is 0x5C, so it also
// checks that those bytes come back unchanged.
TEST(Environment, NamesWithoutRegardToCase)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.setEnv("VxTestMixed", nullptr));
    EXPECT_EQ(vxp_getenv("VXTESTMIXED"), nullptr);
    ASSERT_EQ(vxp_setenv("VxTestMixed", "C:\\ソフト\\値"), 0);
    for (const char *name : {"VxTestMixed", "VXTESTMIXED", "vxtestmixed"}) {
        const char *v = vxp_getenv(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_STREQ(v, "C:\\ソフト\\値");
    }
    // setting under another case replaces the value, not adds a second variable
    ASSERT_EQ(vxp_setenv("VXTESTMIXED", "two"), 0);
    EXPECT_STREQ(vxp_getenv("vxtestmixed"), "two");
    ASSERT_EQ(vxp_setenv("vxtestmixed", nullptr), 0);
    EXPECT_EQ(vxp_getenv("VxTestMixed"), nullptr);
    EXPECT_EQ(vxp_getenv("VXTESTMIXED"), nullptr);
    // An empty name and a name containing '=' are refused with a nonzero result.
    EXPECT_NE(vxp_setenv("", "x"), 0);
    EXPECT_NE(vxp_setenv("A=B", "x"), 0);
}

TEST(Environment, PathInWindowsForm)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // PATH is set but looked up as "Path", so this checks the case-blind lookup on the one
    // variable most callers depend on.
    ASSERT_TRUE(host.setEnv("PATH", "C:\\Windows\\system32;D:\\suite\\bin;"));
    const char *v = vxp_getenv("Path");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "C:\\Windows\\system32;D:\\suite\\bin;");
#ifndef _WIN32
    // the machine's own list is offered the same way
    ASSERT_TRUE(host.setEnv("PATH", "/usr/local/bin:/usr/bin"));
    // Off Windows, the colon-separated list comes back with each '/' turned into '\' and each ':'
    // into ';'.
    EXPECT_STREQ(vxp_getenv("PATH"), "\\usr\\local\\bin;\\usr\\bin");
#endif
}

// Setting tm_isdst to -1 lets mktime decide whether daylight saving applies, so the fields convert
// back to a time_t. The fields must land within one second of the two time() readings taken around
// the call. The limit of 60 on seconds allows a leap second.
TEST(LocalTime, AgreesWithTheRuntimeClock)
{
    VxpTime t;
    time_t before = time(nullptr);
    vxp_localTime(&t);
    time_t after = time(nullptr);
    EXPECT_GE(t.year, 2020);
    EXPECT_LE(t.year, 9999);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_GE(t.minute, 0);
    EXPECT_LE(t.minute, 59);
    EXPECT_GE(t.second, 0);
    EXPECT_LE(t.second, 60);
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    time_t back = mktime(&tm);
    EXPECT_GE(back, before - 1);
    EXPECT_LE(back, after + 1);
}

// The steady clock is used so that a change to the wall clock during the pause cannot skew the
// measured time.
long long elapsedMs(unsigned long ms)
{
    auto start = std::chrono::steady_clock::now();
    vxp_sleep(ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(Sleep, WaitsAboutTheTimeAsked)
{
    TestHost host;
    // The scale variable is cleared so the pause is not shortened. The lower bound of 140 leaves
    // 10 ms for timer coarseness.
    ASSERT_TRUE(host.setEnv("VXAUDIT_SLEEP_SCALE", nullptr));
    long long ms = elapsedMs(150);
    EXPECT_GE(ms, 140);
    EXPECT_LT(ms, 2000);
    EXPECT_LT(elapsedMs(0), 100);
}

#ifndef _WIN32
TEST(Sleep, ScaleShortensPauses)
{
    TestHost host;
    // The bound only shows that the scale shortens the pause; it does not pin the factor.
    ASSERT_TRUE(host.setEnv("VXAUDIT_SLEEP_SCALE", "100"));
    EXPECT_LT(elapsedMs(3000), 500);
}

// Sleep(0) is no pause: mibfetch calls it between any two requests.
TEST(Sleep, ZeroDoesNotPause)
{
    TestHost host;
    ASSERT_TRUE(host.setEnv("VXAUDIT_SLEEP_SCALE", nullptr));
    auto start = std::chrono::steady_clock::now();
    // A hundred thousand calls in under a second leaves each call less than 10 µs on average.
    for (int i = 0; i < 100000; ++i)
        vxp_sleep(0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(), 1000);
}
#endif

} // namespace
