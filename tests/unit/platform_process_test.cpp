// Child processes: the process form with and without a redirected standard output, the
// command interpreter form, exit codes, program search, the inherited environment and the
// system folder.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <chrono>
#include <string>

#include "testhost.h"
#include "vxplat.h"

namespace {

std::string child()
{
    return "\"" + th_fakeProgram("vxchild") + "\"";
}

// CR LF as LF: the child writes its standard output in text mode.
std::string unixLines(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

// Starts cmdline, polls until it ends, returns the exit code.
int runToEnd(const std::string &cmdline, VxpFile out = nullptr)
{
    VxpProc proc = nullptr;
    long rc = vxp_procStart(cmdline.c_str(), out, &proc);
    EXPECT_EQ(rc, 0) << cmdline;
    if (rc != 0)
        return -1000;
    int running = 1, code = -1000;
    for (int i = 0; running && i < 3000; ++i) {
        vxp_sleep(10);
        EXPECT_EQ(vxp_procPoll(proc, &running, &code), 0);
    }
    EXPECT_EQ(running, 0) << "child did not end: " << cmdline;
    long pe = -1, te = -1;
    vxp_procClose(proc, &pe, &te);
    EXPECT_EQ(pe, 0);
    EXPECT_EQ(te, 0);
    return code;
}

// Runs "<child> args" with its standard output in a new file at path, as a capture does;
// the exit code.
int runIntoFile(const std::string &path, const std::string &args)
{
    VxpFile file = nullptr;
    EXPECT_EQ(vxp_createOutFile(path.c_str(), &file), 0) << path;
    if (file == nullptr)
        return -1000;
    int code = runToEnd(child() + " " + args, file);
    EXPECT_EQ(vxp_flushOutFile(file), 0);
    EXPECT_EQ(vxp_closeOutFile(file), 0);
    return code;
}

struct ProcFixture : ::testing::Test {
    TestHost host;
    void SetUp() override { ASSERT_TRUE(host.ok()); }
};

TEST_F(ProcFixture, ExitCodesComeBackWhole)
{
    // -x returns from main; -quit ends at once, without exit handlers
    for (const char *how : {" -x ", " -quit "}) {
        for (int code : {0, 1, 7, 259, -1, 255, 256, 65536 + 3}) {
            std::string line = child() + how + std::to_string(code);
            EXPECT_EQ(runToEnd(line), code) << "process form: " << line;
#ifdef _WIN32
            if (code == 259)
                continue;   // Wine's command interpreter turns 259 into 0; Windows' keeps it
#endif
            EXPECT_EQ(vxp_system(line.c_str()), code) << "interpreter form: " << line;
        }
    }
}

TEST_F(ProcFixture, RedirectedOutputLandsInTheFile)
{
    const std::string out = host.path("capture.txt");
    ASSERT_TRUE(host.writeFile(out, "stale contents that must go"));
    EXPECT_EQ(runIntoFile(out, "-o \"first line\" -o 日本語 -e to-nowhere -x 7"), 7);
    std::string bytes;
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(unixLines(bytes), "first line\n日本語\n");
}

TEST_F(ProcFixture, ForcedChildWriteFailure)
{
    const std::string out = host.path("full.txt");
    if (!host.setting("fault", "childwritefail", (host.path("other.txt") + "," + out).c_str()))
        GTEST_SKIP() << "this backend cannot make a volume run full";
    ASSERT_TRUE(host.writeFile(out, "old contents"));
    // The child's writes go nowhere; it still runs to its end.
    EXPECT_EQ(runIntoFile(out, "-o \"lost line\" -x 4"), 4);
    std::string bytes = "x";
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(bytes, "");   // made anew, and empty
    // other files are not touched by the switch
    const std::string fine = host.path("fine.txt");
    EXPECT_EQ(runIntoFile(fine, "-o kept"), 0);
    ASSERT_TRUE(host.readFile(fine, &bytes));
    EXPECT_EQ(unixLines(bytes), "kept\n");
}

TEST_F(ProcFixture, PollSeesARunningChild)
{
    ASSERT_TRUE(host.setEnv("VXAUDIT_SLEEP_SCALE", nullptr));     // the child really waits
    VxpProc proc = nullptr;
    ASSERT_EQ(vxp_procStart((child() + " -sleep 400 -x 259").c_str(), nullptr, &proc), 0);
    int running = 0, code = 0;
    ASSERT_EQ(vxp_procPoll(proc, &running, &code), 0);
    EXPECT_EQ(running, 1);
    for (int i = 0; running && i < 500; ++i) {
        vxp_sleep(10);
        ASSERT_EQ(vxp_procPoll(proc, &running, &code), 0);
    }
    EXPECT_EQ(running, 0);      // 259 is an ended child, not one still active
    EXPECT_EQ(code, 259);
    vxp_procClose(proc, nullptr, nullptr);
}

// The wait ends when the child ends, not when its time is up; a running child is waited
// for the time given.
TEST_F(ProcFixture, WaitEndsWhenTheChildEnds)
{
    ASSERT_TRUE(host.setEnv("VXAUDIT_SLEEP_SCALE", nullptr));     // the child really waits
    using Clock = std::chrono::steady_clock;
    auto msSince = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    VxpProc proc = nullptr;
    ASSERT_EQ(vxp_procStart((child() + " -sleep 1500 -x 259").c_str(), nullptr, &proc), 0);
    int running = 0, code = 0;
    Clock::time_point t = Clock::now();
    ASSERT_EQ(vxp_procWait(proc, 200, &running, &code), 0);
    EXPECT_EQ(running, 1);
    EXPECT_GE(msSince(t), 150);
    t = Clock::now();
    ASSERT_EQ(vxp_procWait(proc, 60000, &running, &code), 0);
    EXPECT_LT(msSince(t), 30000);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(code, 259);
    // An ended child stays ended, at once.
    t = Clock::now();
    ASSERT_EQ(vxp_procWait(proc, 60000, &running, &code), 0);
    EXPECT_LT(msSince(t), 30000);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(code, 259);
    vxp_procClose(proc, nullptr, nullptr);

    // Ten children that end at once are done long before ten pauses of 100 ms would be.
    t = Clock::now();
    for (int i = 0; i < 10; ++i) {
        int exitCode = i % 2 ? -1 : 0;
        ASSERT_EQ(vxp_procStart((child() + " -x " + std::to_string(exitCode)).c_str(), nullptr,
                                &proc), 0);
        ASSERT_EQ(vxp_procWait(proc, 60000, &running, &code), 0);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(code, exitCode);
        vxp_procClose(proc, nullptr, nullptr);
    }
#ifndef _WIN32
    EXPECT_LT(msSince(t), 700);   // Wine's process start alone can take that long
#endif
}

TEST_F(ProcFixture, MissingProgram)
{
    VxpProc proc = nullptr;
    EXPECT_EQ(vxp_procStart(("\"" + host.path("nosuch.exe") + "\" a").c_str(), nullptr, &proc),
              VXP_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(vxp_procStart("vxnosuchprogram a b", nullptr, &proc), VXP_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(vxp_system("vxnosuchprogram a b"), 9009);
}

TEST_F(ProcFixture, SystemFolder)
{
    char dir[1024];
    ASSERT_EQ(vxp_getSystemDir(dir, sizeof dir), 0);
    const std::string d = dir;
    // A full path of a drive ("X:\\...\\system32"), without a trailing backslash.
    ASSERT_GT(d.size(), 3u);
    EXPECT_EQ(d.substr(1, 2), ":\\");
    std::string last = d.substr(d.rfind('\\') + 1);
    for (char &c : last)
        c = (char)tolower((unsigned char)c);
    EXPECT_EQ(last, "system32");
    // The simulated host's folder is made by the host's files; Windows has its own.
    ASSERT_TRUE(host.makeDir(d));
    EXPECT_EQ(vxp_fileKind(dir), VXP_KIND_DIR);

    // Room for the text and its terminator is enough; one byte less is refused, out empty.
    char exact[1024];
    EXPECT_EQ(vxp_getSystemDir(exact, d.size() + 1), 0);
    EXPECT_EQ(std::string(exact), d);
    memset(exact, 'x', sizeof exact);
    EXPECT_EQ(vxp_getSystemDir(exact, d.size()), VXP_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(exact[0], '\0');
}

TEST_F(ProcFixture, ArgumentsAndProgramNameAsWritten)
{
    const std::string log = host.path("args.log");
    std::string prog = th_fakeProgram("vxchild");
    // without ".exe": the start adds it
    std::string noExt = prog.substr(0, prog.size() - 4);
    ASSERT_EQ(runToEnd("\"" + noExt + "\" -log \"" + log + "\" -- \"a b\" c"), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(log, &bytes));
    EXPECT_EQ(bytes, "argc=6\nargv[0]=[" + noExt + "]\nargv[1]=[-log]\nargv[2]=[" + log +
                         "]\nargv[3]=[--]\nargv[4]=[a b]\nargv[5]=[c]\n");
}

TEST_F(ProcFixture, BareNameIsSearchedInPath)
{
    std::string prog = th_fakeProgram("vxchild");
    std::string folder = prog.substr(0, prog.rfind('\\'));
    ASSERT_TRUE(host.setEnv("PATH", (host.path("empty") + ";" + folder).c_str()));
    EXPECT_EQ(runToEnd("vxchild -x 5"), 5);
    EXPECT_EQ(runToEnd("vxchild.exe -x 6"), 6);
    EXPECT_EQ(vxp_system("vxchild -x 8"), 8);
    // program names, like every file name, match without regard to case
    EXPECT_EQ(runToEnd("VXCHILD -x 7"), 7);
    EXPECT_EQ(vxp_system("VxChild.EXE -x 9"), 9);
}

TEST_F(ProcFixture, ChildInheritsTheEnvironment)
{
    ASSERT_TRUE(host.setEnv("VXTEST_INHERITED", "value 1"));
    const std::string out = host.path("env.txt");
    ASSERT_EQ(vxp_system((child() + " -env vxtest_inherited -env VXTEST_UNSET > \"" + out + "\"").c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(host.readFile(out, &bytes));
    EXPECT_EQ(unixLines(bytes), "vxtest_inherited=[value 1]\nVXTEST_UNSET unset\n");
}

TEST_F(ProcFixture, InterpreterRedirection)
{
    struct {
        const char *target;     // how the target is written after '>'
        const char *file;
    } cases[] = {
        {"\"%s\"", "quoted.txt"},
        {"%s", "plain.txt"},
        {"  \"%s\"  ", "blanks.txt"},
    };
    for (const auto &c : cases) {
        std::string path = host.path(c.file);
        std::string target = c.target;
        target.replace(target.find("%s"), 2, path);
        std::string line = child() + " -o \"a > b\" -x 3 >" + target;
        EXPECT_EQ(vxp_system(line.c_str()), 3) << line;
        std::string bytes;
        ASSERT_TRUE(host.readFile(path, &bytes)) << line;
        EXPECT_EQ(unixLines(bytes), "a > b\n") << line;
    }
    // a target in a missing folder: the interpreter fails, the command does not run
    std::string bad = child() + " -x 4 > \"" + host.path("nofolder\\x.txt") + "\"";
    int rc = vxp_system(bad.c_str());
    EXPECT_NE(rc, 4);
#ifndef _WIN32
    EXPECT_EQ(rc, 1);   // as Windows' interpreter; Wine's ends with 0
#endif
}

} // namespace
