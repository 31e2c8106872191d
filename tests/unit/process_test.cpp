// Command capture, child processes, path kinds and removal with retries.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "toolroot_fixture.h"
#include "vx/process.h"
#include "vx/trace.h"
#include "vxplat.h"

namespace {

// A fresh tool root (bin, trace) with tracing started for a program "proctest" in its bin.
class ProcessTest : public vxtest::HostRoot {
protected:
    ProcessTest() : HostRoot("proctest", {"bin", "trace"}, true) {}

    void SetUp() override
    {
        HostRoot::SetUp();
        child_ = th_fakeProgram("vxchild");
    }

    std::string capturePath(const char *name) const { return root_ + "\\trace\\" + name; }

    // What "<child> -log <log> -- <words>" writes into log: argc, then argv[i] per argument.
    std::string childLog(const std::string &log, const std::vector<std::string> &words) const
    {
        std::vector<std::string> argv = {child_, "-log", log, "--"};
        argv.insert(argv.end(), words.begin(), words.end());
        return argvLog(argv);
    }
    static std::string argvLog(const std::vector<std::string> &argv)
    {
        std::string text = "argc=" + std::to_string(argv.size()) + "\n";
        for (size_t k = 0; k < argv.size(); ++k)
            text += "argv[" + std::to_string(k) + "]=[" + argv[k] + "]\n";
        return text;
    }
    // The test child's command line with the words of args, split as a command line is.
    VxProcCmd childCmd(const std::string &args) const
    {
        std::vector<std::string> words;
        vxp_splitCmdLine(("p " + args).c_str(), [](const char *a, size_t n, void *ctx) {
            static_cast<std::vector<std::string> *>(ctx)->emplace_back(a, n);
        }, &words);
        words.erase(words.begin());
        return makeCmd(child_, words);
    }
    static VxProcCmd makeCmd(const std::string &program, const std::vector<std::string> &words,
                             unsigned flags = 0)
    {
        std::vector<const char *> args;
        for (const std::string &w : words)
            args.push_back(w.c_str());
        args.push_back(nullptr);
        VxProcCmd cmd;
        EXPECT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, program.c_str(), args.data(), flags));
        return cmd;
    }

    static std::string readAll(FILE *fp)
    {
        std::string text;
        char buf[512];
        while (fgets(buf, sizeof buf, fp) != nullptr)
            text += buf;
        return text;
    }
    static std::string noCR(std::string s)
    {
        std::string out;
        for (char c : s)
            if (c != '\r')
                out += c;
        return out;
    }

    std::string child_;
};

// The address of a temporary command line, for a call that reads it at once.
const VxProcCmd *ptr(const VxProcCmd &cmd)
{
    return &cmd;
}

const VxCaptureForm kForms[] = {VX_CAPTURE_SHELL, VX_CAPTURE_PROCESS};
const char *const kRunRecord[] = {"vxg_runSysCom [システムコマンド実施]",
                                  "vxl_runProc_WIN [プロセス実施]"};

TEST_F(ProcessTest, FileTypeNamesTheKindOfAPath)
{
    ASSERT_TRUE(host_.writeFile(root_ + "\\a.txt", "x"));
    struct {
        std::string path;
        int expected;
    } cases[] = {
        {root_ + "\\a.txt", VX_RC_ISFILE},
        {root_ + "\\trace", VX_RC_ISDIR},
        {root_ + "\\missing.txt", VX_RC_NOTFOUND},
        {root_ + "\\nofolder\\x.txt", VX_RC_NOTFOUND},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, vxg_getFileType(c.path.c_str())) << c.path;
}

TEST_F(ProcessTest, DeleteRetryRemovesFilesAndLeavesWhatItCannot)
{
    std::string plain = root_ + "\\plain.txt";
    std::string readOnly = root_ + "\\ro.txt";
    std::string folder = root_ + "\\folder";
    ASSERT_TRUE(host_.writeFile(plain, "x"));
    ASSERT_TRUE(host_.writeFile(readOnly, "x"));
    ASSERT_TRUE(host_.makeDir(folder));
    if (!host_.setReadOnly(readOnly, true))
        GTEST_SKIP() << "read-only files not available";

    vxg_delFileRetry(plain.c_str());
    vxg_delFileRetry(readOnly.c_str());
    vxg_delFileRetry(folder.c_str());
    vxg_delFileRetry((root_ + "\\never.txt").c_str());
    EXPECT_FALSE(host_.exists(plain));
    EXPECT_TRUE(host_.exists(readOnly));
    EXPECT_TRUE(host_.exists(folder));
    host_.setReadOnly(readOnly, false);
}

