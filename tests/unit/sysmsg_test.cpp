// Console message table: loading and its limits, lookup and print, escape conversion.
#include "toolroot_fixture.h"

#include <string.h>

#include "vx/sysmsg.h"
#include "escape_reference.h"

using namespace vxtest;

namespace {

// A fresh tool root (sys and trace) in the temporary folder, named in Windows form for the
// library; the frame state points at it while the fixture lives.
class SysMsgTest : public ToolRoot {
protected:
    // Only the sys and trace folders are made, so SysMessage.csv does not exist until a test
    // writes it; the missing-table test depends on that.
    SysMsgTest() : ToolRoot({"sys", "trace"}) {}

    void SetUp() override
    {
        ToolRoot::SetUp();
        // With basePath and programName set, the library's trace records reach
        // root\trace\trace.log tagged "vxaudit:" even though the trace was never started; the
        // print test's regex expects that tag.
        setFrame(winRoot(), "vxaudit");
    }
    void TearDown() override
    {
        // The table is freed before the base TearDown clears the frame texts and removes the
        // folder. Ending when nothing is loaded is harmless, as NothingPrintsWithoutATable checks.
        vxg_endSysMessage();
        ToolRoot::TearDown();
    }
    // The table is always root/sys/SysMessage.csv, the path the open-error trace names. Each write
    // truncates the file, so a loop can reuse it case after case.
    void writeTable(const std::string &bytes) { writeFile(root / "sys" / "SysMessage.csv", bytes); }
    // Returns the raw bytes, CR LF included, so a search that spans lines must pass through lfText
    // first.
    std::string traceLog() const { return readFile(ToolRoot::traceLog()); }
    // Prints one message and returns what reached standard output.
    std::string print(const char *id, int *rc, const char *value = nullptr)
    {
        // The one-argument form is used only when value is null, so a test passing nullptr covers
        // the overload without a value.
        testing::internal::CaptureStdout();
        *rc = value == nullptr ? vxg_outSysMessage(id) : vxg_outSysMessage(id, value);
        return testing::internal::GetCapturedStdout();
    }
};

std::string convert(const std::string &in)
{
    // vxg_cnvEscString rewrites its argument in place, so the text is copied into a writable
    // NUL-terminated buffer. The result is read back only up to its first NUL.
    std::vector<char> buf(in.begin(), in.end());
    buf.push_back('\0');
    vxg_cnvEscString(buf.data());
    return std::string(buf.data());
}

TEST(SysMsgEscape, ConvertsEachKindInItsOrder)
{
    // "ソ" is 0x83 0x5C in CP932: its second byte counts as a backslash.
    ASSERT_EQ(std::string("ソ"), std::string("\x83\x5c"));
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\\a\\b\\f\\n\\r\\t\\v|\\\\|\\'|\\\"", "\a\b\f\n\r\t\v|\\|'|\""},
        {"line1\\nline2\\n", "line1\nline2\n"},
        {"\\\\n", "\\\n"},       // the n-kind comes before the backslash kind
        {"\\\\\\n", "\\\n"},     // the run's last backslash forms the escape first
        {"\\\\\\\\", "\\"},      // a run of backslashes becomes one
        {"\\\\\\\\\\\\\\", "\\"},
        {"\\\\'", "'"},          // two backslashes and an apostrophe become an apostrophe
        {"\\\\\"", "\""},
        {"\\x\\q", "\\x\\q"},    // unknown escapes stay
        {"end\\", "end\\"},
        {"100%d %s", "100%d %s"},
        {"ソn", "\x83\n"},       // double-byte character ending in 0x5C
        {"ソ\\", "\x83\\"},
        {"表示", "\x95\\\x8e\xa6"},
        {"\\\\a\\\\", "\\\a\\"},
    };
    for (const Case &c : cases) {
        std::string once = convert(c.in);
        EXPECT_EQ(once, c.out) << "input: " << c.in;
        // A second pass must leave the text as it is. For example, four backslashes become one,
        // and that single backslash then has nothing to pair with.
        EXPECT_EQ(convert(once), once) << "converting again must change nothing: " << c.in;
    }
}

