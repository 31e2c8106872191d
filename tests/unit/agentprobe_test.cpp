// The SNMP agent check's command line, its mibfetch query and the query loop over the nodes.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agentprobe.h"
#include "runmibfetch.h"
#include "toolroot_fixture.h"
#include "vx/strings.h"

namespace {

namespace fs = std::filesystem;

TEST(MibfetchCommand, EachValueStaysOneArgument)
{
    const std::string exe = "C:\\tool root\\bin\\mibfetch.exe";
    struct {
        const char *address;
        const char *community;
        const char *tail;  // what follows the quoted path
    } cases[] = {
        {"10.0.0.1", "public", " -a 10.0.0.1 -m ifOperStatus -c public"},
        {"10.0.0.1", "pub lic", " -a 10.0.0.1 -m ifOperStatus -c \"pub lic\""},
        {"10.0.0.1", "", " -a 10.0.0.1 -m ifOperStatus -c \"\""},
        {"10.0.0.1", "a\"b", " -a 10.0.0.1 -m ifOperStatus -c \"a\\\"b\""},
        {"10.0.0.1", "x\\", " -a 10.0.0.1 -m ifOperStatus -c x\\"},
        {"10.0.0.1", "x y\\", " -a 10.0.0.1 -m ifOperStatus -c \"x y\\\\\""},
        {"1.2.3.4 -c leaked", "p", " -a \"1.2.3.4 -c leaked\" -m ifOperStatus -c p"},
        {"10.0.0.1\t-r", "p", " -a \"10.0.0.1\t-r\" -m ifOperStatus -c p"},
    };
    for (const auto &c : cases) {
        VxProcCmd cmd;
        ASSERT_EQ(0, vxl_makMibfetchCmd(&cmd, exe.c_str(), c.address, "ifOperStatus", c.community))
            << c.community;
        EXPECT_EQ("\"" + exe + "\"" + c.tail, cmd.line) << c.community;
        // The trace copy is the line without the community, whatever the community holds.
        const std::string head = cmd.line.substr(0, cmd.line.rfind(" -c ") + 3);
        EXPECT_EQ(head, cmd.traced) << c.community;
    }
}

TEST(MibfetchCommand, RefusesWhatDoesNotFitOrBreaksThePath)
{
    VxProcCmd buf;
    // A quote in the program path cannot be kept inside the quoted program word, so the build is
    // refused.
    EXPECT_EQ(-1, vxl_makMibfetchCmd(&buf, "C:\\a\"b\\mibfetch.exe", "10.0.0.1", "ifOperStatus",
                                     "public"));

    // The fixed part around a path of length n: quotes, " -a 10.0.0.1 -m ifOperStatus -c p".
    const std::string rest = " -a 10.0.0.1 -m ifOperStatus -c p";
    // rest is 33 bytes, so fixed is 35 with the two quotes around the path. A path of max - 35
    // bytes gives a line of exactly max bytes.
    const size_t fixed = 2 + rest.size();
    // One byte of VX_PROC_CMD_SIZE is kept back, so the longest accepted line is VX_PROC_CMD_SIZE
    // - 1 bytes.
    const size_t max = VX_PROC_CMD_SIZE - 1;
    std::string fits(max - fixed, 'x');
    ASSERT_EQ(0, vxl_makMibfetchCmd(&buf, fits.c_str(), "10.0.0.1", "ifOperStatus", "p"));
    EXPECT_EQ(max, buf.line.size());

    std::string over(max - fixed + 1, 'x');
    EXPECT_EQ(-1, vxl_makMibfetchCmd(&buf, over.c_str(), "10.0.0.1", "ifOperStatus", "p"));
    // A refused build leaves the line empty, not holding a cut-off command.
    EXPECT_EQ("", buf.line);
    // A community that pushes the line over the limit is refused as well, never cut.
    std::string community(max, 'c');
    EXPECT_EQ(-1, vxl_makMibfetchCmd(&buf, "m.exe", "10.0.0.1", "ifOperStatus", community.c_str()));
    // The same overlong text as the address is refused too, whichever argument carries the excess.
    EXPECT_EQ(-1, vxl_makMibfetchCmd(&buf, "m.exe", community.c_str(), "ifOperStatus", "p"));
}

// A tool root with tracing started for the agent check; queries run the test children.
class MibfetchQuery : public vxtest::HostRoot {
protected:
    MibfetchQuery() : HostRoot("vxagentprobe", {"bin", "trace"}, true) {}

    // The child vxchild writing each of lines and ending with exitCode.
    static VxProcCmd childCmd(const std::vector<std::string> &lines, int exitCode = 0)
    {
        // Each wanted output line becomes "-o line". Exit code 0 adds no -x pair.
        std::vector<std::string> words;
        for (const std::string &l : lines) {
            words.push_back("-o");
            words.push_back(l);
        }
        if (exitCode != 0) {
            words.push_back("-x");
            words.push_back(std::to_string(exitCode));
        }
        // args points into words, so words must stay alive until vxg_makProcCmd has built the
        // line. The list ends with a null pointer.
        std::vector<const char *> args;
        for (const std::string &w : words)
            args.push_back(w.c_str());
        args.push_back(nullptr);
        VxProcCmd cmd;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(0, vxg_makProcCmd(&cmd, th_fakeProgram("vxchild").c_str(), args.data()));
        return cmd;
    }

