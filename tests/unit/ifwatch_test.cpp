// The findings lists and the report step of the interface polling check, on a tool root with
// small message tables and a monitoring item master of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ifmib.h"
#include "ifreport.h"
#include "testhost.h"
#include "vx/sysmsg.h"
#include "vx/vxcommon.h"
#include "toolroot_fixture.h"

namespace {

using vxtest::lfText;
using vxtest::readFile;
using vxtest::writeFile;

// Only useFile2 is named, and it points the monitoring item master at def/vxwitem.ini; the
// Failures test swaps in INIs without it to break that path.
const char *const kIni = "[vxifwatch]\nComment=IF点検\nFileNumber=3\nuseFile2=WitemMaster\n"
                         "[WitemMaster]\nFilePath=def\nFileName=vxwitem.ini\n";
// The report looks up item IDs 101, 102, 103 and 501 here to print item names. 999 is absent, so a
// row that uses it makes the report fail.
const char *const kMaster = "[WitemID]\n101=受信量\n102=送信量\n103=エラー率\n501=CPU使用率\n";

// getKey is set equal to mibName; IfFetch::addRow overwrites it with a separate key. snprintf cuts
// each text to its field's size.
MibLstInfo row(const char *kind, const char *mib, const char *items)
{
    MibLstInfo r{};
    snprintf(r.kindCode, sizeof r.kindCode, "%s", kind);
    snprintf(r.mibName, sizeof r.mibName, "%s", mib);
    snprintf(r.getKey, sizeof r.getKey, "%s", mib);
    snprintf(r.itemIds, sizeof r.itemIds, "%s", items);
    return r;
}

// One failed fetch: the node, the interface index it was tried on, and the list row that named the
// object.
struct MibFail {
    const char *node;
    const char *index;
    MibLstInfo row;
};

// The fixture writes small message tables and the item master, then starts tracing and the system
// messages. Each report() call runs the report step on the three findings lists and keeps both its
// console output and its log.
class IfReport : public vxtest::ToolRoot {
protected:
    RecList<SnmpErrInfo> snmp;
    RecList<MibErrInfo> mib;
    RecList<IfSpErrInfo> ifsp;
    std::string console;

    void SetUp() override
    {
        ToolRoot::SetUp();
        writeFile(root / "sys" / "vxaudit_WIN.ini", kIni);
        // The tests show which console line is printed: C-SNMP when SNMP findings exist, otherwise
        // C-MIB, otherwise C-SPEED, and C-NONE when all three lists are empty. The escaped \n in
        // each message becomes the line end.
        writeFile(root / "sys" / "SysMessage.csv",
                  "13004,C-SNMP\\n\n13005,C-MIB\\n\n13006,C-SPEED\\n\n13007,C-NONE\\n\n");
        // A second field of 0 gives the error heading seen in kRec1 and kRec2, and 1 gives the
        // warning heading in kRec3.
        writeFile(root / "sys" / "OutLogMessage.csv",
                  "VxAudit,0,13001,無応答,本文1\\n\nVxAudit,0,13002,MIB不可,本文2\\n\n"
                  "VxAudit,1,13003,速度,本文3\\n\n");
        writeFile(root / "def" / "vxwitem.ini", kMaster);
        startTrace("vxifwatch");
        ASSERT_EQ(VX_RC_OK, vxg_startSysMessage());
    }
    void TearDown() override
    {
        vxg_freeList(&snmp);
        vxg_freeList(&mib);
        vxg_freeList(&ifsp);
        vxg_endSysMessage();
        ToolRoot::TearDown();
    }

    void addMib(std::initializer_list<MibFail> fails)
    {
        for (const MibFail &f : fails)
            ASSERT_EQ(0, vxl_addListMIBERR(&mib, f.node, f.index, &f.row));
    }
    std::string logPath() const { return vxtest::winPath(root / "out.log"); }
    // Stdout is captured around the single call, so console holds exactly what the report step
    // printed, with line ends made uniform.
    int report()
    {
        testing::internal::CaptureStdout();
        int rc = vxl_outIfWatchReport(logPath().c_str(), &snmp, &mib, &ifsp);
        console = lfText(testing::internal::GetCapturedStdout());
        return rc;
    }
    // "<absent>" tells "no log was created" apart from an empty log. Every bracketed
    // day/month/year_time stamp becomes "[T]" so the expected texts are fixed.
    std::string log() const
    {
        if (!vxtest::fs::exists(root / "out.log"))
            return "<absent>";
        static const std::regex stamp("\\[\\d\\d/\\d\\d/\\d{4}_\\d\\d:\\d\\d:\\d\\d\\]");
        return std::regex_replace(lfText(readFile(root / "out.log")), stamp, "[T]");
    }
    // These match a record anywhere inside a trace line, unlike the suffix match of the list
    // reader's test.
    bool traced(const std::string &rec) const { return countTraced(rec) > 0; }
    int countTraced(const std::string &rec) const
    {
        int n = 0;
        for (const std::string &l : trace())
            n += l.find(rec) != std::string::npos ? 1 : 0;
        return n;
    }
};

const std::string kTitle = "\n□IF点検にて以下の情報が検出されました\n";
const std::string kRec1 = "\n[T] VxAudit:エラー:13001:無応答\n\n本文1\n";
const std::string kRec2 = "\n[T] VxAudit:エラー:13002:MIB不可\n\n本文2\n";
const std::string kRec3 = "\n[T] VxAudit:警告:13003:速度\n\n本文3\n";

// The lists are added in the order SNMP, MIB, speed, and the report writes its sections in that
// same order under one title. The console shows only C-SNMP although all three lists hold
// findings. Two failures on hostB for interfaces 3 and 4 become one group: each item of 101 and
// 102 lists "3 4", and the names are joined by ", ".
TEST_F(IfReport, AllThreeReportsInOrderWithOneTitle)
{
    ASSERT_EQ(0, vxl_addListSNMPERR(&snmp, "hostA"));
    ASSERT_EQ(0, vxl_addListSNMPERR(&snmp, "hostC"));
    MibLstInfo in = row("1", "ifInOctets", "101 102");
    addMib({{"hostB", "3", in}, {"hostB", "4", in}});
    ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, "hostB", "ifSpeed.3"));

    EXPECT_EQ(VX_RC_FINDINGS, report());
    EXPECT_EQ("C-SNMP\n", console);
    EXPECT_EQ(kTitle + kRec1 + "  hostA\n  hostC\n\n" + kRec2 +
                  "ホスト名：hostB\n監視しない項目：\n"
                  "  ・受信量(インタフェース=3 4)\n  ・送信量(インタフェース=3 4)\n"
                  "取得できなかったMIB：\n  ifInOctets.3, ifInOctets.4\n\n" +
                  kRec3 + "ホスト名：hostB\n  ifSpeed.3\n\n\n",
              log());
}

