// mibfetch's command line, run in-process on both backends: every way it ends before the
// first request, with its one line of output and exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk.h"

namespace {

// Expected output for every case that ends in the usage text: the first line ends in CR LF and the
// second in LF alone, and the comparison is byte for byte, so both endings must match.
const char kUsage[] =
    "Usage: prog -a ip-address -m mib-name\r\n"
    "            [-c community=quorel] [-t timeout=5s] [-r retry=0] [-d delay=0s]\n";

// Runs MibfetchMain in-process on args, stores its return code through rc and returns everything
// it wrote to stdout during that one call.
std::string run(std::vector<std::string> args, int *rc)
{
    std::vector<char *> argv;
    // args is taken by value, so these pointers into its strings stay valid for the whole call;
    // &a[0] gives the writable char pointers a main-style argv holds.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    // A closing null entry as in a real argv; the count passed as argc leaves it out.
    argv.push_back(nullptr);
    // Capture starts just before the call and ends just after it, so each case's output holds
    // nothing from other cases.
    testing::internal::CaptureStdout();
    *rc = MibfetchMain((int)args.size(), argv.data());
    return testing::internal::GetCapturedStdout();
}

TEST(MibfetchCmdline, EndsBeforeAnyRequest)
{
    // A valid address and MIB name; for cases built with with(), the only thing wrong on the
    // command line is the trailing options.
    const std::string ok[] = {"-a", "127.0.0.1", "-m", "ifOperStatus"};
    auto with = [&](std::initializer_list<const char *> more) {
        std::vector<std::string> v = {"prog"};
        v.insert(v.end(), std::begin(ok), std::end(ok));
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {"no argument", {"prog"}, kUsage},
        {"broadcast address", {"prog", "-a", "255.255.255.255", "-m", "ifOperStatus"},
         "ERROR: Invalid address\n"},
        {"refused address before a bad option", {"prog", "-a", "1.2.3.999", "-q"},
         "ERROR: Invalid address\n"},
        {"unknown name", {"prog", "-m", "ifNothing", "-a", "127.0.0.1"}, "ERROR: Invalid MIB name\n"},
        {"empty name", {"prog", "-m", "", "-a", "127.0.0.1"}, "ERROR: Invalid MIB name\n"},
        {"no -m", {"prog", "-a", "127.0.0.1"}, kUsage},
        {"no -a", {"prog", "-m", "ifOperStatus", "-c", "x"}, kUsage},
        {"time-out 0", with({"-t", "0"}), kUsage},
        {"time-out a word", with({"-t", "abc"}), kUsage},
        {"retries -1", with({"-r", "-1"}), kUsage},
        {"retries beyond 32 bits", with({"-r", "2147483648"}), kUsage},
        {"delay -3", with({"-d", "-3"}), kUsage},
        {"option last", with({"-r"}), kUsage},
        {"unknown option", with({"-v", "1"}), kUsage},
        {"value in an option's place", {"prog", "127.0.0.1", "-a"}, kUsage},
    };
    for (const auto &c : cases) {
        int rc = -1;
        EXPECT_EQ(run(c.args, &rc), c.out) << c.what;
        // Usage and error endings alike must return 0.
        EXPECT_EQ(rc, 0) << c.what;
    }
}

}  // namespace