TEST_F(ProcessTest, CaptureRemovesALeftoverAndReadsTheNewOutput)
{
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        std::string path = capturePath("vxl_capLeft");
        ASSERT_TRUE(host_.writeFile(path, "stale line\n"));
        size_t before = records().size();

        FILE *fp = nullptr;
        int exitCode = 12345;
        ASSERT_EQ(VX_RC_OK, vxg_opnSComTmpFileEx("vxl_capLeft", &fp, ptr(childCmd("-o fresh")),
                                                 &exitCode, kForms[f]));
        ASSERT_NE(nullptr, fp);
        EXPECT_EQ(0, exitCode);
        EXPECT_EQ("fresh\n", noCR(readAll(fp)));

        std::vector<std::string> recs = recordsSince(before);
        ASSERT_GE(recs.size(), 3u);
        EXPECT_EQ("vxg_opnSComTmpFileEx テンポラリファイル残存[" + path + "]", recs[0]);
        EXPECT_EQ("vxg_opnSComTmpFileEx テンポラリファイル消去成功", recs[1]);
        EXPECT_EQ(kRunRecord[f], recs[2]);

        EXPECT_EQ(VX_RC_OK, vxg_cloSComTmpFile(&fp, "vxl_capLeft"));
        EXPECT_EQ(nullptr, fp);
        EXPECT_FALSE(host_.exists(path));
    }
}