    bool captureLeft() const
    {
        std::string bytes;
        // The query captures output under a trace file named after itself. Each test expects that
        // file to be gone once the query returns.
        return host_.readFile(root_ + "\\trace\\vxl_runMibfetch", &bytes);
    }

    // Records of the query itself (the process start's own records left out).
    std::vector<std::string> queryRecords(size_t since) const
    {
        // Only the query's own records are kept, and the 16-byte prefix "vxl_runMibfetch " is cut
        // off.
        std::vector<std::string> out;
        for (const std::string &r : recordsSince(since))
            if (r.compare(0, 16, "vxl_runMibfetch ") == 0)
                out.push_back(r.substr(16));
        return out;
    }
};

TEST_F(MibfetchQuery, AnswerIsALineHoldingTheObjectName)
{
    // 0 needs a line holding "ifOperStatus" in exactly that case, with or without a module prefix.
    // 18 covers no output, blank lines, error text, other case, a split name and another object. A
    // nonzero or -1 exit gives -1 even when the answer was printed.
    struct {
        std::vector<std::string> lines;
        int exitCode;
        int expected;
    } cases[] = {
        {{"ifOperStatus.1 : INTEGER : 1"}, 0, 0},
        {{"IF-MIB::ifOperStatus.12 : INTEGER : up(1)"}, 0, 0},
        {{}, 0, 18},
        {{"", "   ", "\t"}, 0, 18},
        {{"WARNING: Retry start. [1.3.6.1.2.1.2.2.1.8]", "ERROR: Request timed out."}, 0, 18},
        {{"ifoperstatus.1 : INTEGER : 1", "ifOper Status"}, 0, 18},
        {{"ifAdminStatus.1 : INTEGER : 1"}, 0, 18},
        {{"ifOperStatus.1 : INTEGER : 1"}, 3, -1},
        {{}, -1, -1},
    };
    for (const auto &c : cases) {
        VxProcCmd cmd = childCmd(c.lines, c.exitCode);
        EXPECT_EQ(c.expected, vxl_runMibfetch(&cmd, "ifOperStatus")) << cmd.line;
        // The capture file goes away whether the query succeeded or not.
        EXPECT_FALSE(captureLeft()) << cmd.line;
    }
}

TEST_F(MibfetchQuery, TracesTrimmedLinesUpToTheFirstAnswer)
{
    // The count taken first lets queryRecords see only this query's records.
    size_t n = recordCount();
    VxProcCmd cmd = childCmd({"  first line\t", "", "  ", "x ifOperStatus.3 : INTEGER : 2 ",
                              "after the answer"});
    ASSERT_EQ(0, vxl_runMibfetch(&cmd, "ifOperStatus"));
    // Lines are trimmed, and empty or blank lines are not traced. Tracing stops at the answer, so
    // "after the answer" never appears.
    EXPECT_EQ((std::vector<std::string>{"first line", "x ifOperStatus.3 : INTEGER : 2"}),
              queryRecords(n));

    n = recordCount();
    cmd = childCmd({"ERROR: Request timed out."}, 2);
    ASSERT_EQ(-1, vxl_runMibfetch(&cmd, "ifOperStatus"));
    // On a nonzero exit the child's output is not traced; only the one error record is.
    EXPECT_EQ((std::vector<std::string>{"コマンド実行エラー"}), queryRecords(n));
}

TEST_F(MibfetchQuery, MissingProgramIsAFailedQuery)
{
    size_t n = recordCount();
    VxProcCmd cmd;
    // Building the command does not check that the program exists; the failure shows only when it
    // runs.
    ASSERT_EQ(0, vxl_makMibfetchCmd(&cmd, (root_ + "\\bin\\nothere.exe").c_str(), "10.0.0.1",
                                    "ifOperStatus", "p"));
    EXPECT_EQ(-1, vxl_runMibfetch(&cmd, "ifOperStatus"));
    EXPECT_EQ((std::vector<std::string>{"コマンド実行エラー"}), queryRecords(n));
    EXPECT_FALSE(captureLeft());
}

// The query loop against the scripted mibfetch, run in a scratch folder that holds its
// script and its argument log.
class NodeQueries : public MibfetchQuery {
protected:
    void SetUp() override
    {
        MibfetchQuery::SetUp();
        // The old folder is restored in TearDown before scratch_ is removed, because a current
        // folder cannot be deleted on Windows.
        saved_ = fs::current_path();
        // The object address and the steady clock count keep the scratch folders of parallel or
        // repeated runs apart.
        scratch_ = fs::temp_directory_path() /
                   ("vxagenttest_" + std::to_string((uintptr_t)this) + "_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(scratch_);
        fs::current_path(scratch_);
    }
    void TearDown() override
    {
        fs::current_path(saved_);
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        vxg_freeList(&nodes_);
        MibfetchQuery::TearDown();
    }

    // The fake finds mibfetch.txt in the current folder, which SetUp made the scratch folder.
    void script(const std::string &text) { vxtest::writeFile(scratch_ / "mibfetch.txt", text); }

    void addNode(const char *host, const char *ip, const char *community, char flag)
    {
        // The entry is zeroed, so only the check flag and the display kind differ from a blank
        // record.
        NMPRec entry{};
        entry.checkFlag = flag;
        entry.funcKind = VX_NMP_KIND_DISPLAY;
        ASSERT_EQ(0, vxl_addNODRec(community, ip, &nodes_, &entry, host));
    }

    // "address object" of every run of the scripted mibfetch, in order.
    std::vector<std::string> runs() const
    {
        std::istringstream in(vxtest::readFile(scratch_ / "mibfetch.log"));
        std::vector<std::string> out;
        std::string line, address;
        while (std::getline(in, line)) {
            if (line.compare(0, 9, "argv[2]=[") == 0)
                address = line.substr(9, line.size() - 10);
            else if (line.compare(0, 9, "argv[4]=[") == 0)
                out.push_back(address + " " + line.substr(9, line.size() - 10));
        }
        return out;
    }

    int run(std::string *console)
    {
        std::string exe = th_fakeProgram("fake_mibfetch");
        // The loop draws its meter on stdout, so stdout is captured around the call. The text then
        // goes through vxtest::lfText before it is compared with "\n"-ended expectations.
        testing::internal::CaptureStdout();
        int rc = vxl_runNODMibfetch(&nodes_, exe.c_str());
        *console = vxtest::lfText(testing::internal::GetCapturedStdout());
        return rc;
    }

    RecList<NODRec> nodes_;
    fs::path saved_, scratch_;
};

const std::string kDashes(50, '-');

TEST_F(NodeQueries, AdminStatusOnlyAfterAnOperStatusAnswer)
{
    // Script lines read address, object ('*' for any) and answer. Node .1 answers both objects, .2
    // answers only ifOperStatus, and .3 times out on everything.
    script("10.0.0.1 * ifX : x\n"
           "10.0.0.1 ifOperStatus ifOperStatus.1 : INTEGER : 1\n"
           "10.0.0.1 ifAdminStatus ifAdminStatus.1 : INTEGER : 1\n"
           "10.0.0.2 ifOperStatus ifOperStatus.1 : INTEGER : 1\n"
           "10.0.0.2 ifAdminStatus ERROR: Request timed out.\n"
           "10.0.0.3 * ERROR: Request timed out.\n");
    addNode("a", "10.0.0.1", "pa", '1');
    addNode("b", "10.0.0.2", "pb", '1');
    addNode("c", "10.0.0.3", "pc", '1');
    // Nodes whose flag is '0' or '\0' are never queried, as the runs below show.
    addNode("d", "10.0.0.4", "pd", '0');
    addNode("e", "10.0.0.5", "pe", '\0');
    std::string console;
    ASSERT_EQ(0, run(&console));
    // A finished loop draws 50 marks, the width of the dash rule above it.
    EXPECT_EQ(kDashes + "\n" + std::string(50, '#') + "\n", console);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1 ifOperStatus", "10.0.0.1 ifAdminStatus",
                                        "10.0.0.2 ifOperStatus", "10.0.0.2 ifAdminStatus",
                                        "10.0.0.3 ifOperStatus"}),
              runs());
    // Node a passes. b fails on ifAdminStatus and c on ifOperStatus. The unqueried d and e hold 0.
    int expected[] = {0, -1, -1, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], nodes_.items[i].probeResult) << i;
}

TEST_F(NodeQueries, NoNodesDrawsAnEmptyMeter)
{
    script("");
    std::string console;
    ASSERT_EQ(0, run(&console));
    // With no nodes the meter line is empty but still ends with a line feed.
    EXPECT_EQ(kDashes + "\n\n", console);
}

TEST_F(NodeQueries, AFailedQueryStopsTheLoop)
{
    // Node .2's query exits with 1. The "* *" line answers any object at any other address, since
    // it holds both names.
    script("10.0.0.2 * @exit 1\n* * ifOperStatus.1 ifAdminStatus.1\n");
    addNode("a", "10.0.0.1", "pa", '1');
    addNode("b", "10.0.0.2", "pb", '1');
    addNode("c", "10.0.0.3", "pc", '1');
    std::string console;
    EXPECT_EQ(-1, run(&console));
    // The first node's marks are drawn, the failing node's are not.
    EXPECT_EQ(kDashes + "\n" + std::string(17, '#'), console);
    // Node .3 is never queried once .2 fails.
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1 ifOperStatus", "10.0.0.1 ifAdminStatus",
                                        "10.0.0.2 ifOperStatus"}),
              runs());
}

}  // namespace