// With all three lists empty the report returns OK, prints the all-clear message and never creates
// the log file.
TEST_F(IfReport, NothingToReportPrintsAllClear)
{
    EXPECT_EQ(VX_RC_OK, report());
    EXPECT_EQ("C-NONE\n", console);
    EXPECT_EQ("<absent>", log());
}

// The replaced table has no 13007; once messages are restarted, the report still returns OK but
// prints nothing.
TEST_F(IfReport, AllClearStaysZeroWhenItsMessageIsMissing)
{
    writeFile(root / "sys" / "SysMessage.csv", "13004,x\n");
    ASSERT_EQ(VX_RC_OK, vxg_startSysMessage());
    EXPECT_EQ(VX_RC_OK, report());
    EXPECT_EQ("", console);
}

// Groups follow runs of the same node, not nodes as such, so n1 gets two groups around n2. Within
// a run the repeated ifSpeed.1 is dropped, while ifSpeed.11 stays because names are compared
// whole.
TEST_F(IfReport, SpeedOnlyGroupsConsecutiveNodes)
{
    struct {
        const char *node, *name;
    } adds[] = {{"n1", "ifSpeed.1"}, {"n1", "ifSpeed.11"}, {"n1", "ifSpeed.1"},
                {"n2", "ifSpeed.2"}, {"n1", "ifSpeed.5"}};
    for (auto &a : adds)
        ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, a.node, a.name));

    EXPECT_EQ(VX_RC_FINDINGS, report());
    EXPECT_EQ("C-SPEED\n", console);
    EXPECT_EQ(kTitle + kRec3 + "ホスト名：n1\n  ifSpeed.1, ifSpeed.11\n\n" +
                  "ホスト名：n2\n  ifSpeed.2\n\n" + "ホスト名：n1\n  ifSpeed.5\n\n\n",
              log());
}

// The head always includes the item-list heading, even in the empty-itemIds case where no item
// line follows it.
TEST_F(IfReport, MibGroupCases)
{
    const std::string head = kTitle + kRec2 + "ホスト名：h\n監視しない項目：\n";
    struct Case {
        const char *what;
        std::vector<MibFail> fails;
        std::string body; // after the group's two head lines
    } cases[] = {
        {"equal mibName on one interface is named once",
         {{"h", "3", row("1", "ifInErrors", "103")}, {"h", "3", row("3", "ifInErrors", "")}},
         "  ・エラー率(インタフェース=3)\n取得できなかったMIB：\n  ifInErrors.3\n\n"},
        {"item of two rows on one interface gives one line, index once",
         {{"h", "3", row("1", "ifInOctets", "101")}, {"h", "3", row("1", "ifHCInOctets", "101")}},
         "  ・受信量(インタフェース=3)\n取得できなかったMIB：\n  ifInOctets.3, ifHCInOctets.3\n\n"},
        {"interfaces 1 and 11 are both kept, 1 again adds nothing",
         {{"h", "11", row("1", "ifInOctets", "101")},
          {"h", "1", row("1", "ifInOctets", "101")},
          {"h", "1", row("1", "ifInOctets", "101")}},
         "  ・受信量(インタフェース=11 1)\n取得できなかったMIB：\n  ifInOctets.11, ifInOctets.1\n\n"},
        {"index 1 is not taken for a part of 11",
         {{"h", "1", row("1", "ifInOctets", "101")},
          {"h", "11", row("1", "ifInOctets", "101")}},
         "  ・受信量(インタフェース=1 11)\n取得できなかったMIB：\n  ifInOctets.1, ifInOctets.11\n\n"},
        {"empty itemIds: no item line, name still listed",
         {{"h", "2", row("1", "ifOutQLen", "")}},
         "取得できなかったMIB：\n  ifOutQLen.2\n\n"},
        {"server performance row has no interface part",
         {{"h", "1", row("5", "cpuLoad", "501")}},
         "  ・CPU使用率\n取得できなかったMIB：\n  cpuLoad.1\n\n"},
        {"words split at runs of blanks and tabs, kindCode of the first row kept",
         {{"h", "7", row("1", "a", " 102\t\t101 ")}, {"h", "8", row("5", "b", "101")}},
         "  ・送信量(インタフェース=7)\n  ・受信量(インタフェース=7 8)\n"
         "取得できなかったMIB：\n  a.7, b.8\n\n"},
    };
    // Freeing the list and deleting the log before each case keeps one case's findings and output
    // out of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vxg_freeList(&mib);
        vxtest::fs::remove(root / "out.log");
        for (const MibFail &f : c.fails)
            ASSERT_EQ(0, vxl_addListMIBERR(&mib, f.node, f.index, &f.row));
        EXPECT_EQ(VX_RC_FINDINGS, report());
        EXPECT_EQ("C-MIB\n", console);
        EXPECT_EQ(head + c.body + "\n", log());
    }
}