TEST_F(ProcessTest, CaptureHandsBackTheExitCodeAndAnEmptyOutput)
{
    struct {
        VxCaptureForm form;
        const char *args;
        int exitCode;
        const char *output;
    } cases[] = {
        {VX_CAPTURE_SHELL, "", 0, ""},
        {VX_CAPTURE_SHELL, "-x 3 -o one -o two", 3, "one\ntwo\n"},
        {VX_CAPTURE_SHELL, "-e only-on-stderr", 0, ""},
        {VX_CAPTURE_PROCESS, "", 0, ""},
        {VX_CAPTURE_PROCESS, "-x 1 -o \"two words\"", 1, "two words\n"},
        {VX_CAPTURE_PROCESS, "-x 259", 259, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        FILE *fp = nullptr;
        int exitCode = 12345;
        ASSERT_EQ(VX_RC_OK,
                  vxg_opnSComTmpFileEx("vxl_capCode", &fp, ptr(childCmd(c.args)), &exitCode, c.form));
        EXPECT_EQ(c.exitCode, exitCode);
        EXPECT_EQ(c.output, noCR(readAll(fp)));
        EXPECT_EQ(VX_RC_OK, vxg_cloSComTmpFile(&fp, "vxl_capCode"));
        EXPECT_FALSE(host_.exists(capturePath("vxl_capCode")));
    }
}

TEST_F(ProcessTest, CaptureRefusesALeftoverThatIsHeldOpen)
{
    std::string path = capturePath("vxl_capHeld");
    VxpLock holder = nullptr;
    ASSERT_EQ(0, vxp_lockCreate(path.c_str(), &holder));
    size_t before = records().size();

    FILE *fp = stdout;  // must come back NULL
    int exitCode = 12345;
    EXPECT_EQ(VX_RC_REMOVE, vxg_opnSComTmpFileEx("vxl_capHeld", &fp, ptr(childCmd("-o x")),
                                                 &exitCode, VX_CAPTURE_SHELL));
    EXPECT_EQ(nullptr, fp);
    EXPECT_EQ(12345, exitCode);
    std::vector<std::string> recs = recordsSince(before);
    ASSERT_EQ(2u, recs.size());
    EXPECT_EQ("vxg_opnSComTmpFileEx テンポラリファイル残存[" + path + "]", recs[0]);
    EXPECT_EQ("vxg_opnSComTmpFileEx ■二重起動 又は テンポラリファイルロック エラー■[" + path + "]",
              recs[1]);
    EXPECT_TRUE(host_.exists(path));

    EXPECT_EQ(0, vxp_lockClose(holder));
    EXPECT_EQ(0, vxp_remove(path.c_str()));
}

TEST_F(ProcessTest, CaptureIntoAFolderIsAnOpenError)
{
    for (VxCaptureForm form : kForms) {
        SCOPED_TRACE(form);
        std::string path = capturePath("vxl_capDir");
        ASSERT_TRUE(host_.makeDir(path));
        size_t before = records().size();

        FILE *fp = nullptr;
        int exitCode = 12345;
        EXPECT_EQ(VX_RC_FILEOPEN, vxg_opnSComTmpFileEx("vxl_capDir", &fp, ptr(childCmd("-o x")),
                                                       &exitCode, form));
        EXPECT_EQ(nullptr, fp);
        EXPECT_NE(12345, exitCode);
        if (form == VX_CAPTURE_PROCESS) {
            EXPECT_EQ(-1, exitCode);
        }
        EXPECT_EQ(VX_RC_ISDIR, vxg_getFileType(path.c_str()));
        std::vector<std::string> recs = recordsSince(before);
        EXPECT_FALSE(has(recs, "vxg_opnSComTmpFileEx テンポラリファイル残存[" + path + "]"));
        EXPECT_TRUE(has(recs, "vxg_opnSComTmpFileEx ファイルオープンエラー[" + path + "]"));
    }
}

// The output file is a parameter of its own: whatever the line holds ('>' included) reaches
// the child as its words, and only the file named apart receives the output.
TEST_F(ProcessTest, RunProcWritesIntoTheFileItIsGivenAndNeverReadsTheLine)
{
    std::string target = root_ + "\\out put.txt";
    std::string other = root_ + "\\other.txt";
    std::string log = root_ + "\\args.log";
    const std::vector<std::string> cases[] = {
        {},
        {">", other},
        {"x>" + other},
        {"\"", ">", "\"" + other + "\""},
    };
    for (const auto &words : cases) {
        std::vector<std::string> all = {"-log", log, "-o", "hello", "--"};
        all.insert(all.end(), words.begin(), words.end());
        VxProcCmd cmd = makeCmd(child_, all);
        SCOPED_TRACE(cmd.line);
        ASSERT_TRUE(host_.writeFile(target, "previous content that must go\n"));
        ASSERT_TRUE(host_.writeFile(log, ""));
        EXPECT_EQ(0, vxl_runProc_WIN(&cmd, target.c_str()));
        std::string got;
        ASSERT_TRUE(host_.readFile(target, &got));
        EXPECT_EQ("hello\n", noCR(got));
        EXPECT_FALSE(host_.exists(other));

        std::vector<std::string> argv = {child_};
        argv.insert(argv.end(), all.begin(), all.end());
        ASSERT_TRUE(host_.readFile(log, &got));
        EXPECT_EQ(argvLog(argv), noCR(got));

        // A '>' in the file's own name (a tool root such as C:\t\old>x\..) is no redirection
        // either: Windows folds ".." before it looks at names (the simulation needs the folder).
        host_.makeDir(root_ + "\\old>x");
        ASSERT_TRUE(host_.writeFile(target, "previous content that must go\n"));
        EXPECT_EQ(0, vxl_runProc_WIN(&cmd, (root_ + "\\old>x\\..\\out put.txt").c_str()));
        ASSERT_TRUE(host_.readFile(target, &got));
        EXPECT_EQ("hello\n", noCR(got));
        EXPECT_FALSE(host_.exists(root_ + "\\old"));
    }
}

TEST_F(ProcessTest, RunProcWaitsForTheChildWhateverItsExitCode)
{
    const int codes[] = {0, 1, 259, -1, 2};
    for (int code : codes) {
        SCOPED_TRACE(code);
        size_t before = records().size();
        VxProcCmd run = childCmd("-x " + std::to_string(code));
        EXPECT_EQ(code, vxl_runProc_WIN(&run, (root_ + "\\o.txt").c_str()));
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_EQ(3u, recs.size());
        EXPECT_EQ("vxl_runProc_WIN [プロセス実施]", recs[0]);
        EXPECT_EQ("vxl_runProc_WIN " + run.line + " ", recs[1]);
        EXPECT_EQ("vxl_runProc_WIN [復帰値]=[" + std::to_string(code) + "]", recs[2]);
    }
}

TEST_F(ProcessTest, RunProcReportsAProgramThatCannotStart)
{
    std::string target = root_ + "\\o.txt";
    const VxProcCmd absent = makeCmd(root_ + "\\bin\\absent", {"a"});
    struct {
        VxProcCmd cmd;
        std::string outFile;  // empty: none
        std::string record;
    } cases[] = {
        {absent, "", "vxl_runProc_WIN CreateProcessエラー[2]"},
        {absent, target, "vxl_runProc_WIN CreateProcessエラー[2]"},
        {childCmd("-o a"), root_ + "\\nofolder\\o.txt", "vxl_runProc_WIN CreateFileエラー[3]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd.line);
        size_t before = records().size();
        EXPECT_EQ(-1, vxl_runProc_WIN(&c.cmd, c.outFile.empty() ? nullptr : c.outFile.c_str()));
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(c.record, recs.back());
    }
}

TEST_F(ProcessTest, TracedCommandLineLeavesOutTheCommunity)
{
    std::string log = root_ + "\\args.log";
    struct {
        std::vector<std::string> words;
        std::string traced;  // what follows "-log <log> --"
    } cases[] = {
        {{"-a", "127.0.0.1", "-m", "ifOperStatus", "-c", "s3cretword"},
         " -a 127.0.0.1 -m ifOperStatus -c"},
        {{"-a", "127.0.0.1", "-c", "s3cret word", "-m", "sysName"}, " -a 127.0.0.1 -c -m sysName"},
        {{"-c", "", "-m", "two words"}, " -c -m \"two words\""},
        {{"-c"}, " -c"},
        {{"-c", "-c", "x"}, " -c x"},
        // A community that looks like a line of its own is still one word, left out whole.
        {{"-a", "10.0.0.1", "-c", "s3cret\" -m \"x", "-m", "sysName"}, " -a 10.0.0.1 -c -m sysName"},
        // Without the option the line is traced as it runs, trailing blank included.
        {{"-a", "two words", "-m", "x"}, " -a \"two words\" -m x "},
    };
    std::vector<char> quotedLog(2 * log.size() + 3);
    vxp_quoteArg(log.c_str(), quotedLog.data(), quotedLog.size());
    const std::string head = "\"" + child_ + "\" -log " + quotedLog.data() + " --";
    for (const auto &c : cases) {
        std::vector<std::string> all = {"-log", log, "--"};
        all.insert(all.end(), c.words.begin(), c.words.end());
        VxProcCmd cmd = makeCmd(child_, all);
        SCOPED_TRACE(cmd.line);
        ASSERT_TRUE(host_.writeFile(log, ""));
        size_t before = records().size();
        FILE *fp = nullptr;
        int exitCode = 12345;
        ASSERT_EQ(VX_RC_OK, vxg_opnSComTmpFileEx("vxl_capCommunity", &fp, &cmd, &exitCode,
                                                 VX_CAPTURE_PROCESS));
        EXPECT_EQ(0, exitCode);
        vxg_cloSComTmpFile(&fp, "vxl_capCommunity");

        std::vector<std::string> recs = recordsSince(before);
        EXPECT_TRUE(has(recs, "vxl_runProc_WIN " + head + c.traced));

        std::string got;
        ASSERT_TRUE(host_.readFile(log, &got));
        EXPECT_EQ(childLog(log, c.words), noCR(got));
    }
    std::string trace;
    ASSERT_TRUE(host_.readFile(root_ + "\\trace\\trace.log", &trace));
    EXPECT_EQ(std::string::npos, trace.find("s3cret"));
}

TEST_F(ProcessTest, ProcCmdQuotesTheProgramAndKeepsEveryWordOneArgument)
{
    const std::string log = root_ + "\\args.log";
    struct {
        std::vector<const char *> words;
        std::string tail;  // what follows "<quoted program> -log <log> --"
    } cases[] = {
        {{}, ""},
        {{"-a", "10.0.0.1", "-m", "ifOperStatus"}, " -a 10.0.0.1 -m ifOperStatus"},
        {{"", "two words", "tab\there"}, " \"\" \"two words\" \"tab\there\""},
        {{"a\"b", "x\\", "x y\\", "a\\\"b"}, " \"a\\\"b\" x\\ \"x y\\\\\" \"a\\\\\\\"b\""},
        // Nothing here is special without an interpreter: one argument each, as written.
        {{"%OS%", "a&b", "c^d", "e|f", "g>h", "1.2.3.4 -c leaked"},
         " %OS% a&b c^d e|f g>h \"1.2.3.4 -c leaked\""},
    };
    std::vector<char> quotedLog(2 * log.size() + 3);
    vxp_quoteArg(log.c_str(), quotedLog.data(), quotedLog.size());
    for (const auto &c : cases) {
        std::vector<const char *> args = {"-log", log.c_str(), "--"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.push_back(nullptr);
        VxProcCmd cmd;
        ASSERT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, child_.c_str(), args.data())) << c.tail;
        EXPECT_EQ("\"" + child_ + "\" -log " + quotedLog.data() + " --" + c.tail, cmd.line);
        EXPECT_EQ(cmd.line, cmd.traced);
        EXPECT_FALSE(cmd.hidden);

        // The child receives every word whole (run as a capture runs it).
        ASSERT_TRUE(host_.writeFile(log, ""));
        FILE *fp = nullptr;
        int exitCode = 12345;
        ASSERT_EQ(VX_RC_OK, vxg_opnSComTmpFileEx("vxl_capWords", &fp, &cmd, &exitCode,
                                                 VX_CAPTURE_PROCESS));
        EXPECT_EQ(0, exitCode) << cmd.line;
        vxg_cloSComTmpFile(&fp, "vxl_capWords");
        std::string got;
        ASSERT_TRUE(host_.readFile(log, &got));
        EXPECT_EQ(childLog(log, std::vector<std::string>(c.words.begin(), c.words.end())),
                  noCR(got)) << cmd.line;
    }
}

TEST_F(ProcessTest, ProcCmdRefusesAQuotedPathAndALineOver4095Bytes)
{
    VxProcCmd cmd;
    const char *const args[] = {"-c", "community", nullptr};

    // A path such as a registry value C:\Evil" "C:\Agent would start C:\Evil.exe.
    const std::string evil = "C:\\Evil\" \"C:\\Agent\\bin\\tool.exe";
    size_t before = records().size();
    cmd.line = cmd.traced = "stale";
    EXPECT_EQ(VX_RC_NG, vxg_makProcCmd(&cmd, evil.c_str(), args));
    EXPECT_EQ("", cmd.line);
    EXPECT_EQ("", cmd.traced);
    EXPECT_EQ(std::vector<std::string>{"vxg_makProcCmd プログラムパスに「\"」を含むため起動しない[" +
                                       evil + "]"},
              recordsSince(before));

    // The quotes and " -c community" around a path of n bytes: 4095 bytes fit, 4096 do not.
    const size_t fixed = 2 + strlen(" -c community");
    const std::string fits(VX_PROC_CMD_SIZE - 1 - fixed, 'p');
    ASSERT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, fits.c_str(), args));
    EXPECT_EQ((size_t)VX_PROC_CMD_SIZE - 1, cmd.line.size());
    const std::string over = fits + "p";
    before = records().size();
    EXPECT_EQ(VX_RC_NG, vxg_makProcCmd(&cmd, over.c_str(), args));
    EXPECT_EQ("", cmd.line);
    EXPECT_EQ(std::vector<std::string>{"vxg_makProcCmd コマンドライン長超過[4096]"},
              recordsSince(before));
    // A long word is refused the same way, never cut; a long line takes the larger room.
    const std::string word(VX_PROC_CMD_SIZE, 'w');
    const char *const longArgs[] = {"-c", word.c_str(), nullptr};
    EXPECT_EQ(VX_RC_NG, vxg_makProcCmd(&cmd, "C:\\p.exe", longArgs));
    EXPECT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, "C:\\p.exe", longArgs, VX_PROC_LONG_LINE));
    const std::string huge(VX_PROC_LONG_CMD_SIZE, 'w');
    const char *const hugeArgs[] = {huge.c_str(), nullptr};
    EXPECT_EQ(VX_RC_NG, vxg_makProcCmd(&cmd, "C:\\p.exe", hugeArgs, VX_PROC_LONG_LINE));
    // The community reaches no trace record.
    for (const std::string &r : records())
        EXPECT_EQ(std::string::npos, r.find("community")) << r;
}

