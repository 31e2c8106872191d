// The output log writers on a tool root built in a fresh temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "vx/outlog.h"
#include "vx/vxcommon.h"
#include "toolroot_fixture.h"

namespace {

using vxtest::lfText;

// Each test builds a tool root under the temporary host folder, with a trace folder and an ini
// whose program section gives the Comment used in the title, and points the global g_vxFrame at it
// before any writer runs. Message tests write the message table under sys, call a writer and
// compare the log read back, with timestamps masked by maskTime. Trace checks search
// trace\trace.log for the expected record, prefixed with the program name. g_vxFrame is shared
// global state, so TearDown frees and clears its strings, and the group test resets sysMessages
// itself.
std::string maskTime(const std::string &s)
{
    static const std::regex stamp("\\[\\d\\d/\\d\\d/\\d{4}_\\d\\d:\\d\\d:\\d\\d\\]");
    return std::regex_replace(s, stamp, "[T]");
}

class OutLog : public ::testing::Test {
protected:
    TestHost host;
    std::string root;
    std::string log;

    void SetUp() override
    {
        ASSERT_TRUE(host.ok());
        root = host.path("root");
        ASSERT_TRUE(host.makeDir(root + "\\trace"));
        ASSERT_TRUE(host.writeFile(root + "\\sys\\vxaudit_WIN.ini", "[vxprobe]\nComment=プローブ点検\n"));
        // The frame owns these strdup copies, and TearDown frees them. programName also selects
        // the ini section the Comment is read from and prefixes each trace record.
        g_vxFrame.basePath = strdup(root.c_str());
        g_vxFrame.programName = strdup("vxprobe");
        log = root + "\\out.log";
    }

    void TearDown() override
    {
        free(g_vxFrame.basePath);
        free(g_vxFrame.programName);
        // Reset so that no later test can reach freed pointers through the global frame.
        g_vxFrame.basePath = nullptr;
        g_vxFrame.programName = nullptr;
    }