// MIB groups also break on a change of node. a, b, a makes three groups, and the second group for
// a starts its interface lists afresh.
TEST_F(IfReport, MibGroupsStartAfreshPerNode)
{
    addMib({{"a", "1", row("1", "x", "101")},
            {"b", "1", row("1", "y", "102")},
            {"a", "2", row("1", "x", "101")}});
    ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, "a", "ifSpeed.1"));
    EXPECT_EQ(VX_RC_FINDINGS, report());
    EXPECT_EQ("C-MIB\n", console);
    EXPECT_EQ(kTitle + kRec2 +
                  "ホスト名：a\n監視しない項目：\n  ・受信量(インタフェース=1)\n"
                  "取得できなかったMIB：\n  x.1\n\n"
                  "ホスト名：b\n監視しない項目：\n  ・送信量(インタフェース=1)\n"
                  "取得できなかったMIB：\n  y.1\n\n"
                  "ホスト名：a\n監視しない項目：\n  ・受信量(インタフェース=2)\n"
                  "取得できなかったMIB：\n  x.2\n\n" +
                  kRec3 + "ホスト名：a\n  ifSpeed.1\n\n\n",
              log());
}

// Item 999 is not in the master, so the report stops with NG while writing b's group. The log
// keeps a's whole group and b's two head lines, and nothing after them.
TEST_F(IfReport, UnknownItemFailsAndKeepsWhatWasWritten)
{
    addMib({{"a", "1", row("1", "x", "101")}, {"b", "1", row("1", "y", "999")}});
    ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, "b", "ifSpeed.1"));
    EXPECT_EQ(VX_RC_NG, report());
    EXPECT_TRUE(traced("vxifwatch:main 監視項目名取得エラー"));
    EXPECT_EQ(kTitle + kRec2 +
                  "ホスト名：a\n監視しない項目：\n  ・受信量(インタフェース=1)\n"
                  "取得できなかったMIB：\n  x.1\n\n"
                  "ホスト名：b\n監視しない項目：\n",
              log());
}