// The system starts a line of at most 32767 characters with its terminator: a long line of
// 32766 bytes runs and reaches the child whole; from 32767 on the builder refuses it, so that
// no start fails in the system for its length.
TEST_F(ProcessTest, LongLineBoundIsTheSystemsOwn)
{
    const std::string log = root_ + "\\long.log";
    auto build = [&](size_t wordLen, VxProcCmd *cmd, std::string *word) {
        *word = std::string(wordLen, 'w');
        const char *const args[] = {"-log", log.c_str(), "--", word->c_str(), nullptr};
        return vxg_makProcCmd(cmd, child_.c_str(), args, VX_PROC_LONG_LINE);
    };
    VxProcCmd cmd;
    std::string word;
    ASSERT_EQ(VX_RC_OK, build(100, &cmd, &word));
    const size_t longest = 100 + (VX_PROC_LONG_CMD_SIZE - 1) - cmd.line.size();

    ASSERT_EQ(VX_RC_OK, build(longest, &cmd, &word));
    ASSERT_EQ(32766u, cmd.line.size());
    size_t before = records().size();
    EXPECT_EQ(0, vxl_runProc_WIN(&cmd, nullptr));
    EXPECT_FALSE(has(recordsSince(before), "vxl_runProc_WIN CreateProcessエラー[87]"));
    std::string got;
    ASSERT_TRUE(host_.readFile(log, &got));
    EXPECT_TRUE(noCR(got) == childLog(log, {word})) << got.size();

    before = records().size();
    EXPECT_EQ(VX_RC_NG, build(longest + 1, &cmd, &word));
    EXPECT_EQ("", cmd.line);
    EXPECT_EQ(std::vector<std::string>{"vxg_makProcCmd コマンドライン長超過[32767]"},
              recordsSince(before));
}