    void table(const std::string &rows)
    {
        // VX_OLOG_MSG_FILE is a string literal macro joined to "\\sys\\" at compile time.
        ASSERT_TRUE(host.writeFile(root + "\\sys\\" VX_OLOG_MSG_FILE, rows));
    }
    std::string read(const std::string &path)
    {
        std::string bytes;
        // A missing file reads as "<absent>", which cases use to assert that no log was created.
        if (!host.readFile(path, &bytes))
            return "<absent>";
        return lfText(bytes);
    }
    std::string trace() { return read(root + "\\trace\\trace.log"); }
    // Cases delete the log first because the writers append to any log already there.
    void removeLog() { vxp_remove(log.c_str()); }
};

TEST_F(OutLog, MessageRecordIsFoundAndWritten)
{
    // Rows are name, level, ID, title and text. The \t and \n in the text are stored in the table
    // as backslash pairs and come out in the log as a tab and a line feed.
    const std::string good = "VxAudit,1,10001,ポート不通,対象\\tポート\\n";
    // rc VX_RC_NOMSGID means no row with the wanted name and ID was found, and rows of other names
    // are skipped. VX_RC_FORMAT means a malformed row came before the match: a name over 24 bytes,
    // a level over 1 byte, an ID over 5 bytes or a title over 1023 bytes. A level other than 0, 1
    // or 2 gives VX_RC_NG after the log is opened, so the log exists but is empty.
    struct Case {
        const char *what;
        std::string rows;
        const char *id;
        int noHeader;
        int rc;
        std::string logText; // "<absent>" when the log must not exist
    } cases[] = {
        {"first of two rows with one ID", good + "\nVxAudit,0,10001,二番目,別\n", "10001", 0, 0,
         "\n[T] VxAudit:警告:10001:ポート不通\n\n対象\tポート\n"},
        {"another name with the ID is skipped",
         "Other,0,10001,他,他の本文\n" + good + "\n", "10001", 0, 0,
         "\n[T] VxAudit:警告:10001:ポート不通\n\n対象\tポート\n"},
        {"comments, blank lines and blanks around the row",
         "# 説明,x\n\n   \t\r\n  " + good + "  \r\n", "10001", 0, 0,
         "\n[T] VxAudit:警告:10001:ポート不通\n\n対象\tポート\n"},
        {"last row without a line feed", "VxAudit,2,13002,情報題,最後", "13002", 0, 0,
         "\n[T] VxAudit:情報:13002:情報題\n\n最後"},
        {"four fields and no text", "VxAudit,0,11002,題だけ\n", "11002", 0, 0,
         "\n[T] VxAudit:エラー:11002:題だけ\n\n"},
        {"text keeps commas and percent signs", "VxAudit,0,11003,題,a,b %s %d 100%\\n\n", "11003",
         0, 0, "\n[T] VxAudit:エラー:11003:題\n\na,b %s %d 100%\n"},
        {"noHeader 1 writes the text alone", good + "\n", "10001", 1, 0, "対象\tポート\n"},
        {"ID compared whole", "VxAudit,0,1000,短,x\n" + good + "\n", "10001", 0, 0,
         "\n[T] VxAudit:警告:10001:ポート不通\n\n対象\tポート\n"},
        {"name compared with case", "vxaudit,0,10001,小文字,x\n", "10001", 0, VX_RC_NOMSGID,
         "<absent>"},
        {"ID absent", good + "\n", "10002", 0, VX_RC_NOMSGID, "<absent>"},
        {"empty table", "", "10001", 0, VX_RC_NOMSGID, "<absent>"},
        {"25-byte name before the row", "ABCDEFGHIJKLMNOPQRSTUVWXY,0,99999,t,x\n" + good, "10001",
         0, VX_RC_FORMAT, "<absent>"},
        {"two-byte level before the row", "VxAudit,01,10009,t,x\n" + good, "10001", 0,
         VX_RC_FORMAT, "<absent>"},
        {"six-byte ID before the row", "VxAudit,0,100011,t,x\n" + good, "10001", 0, VX_RC_FORMAT,
         "<absent>"},
        {"1024-byte title before the row", "VxAudit,0,10009," + std::string(1024, 'T') + ",x\n" + good,
         "10001", 0, VX_RC_FORMAT, "<absent>"},
        {"1023-byte title is fine", "VxAudit,0,10009," + std::string(1023, 'T') + ",x\n", "10009",
         0, 0, "\n[T] VxAudit:エラー:10009:" + std::string(1023, 'T') + "\n\nx"},
        {"malformed row after the match is never read", good + "\nVxAudit,000,1,t,x\n", "10001", 0,
         0, "\n[T] VxAudit:警告:10001:ポート不通\n\n対象\tポート\n"},
        {"level 3 opens the log but writes nothing", "VxAudit,3,10001,t,x\n", "10001", 0,
         VX_RC_NG, ""},
        {"empty level", "VxAudit,,10001,t,x\n", "10001", 0, VX_RC_NG, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the log each time makes logText reflect this call alone, and "<absent>" proves
        // that a failed lookup creates no file.
        removeLog();
        table(c.rows);
        EXPECT_EQ(c.rc, vxg_outOLMessageEx(c.id, log.c_str(), c.noHeader));
        EXPECT_EQ(c.logText, maskTime(read(log)));
    }
}

TEST_F(OutLog, MessageRecordAppendsAndTraces)
{
    table("VxAudit,1,10001,題一,本文一\\n\nVxAudit,0,10002,題二,本文二\\n\n");
    // The log already holds a line, so the first record must be appended after it. The noHeader
    // call adds only the body, and the lone line feed between them comes from vxg_outOLString.
    ASSERT_TRUE(host.writeFile(log, "前からある行\n"));
    EXPECT_EQ(0, vxg_outOLMessageEx("10001", log.c_str(), 0));
    EXPECT_EQ(0, vxg_outOLString(log.c_str(), "\n"));
    EXPECT_EQ(0, vxg_outOLMessageEx("10002", log.c_str(), 1));
    EXPECT_EQ("前からある行\n\n[T] VxAudit:警告:10001:題一\n\n本文一\n\n本文二\n",
              maskTime(read(log)));
    std::string t = trace();
    // Each record written leaves a trace line with its name, level word, ID and title, and that
    // includes the noHeader call.
    EXPECT_NE(std::string::npos, t.find("vxprobe:vxl_outLogMsg [出力ログメッセージ情報][VxAudit:警告:10001:題一]\n"));
    EXPECT_NE(std::string::npos, t.find("vxprobe:vxl_outLogMsg [出力ログメッセージ情報][VxAudit:エラー:10002:題二]\n"));

    EXPECT_EQ(VX_RC_NOMSGID, vxg_outOLMessageEx("10003", log.c_str(), 0));
    EXPECT_NE(std::string::npos, trace().find("vxprobe:vxg_outOLMessageEx メッセージIDなしエラー[10003]\n"));
}

TEST_F(OutLog, MissingTableOrLogFolder)
{
    // No table has been written yet, so opening the table fails with VX_RC_FILEOPEN.
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_outOLMessageEx("10001", log.c_str(), 0));
    EXPECT_NE(std::string::npos, trace().find("vxg_outOLMessageEx ファイルオープンにエラー\n"));

    table("VxAudit,0,10001,t,x\n");
    std::string noFolder = root + "\\none\\out.log";
    // With the table present but the log's folder missing, vxg_outOLMessageEx reports VX_RC_NG,
    // while the title and string writers report VX_RC_FILEOPEN for the same path.
    EXPECT_EQ(VX_RC_NG, vxg_outOLMessageEx("10001", noFolder.c_str(), 0));
    EXPECT_NE(std::string::npos, trace().find("vxg_outOLMessageEx 出力ログファイル出力エラー[10001]\n"));
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_outOLTitle(noFolder.c_str()));
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_outOLString(noFolder.c_str(), "%s", "x"));
    // A folder in the log's place cannot be appended to.
    std::string folder = root + "\\sys";
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_outOLString(folder.c_str(), "%s", "x"));
    // Confirms the failed append open left the sys folder a folder.
    EXPECT_EQ(VXP_KIND_DIR, vxp_fileKind(folder.c_str()));
}