// A replaced OutLogMessage table is not restored, so later cases run with it. Each case rebuilds
// the SNMP and MIB lists and deletes the log first.
TEST_F(IfReport, Failures)
{
    struct Case {
        const char *what;
        const char *ini;        // suite INI (nullptr: the fixture's)
        const char *olog;       // output-log table (nullptr: the fixture's)
        bool withSnmp;
        const char *traceText;  // expected "main" record, or nullptr
        std::string logText;
    } cases[] = {
        {"master path not made", "[vxifwatch]\nComment=IF点検\nFileNumber=1\n", nullptr, false,
         "vxifwatch:main 監視項目マスタのパス取得エラー", "<absent>"},
        {"record 13002 missing", nullptr, "VxAudit,0,13001,無応答,本文1\\n\n", true, nullptr,
         kTitle + kRec1 + "  n\n\n"},
        {"no Comment for the title (the log was opened)", "[vxifwatch]\nFileNumber=0\n", nullptr,
         true, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::fs::remove(root / "out.log");
        writeFile(root / "sys" / "vxaudit_WIN.ini", c.ini != nullptr ? c.ini : kIni);
        if (c.olog != nullptr)
            writeFile(root / "sys" / "OutLogMessage.csv", c.olog);
        vxg_freeList(&snmp);
        vxg_freeList(&mib);
        if (c.withSnmp) {
            ASSERT_EQ(0, vxl_addListSNMPERR(&snmp, "n"));
        }
        addMib({{"h", "1", row("1", "x", "101")}});
        EXPECT_EQ(VX_RC_NG, report());
        if (c.traceText != nullptr) {
            EXPECT_TRUE(traced(c.traceText));
        }
        EXPECT_EQ(c.logText, log());
    }
}

// Entries are merged by item ID alone. The second add joins the first entry, keeping its kind code
// "1" and appending "2" after a space. The repeated "12" adds nothing, and "1010" gets an entry of
// its own because IDs are compared whole.
TEST(IfLists, KkMatchesItemIdOnlyAndWholeIndexes)
{
    RecList<KKInfo> kk;
    ASSERT_EQ(0, vxl_addListKK(&kk, "1", "101", "12"));
    ASSERT_EQ(0, vxl_addListKK(&kk, "5", "101", "2"));  // kindCode plays no part
    ASSERT_EQ(0, vxl_addListKK(&kk, "1", "101", "12"));
    ASSERT_EQ(0, vxl_addListKK(&kk, "1", "1010", "1"));
    ASSERT_EQ(2, kk.count);
    EXPECT_STREQ("1", kk.items[0].kindCode);
    EXPECT_STREQ("12 2", kk.items[0].interfaces);
    EXPECT_STREQ("1010", kk.items[1].itemId);
    EXPECT_STREQ("1", kk.items[1].interfaces);
    vxg_freeList(&kk);
}

// 4093 bytes plus " 1" is exactly 4095, so nothing is cut. " 2" and " 3" would pass the limit and
// are dropped; with the flag the cut is traced only once.
TEST_F(IfReport, KkCutsAnInterfaceTextAtItsField)
{
    // Report text: what would pass 4095 bytes is cut off and the append still succeeds; with a
    // flag the cut is traced once per text, without one at every cut.
    const std::string cutRecord = "vxifwatch:vxl_addListKK 4095バイトを超えるため切り詰め";
    RecList<KKInfo> kk;
    bool cut = false;
    std::string big(4093, '9');
    ASSERT_EQ(0, vxl_addListKK(&kk, "1", "101", big.c_str(), &cut));
    EXPECT_EQ(0, vxl_addListKK(&kk, "1", "101", "1", &cut)); // exactly 4095 bytes: no cut
    EXPECT_FALSE(cut);
    EXPECT_EQ(0, countTraced(cutRecord));
    EXPECT_EQ(0, vxl_addListKK(&kk, "1", "101", "2", &cut));
    EXPECT_EQ(0, vxl_addListKK(&kk, "1", "101", "3", &cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(big + " 1", kk.items[0].interfaces);
    EXPECT_EQ(1, countTraced(cutRecord));
    // A new entry's own index is cut too; the part that fits is kept.
    std::string near(4090, '8');
    ASSERT_EQ(0, vxl_addListKK(&kk, "1", "102", near.c_str()));
    EXPECT_EQ(0, vxl_addListKK(&kk, "1", "102", "12345"));
    EXPECT_EQ(0, vxl_addListKK(&kk, "1", "102", "6"));
    EXPECT_EQ(near + " 1234", kk.items[1].interfaces);
    EXPECT_EQ(3, countTraced(cutRecord));
    vxg_freeList(&kk);
}

TEST_F(IfReport, NameTextsCutAtTheirLimitStillReport)
{
    // The host group's name text holds at most 4095 bytes; a cut is traced once per group and
    // the report is written (exit 1), never refused.
    const std::string cutRecord = "vxifwatch:main 4095バイトを超えるため切り詰め";
    // In the third case, 4090 bytes plus ", bcd" is 4095, so the cut falls inside "bcdefgh" and
    // the following "x" is lost as well.
    const std::string a4093(4093, 'a');
    const std::string a4090(4090, 'a');
    struct Case {
        const char *what;
        std::vector<std::string> names; // speed names of node "n", in order
        std::string printed;
        int cuts;
    } cases[] = {
        {"exactly 4095 bytes with the separator: no cut", {a4093}, a4093, 0},
        {"a name after an exactly full text is cut", {a4093, "b", "c"}, a4093, 1},
        {"cut inside a name: no separator to drop", {a4090, "bcdefgh", "x"}, a4090 + ", bcd", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vxg_freeList(&ifsp);
        vxtest::fs::remove(root / "out.log");
        // The trace is cleared per case, so each count covers only that case's report.
        clearTrace();
        for (const std::string &n : c.names)
            ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, "n", n.c_str()));
        ASSERT_EQ(0, vxl_addListIFSPERR(&ifsp, "m", "ifSpeed.1")); // the next group starts afresh
        EXPECT_EQ(VX_RC_FINDINGS, report());
        EXPECT_EQ(kTitle + kRec3 + "ホスト名：n\n  " + c.printed + "\n\n" +
                      "ホスト名：m\n  ifSpeed.1\n\n\n",
                  log());
        EXPECT_EQ(c.cuts, countTraced(cutRecord));
    }
}

// The 4093-byte index plus " 1" fills the item's interface text, so index 2 is dropped. "x." plus
// that index is 4095 bytes, so the name text has no room for "x.1" or "x.2".
TEST_F(IfReport, MibGroupWithCutTextsIsWritten)
{
    // One interface index fills the item's interface text and the group's name text: both are
    // cut, each traced once, and the group is printed.
    const std::string big(4093, '7');
    MibLstInfo r = row("1", "x", "101");
    addMib({{"h", big.c_str(), r}, {"h", "1", r}, {"h", "2", r}});
    EXPECT_EQ(VX_RC_FINDINGS, report());
    EXPECT_EQ("C-MIB\n", console);
    EXPECT_EQ(kTitle + kRec2 + "ホスト名：h\n監視しない項目：\n  ・受信量(インタフェース=" + big +
                  " 1)\n取得できなかったMIB：\n  x." + big + "\n\n\n",
              log());
    EXPECT_EQ(1, countTraced("vxifwatch:main 4095バイトを超えるため切り詰め"));
    EXPECT_EQ(1, countTraced("vxifwatch:vxl_addListKK 4095バイトを超えるため切り詰め"));
}

// Forty-five appends leave room for 60 records. Record 41 has index 41 % 3 = 2, and the 5000-byte
// node name of the last record is cut to 4095 bytes.
TEST(IfLists, AppendsKeepEveryRecordInOrderAndCutTexts)
{
    RecList<MibErrInfo> mib;
    MibLstInfo r = row("1", "ifInOctets", "101");
    std::string longNode(5000, 'n');
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(0, vxl_addListMIBERR(&mib, i == 44 ? longNode.c_str() : "h",
                                       std::to_string(i % 3).c_str(), &r));
    ASSERT_EQ(45, mib.count);
    EXPECT_EQ(60, mib.capacity);
    EXPECT_STREQ("2", mib.items[41].index);
    EXPECT_STREQ("ifInOctets", mib.items[41].row.mibName);
    EXPECT_EQ(4095u, strlen(mib.items[44].node));
    vxg_freeList(&mib);
}

// ---- the MIB get tool's output block ----

class MibRet : public vxtest::ToolRoot {
protected:
    // vxl_chkMIBRet on text (read from a line after the marker); *rest: what it left unread.
    int judge(const std::string &text, std::string *rest = nullptr)
    {
        // The output is written to a file and read back in binary mode, so CR LF line ends reach
        // the checker unchanged. -12345 cannot match any expected code, so an open failure shows
        // as a mismatch.
        writeFile(dir / "out.txt", text);
        FILE *f = fopen((dir / "out.txt").string().c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (f == nullptr)
            return -12345;
        int rc = vxl_chkMIBRet(f);
        // Whatever remains unread shows how many lines the checker took before returning.
        if (rest != nullptr) {
            rest->clear();
            int c;
            while ((c = fgetc(f)) != EOF)
                *rest += (char)c;
        }
        fclose(f);
        return rc;
    }
};

// The cases show the rules. Only the value after the last comma of the first three lines is
// checked: 1, then 0 and 0, with blanks trimmed. An empty line counts as one of the three. A fifth
// line naming the interface speed object makes a sixth line whose value is exactly "0" return 18,
// so "00" passes. Running out of lines early gives 0.
TEST_F(MibRet, BlockRules)
{
    startTrace("vxifwatch");
    const std::string ok3 = "x 2.5.0,i,1 \r\n2.6.0,i,0\r\n\t2.7.0,i,0\r\nfourth\r\n";
    struct Case {
        const char *what;
        std::string text;
        int rc;
    } cases[] = {
        {"no lines at all", "", 0},
        {"ends after the second status line", "2.5.0,i,1\n2.6.0,i,0\n", 0},
        {"first status wrong", "2.5.0,i,2\n2.6.0,i,0\n2.7.0,i,0\n", 18},
        {"third status wrong", "2.5.0,i,1\n2.6.0,i,0\n2.7.0,i,9\n", 18},
        {"an empty line counts as a line", "2.5.0,i,1\n\n2.6.0,i,0\n", 18},
        {"line 5 another object", ok3 + "1.3.6.1.2.1.2.2.1.10.3,c,0\r\n", 0},
        {"speed 0", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\nifSpeed.3,g,0\r\n", 18},
        {"speed 0 with blanks round it", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\na,b,0  \r\n", 18},
        {"speed 100000000", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\nifSpeed.3,g,100000000\r\nmore\r\n", 0},
        {"speed 00 is not 0", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\na,00\r\n", 0},
        {"sixth line without comma taken whole", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\n0\r\n", 18},
        {"speed object named, output ends", ok3 + "1.3.6.1.2.1.2.2.1.5.3\r\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rc, judge(c.text));
    }
    std::string rest;
    // A fifth line that is not the speed object ends the check, leaving the next line unread.
    EXPECT_EQ(0, judge(ok3 + "1.3.6.1.2.1.2.2.1.10.3\nNEXT\n", &rest));
    EXPECT_EQ("NEXT\n", rest);
    // A wrong first status returns 18 at once, leaving the second status line unread.
    EXPECT_EQ(18, judge("2.5.0,i,0\n2.6.0,i,0\nNEXT\n", &rest));
    EXPECT_EQ("2.6.0,i,0\nNEXT\n", rest);
}

// ---- fetches with the fake MIB get tool on a simulated traffic agent ----

const char *const kAgentKey = "SOFTWARE\\Tavrino\\Ostrelin\\CurrentVersion\\VxTrfAgt";
const std::string kBlockOk = "# Common Information\n2.5.0,i,1\n2.6.0,i,0\n2.7.0,i,0\nhead\nobj,c,5\n";

// Each test runs in its own work folder set as the current directory. The fake tool copied in as
// agent\bin\oidgrab.exe reads oidgrab.txt there and logs its arguments to oidgrab.log. The agent's
// two install folders come from the registry values written in SetUp.
class IfFetch : public vxtest::HostRoot {
protected:
    IfFetch() : HostRoot("vxifwatch", {"bin", "sys", "def", "trace"}, true) {}
    vxtest::fs::path work; // the current folder: the fake tool's script and log
    vxtest::fs::path savedCwd;
    RecList<MibErrInfo> mibErr;
    RecList<IfSpErrInfo> spErr;
    RecList<MibLstInfo> rows;

    void SetUp() override
    {
        HostRoot::SetUp();
        // The fixture's address and a clock tick make the folder name differ between tests and
        // runs.
        work = vxtest::fs::temp_directory_path() /
               ("vxifwatch_" + std::to_string((uintptr_t)this) + "_" +
                std::to_string((long long)std::chrono::steady_clock::now().time_since_epoch().count()));
        vxtest::fs::create_directories(work);
        savedCwd = vxtest::fs::current_path();
        vxtest::fs::current_path(work);
        ASSERT_TRUE(host_.regSetString(kAgentKey, "InstalledDir", host_.path("agent")));
        ASSERT_TRUE(host_.regSetString(kAgentKey, "InstallDir", host_.path("agentetc")));
        std::string fake = th_fakeProgram("oidgrab");
        // Backslashes become slashes so the file can be read with the test helper.
        for (char &c : fake)
            if (c == '\\')
                c = '/';
        std::string bytes = readFile(fake);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(host_.writeFile(host_.path("agent\\bin\\oidgrab.exe"), bytes));
    }
    void TearDown() override
    {
        vxg_freeList(&mibErr);
        vxg_freeList(&spErr);
        vxg_freeList(&rows);
        // The old directory is restored before the work folder is removed, and errors during
        // removal are ignored.
        vxtest::fs::current_path(savedCwd);
        std::error_code ec;
        vxtest::fs::remove_all(work, ec);
        HostRoot::TearDown();
    }
    void script(const std::string &text) { writeFile(work / "oidgrab.txt", text); }
    // "OBJ line" script lines printing block for object obj.
    static std::string answer(const std::string &obj, const std::string &block)
    {
        // Each line of block becomes one script line keyed by obj; "*" in a script, as used below,
        // stands for any object.
        std::string out, line;
        std::istringstream in(block);
        while (std::getline(in, line))
            out += obj + " " + line + "\n";
        return out;
    }
    void speedIni(const std::string &text)
    {
        ASSERT_TRUE(host_.writeFile(host_.path("agentetc\\etc\\portVane\\ifSpeed.ini"), text));
    }
    // The objects fetched so far, in order (the value after -g of every logged run).
    std::vector<std::string> fetched() const
    {
        // Log lines look like argv[i]=[value]. After a "-g" value the next value is the object
        // fetched.
        std::vector<std::string> out;
        std::string log = readFile(work / "oidgrab.log"), line;
        std::istringstream in(log);
        bool next = false;
        while (std::getline(in, line)) {
            size_t at = line.find("]=[");
            if (at == std::string::npos || line.back() != ']')
                continue;
            std::string v = line.substr(at + 3, line.size() - at - 4);
            if (next)
                out.push_back(v);
            next = v == "-g";
        }
        return out;
    }
    void addRow(const char *kind, const char *mib, const char *key, const char *items)
    {
        MibLstInfo r = row(kind, mib, items);
        snprintf(r.getKey, sizeof r.getKey, "%s", key);
        ASSERT_EQ(0, vxg_appendRecord(&rows, &r, "t"));
    }
    // Every call uses community "pub", node nodeA and the local address, and adds its findings to
    // mibErr and spErr.
    int check(const char *kind, const char *index, int32_t j)
    {
        return vxl_chkMIBInfo("pub", "nodeA", &rows, "127.0.0.1", kind, index, j, &mibErr,
                              &spErr);
    }
};

// The table fixes which rows each kind code and j fetch. Kind-5 rows always use index 1 and are
// skipped when j is not 0. Kind codes are matched as text, so "3" and "03" pick different rows.
// With 2, 0 or abc nothing is fetched, not even kind-1 rows.
TEST_F(IfFetch, RowSelectionByMonitoringAttribute)
{
    addRow("1", "m1", "k1", "101");
    addRow("3", "m3", "k3", "101");
    addRow("03", "m03", "k03", "101");
    addRow("5", "m5", "k5", "501");
    addRow("9", "m9", "k9", "101");
    script("* # Common Information\n");
    struct Case {
        const char *kind;
        const char *index;
        int32_t j;
        std::vector<std::string> objects;
    } cases[] = {
        {"3", "4", 0, {"k1.4", "k3.4"}},
        {"03", "4", 0, {"k1.4", "k03.4"}},
        {"5", "4", 0, {"k1.4", "k5.1"}},
        {"5", "4", 1, {"k1.4"}},
        {"7", "6", 0, {"k1.6", "k3.6", "k03.6", "k5.1", "k9.6"}},
        {"7", "6", 2, {"k1.6", "k3.6", "k03.6", "k9.6"}},
        {" 0x1", "2", 0, {"k1.2"}},
        {"2", "4", 0, {}},
        {"0", "4", 0, {}},
        {"abc", "4", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("ifManageKind ") + c.kind + " j " + std::to_string(c.j));
        std::error_code ec;
        vxtest::fs::remove(work / "oidgrab.log", ec);
        EXPECT_EQ(0, check(c.kind, c.index, c.j));
        EXPECT_EQ(c.objects, fetched());
        EXPECT_EQ(0, mibErr.count);
        EXPECT_EQ(0, spErr.count);
    }
}

// Failed rows other than speed go to mibErr as index and mibName, with cpuLoad under index 1. A
// failed or zero speed goes to spErr as ifSpeed.7 unless nodeA's section of ifSpeed.ini sets a
// nonzero value. An empty value, a value of 0, or a value under another node keeps the finding.
TEST_F(IfFetch, FindingsGoToTheirLists)
{
    addRow("1", "ifInOctets", "1.3.6.1.2.1.2.2.1.10", "101 102");
    addRow("1", "ifSpeed", "1.3.6.1.2.1.2.2.1.5", "");
    addRow("5", "cpuLoad", "cpu", "501");
    const std::string speed0 = "# Common Information\n2.5.0,i,1\n2.6.0,i,0\n2.7.0,i,0\nh\n"
                               "1.3.6.1.2.1.2.2.1.5.7\nifSpeed.7,g,0\n";
    struct Case {
        const char *what;
        std::string script;
        const char *ini; // nullptr: no ifSpeed.ini
        std::vector<std::string> mibFails; // "index:mibName"
        std::vector<std::string> speedFails;
    } cases[] = {
        {"all fetched", "* # Common Information\n", nullptr, {}, {}},
        {"marker on the last line", answer("*", "x\n# Common Information"), nullptr, {}, {}},
        {"second block passes", answer("*", "# Common Information\n2.5.0,i,0\n# Common Information\n"),
         nullptr, {}, {}},
        {"no output at all", "", nullptr, {"7:ifInOctets", "1:cpuLoad"}, {"ifSpeed.7"}},
        {"status fails, tool exits 1",
         answer("*", "# Common Information\n2.5.0,i,1\n2.6.0,i,1") + "* @exit 1\n", nullptr,
         {"7:ifInOctets", "1:cpuLoad"}, {"ifSpeed.7"}},
        {"speed 0 set by hand", answer("1.3.6.1.2.1.2.2.1.10.7", kBlockOk) + answer("cpu.1", kBlockOk) +
         answer("1.3.6.1.2.1.2.2.1.5.7", speed0), "[nodeA]\nifSpeed.7=100000000\n", {}, {}},
        {"speed 0 and 0 by hand", answer("1.3.6.1.2.1.2.2.1.10.7", kBlockOk) + answer("cpu.1", kBlockOk) +
         answer("1.3.6.1.2.1.2.2.1.5.7", speed0), "[nodeA]\nifSpeed.7=0\n", {}, {"ifSpeed.7"}},
        {"empty manual value", answer("1.3.6.1.2.1.2.2.1.10.7", kBlockOk) + answer("cpu.1", kBlockOk),
         "[nodeA]\nifSpeed.7=\n", {}, {"ifSpeed.7"}},
        {"manual value of another node", answer("1.3.6.1.2.1.2.2.1.10.7", kBlockOk) +
         answer("cpu.1", kBlockOk), "[nodeB]\nifSpeed.7=10\n", {}, {"ifSpeed.7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vxg_freeList(&mibErr);
        vxg_freeList(&spErr);
        script(c.script);
        // The settings file is written and then deleted when a case has none, so an earlier case's
        // file cannot carry over.
        host_.writeFile(host_.path("agentetc\\etc\\portVane\\ifSpeed.ini"), c.ini ? c.ini : "");
        if (c.ini == nullptr)
            vxp_remove(host_.path("agentetc\\etc\\portVane\\ifSpeed.ini").c_str());
        EXPECT_EQ(0, check("7", "7", 0));
        std::vector<std::string> mf, sf;
        for (int32_t i = 0; i < mibErr.count; ++i) {
            EXPECT_STREQ("nodeA", mibErr.items[i].node);
            mf.push_back(std::string(mibErr.items[i].index) + ":" + mibErr.items[i].row.mibName);
        }
        for (int32_t i = 0; i < spErr.count; ++i) {
            EXPECT_STREQ("nodeA", spErr.items[i].node);
            sf.push_back(spErr.items[i].name);
        }
        EXPECT_EQ(c.mibFails, mf);
        EXPECT_EQ(c.speedFails, sf);
    }
}

// With the tool not found, names containing "ifSpeed" as an exact substring give 19 and all others
// give 18; the match is case-sensitive, so IFSPEED gives 18.
TEST_F(IfFetch, ToolMissingCountsAsNotFetched)
{
    ASSERT_TRUE(host_.regSetString(kAgentKey, "InstalledDir", host_.path("nowhere")));
    EXPECT_EQ(18, vxl_runMIBCom("pub", "k.1", "127.0.0.1", "ifInOctets.1"));
    EXPECT_EQ(19, vxl_runMIBCom("pub", "k.1", "127.0.0.1", "xifSpeedy.1"));
    EXPECT_EQ(18, vxl_runMIBCom("pub", "k.1", "127.0.0.1", "IFSPEED.1"));
}

// A community with a blank and a quote must still arrive as one argument, with argc 7. No trace
// record written by the call may contain any part of it, though the fetched name is traced.
TEST_F(IfFetch, ArgumentsStayWholeAndCommunityIsNotTraced)
{
    script("* # Common Information\n");
    size_t before = recordCount();
    EXPECT_EQ(0, vxl_runMIBCom("se cret\"x", "1.3.6.1.2.1.2.2.1.10.3", "127.0.0.1", "n.3"));
    std::string log = readFile(work / "oidgrab.log");
    EXPECT_NE(std::string::npos, log.find("argc=7\n"));
    EXPECT_NE(std::string::npos, log.find("argv[1]=[-c]\nargv[2]=[se cret\"x]\nargv[3]=[-h]\n"
                                          "argv[4]=[127.0.0.1]\nargv[5]=[-g]\n"
                                          "argv[6]=[1.3.6.1.2.1.2.2.1.10.3]\n"));
    for (const std::string &r : recordsSince(before))
        EXPECT_EQ(std::string::npos, r.find("cret")) << r;
    EXPECT_TRUE(has(recordsSince(before), "vxl_runMIBCom ■取得MIB[n.3]"));
}

// Each path joins a registry folder with a fixed tail. A result longer than 4095 bytes makes the
// reader return -1, and vxl_chkMIBInfo then fails with the command error.
TEST_F(IfFetch, PathReadersAndFailures)
{
    char out[VX_IFPATH_SIZE];
    ASSERT_EQ(0, vxl_getIniPath(out));
    EXPECT_EQ(host_.path("agentetc") + "\\etc\\policy\\watchplan.ini", out);
    ASSERT_EQ(0, vxl_getIfiniPath(out));
    EXPECT_EQ(host_.path("agentetc") + "\\etc\\portVane\\ifSpeed.ini", out);
    ASSERT_EQ(0, vxl_getComPath(out));
    EXPECT_EQ(host_.path("agent") + "\\bin\\oidgrab.exe", out);
    EXPECT_TRUE(has(records(), "vxl_getComPath コマンドパス取得[" + std::string(out) + "]"));
    EXPECT_TRUE(has(records(), "vxl_getIniPath ポリシーファイルパス取得[" + host_.path("agentetc") +
                                   "\\etc\\policy\\watchplan.ini]"));

    ASSERT_TRUE(host_.regSetString(kAgentKey, "InstalledDir", std::string(4093, 'a')));
    EXPECT_EQ(-1, vxl_getComPath(out)); // 4093 + "\\bin\\oidgrab.exe" passes 4095 bytes
    addRow("1", "m", "k", "101");
    EXPECT_EQ(-1, check("1", "3", 0));
    EXPECT_TRUE(has(records(), "vxl_chkMIBInfo コマンド発行エラー"));

    // Without the interface speed settings path every speed counts as not set by hand.
    ASSERT_TRUE(host_.regSetString(kAgentKey, "InstallDir", std::string(5000, 'b')));
    // 19 is the same code vxl_runMIBCom returns for speed objects above, here meaning no manual
    // setting.
    EXPECT_EQ(19, vxl_chkIFSpIni("ifSpeed.1", "nodeA"));
    EXPECT_TRUE(has(records(), "vxl_chkIFSpIni ifSpeed手動設定ファイルパス取得失敗（手動設定無し扱い）"));
}

// The query asks ifOperStatus and then ifAdminStatus, and stops with 18 at the first silence. When
// mibfetch exits with 2, the result is -1 after one run. The argument check covers the first run's
// arguments.
TEST_F(IfFetch, SnmpAnswerAsksBothObjects)
{
    std::string fake = th_fakeProgram("fake_mibfetch");
    struct Case {
        const char *what;
        const char *script;
        int rc;
        int runs;
    } cases[] = {
        {"both answer", "* ifOperStatus ifOperStatus.1 = 1\n* ifAdminStatus ifAdminStatus.1 = 1\n", 0, 2},
        {"silent on the first", "* ifAdminStatus ifAdminStatus.1 = 1\n", 18, 1},
        {"silent on the second", "* ifOperStatus ifOperStatus.1 = 1\n", 18, 2},
        {"mibfetch fails", "* * @exit 2\n", -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        vxtest::fs::remove(work / "mibfetch.log", ec);
        writeFile(work / "mibfetch.txt", c.script);
        EXPECT_EQ(c.rc, vxl_chkSnmpAns(fake.c_str(), "127.0.0.1", "my com"));
        std::string log = readFile(work / "mibfetch.log");
        size_t runs = 0;
        for (size_t p = log.find("argc="); p != std::string::npos; p = log.find("argc=", p + 1))
            ++runs;
        EXPECT_EQ((size_t)c.runs, runs);
        EXPECT_NE(std::string::npos, log.find("argv[1]=[-a]\nargv[2]=[127.0.0.1]\nargv[3]=[-m]\n"
                                              "argv[4]=[ifOperStatus]\nargv[5]=[-c]\n"
                                              "argv[6]=[my com]\n"));
    }

    // A mibfetch path with a quote would let the rest of it name another program: the query
    // cannot run, nothing starts.
    std::error_code ec;
    // The log is removed first, so its absence afterwards shows that no program was started.
    vxtest::fs::remove(work / "mibfetch.log", ec);
    size_t before = recordCount();
    EXPECT_EQ(-1, vxl_chkSnmpAns((fake + "\" x").c_str(), "127.0.0.1", "my com"));
    EXPECT_TRUE(has(recordsSince(before), "vxl_chkSnmpAns コマンドライン作成エラー"));
    EXPECT_FALSE(vxtest::fs::exists(work / "mibfetch.log"));
}

} // namespace