TEST(SysMsgEscape, MatchesTheLiteralRuleOnRandomTexts)
{
    // The backslash fills three of the thirteen slots, so the runs of backslashes that the
    // ordering rules govern come up often. 0x83 begins double-byte characters whose second byte
    // can be a backslash.
    const char alphabet[] = {'\\', '\\', '\\', 'a', 'b', 'n', 't', 'v', '\'', '"', 'x', '\x83', '%'};
    // The fixed seed gives the same 20000 inputs on every run, so any failure can be reproduced.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    // Lengths start at 0, so the empty text is among the inputs.
    std::uniform_int_distribution<size_t> length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (size_t n = length(gen); n > 0; --n)
            s += alphabet[pick(gen)];
        // referenceConvert from escape_reference.h is the expected result. ASSERT stops at the
        // first mismatch, so only one failing input is printed.
        ASSERT_EQ(convert(s), referenceConvert(s)) << "input: " << s;
    }
}

TEST_F(SysMsgTest, LoadsRowsByTheFileRules)
{
    // The case at the end of the list puts "00007,tail" on this same line right after the piece.
    // That row appears only because the reader takes a line in 4095-byte pieces and treats the
    // remainder as a line of its own.
    const std::string piece = "#" + std::string(4094, 'x'); // fills one 4095-byte line piece
    struct Case {
        const char *name;
        std::string file;
        std::vector<std::pair<std::string, std::string>> rows; // id, text in file order
    } cases[] = {
        {"id and text split at the first comma", "00001,a,b , c\n",
         {{"00001", "a,b , c"}}},
        {"rows trimmed, CR LF, comments and empty lines skipped",
         "  \t00001,hello  \r\n\r\n# comment\r\n   # indented comment\r\n\t\r\n00002,\tx\r\n",
         {{"00001", "hello"}, {"00002", "\tx"}}}, // blanks next to the comma stay
        {"row without comma is all ID", "99004\n", {{"99004", ""}}},
        {"row with a comma and nothing after it", "99004,\n", {{"99004", ""}}},
        {"blank before the comma stays in the ID", "0001 ,x\n", {{"0001 ", "x"}}},
        {"duplicates kept in file order", "00001,first\n00001,second\n",
         {{"00001", "first"}, {"00001", "second"}}},
        {"last line without line feed", "00001,a\n00002,b", {{"00001", "a"}, {"00002", "b"}}},
        {"only comments and empty lines", "# a\n\n   \n#b", {}},
        {"empty file", "", {}},
        {"ID of exactly 5 bytes and text of exactly 2047 bytes",
         "12345," + std::string(2047, 't') + "\n", {{"12345", std::string(2047, 't')}}},
        {"a long line is read in pieces, each a row", piece + "00007,tail\n",
         {{"00007", "tail"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(c.file);
        // Each case reloads the table from the file just written.
        ASSERT_EQ(vxg_startSysMessage(), VX_RC_OK);
        const VxSysMsgList *list = g_vxFrame.sysMessages;
        ASSERT_NE(list, nullptr);
        // The count must match exactly, so a row that is skipped or added fails the case.
        ASSERT_EQ(list->count, c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(std::string(list->entries[i].id), c.rows[i].first);
            EXPECT_EQ(std::string(list->entries[i].text), c.rows[i].second);
        }
        vxg_endSysMessage();
        // Freeing must clear the frame pointer before the next case loads again.
        EXPECT_EQ(g_vxFrame.sysMessages, nullptr);
    }
}

TEST_F(SysMsgTest, RowOverALimitFailsTheWholeTable)
{
    // The limits are a 5-byte ID and a 2047-byte text. "00001 ,x" fails because the blank before
    // the comma stays in the ID and makes it 6 bytes. "#" plus 4200 'y' splits into a 4095-byte
    // comment piece and a 106-byte comma-less piece whose ID is too long.
    struct Case {
        const char *name;
        std::string file;
        const char *trace;
    } cases[] = {
        {"ID of 6 bytes", "00001,ok\n123456,x\n", "ワードが指定バイトを超えているエラー"},
        {"row without comma of 6 bytes", "00001,ok\n123456\n", "ワードが指定バイトを超えているエラー"},
        {"text of 2048 bytes", "00001," + std::string(2048, 't') + "\n00002,ok\n",
         "ワードが指定バイトを超えている(最後)エラー"},
        {"blanks before the comma push the ID over", "00001 ,x\n",
         "ワードが指定バイトを超えているエラー"},
        {"second piece of a long line is a row of its own",
         "00001," + std::string(4200, 'y') + "\n", "ワードが指定バイトを超えている(最後)エラー"},
        {"piece after a long comment", "#" + std::string(4200, 'y') + "\n",
         "ワードが指定バイトを超えているエラー"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed first so that the searches below see only this case's records.
        clearTrace();
        writeTable(c.file);
        // One bad row rejects the whole file, including the valid 00001 row before it, and no list
        // is kept.
        EXPECT_EQ(vxg_startSysMessage(), VX_RC_FORMAT);
        EXPECT_EQ(g_vxFrame.sysMessages, nullptr);
        std::string log = traceLog();
        // The check's record gives its function name, then the text for the limit that was broken:
        // the ID text or the text-end text.
        EXPECT_NE(log.find(std::string("vxl_chkSysMsgFrm ") + c.trace), std::string::npos);
        EXPECT_NE(log.find("vxg_startSysMessage メッセージファイルフォーマットエラー"),
                  std::string::npos);
    }
}

TEST_F(SysMsgTest, LoadsAManyRowTableInFileOrder)
{
    std::string file;
    // IDs run from 10000 to 12999, each exactly five bytes, so row i has ID 10000+i; for example,
    // "11234" is row 1234.
    for (int i = 0; i < 3000; ++i)
        file += std::to_string(10000 + i) + ",text " + std::to_string(i) + "\n";
    writeTable(file);
    ASSERT_EQ(vxg_startSysMessage(), VX_RC_OK);
    ASSERT_EQ(g_vxFrame.sysMessages->count, 3000u);
    EXPECT_STREQ(g_vxFrame.sysMessages->entries[2999].id, "12999");
    EXPECT_STREQ(g_vxFrame.sysMessages->entries[2999].text, "text 2999");
    int rc = 0;
    // A lookup in the middle of the list shows that the search covers more than the first and last
    // rows.
    EXPECT_EQ(print("11234", &rc), "text 1234");
    EXPECT_EQ(rc, VX_RC_OK);
}

TEST_F(SysMsgTest, MissingTableFailsToOpenWithItsFullPath)
{
    // The fixture creates no table, so the open fails and nothing is loaded.
    EXPECT_EQ(vxg_startSysMessage(), VX_RC_FILEOPEN);
    EXPECT_EQ(g_vxFrame.sysMessages, nullptr);
    std::string log = traceLog();
    // The traced path is the Windows-form base followed by \sys\SysMessage.csv.
    EXPECT_NE(log.find("vxl_opnMsgList " + winRoot() + "\\sys\\SysMessage.csv"),
              std::string::npos);
    EXPECT_NE(log.find("vxg_startSysMessage ファイルオープンにエラー"), std::string::npos);

    // fp starts non-null so the test can see that a failed open writes nullptr back to it.
    FILE *fp = reinterpret_cast<FILE *>(1);
    // vxl_opnMsgList takes a bare file name and looks for it under root\sys, as the success that
    // follows shows.
    EXPECT_EQ(vxl_opnMsgList("OutLogMessage.csv", &fp), VX_RC_FILEOPEN);
    EXPECT_EQ(fp, nullptr);
    std::ofstream(root / "sys" / "OutLogMessage.csv", std::ios::binary) << "VxAudit,0,1,t,x\n";
    ASSERT_EQ(vxl_opnMsgList("OutLogMessage.csv", &fp), VX_RC_OK);
    ASSERT_NE(fp, nullptr);
    char line[64] = {0};
    EXPECT_NE(fgets(line, sizeof line, fp), nullptr);
    EXPECT_STREQ(line, "VxAudit,0,1,t,x\n");
    // The caller owns the stream that was opened and must close it.
    fclose(fp);
}

TEST_F(SysMsgTest, PrintsTextsAsTheyStandAfterConversion)
{
    // Row 00001 appears twice, row 99004 has no comma, and row 00003's text is a, two backslashes,
    // n, b in the file.
    writeTable("00001,first\\n\n"
               "00001,second\n"
               "00002,%d%% of %s\\n\n"
               "00003,a\\\\nb\n"
               "99004\n"
               "00006,ソn\n"
               "00007,tab\\there\n");
    ASSERT_EQ(vxg_startSysMessage(), VX_RC_OK);
    struct Case {
        const char *id;
        int rc;
        std::string out;
    } cases[] = {
        {"00001", VX_RC_OK, "first\n"},          // the first of two rows
        {"00002", VX_RC_OK, "%d%% of %s\n"},     // never a format without values
        {"00003", VX_RC_OK, "a\\\nb"},
        {"00003", VX_RC_OK, "a\\\nb"},           // the same bytes on a second print
        {"99004", VX_RC_OK, ""},
        {"00006", VX_RC_OK, "\x83\n"},
        {"0000", VX_RC_NOMSGID, ""},             // IDs compare whole
        {"000011", VX_RC_NOMSGID, ""},
        {"99999", VX_RC_NOMSGID, ""},
        {"", VX_RC_NOMSGID, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        int rc = 0;
        EXPECT_EQ(print(c.id, &rc), c.out);
        EXPECT_EQ(rc, c.rc);
    }
    // The first print traces the raw text, later prints the converted one.
    int rc = 0;
    // The first print converts the stored text; the second print finds it already converted.
    print("00007", &rc);
    print("00007", &rc);
    std::string log = traceLog();
    EXPECT_NE(log.find("vxg_outSysMessage tab\\there"), std::string::npos);
    // Each print traces the ID first, then the text, both under the print's own name.
    EXPECT_TRUE(std::regex_search(
        lfText(log), std::regex(R"(\] vxaudit:vxg_outSysMessage 00007\n\[[^\]]*\] )"
                                R"(vxaudit:vxg_outSysMessage tab\\there\n)")))
        << log;
    EXPECT_NE(log.find("vxg_outSysMessage tab\there"), std::string::npos);
    // A missing ID is traced under the print's name with the ID in brackets.
    EXPECT_NE(log.find("vxg_outSysMessage [メッセージIDなしエラー][99999]"), std::string::npos);
}

TEST_F(SysMsgTest, ValueReplacesTheFirstPercentS)
{
    // 00004 has one %s between escaped newlines, 00005 has no %s, and 00006 has two.
    writeTable("00004,\\n出力ログ[%s]を確認してください。\\n\n"
               "00005,no slot %d\\n\n"
               "00006,%s and %s\n");
    ASSERT_EQ(vxg_startSysMessage(), VX_RC_OK);
    struct Case {
        const char *id;
        const char *value;
        std::string out;
    } cases[] = {
        {"00004", "C:\\suite\\vxaudit20080703090507.log",
         "\n出力ログ[C:\\suite\\vxaudit20080703090507.log]を確認してください。\n"},
        {"00004", "D:\\100%s\\%n%d.log", "\n出力ログ[D:\\100%s\\%n%d.log]を確認してください。\n"},
        {"00004", "", "\n出力ログ[]を確認してください。\n"},
        {"00005", "x", "no slot %d\n"},
        {"00006", "v", "v and %s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // rc starts at -1 so that a call which never assigns it shows up.
        int rc = -1;
        EXPECT_EQ(print(c.id, &rc, c.value), c.out);
        EXPECT_EQ(rc, VX_RC_OK);
    }
    int rc = 0;
    // Passing a value does not change the result for a missing ID: nothing is printed and the code
    // is VX_RC_NOMSGID.
    EXPECT_EQ(print("00009", &rc, "x"), "");
    EXPECT_EQ(rc, VX_RC_NOMSGID);
}

TEST_F(SysMsgTest, NothingPrintsWithoutATable)
{
    int rc = 0;
    // No table has been loaded yet, and lookup reports a missing ID instead of failing
    // differently.
    EXPECT_EQ(print("00001", &rc), "");
    EXPECT_EQ(rc, VX_RC_NOMSGID);
    writeTable("# only a comment\n");
    ASSERT_EQ(vxg_startSysMessage(), VX_RC_OK);
    // A file with only comments loads as an empty list, not as an error.
    EXPECT_EQ(g_vxFrame.sysMessages->count, 0u);
    EXPECT_EQ(print("00001", &rc), "");
    EXPECT_EQ(rc, VX_RC_NOMSGID);
    vxg_endSysMessage();
    vxg_endSysMessage(); // freeing twice is harmless
    EXPECT_EQ(g_vxFrame.sysMessages, nullptr);
}

TEST(SysMsgStdString, PrintsTheFormattedText)
{
    testing::internal::CaptureStdout();
    // The format and arguments work as in printf, and the output goes to standard output in call
    // order.
    EXPECT_EQ(vxg_outStdString("%s%s\n\n", "\n必要なファイル\n", "sys,def"), VX_RC_OK);
    // The argument's "%" and its backslash-n come out as written: arguments are neither
    // escape-converted nor formatted again.
    EXPECT_EQ(vxg_outStdString("%s", "50%\\n"), VX_RC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n必要なファイル\nsys,def\n\n50%\\n");
}

} // namespace
