// Cluster paths and the resource distribution helpers: registry path readers, the settings
// file reader, the service list and node listing readers, and the two commands run through
// the fakes net.exe and velklst.exe.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "toolroot_fixture.h"
#include "vx/cluster.h"
#include "vx/strings.h"
#include "vxplat.h"

namespace {

namespace fs = std::filesystem;

// kQ7Key is shared by the two q7 readers; kClusterKey is read only by vxl_getClusterPath.
const char kClusterKey[] = "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\Cluster";
const char kQ7Key[] = "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\VxQelnsv";

class ClusterTest : public vxtest::HostRoot {
protected:
    ClusterTest() : HostRoot("clustertest", {"bin", "trace"}, true) {}

    void SetUp() override
    {
        HostRoot::SetUp();
        // Saved here and restored in TearDown, so later tests start in the folder they expect.
        saved_ = fs::current_path();
        // The fakes read their scripts from the current folder, as in a test's own folder.
        fs::current_path(nativePath(host_.path("")));
    }
    void TearDown() override
    {
        fs::current_path(saved_);
        HostRoot::TearDown();
    }

    // The file system path of a Windows path of this test's host.
    static std::string nativePath(const std::string &win)
    {
#ifdef _WIN32
        return win;
#else
        // The simulated host keeps drive C under $VXAUDIT_HOST/drives/c. Skipping two bytes drops
        // the drive letter and colon, so "C:\\x\\y" becomes ".../drives/c/x/y".
        std::string out = std::string(getenv("VXAUDIT_HOST")) + "/drives/c";
        for (size_t i = 2; i < win.size(); ++i)
            out += win[i] == '\\' ? '/' : win[i];
        return out;
#endif
    }

    // A stream over bytes, read the way the library reads captured output.
    FILE *streamOf(const std::string &bytes)
    {
        // Every call overwrites the same input.txt, so each stream must be read and closed before
        // the next is made.
        std::string p = host_.path("input.txt");
        EXPECT_TRUE(host_.writeFile(p, bytes));
        // The stream is opened through vxp_fopen, the way the library opens captured output.
        FILE *fp = vxp_fopen(p.c_str(), "r", nullptr);
        EXPECT_NE(nullptr, fp);
        return fp;
    }

    // Places the fake <fake>.exe at path.
    void placeFake(const char *fake, const std::string &path)
    {
        // The fake's bytes are copied, so the library finds a real program under the name it
        // builds.
        std::string program;
        ASSERT_TRUE(host_.readFile(th_fakeProgram(fake), &program));
        ASSERT_TRUE(host_.writeFile(path, program));
    }
    std::string file(const char *rel)
    {
        std::string text;
        // A failed read leaves text empty, so a missing log compares as "".
        host_.readFile(host_.path(rel), &text);
        return vxtest::lfText(text);
    }
    // A program copied by the test host that cannot be started here skips the test.
    bool startRefused(size_t since)
    {
        // Win32 error 5 is access denied: the copied program exists but the host would not start
        // it.
        for (const std::string &r : recordsSince(since))
            if (r == "vxl_runProc_WIN CreateProcessエラー[5]")
                return true;
        return false;
    }