TEST_F(OutLog, RecordLevelWords)
{
    // vxl_setOLogMsgFrm accepts any level, and the level is checked only when vxl_outLogMsg
    // writes. For 3 or a letter it returns VX_RC_FORMAT and leaves an empty log, where
    // vxg_outOLMessageEx returned VX_RC_NG for the same level.
    struct Case {
        const char *level;
        int rc;
        std::string logText;
    } cases[] = {
        {"0", 0, "\n[T] VxAudit:エラー:10001:t\n\nx"},
        {"1", 0, "\n[T] VxAudit:警告:10001:t\n\nx"},
        {"2", 0, "\n[T] VxAudit:情報:10001:t\n\nx"},
        {"3", VX_RC_FORMAT, ""},
        {"a", VX_RC_FORMAT, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        removeLog();
        VxOLogMsgFrm rec;
        memset(&rec, 0, sizeof rec);
        std::string row = std::string("VxAudit,") + c.level + ",10001,t,x";
        // A writable, NUL-terminated copy is needed because the split works inside the buffer and
        // the record's text points into it.
        std::vector<char> buf(row.begin(), row.end());
        buf.push_back('\0');
        ASSERT_EQ(0, vxl_setOLogMsgFrm(buf.data(), &rec));
        EXPECT_EQ(c.rc, vxl_outLogMsg(&rec, log.c_str(), 0));
        EXPECT_EQ(c.logText, maskTime(read(log)));
    }
}

TEST_F(OutLog, TitleUsesTheProgramsComment)
{
    EXPECT_EQ(0, vxg_outOLTitle(log.c_str()));
    // The title is a blank line, then the Comment of the vxprobe section framed by fixed text.
    EXPECT_EQ("\n□プローブ点検にて以下の情報が検出されました\n", read(log));

    // Without a Comment the title fails after the open: the log exists, nothing is in it.
    removeLog();
    // vxother has no section in the ini, so the Comment lookup fails after the log is opened, and
    // both the lookup and the title writer trace the failure.
    free(g_vxFrame.programName);
    g_vxFrame.programName = strdup("vxother");
    EXPECT_EQ(VX_RC_NG, vxg_outOLTitle(log.c_str()));
    EXPECT_EQ("", read(log));
    std::string t = trace();
    EXPECT_NE(std::string::npos, t.find("vxother:vxg_getComComment コマンドコメント取得エラー\n"));
    EXPECT_NE(std::string::npos, t.find("vxother:vxg_outOLTitle コマンドコメント取得エラー\n"));
}

// A report's groups: the console message and the title before the run's first record only,
// no console message where the check prints its own after the writes, and nothing written
// when the message cannot be printed.
TEST_F(OutLog, ReportGroupsShareOneTitle)
{
    table("VxAudit,0,10001,第一,本文一\\n\nVxAudit,1,10002,第二,本文二\\n\n");
    // The console messages are found by ID in g_vxFrame.sysMessages, and the records by ID in the
    // table.
    VxSysMsgEntry entries[2] = {{"10003", "見つかった\n"}, {"10004", "別の通知\n"}};
    VxSysMsgList messages = {2, entries};
    g_vxFrame.sysMessages = &messages;
    const std::string title = "\n□プローブ点検にて以下の情報が検出されました\n";
    const std::string first = "\n[T] VxAudit:エラー:10001:第一\n\n本文一\n";
    const std::string second = "\n[T] VxAudit:警告:10002:第二\n\n本文二\n";

    VxReport report(log.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(VX_RC_OK, vxg_outOLGroup(&report, "10003", "10001"));
    EXPECT_EQ(VX_RC_OK, vxg_outOLGroup(&report, "10004", "10002"));
    EXPECT_EQ("見つかった\n", testing::internal::GetCapturedStdout());
    // titled becomes true once the title is written, which keeps the second group from writing it
    // or its console message again.
    EXPECT_TRUE(report.titled);
    EXPECT_EQ(title + first + second, maskTime(read(log)));

    removeLog();
    VxReport quiet(log.c_str());
    testing::internal::CaptureStdout();
    // A null console message ID prints nothing, but the title still comes before the record.
    EXPECT_EQ(VX_RC_OK, vxg_outOLGroup(&quiet, nullptr, "10002"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(title + second, maskTime(read(log)));

    removeLog();
    VxReport failing(log.c_str());
    // 10099 has no entry in sysMessages, so the group fails before writing anything: titled stays
    // false and no log file is created.
    EXPECT_EQ(VX_RC_NG, vxg_outOLGroup(&failing, "10099", "10001"));
    EXPECT_FALSE(failing.titled);
    EXPECT_EQ("<absent>", read(log));
    // Cleared because messages and entries are locals of this test and go away when it ends.
    g_vxFrame.sysMessages = nullptr;
}

TEST_F(OutLog, StringIsFormattedFromTheCallersLiteral)
{
    // The caller's format and arguments are used as given. A string argument holding % sequences
    // is copied as plain text and not formatted again.
    EXPECT_EQ(0, vxg_outOLString(log.c_str(), "%-6s|%5d\n", "ab", 42));
    EXPECT_EQ(0, vxg_outOLString(log.c_str(), "%s\n", "100% %s %n"));
    EXPECT_EQ("ab    |   42\n100% %s %n\n", read(log));
}

TEST_F(OutLog, FailedWritesGiveMinusOne)
{
    // Only the simulated host can make the writes of a stream fail.
    if (!host.setting("fault", "writefail", log.c_str()))
        GTEST_SKIP() << "the host cannot make writes fail";
    const std::string full = log;
    table("VxAudit,0,10001,t,本文\n");
    // The opens succeed but every write fails, so each writer returns VX_RC_NG. The first three
    // are checked for a write-error trace record.
    EXPECT_EQ(VX_RC_NG, vxg_outOLString(full.c_str(), "%s", "x"));
    EXPECT_EQ(VX_RC_NG, vxg_outOLTitle(full.c_str()));
    VxOLogMsgFrm rec;
    memset(&rec, 0, sizeof rec);
    char row[] = "VxAudit,0,10001,t,本文";
    ASSERT_EQ(0, vxl_setOLogMsgFrm(row, &rec));
    EXPECT_EQ(VX_RC_NG, vxl_outLogMsg(&rec, full.c_str(), 1));
    EXPECT_EQ(VX_RC_NG, vxg_outOLMessageEx("10001", full.c_str(), 0));
    std::string t = trace();
    EXPECT_NE(std::string::npos, t.find("vxg_outOLString 出力ログファイル書込みエラー\n"));
    EXPECT_NE(std::string::npos, t.find("vxg_outOLTitle 出力ログファイル書込みエラー\n"));
    EXPECT_NE(std::string::npos, t.find("vxl_outLogMsg 出力ログファイル書込みエラー\n"));
}

TEST(OutLogRow, SplitAndCheck)
{
    // check is the expected vxl_chkOLogMsgFrm result, and only rows that pass are split. Missing
    // fields come back as empty strings, and the text is everything after the fourth comma, commas
    // included.
    struct Case {
        const char *row;
        int check;
        const char *name, *level, *id, *title, *text;
    } cases[] = {
        {"VxAudit,1,10001,題,本文,続き", 0, "VxAudit", "1", "10001", "題", "本文,続き"},
        {"VxAudit,1,10001,題,", 0, "VxAudit", "1", "10001", "題", ""},
        {"VxAudit,1,10001,題", 0, "VxAudit", "1", "10001", "題", ""},
        {"VxAudit,1", 0, "VxAudit", "1", "", "", ""},
        {"VxAudit", 0, "VxAudit", "", "", "", ""},
        {",,,,", 0, "", "", "", "", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWX,1,10001,t,x", 0, "ABCDEFGHIJKLMNOPQRSTUVWX", "1", "10001", "t", "x"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY,1,10001,t,x", VX_RC_FORMAT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"VxAudit,12,10001,t,x", VX_RC_FORMAT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"VxAudit,1,123456,t,x", VX_RC_FORMAT, nullptr, nullptr, nullptr, nullptr, nullptr},
        // The text after the fourth comma has no limit and is not examined.
        {"VxAudit,1,10001,t,ABCDEFGHIJKLMNOPQRSTUVWXYZ,ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, "VxAudit", "1",
         "10001", "t", "ABCDEFGHIJKLMNOPQRSTUVWXYZ,ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(c.check, vxl_chkOLogMsgFrm(c.row));
        if (c.check != 0)
            continue;
        // A writable copy including the terminator, since vxl_setOLogMsgFrm splits the row in
        // place.
        std::vector<char> row(c.row, c.row + strlen(c.row) + 1);
        VxOLogMsgFrm rec;
        memset(&rec, 0, sizeof rec);
        ASSERT_EQ(0, vxl_setOLogMsgFrm(row.data(), &rec));
        EXPECT_STREQ(c.name, rec.name);
        EXPECT_STREQ(c.level, rec.level);
        EXPECT_STREQ(c.id, rec.id);
        EXPECT_STREQ(c.title, rec.title);
        EXPECT_STREQ(c.text, rec.text);
        // The text must point into the copied row, at most at its terminator, so the record refers
        // to the row rather than holding its own copy of the text.
        EXPECT_TRUE(rec.text >= row.data() && rec.text <= row.data() + row.size() - 1);
    }
}

} // namespace