// A word ending in a lead byte without its second byte takes the character after it (the
// closing quote, or the blank) into a double-byte character, and a lead byte followed by a
// byte that cannot be its second becomes another character with that byte swallowed, and a
// pair the code page's round trip changes arrives as other bytes: the line would carry other
// words than those given. No such word is started; the refusal names its place, never the
// word (which may be a community).
TEST_F(ProcessTest, ProcCmdRefusesAWordNoLineCanCarry)
{
    // テ in UTF-8 read as CP932: its last byte 0x86 is a lead byte.
    const std::string broken = "10.0.0.1\xE3\x83\x86";
    struct {
        std::string program;
        std::vector<std::string> words;
        std::string record;
    } cases[] = {
        {child_, {"-a", broken, "-m", "ifOperStatus", "-c", "s3cret"},
         "vxg_makProcCmd 引数[2]が2バイト文字の途中で終わるため起動しない"},
        {child_, {"-a", "10.0.0.1", "-c", "s3cret\x81"},
         "vxg_makProcCmd 引数[4]が2バイト文字の途中で終わるため起動しない"},
        {child_, {"two words\xFC"}, "vxg_makProcCmd 引数[1]が2バイト文字の途中で終わるため起動しない"},
        {"C:\\tool\\m\x83", {"-a", "x"},
         "vxg_makProcCmd プログラムパスが2バイト文字の途中で終わるため起動しない[C:\\tool\\m\x83]"},
        {child_, {"-a", "10.0.0.1", "-c", "s3cret\x83 x"},
         "vxg_makProcCmd 引数[4]に2バイト文字にならないバイトの組を含むため起動しない"},
        {child_, {"-a", "10.0.0.1\x83\"x", "-c", "s3cret"},
         "vxg_makProcCmd 引数[2]に2バイト文字にならないバイトの組を含むため起動しない"},
        {child_, {"-c", "s3cret\x83\x7F\x83"},
         "vxg_makProcCmd 引数[2]に2バイト文字にならないバイトの組を含むため起動しない"},
        {"C:\\to\x83 l\\m.exe", {"-a", "x"},
         "vxg_makProcCmd プログラムパスに2バイト文字にならないバイトの組を含むため起動しない"
         "[C:\\to\x83 l\\m.exe]"},
        // Whole pairs that the code page's round trip gives back as others: no character (85 40
        // comes back as 81 45), a second code (ED 40 as FA 5C, FA 4A as 87 54).
        {child_, {"-a", "10.0.0.1", "-c", "s3cret\x85\x40Z9"},
         "vxg_makProcCmd 引数[4]にコードページ932の変換で変わるバイトの組を含むため起動しない"},
        {child_, {"-c", "s3cret\xED\x40Z9", "-a", "10.0.0.1"},
         "vxg_makProcCmd 引数[2]にコードページ932の変換で変わるバイトの組を含むため起動しない"},
        {child_, {"\xFA\x4As3cret"},
         "vxg_makProcCmd 引数[1]にコードページ932の変換で変わるバイトの組を含むため起動しない"},
        {"C:\\tool\\\xEB\x40\\m.exe", {"-a", "x"},
         "vxg_makProcCmd プログラムパスにコードページ932の変換で変わるバイトの組を含むため起動しない"
         "[C:\\tool\\\xEB\x40\\m.exe]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        std::vector<const char *> args;
        for (const std::string &w : c.words)
            args.push_back(w.c_str());
        args.push_back(nullptr);
        VxProcCmd cmd;
        size_t before = records().size();
        EXPECT_EQ(VX_RC_NG, vxg_makProcCmd(&cmd, c.program.c_str(), args.data()));
        EXPECT_EQ("", cmd.line);
        EXPECT_EQ(std::vector<std::string>{c.record}, recordsSince(before));
    }
    for (const std::string &r : records())
        EXPECT_EQ(std::string::npos, r.find("s3cret")) << r;

    // Complete characters pass, also those whose second byte is a backslash, the code the
    // system writes for a character with two, the user-defined area and the single bytes
    // that some converters refuse.
    const char *const whole[] = {"\x83\x5C", "a \x81\x40", "\x83\x86", "\x83\x83", "\xFA\x5C",
                                 "\xF0\x40\xF9\xFC", "\x80\xA0\xFD\xFE\xFF", nullptr};
    VxProcCmd cmd;
    EXPECT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, child_.c_str(), whole));
}