    fs::path saved_;
};

TEST_F(ClusterTest, RegistryPathReadersGiveThePathOrEmpty)
{
    // Each reader fills a caller buffer of VX_CLUSTER_PATH_SIZE bytes and returns its status.
    typedef int (*Reader)(char *);
    struct {
        Reader read;
        const char *func;
        const char *key;
        const char *value;
        const char *openFailed;
        const char *readFailed;
        const char *found;
    } readers[] = {
        {vxl_getClusterPath, "vxl_getClusterPath", kClusterKey, "Cluster HV PathName",
         "レジストリのオープン失敗（非クラスタ環境とする）", "キー取得失敗（非クラスタ環境とする）",
         "クラスタパス取得"},
        {vxg_getClusterPath_q7, "vxg_getClusterPath_q7", kQ7Key, "ClusterPathNameB",
         "レジストリのオープン失敗（非クラスタ環境とする）", "キー取得失敗（非クラスタ環境とする）",
         "クラスタパス取得(q7)"},
        {vxg_getInsPath_q7, "vxg_getInsPath_q7", kQ7Key, "PathNameB", "レジストリのオープン失敗",
         "キー取得失敗", "インストールパス取得(q7)"},
    };
    // The two event action readers share one key, so each step is taken by all three first.
    char out[VX_CLUSTER_PATH_SIZE];
    for (const auto &r : readers) {
        SCOPED_TRACE(r.func);
        // No key: no cluster node.
        strcpy(out, "stale");
        size_t before = recordCount();
        EXPECT_EQ(0, r.read(out));
        EXPECT_STREQ("", out);
        EXPECT_EQ(std::vector<std::string>{std::string(r.func) + " " + r.openFailed},
                  recordsSince(before));
    }
    for (const auto &r : readers) {
        SCOPED_TRACE(r.func);
        // The key without the value.
        ASSERT_TRUE(host_.regCreateKey(r.key));
        ASSERT_TRUE(host_.regSetString(r.key, "Other", "x"));
        strcpy(out, "stale");
        size_t before = recordCount();
        EXPECT_EQ(0, r.read(out));
        EXPECT_STREQ("", out);
        std::vector<std::string> recs = recordsSince(before);
        ASSERT_FALSE(recs.empty());
        // Earlier records may come first, so only the last one is checked.
        EXPECT_EQ(std::string(r.func) + " " + r.readFailed, recs.back());
    }
    for (const auto &r : readers) {
        SCOPED_TRACE(r.func);
        // The value, with a blank and a CP932 character whose second byte is a backslash.
        std::string path = std::string("D:\\クラスタ 表\\") + r.value;
        ASSERT_TRUE(host_.regSetString(r.key, r.value, path));
        size_t before = recordCount();
        EXPECT_EQ(0, r.read(out));
        EXPECT_EQ(path, out);
        EXPECT_EQ(std::vector<std::string>{std::string(r.func) + " " + r.found + "[" + path + "]"},
                  recordsSince(before));
    }
}

TEST_F(ClusterTest, RegistryPathTooLongIsAnEmptyPath)
{
    ASSERT_TRUE(host_.regCreateKey(kClusterKey));
    // One byte too long: the reader gives an empty path and still returns 0.
    ASSERT_TRUE(host_.regSetString(kClusterKey, "Cluster HV PathName", std::string(4096, 'p')));
    char out[VX_CLUSTER_PATH_SIZE + 8];
    memset(out, '#', sizeof out);
    EXPECT_EQ(0, vxl_getClusterPath(out));
    EXPECT_STREQ("", out);
    // The guard bytes past VX_CLUSTER_PATH_SIZE stay '#', so the long value was not copied past
    // the buffer.
    for (size_t i = VX_CLUSTER_PATH_SIZE; i < sizeof out; ++i)
        ASSERT_EQ('#', out[i]);

    // 4095 bytes plus the terminator fits, so the limit falls between 4095 and 4096.
    ASSERT_TRUE(host_.regSetString(kClusterKey, "Cluster HV PathName", std::string(4095, 'p')));
    EXPECT_EQ(0, vxl_getClusterPath(out));
    EXPECT_EQ(4095u, strlen(out));
}

TEST_F(ClusterTest, SettingsFileReaderTakesTheFirstMatchingKey)
{
    // Keys match case-insensitively after blanks and tabs are trimmed. The value stops at a
    // further '='. An empty value counts as absent and the search goes on. Comment lines and
    // longer keys never match. A missing key gives -9983 with an empty value. The 5000-byte value
    // is read in 4095-byte pieces, "k = " plus 4091 bytes.
    struct {
        const char *name;
        std::string text;
        const char *key;
        int rc;
        const char *value;
    } cases[] = {
        {"blanks around", "  schedule  =  %ZEKTDIR%\\x.def  \n", "schedule", 0, "%ZEKTDIR%\\x.def"},
        {"first of two", "nametype = 1\nnametype = 2\n", "nametype", 0, "1"},
        {"other letter case", "NameType=host\n", "nametype", 0, "host"},
        {"tabs and CR LF", "\tschedule\t=\tC:\\a b\r\n", "schedule", 0, "C:\\a b"},
        {"value ends at a further '='", "schedule = a=b\n", "schedule", 0, "a"},
        {"key with '=' alone is absent", "schedule =\nschedule = \n", "schedule", -9983, ""},
        {"empty key then a real one", "schedule=\nschedule=later\n", "schedule", 0, "later"},
        {"comment holds the key", "# schedule = x\n  #schedule=y\n", "schedule", -9983, ""},
        {"no '='", "schedule x\n", "schedule", -9983, ""},
        {"prefix of a longer key", "schedules = x\nsched = y\n", "schedule", -9983, ""},
        {"no final line feed", "a = 1\nschedule = z", "schedule", 0, "z"},
        {"empty file", "", "schedule", -9983, ""},
        {"a line longer than the line read comes in pieces", "k = " + std::string(5000, 'v') + "\n", "k",
         0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = streamOf(c.text);
        ASSERT_NE(nullptr, fp);
        char value[VX_VELK_VALUE_SIZE + 8];
        // The '#' fill shows both the cleared value on -9983 and that nothing is written past
        // VX_VELK_VALUE_SIZE.
        memset(value, '#', sizeof value);
        EXPECT_EQ(c.rc, vxl_readVelkFileValue(fp, c.key, value));
        fclose(fp);
        if (c.value != nullptr) {
            EXPECT_STREQ(c.value, value);
        } else {
            // The first piece of the line: "k = " and 4091 bytes of value.
            EXPECT_EQ(std::string(4091, 'v'), value);
        }
        for (size_t i = VX_VELK_VALUE_SIZE; i < sizeof value; ++i)
            ASSERT_EQ('#', value[i]);
    }
}

TEST_F(ClusterTest, SettingsFileMissingIsTheStandbyNode)
{
    char value[VX_VELK_VALUE_SIZE];
    strcpy(value, "untouched");

    // With velkroot unset the call gives -1, leaves value untouched and writes one record.
    ASSERT_TRUE(host_.setEnv("velkroot", nullptr));
    size_t before = recordCount();
    EXPECT_EQ(-1, vxg_chkVelkFileValue("schedule", value));
    EXPECT_STREQ("untouched", value);
    EXPECT_EQ(std::vector<std::string>{"vxg_chkVelkFileValue 環境変数Velkroot取得エラー"},
              recordsSince(before));

    std::string root = host_.path("velk root");
    ASSERT_TRUE(host_.setEnv("velkroot", root.c_str()));
    before = recordCount();
    // A root with no etc\velk.dat gives -9998, not -1, and the record names the full path it
    // tried.
    EXPECT_EQ(-9998, vxg_chkVelkFileValue("schedule", value));
    EXPECT_STREQ("untouched", value);
    EXPECT_EQ(std::vector<std::string>{"vxg_chkVelkFileValue ファイルなし(クラスタ環境待機系と見なす)[" +
                                       root + "\\etc\\velk.dat]"},
              recordsSince(before));

    ASSERT_TRUE(host_.writeFile(root + "\\etc\\velk.dat", "# settings\nnametype = 2\n"));
    // "NAMETYPE" finds "nametype": the key match ignores case here too.
    EXPECT_EQ(0, vxg_chkVelkFileValue("NAMETYPE", value));
    EXPECT_STREQ("2", value);
    EXPECT_EQ(-9983, vxg_chkVelkFileValue("schedule", value));
    // Unlike the two errors above, a missing key clears value.
    EXPECT_STREQ("", value);
}

std::string nodeText(const VelkNodeInfo &n)
{
    // The eleven kept columns, joined with '|'; VelkNodeInfo keeps no eighth column.
    return std::string(n.column1) + "|" + n.column2 + "|" + n.host + "|" + n.commKind + "|" +
           n.column5 + "|" + n.column6 + "|" + n.column7 + "|" + n.column9 + "|" + n.column10 +
           "|" + n.column11 + "|" + n.column12;
}

TEST_F(ClusterTest, NodeLineFillsTheColumnsItHas)
{
    struct {
        const char *line;
        int rc;
        const char *fields;
    } cases[] = {
        {"a\tb\thost1", 0, "a|b|host1||||||||"},
        {"a  \t b \t\t host1 tcp/ip", 0, "a|b|host1|tcp/ip|||||||"},
        {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13", 0, "1|2|3|4|5|6|7|9|10|11|12"},
        {"a", 0, "a||||||||||"},
        // Limits: 12 bytes in columns 6 and 7, 4 in columns 10 to 12.
        {"1 2 3 4 5 666666666666 777777777777 8 9 aaaa bbbb cccc", 0,
         "1|2|3|4|5|666666666666|777777777777|9|aaaa|bbbb|cccc"},
        {"1 2 3 4 5 6666666666666", -9995, nullptr},
        {"1 2 3 4 5 6 7 8 9 10 11 12345", -9995, nullptr},
        // Column 8 is not kept, so its length does not matter.
        {"1 2 3 4 5 6 7 888888888888888888888 9", 0, "1|2|3|4|5|6|7|9|||"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        VelkNodeInfo rec;
        // The 'x' fill shows that every column the line lacks is written empty, not left as it
        // was.
        memset(&rec, 'x', sizeof rec);
        EXPECT_EQ(c.rc, vxl_setVelkNodeInfo(c.line, &rec));
        // A refused line's record contents are not checked.
        if (c.fields != nullptr) {
            EXPECT_EQ(c.fields, nodeText(rec));
        }
    }

    VelkNodeInfo rec;
    std::string host(1023, 'h');
    // The host column takes 1023 bytes; at 1024 the line is refused.
    EXPECT_EQ(0, vxl_setVelkNodeInfo(("a b " + host).c_str(), &rec));
    EXPECT_EQ(host, rec.host);
    EXPECT_EQ(-9995, vxl_setVelkNodeInfo(("a b " + host + "h").c_str(), &rec));
    std::string col(127, 'c');
    // Columns 1 and 2 take 127 bytes each; 128 in column 1 is refused.
    EXPECT_EQ(0, vxl_setVelkNodeInfo((col + " " + col).c_str(), &rec));
    EXPECT_EQ(-9995, vxl_setVelkNodeInfo((col + "c").c_str(), &rec));
}

TEST_F(ClusterTest, NodeListingSkipsTheHeaderAndKeepsEachNodeOnce)
{
    struct {
        const char *name;
        std::string text;
        std::vector<std::string> nodes;
        std::vector<std::string> trace;
    } cases[] = {
        {"header only", "NAME\tKIND\tHOST\tCOMM\n", {}, {}},
        {"nothing at all", "", {}, {}},
        {"the header is skipped even when it looks like a node",
         "a\tb\tfirst\ttcp/ip\na\tb\tsecond\ttcp/ip\n",
         {"a|b|second|tcp/ip|||||||"},
         {}},
        {"an empty header line, blank lines skipped", "\n\n  \t \r\nn\ts\th1\n",
         {"n|s|h1||||||||"},
         {}},
        {"duplicates give one node",
         "H\nn\ts\th1\ttcp/ip\nn\ts\th2\ttcp/ip\n  n \ts\th1\ttcp/ip\r\n",
         {"n|s|h1|tcp/ip|||||||", "n|s|h2|tcp/ip|||||||"},
         {"vxl_addVelkNodeInfo 重複レコードあり"}},
        {"a line with an overlong column is left out",
         "H\nn\ts\t" + std::string(1024, 'h') + "\nn\ts\tok\n",
         {"n|s|ok||||||||"},
         {"reader 項目長超過のため読み飛ばし[n\ts\t" + std::string(1024, 'h') + "]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = streamOf(c.text);
        ASSERT_NE(nullptr, fp);
        RecList<VelkNodeInfo> list;
        size_t before = recordCount();
        EXPECT_EQ(0, vxl_readVelkNodeLst(fp, &list, "reader"));
        fclose(fp);
        std::vector<std::string> got;
        for (int32_t i = 0; i < list.count; ++i)
            got.push_back(nodeText(list.items[i]));
        EXPECT_EQ(c.nodes, got);
        EXPECT_EQ(c.trace, recordsSince(before));
        // The list is freed on each pass, so no case sees another's nodes.
        vxg_freeList(&list);
    }
}

TEST_F(ClusterTest, ServiceListFindsTheServiceOnALineOfItsOwn)
{
    struct {
        const char *name;
        const char *text;
        int32_t running;
    } cases[] = {
        {"indented, other letter case", "Started:\n\n   qUINTARVELLE vxvelk  \r\nOther\n", 1},
        {"tab-indented last line without line feed", "A\n\tQuintarvelle VxVelk", 1},
        {"name among other text", "   Quintarvelle VxVelk Helper\nMy Quintarvelle VxVelk\n", 0},
        {"other blank inside", "Quintarvelle  VxVelk\n", 0},
        {"empty output", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = streamOf(c.text);
        ASSERT_NE(nullptr, fp);
        // The 7 shows the reader writes 0 as well as 1.
        int32_t running = 7;
        EXPECT_EQ(0, vxl_readVelkServices(fp, &running, "reader"));
        fclose(fp);
        EXPECT_EQ(c.running, running);
    }
}

TEST_F(ClusterTest, ServiceStateRunsNetStartWithoutTheInterpreter)
{
    int32_t running = 7;
    ASSERT_TRUE(host_.setEnv("Windir", nullptr));
    size_t before = recordCount();
    // Without Windir the call gives -1 and still sets running to 0.
    EXPECT_EQ(-1, vxg_chkVxVelk(&running));
    EXPECT_EQ(0, running);
    EXPECT_EQ(std::vector<std::string>{"vxg_chkVxVelk 環境変数Windir取得エラー"}, recordsSince(before));

    // A folder that holds a folder named net.exe: no program there.
    std::string windir = host_.path("win dir");
    ASSERT_TRUE(host_.makeDir(windir + "\\system32\\net.exe"));
    ASSERT_TRUE(host_.setEnv("Windir", windir.c_str()));
    running = 7;
    before = recordCount();
    // A folder named net.exe is not a program, so the run fails with -9988.
    EXPECT_EQ(-9988, vxg_chkVxVelk(&running));
    EXPECT_EQ(0, running);
    EXPECT_EQ(std::vector<std::string>{"vxg_chkVxVelk 資源配付のサービス起動状態取得実行コマンドエラー"},
              recordsSince(before));

    // A value with a quote in it names no file on Windows: no program, as for any other path.
    std::string quoted = windir + "\" x";
    ASSERT_TRUE(host_.setEnv("Windir", quoted.c_str()));
    running = 7;
    before = recordCount();
    EXPECT_EQ(-9988, vxg_chkVxVelk(&running));
    EXPECT_EQ(0, running);
    EXPECT_EQ(std::vector<std::string>{"vxg_chkVxVelk 資源配付のサービス起動状態取得実行コマンドエラー"},
              recordsSince(before));
    // Where a file name may hold a quote (the simulated host) and a file is there to be found,
    // the quote could still name another program: nothing runs.
    if (host_.writeFile(quoted + "\\system32\\net.exe", "x")) {
        running = 7;
        before = recordCount();
        EXPECT_EQ(-1, vxg_chkVxVelk(&running));
        EXPECT_EQ(0, running);
        EXPECT_EQ((std::vector<std::string>{"vxg_makProcCmd プログラムパスに「\"」を含むため起動しない[" +
                                                quoted + "\\system32\\net.exe]",
                                            "vxg_chkVxVelk コマンドライン作成エラー"}),
                  recordsSince(before));
    }

    // The blank and '&' would split or chain the command under a shell. The logged argv below
    // shows net.exe got the single argument "start".
    std::string fakeDir = host_.path("fake & dir");
    placeFake("net", fakeDir + "\\system32\\net.exe");
    ASSERT_TRUE(host_.setEnv("Windir", fakeDir.c_str()));
    // net.txt sits in the host root, the current folder set in SetUp, where the fake reads it.
    ASSERT_TRUE(host_.writeFile(host_.path("net.txt"),
                                "These Windows services are started:\r\n\r\n   QUINTARVELLE VXVELK\r\n"));
    before = recordCount();
    int rc = vxg_chkVxVelk(&running);
    // Only the host's refusal to start the copy skips; any other failure is checked below.
    if (startRefused(before))
        GTEST_SKIP() << "a program copied by the test host cannot be run here";
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, running);
    EXPECT_TRUE(has(recordsSince(before),
                    "vxl_runProc_WIN \"" + fakeDir + "\\system32\\net.exe\" start "));
    EXPECT_EQ("argc=2\nargv[0]=[" + fakeDir + "\\system32\\net.exe]\nargv[1]=[start]\n",
              file("net.log"));
    // The capture file under trace is removed after a successful run as well.
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_chkVxVelk"));

    ASSERT_TRUE(host_.writeFile(host_.path("net.txt"), "   Workstation\n"));
    EXPECT_EQ(0, vxg_chkVxVelk(&running));
    // Output without the service name gives 0 with running cleared.
    EXPECT_EQ(0, running);

    // net.exe always prints its title: an empty list is lost, not "not running".
    ASSERT_TRUE(host_.writeFile(host_.path("net.txt"), ""));
    running = 7;
    before = recordCount();
    EXPECT_EQ(-1, vxg_chkVxVelk(&running));
    EXPECT_EQ(0, running);
    EXPECT_TRUE(has(recordsSince(before), "vxl_runCapture コマンド実行結果が空[vxg_chkVxVelk]"));
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_chkVxVelk"));

    ASSERT_TRUE(host_.writeFile(host_.path("net.txt"), "Quintarvelle VxVelk\n@exit 2\n"));
    before = recordCount();
    // The fake prints the name, then exits with 2. The nonzero exit wins: -1, running 0, and the
    // code in the record.
    EXPECT_EQ(-1, vxg_chkVxVelk(&running));
    EXPECT_EQ(0, running);
    EXPECT_TRUE(has(recordsSince(before), "vxg_chkVxVelk 資源配付のサービス起動状態取得コマンドエラー[2]"));
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_chkVxVelk"));
}

TEST_F(ClusterTest, NodeListRunsVelklstUnderVelkroot)
{
    RecList<VelkNodeInfo> list;
    ASSERT_TRUE(host_.setEnv("velkroot", nullptr));
    size_t before = recordCount();
    // Without velkroot the call gives -1 and writes one record.
    EXPECT_EQ(-1, vxg_getVelkNodeLst(&list));
    EXPECT_EQ(std::vector<std::string>{"vxg_getVelkNodeLst 環境変数Velkroot取得エラー"},
              recordsSince(before));

    // Absent program: the standby node, an empty list and no error.
    std::string root = host_.path("Velk Root");
    ASSERT_TRUE(host_.setEnv("velkroot", root.c_str()));
    before = recordCount();
    EXPECT_EQ(0, vxg_getVelkNodeLst(&list));
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(std::vector<std::string>{"vxg_getVelkNodeLst ファイルなし(クラスタ環境待機系と見なす)[" +
                                       root + "\\bin\\velklst.exe]"},
              recordsSince(before));

    placeFake("velklst", root + "\\bin\\velklst.exe");
    ASSERT_TRUE(host_.writeFile(host_.path("velklst.txt"),
                                "NAME\tKIND\tHOST\tCOMM\r\nsrv\tsys\thost-a\ttcp/ip\r\n"
                                "srv\tsys\t*\tnetbios\r\nsrv\tsys\thost-a\ttcp/ip\r\n"));
    before = recordCount();
    int rc = vxg_getVelkNodeLst(&list);
    if (startRefused(before))
        GTEST_SKIP() << "a program copied by the test host cannot be run here";
    EXPECT_EQ(0, rc);
    ASSERT_EQ(2, list.count);
    EXPECT_EQ("srv|sys|host-a|tcp/ip|||||||", nodeText(list.items[0]));
    EXPECT_EQ("srv|sys|*|netbios|||||||", nodeText(list.items[1]));
    vxg_freeList(&list);
    // velklst.exe is started with six arguments: -a sys -k serv -l sys.
    EXPECT_EQ("argc=7\nargv[0]=[" + root + "\\bin\\velklst.exe]\nargv[1]=[-a]\nargv[2]=[sys]\n"
              "argv[3]=[-k]\nargv[4]=[serv]\nargv[5]=[-l]\nargv[6]=[sys]\n",
              file("velklst.log"));
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_getVelkNodeLst"));

    ASSERT_TRUE(host_.writeFile(host_.path("velklst.txt"), "H\nsrv\tsys\thost-a\n@exit 1\n"));
    before = recordCount();
    EXPECT_EQ(-1, vxg_getVelkNodeLst(&list));
    // A nonzero exit empties the list, although a node line was printed before it.
    EXPECT_EQ(0, list.count);
    EXPECT_TRUE(has(recordsSince(before),
                    "vxg_getVelkNodeLst 資源配付のサービス起動状態取得コマンドエラー[1]"));
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_getVelkNodeLst"));
    vxg_freeList(&list);

    // The listing always prints its header: nothing at all is a lost listing, never a node
    // list without nodes.
    ASSERT_TRUE(host_.writeFile(host_.path("velklst.txt"), ""));
    before = recordCount();
    EXPECT_EQ(-1, vxg_getVelkNodeLst(&list));
    EXPECT_EQ(0, list.count);
    std::vector<std::string> recs = recordsSince(before);
    EXPECT_TRUE(has(recs, "vxl_runCapture コマンド実行結果が空[vxg_getVelkNodeLst]"));
    // The last record is the one for the empty listing, after the capture's own empty-output
    // record.
    EXPECT_EQ("vxg_getVelkNodeLst 資源配付サービスのシステム定義一覧取得実行ファイルオープンエラー",
              recs.back());
    EXPECT_FALSE(host_.exists(root_ + "\\trace\\vxg_getVelkNodeLst"));

    // A quote in velkroot names no file on Windows: the standby node, as for a missing program.
    std::string quoted = root + "\" x";
    ASSERT_TRUE(host_.setEnv("velkroot", quoted.c_str()));
    before = recordCount();
    EXPECT_EQ(0, vxg_getVelkNodeLst(&list));
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(std::vector<std::string>{"vxg_getVelkNodeLst ファイルなし(クラスタ環境待機系と見なす)[" +
                                       quoted + "\\bin\\velklst.exe]"},
              recordsSince(before));
    // Where a file name may hold a quote (the simulated host), the quote could still end the
    // program word early: nothing runs, and the node list cannot be had.
    if (host_.writeFile(quoted + "\\bin\\velklst.exe", "x")) {
        before = recordCount();
        EXPECT_EQ(-1, vxg_getVelkNodeLst(&list));
        EXPECT_EQ(0, list.count);
        EXPECT_TRUE(has(recordsSince(before), "vxg_getVelkNodeLst コマンドライン作成エラー"));
    }
}

}  // namespace