TEST_F(ProcessTest, SystemProgramRunsFromTheSystemFolderAndMustPrint)
{
    char sys[VX_PROC_CMD_SIZE];
    ASSERT_EQ(0, vxp_getSystemDir(sys, sizeof sys));
    const char prog[] = "vxproctest_sys.exe";
    const std::string placed = std::string(sys) + "\\" + prog;
    std::string bytes;
    ASSERT_TRUE(host_.readFile(child_, &bytes));
    ASSERT_TRUE(host_.writeFile(placed, bytes));

    // A program of the same name in the current folder must never be the one that runs.
    namespace fs = vxtest::fs;
    std::string nativeChild = child_;
#ifndef _WIN32
    for (char &c : nativeChild)
        if (c == '\\')
            c = '/';
#endif
    const fs::path saved = fs::current_path();
    const fs::path cwd = fs::temp_directory_path() / ("vxproctest_cwd_" + std::to_string(getpid()));
    fs::create_directories(cwd);
    fs::copy_file(nativeChild, cwd / prog, fs::copy_options::overwrite_existing);
    fs::current_path(cwd);

    const std::string log = root_ + "\\sys.log";
    FILE *fp = nullptr;
    int exitCode = 12345;
    const char *const args[] = {"-log", log.c_str(), "-o", "two words", "-x", "3", nullptr};
    size_t before = records().size();
    int rc = vxg_opnSysComTmpFile("vxl_capSys", &fp, prog, args, &exitCode);
    std::vector<std::string> recs = recordsSince(before);
    if (rc != VX_RC_OK && has(recs, "vxl_runProc_WIN CreateProcessエラー[5]")) {
        fs::current_path(saved);
        GTEST_SKIP() << "a program copied by the test host cannot be run here";
    }
    ASSERT_EQ(VX_RC_OK, rc);
    EXPECT_EQ(3, exitCode);
    EXPECT_EQ("two words\n", noCR(readAll(fp)));  // read from the start
    EXPECT_EQ(VX_RC_OK, vxg_cloSComTmpFile(&fp, "vxl_capSys"));
    VxProcCmd cmd;
    ASSERT_EQ(VX_RC_OK, vxg_makProcCmd(&cmd, placed.c_str(), args));
    EXPECT_TRUE(has(recs, "vxl_runProc_WIN " + cmd.line + " "));
    std::string got;
    ASSERT_TRUE(host_.readFile(log, &got));
    EXPECT_EQ(0u, noCR(got).find("argc=7\nargv[0]=[" + placed + "]\n")) << got;

    // Nothing printed where something always is: a failed capture, and its file is gone.
    const char *const quiet[] = {"-x", "0", nullptr};
    before = records().size();
    EXPECT_EQ(VX_RC_NG, vxg_opnSysComTmpFile("vxl_capSys", &fp, prog, quiet, &exitCode));
    EXPECT_EQ(nullptr, fp);
    EXPECT_EQ(0, exitCode);
    EXPECT_TRUE(has(recordsSince(before), "vxg_opnSysComTmpFile コマンド実行結果が空[vxl_capSys]"));
    EXPECT_FALSE(host_.exists(capturePath("vxl_capSys")));

    // Gone from the system folder: not found, although the current folder has one.
    ASSERT_EQ(0, vxp_remove(placed.c_str()));
    const std::string log2 = root_ + "\\cwd.log";
    const char *const logOnly[] = {"-log", log2.c_str(), "-o", "x", nullptr};
    before = records().size();
    EXPECT_EQ(VX_RC_NG, vxg_opnSysComTmpFile("vxl_capSys", &fp, prog, logOnly, &exitCode));
    EXPECT_EQ(-1, exitCode);
    recs = recordsSince(before);
    EXPECT_TRUE(has(recs, "vxl_runProc_WIN CreateProcessエラー[2]"));
    EXPECT_TRUE(has(recs, "vxg_opnSysComTmpFile コマンド実行結果が空[vxl_capSys]"));
    EXPECT_FALSE(host_.exists(log2));
    fs::current_path(saved);
    std::error_code ec;
    fs::remove_all(cwd, ec);
}

// One capture run: the exit code judged as the rules say, the scan on the output, the file
// removed after it; a failed capture traced and answered without a scan or a close.
TEST_F(ProcessTest, RunCaptureJudgesScansAndCloses)
{
    const VxCaptureRules notJudged = {"open failed"};
    const VxCaptureRules judged = {"open failed", "exit failed"};
    const VxCaptureRules shown = {"open failed", "exit failed", true};
    // A program that always prints: nothing at all is a lost output, not an empty answer.
    const VxCaptureRules mustPrint = {"open failed", "exit failed", false, VX_RC_NG, true};
    struct {
        const char *args;
        const VxCaptureRules *rules;
        bool folderInTheWay;
        int expected;             // the scan gives the number of lines it read
        const char *record;       // the last record of the run, under the capture name
    } cases[] = {
        {"-x 3 -o one -o two", &notJudged, false, 2, nullptr},
        {"-o one", &judged, false, 1, nullptr},
        {"-x 3 -o one", &judged, false, VX_RC_NG, "exit failed"},
        {"-x 259 -o one", &shown, false, VX_RC_NG, "exit failed[259]"},
        {"-o one", &judged, true, VX_RC_FILEOPEN, "open failed"},
        {"-o one -o two", &mustPrint, false, 2, nullptr},
        {"-e only-on-stderr", &mustPrint, false, VX_RC_NG, "open failed"},
        {"-x 3", &mustPrint, false, VX_RC_NG, "open failed"},
        {"", &notJudged, false, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const char *name = c.folderInTheWay ? "vxl_capRunDir" : "vxl_capRun";
        const std::string path = capturePath(name);
        if (c.folderInTheWay) {
            ASSERT_TRUE(host_.makeDir(path));
        }
        int scanned = -100;
        size_t before = records().size();
        const VxProcCmd cmd = childCmd(c.args);
        int rc = vxg_runCapture(name, &cmd, *c.rules, [&](FILE *fp) {
            scanned = 0;
            char buf[64];
            while (fgets(buf, sizeof buf, fp) != nullptr)
                ++scanned;
            return scanned;
        });
        EXPECT_EQ(c.expected, rc);
        EXPECT_EQ(c.record == nullptr, scanned != -100) << "the scan ran";
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_FALSE(recs.empty());
        if (c.record != nullptr) {
            EXPECT_EQ(std::string(name) + " " + c.record, recs.back());
            if (c.rules->mustPrint && !c.folderInTheWay) {
                EXPECT_TRUE(has(recs, std::string("vxl_runCapture コマンド実行結果が空[") + name + "]"));
            }
        } else {
            EXPECT_EQ(0u, recs.back().find("vxl_runProc_WIN ")) << recs.back();
        }
        // The output file is removed after a run; a folder in the way was no capture: it stays.
        EXPECT_EQ(c.folderInTheWay, host_.exists(path));
    }

    // A system program that cannot be run gives no output: a failed capture, unless the
    // caller asks to tell it apart.
    const char *const args[] = {"-o", "x", nullptr};
    VxCaptureRules noRun = {"open failed"};
    for (int result : {VX_RC_FILEOPEN, VX_RC_NG}) {
        noRun.noOutputResult = result;
        size_t before = records().size();
        EXPECT_EQ(result, vxg_runSysCapture("vxl_capRun", "vxproctest_absent.exe", args, noRun,
                                            [](FILE *) { return 1; }));
        EXPECT_EQ("vxl_capRun open failed", recordsSince(before).back());
    }
}

// The answer scan: trimmed lines, empty ones passed over, every other traced, up to the first
// that holds the marker.
TEST_F(ProcessTest, AnswerLineIsTheFirstLineHoldingTheMarker)
{
    struct {
        const char *output;
        int expected;
        std::vector<std::string> traced;
    } cases[] = {
        {"\n  Pinging x  \n\nReply from 127.0.0.1: bytes=64\nlater\n", VX_RC_OK,
         {"Pinging x", "Reply from 127.0.0.1: bytes=64"}},
        {"a Reply from b\n", VX_RC_OK, {"a Reply from b"}},
        {"reply from x\n\n", VX_RC_NOANSWER, {"reply from x"}},
        {"", VX_RC_NOANSWER, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const std::string path = root_ + "\\answer.txt";
        ASSERT_TRUE(host_.writeFile(path, c.output));
        FILE *fp = vxp_fopen(path.c_str(), "r", nullptr);
        ASSERT_NE(nullptr, fp);
        size_t before = records().size();
        EXPECT_EQ(c.expected, vxg_chkAnswerLine(fp, "Reply from", "vxl_capAnswer"));
        fclose(fp);
        std::vector<std::string> want;
        for (const std::string &t : c.traced)
            want.push_back("vxl_capAnswer " + t);
        EXPECT_EQ(want, recordsSince(before));
    }
}

TEST_F(ProcessTest, SysComTracesTheLineAndReturnsTheExitCode)
{
    struct {
        std::string cmd;
        int expected;
    } cases[] = {
        {childCmd("-x 0").line + " > \"" + root_ + "\\o.txt\"", 0},
        {childCmd("-x 7").line + " > \"" + root_ + "\\o.txt\"", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        size_t before = records().size();
        EXPECT_EQ(c.expected, vxg_runSysCom(c.cmd.c_str()));
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_EQ(3u, recs.size());
        EXPECT_EQ("vxg_runSysCom [システムコマンド実施]", recs[0]);
        EXPECT_EQ("vxg_runSysCom " + c.cmd, recs[1]);
        EXPECT_EQ("vxg_runSysCom [command復帰値]=[" + std::to_string(c.expected) + "]", recs[2]);
    }
}

TEST_F(ProcessTest, SubCommandRunsTheProgramInBinWithTheLogPath)
{
    std::string program;
    ASSERT_TRUE(host_.readFile(child_, &program));
    ASSERT_TRUE(host_.writeFile(root_ + "\\bin\\vxfakecheck.exe", program));
    struct {
        const char *name;
        int expected;
        const char *last;
    } cases[] = {
        {"vxabsentcheck", -1, "CreateProcessエラー[2]"},
        // The fake takes its one argument for an option without value: exit code 2.
        {"vxfakecheck", 2, "[復帰値]=[2]"},
    };
    // The log path is the child's one argument, in double quotes, whatever it holds: a '>' in
    // it names no file of this start. Windows allows no '>' in a name and takes "x\.." away
    // from a path by its text; the simulation walks the path, so there the folder must exist.
#ifndef _WIN32
    ASSERT_TRUE(host_.makeDir(root_ + "\\old>x"));
#endif
    struct {
        std::string path;
        std::string quoted;
    } logs[] = {
        {root_ + "\\out log.txt", "\"" + root_ + "\\out log.txt\""},
        {root_ + "\\old>x\\..\\out.log", "\"" + root_ + "\\old>x\\..\\out.log\""},
    };
    for (const auto &log : logs) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + log.path);
            size_t before = records().size();
            int rc = vxg_runSubCommand(log.path.c_str(), c.name);
            std::vector<std::string> recs = recordsSince(before);
            if (rc == -1 && !recs.empty() && recs.back() == "vxl_runProc_WIN CreateProcessエラー[5]")
                GTEST_SKIP() << "a program copied by the test host cannot be run here";
            EXPECT_EQ(c.expected, rc);
            ASSERT_EQ(3u, recs.size());
            EXPECT_EQ("vxl_runProc_WIN [プロセス実施]", recs[0]);
            EXPECT_EQ("vxl_runProc_WIN \"" + root_ + "\\bin\\" + c.name + "\" " + log.quoted, recs[1]);
            EXPECT_EQ(std::string("vxl_runProc_WIN ") + c.last, recs[2]);
        }
        EXPECT_FALSE(host_.exists(log.path));
    }
    EXPECT_FALSE(host_.exists(root_ + "\\old"));
}

// Run only as the child of the test below, with its standard output in a file (so fully
// buffered): the text written before the child starts must come out before the child's.
TEST(ProcessFlush, DISABLED_ConsoleOrderInsideAChild)
{
    printf("marker-before-child\n");
    VxProcCmd cmd;
    const char *const args[] = {"-o", "child-line", nullptr};
    ASSERT_EQ(0, vxg_makProcCmd(&cmd, th_fakeProgram("vxchild").c_str(), args));
    EXPECT_EQ(0, vxl_runProc_WIN(&cmd, nullptr));
    printf("marker-after-child\n");
}

TEST_F(ProcessTest, ConsoleTextComesOutBeforeTheChilds)
{
    std::string self = child_;
    size_t at = self.rfind("fakes\\vxchild.exe");
    ASSERT_NE(std::string::npos, at);
    self = self.substr(0, at) + "unit\\process_test.exe";
    std::string out = root_ + "\\console.txt";
    const VxProcCmd cmd = makeCmd(self, {"--gtest_also_run_disabled_tests",
                                         "--gtest_filter=ProcessFlush.*"});
    EXPECT_EQ(0, vxl_runProc_WIN(&cmd, out.c_str()));
    std::string text;
    ASSERT_TRUE(host_.readFile(out, &text));
    size_t before = text.find("marker-before-child");
    size_t child = text.find("child-line");
    size_t after = text.find("marker-after-child");
    ASSERT_NE(std::string::npos, before) << text;
    ASSERT_NE(std::string::npos, child) << text;
    ASSERT_NE(std::string::npos, after) << text;
    EXPECT_LT(before, child) << text;
    EXPECT_LT(child, after) << text;
}

}  // namespace
