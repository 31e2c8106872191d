// The trace log: record format, start and end banners, the tool-root derivation and the
// history rotation.
#include "toolroot_fixture.h"

#include <string.h>

#include "vx/trace.h"

using namespace vxtest;
using Lines = std::vector<std::string>;

namespace {

// One path with the folder and name that vxg_splitPath should give for it.
struct SplitCase {
    const char *path;
    const char *folder;
    const char *name;
};

TEST(SplitPath, SplitsAtTheLastBackslash)
{
    // Splitting happens at the last backslash. "a", two backslashes, "b" gives the folder "a" plus
    // one backslash. A path with no backslash gives an empty folder, and a trailing backslash
    // gives an empty name.
    const SplitCase cases[] = {
        {"D:\\suite\\bin\\vxaudit.exe", "D:\\suite\\bin", "vxaudit.exe"},
        {"vxaudit", "", "vxaudit"},
        {"\\vxaudit.exe", "", "vxaudit.exe"},
        {"bin\\", "bin", ""},
        {"a\\\\b", "a\\", "b"},
        {"", "", ""},
    };
    for (const SplitCase &c : cases) {
        char folder[64], name[64];
        // Both buffers are filled with 'Z', so a result that is not NUL-terminated fails STREQ
        // instead of passing on zeroed memory.
        memset(folder, 'Z', sizeof folder);
        memset(name, 'Z', sizeof name);
        vxg_splitPath(c.path, folder, name);
        EXPECT_STREQ(c.folder, folder) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
    }
}

// The folder buffer may be the path itself, as the root derivation uses it.
TEST(SplitPath, FolderMayOverwriteThePath)
{
    char path[] = "C:\\a\\b\\c.exe";
    // name is as large as the whole path, so any final component fits.
    char name[sizeof path];
    vxg_splitPath(path, path, name);
    EXPECT_STREQ("C:\\a\\b", path);
    EXPECT_STREQ("c.exe", name);
}

// Uses the default folders bin, sys, def and trace, and derives no root of its own.
class Trace : public ToolRoot {};

TEST_F(Trace, RecordsHaveTheirPiecesInOrder)
{
    startTrace("vxtest");
    // startTrace uses ASSERT inside a helper, which returns only from the helper, so this check
    // stops the test itself.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, vxg_outTraceLog("ファイル存在確認ＯＫ", "vxg_strAuditCom"));
    // The record layout is stamp, program, colon, function, space, message. An empty message
    // leaves the trailing space, and an empty function gives "vxtest: x".
    EXPECT_EQ(0, vxg_outTraceLog("", "main"));
    EXPECT_EQ(0, vxg_outTraceLog("x", ""));
    // An embedded newline is written as is, so "line2" begins a line with no stamp or program.
    EXPECT_EQ(0, vxg_outTraceLog("line1\nline2", "f"));
    // The Ex form takes the function first, then a printf format and its values.
    EXPECT_EQ(0, vxg_outTraceLogEx("vxg_endAuditCom", "return[%d]", -1));
    vxg_TraceMemFree();

    // The first three records always come from the start: the banner, the derived root as
    // PATH=[...], and the program name without ".exe" as FILE=[...].
    const Lines expected = {
        "[TS] vxtest:vxg_TraceMemAllc ▼[vxtest]コマンド開始▼",
        "[TS] vxtest:vxg_TraceMemAllc PATH=[" + winPath(root) + "]",
        "[TS] vxtest:vxg_TraceMemAllc FILE=[vxtest]",
        "[TS] vxtest:vxg_strAuditCom ファイル存在確認ＯＫ",
        "[TS] vxtest:main ",
        "[TS] vxtest: x",
        "[TS] vxtest:f line1",
        "line2",
        "[TS] vxtest:vxg_endAuditCom return[-1]",
        "[TS] vxtest:vxg_TraceMemFree ▲[vxtest]コマンド終了▲",
    };
    EXPECT_EQ(expected, trace());
    EXPECT_EQ(nullptr, g_vxFrame.basePath);
    EXPECT_EQ(nullptr, g_vxFrame.programName);
}

TEST_F(Trace, StampHasMonthDayYearAndTime)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    std::string text = readFile(traceLog());
    // The stamp is month/day/year followed by 24-hour time, and every record line begins with it.
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(^\[(0[1-9]|1[0-2])/(0[1-9]|[12]\d|3[01])/\d{4}_([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] vxtest:)")))
        << text.substr(0, 40);
}

TEST_F(Trace, RecordsOutsideTheRunAreDropped)
{
    // Before the start there is no base path, so the record is dropped yet still returns 0.
    EXPECT_EQ(0, vxg_outTraceLog("before", "f"));
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    vxg_TraceMemFree();
    EXPECT_EQ(0, vxg_outTraceLog("after", "f"));
    EXPECT_EQ(0, vxg_outTraceLogEx("f", "%s", "after"));
    Lines t = trace();
    // Only the three start records and the end banner exist; nothing written outside the run was
    // kept.
    ASSERT_EQ(4u, t.size());
    EXPECT_EQ("[TS] vxtest:vxg_TraceMemFree ▲[vxtest]コマンド終了▲", t.back());
}

TEST_F(Trace, FormattedMessageIsCutAt4095Bytes)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    std::string longText(5000, 'x');
    // "<" plus 5000 'x' formats to 5001 bytes. The cut keeps 4095: the "<" and 4094 'x'.
    EXPECT_EQ(0, vxg_outTraceLogEx("f", "%s%s", "<", longText.c_str()));
    Lines t = traceAfterStart();
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ("[TS] vxtest:f <" + std::string(4094, 'x'), t[0]);
}

TEST_F(Trace, MissingTraceFolderDropsRecordsWithOpenError)
{
    fs::remove_all(root / "trace");
    EXPECT_EQ(0, vxg_TraceMemAllc(winPath(root / "bin" / "vxtest.exe").c_str()));
    // The start still succeeds, but every record fails to open the log and reports VX_RC_FILEOPEN.
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_outTraceLog("m", "f"));
    // The library never creates the missing trace folder.
    EXPECT_FALSE(fs::exists(root / "trace"));
}

TEST_F(Trace, DriverBannersAreFixedOnlyForTheExactName)
{
    // Only the lower-case name vxaudit gets the fixed tool banners.
    startTrace("vxaudit");
    ASSERT_FALSE(HasFatalFailure());
    vxg_TraceMemFree();
    Lines t = trace();
    ASSERT_EQ(4u, t.size());
    EXPECT_EQ("[TS] vxaudit:vxg_TraceMemAllc ▼▼▼定義チェックツール開始▼▼▼", t[0]);
    EXPECT_EQ("[TS] vxaudit:vxg_TraceMemAllc FILE=[vxaudit]", t[2]);
    EXPECT_EQ("[TS] vxaudit:vxg_TraceMemFree ▲▲▲定義チェックツール終了▲▲▲", t[3]);

    fs::remove(traceLog());
    // The same name in upper case gets the generic banners with the name as given, so the
    // comparison is case-sensitive.
    ASSERT_EQ(0, vxg_TraceMemAllc(winPath(root / "bin" / "VXAUDIT.EXE").c_str()));
    vxg_TraceMemFree();
    t = trace();
    ASSERT_EQ(4u, t.size());
    EXPECT_EQ("[TS] VXAUDIT:vxg_TraceMemAllc ▼[VXAUDIT]コマンド開始▼", t[0]);
    EXPECT_EQ("[TS] VXAUDIT:vxg_TraceMemFree ▲[VXAUDIT]コマンド終了▲", t[3]);
}

// The root derivation, run with the current folder and PATH each case sets.
class TraceRoot : public ToolRoot {
protected:
    std::string savedPath;
    bool hadPath = false;

    void SetUp() override
    {
        ToolRoot::SetUp();
        // PATH is saved here because each case overwrites or unsets it, and TearDown restores it.
        const char *p = vxp_getenv("PATH");
        hadPath = p != nullptr;
        if (hadPath)
            savedPath = p;
        // Empty files named vxtest.exe and vxother.exe in root\bin are what the current-folder and
        // PATH searches find.
        writeFile(root / "bin" / "vxtest.exe", "");
        writeFile(root / "bin" / "vxother.exe", "");
        // With a current folder of elsewhere and a derived base of ".", trace records would land
        // in elsewhere/trace, which is why that folder exists.
        fs::create_directories(dir / "elsewhere" / "trace");
        // Folders that carry the program's file name are no program.
        fs::create_directories(dir / "decoy" / "vxother.exe");
    }
    void TearDown() override
    {
        // If PATH was unset before the test, passing nullptr unsets it again.
        vxp_setenv("PATH", hadPath ? savedPath.c_str() : nullptr);
        ToolRoot::TearDown();
    }
};

struct RootCase {
    const char *what;
    std::string cwd;     // relative to the temporary folder
    std::string argv0;
    bool setPath;
    std::string path;    // PATH value
    std::string base;    // expected basePath
    std::string program; // expected programName
};

TEST_F(TraceRoot, RootIsTheParentOfTheProgramFolder)
{
    // The root is the parent of the folder holding the program. "bin\vxtest" run from root gives
    // "."; a bare name run inside root/bin gives "..". The program name ends at the first dot, so
    // "vxtest.1.exe" gives "vxtest".
    const std::string bin = winPath(root / "bin");
    const RootCase cases[] = {
        {"full path", "", bin + "\\vxtest.exe", true, "", winPath(root), "vxtest"},
        {"relative folder", "root", "bin\\vxtest", true, "", ".", "vxtest"},
        {"bare name in the current folder", "root/bin", "vxtest", true, "", "..", "vxtest"},
        {"bare name with dots", "root/bin", "vxtest.1.exe", true, "", "..", "vxtest"},
        {"bare name found in PATH", "elsewhere", "vxother", true,
         winPath(dir / "nothing") + ";;" + bin + ";" + winPath(dir), winPath(root), "vxother"},
        {"found in no folder", "elsewhere", "vxother", true, winPath(dir / "nothing"), ".", "vxother"},
        {"empty PATH", "elsewhere", "vxother", true, "", ".", "vxother"},
        {"folders named like the program are passed over", "decoy", "vxother", true,
         winPath(dir / "decoy") + ";" + bin, winPath(root), "vxother"},
        {"upper case keeps its case", "", bin + "\\VXTEST.EXE", true, "", winPath(root), "VXTEST"},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own current folder and PATH before the start derives the root.
        fs::current_path(dir / c.cwd);
        ASSERT_EQ(0, vxp_setenv("PATH", c.setPath ? c.path.c_str() : nullptr));
        ASSERT_EQ(0, vxg_TraceMemAllc(c.argv0.c_str()));
        ASSERT_NE(nullptr, g_vxFrame.basePath);
        EXPECT_EQ(c.base, g_vxFrame.basePath);
        EXPECT_EQ(c.program, g_vxFrame.programName);
        // Freed before the next case so its texts are derived fresh.
        vxg_TraceMemFree();
    }
}

TEST_F(TraceRoot, TheStartRecordsGoToTheDerivedRoot)
{
    fs::current_path(root / "bin");
    ASSERT_EQ(0, vxg_TraceMemAllc("vxtest"));
    vxg_TraceMemFree();
    Lines t = trace();
    ASSERT_EQ(4u, t.size());
    // The PATH record holds the derived relative base "..", not an absolute path.
    EXPECT_EQ("[TS] vxtest:vxg_TraceMemAllc PATH=[..]", t[1]);
}

TEST_F(TraceRoot, UnsetPathFailsWithItsConsoleText)
{
    fs::current_path(dir / "elsewhere");
    ASSERT_EQ(0, vxp_setenv("PATH", nullptr));
    testing::internal::CaptureStdout();
    int rc = vxg_TraceMemAllc("vxother");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, rc);
    // An unset PATH is needed here because the program is not in the current folder; the start
    // fails with this console text.
    EXPECT_EQ("ERROR getenv[PATH]\n", out);
    EXPECT_EQ(nullptr, g_vxFrame.basePath);
    EXPECT_EQ(nullptr, g_vxFrame.programName);
    // Since no base was kept, later records are dropped yet still return 0, so no log appears in
    // elsewhere/trace.
    EXPECT_EQ(0, vxg_outTraceLog("dropped", "f"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "trace" / "trace.log"));
}

// PATH is not needed when the program lies in the current folder.
TEST_F(TraceRoot, UnsetPathIsFineWhenTheCurrentFolderHoldsTheProgram)
{
    // The current folder holds vxtest, so the start succeeds without reading PATH.
    fs::current_path(root / "bin");
    ASSERT_EQ(0, vxp_setenv("PATH", nullptr));
    EXPECT_EQ(0, vxg_TraceMemAllc("vxtest"));
    EXPECT_STREQ("..", g_vxFrame.basePath);
}

TEST_F(TraceRoot, MissingProgramPathFailsLikeAFailedStart)
{
    // A null program path fails with -1 and leaves both frame texts null.
    EXPECT_EQ(-1, vxg_TraceMemAllc(nullptr));
    EXPECT_EQ(nullptr, g_vxFrame.basePath);
    EXPECT_EQ(nullptr, g_vxFrame.programName);
}

// History rotation: each case lays out trace.log and history files, then starts a program.
struct HistFile {
    int n;           // 1 to 3
    bool folder;     // a folder of that name instead of a file
    int ageSeconds;  // modification time this many seconds in the past
    bool readOnly = false;
};

struct RotCase {
    const char *what;
    uintmax_t logSize;
    std::vector<HistFile> hist;
    int expectRc;      // of vxl_rotTraceLog
    int movedTo;       // history number that receives trace.log, 0 none
};

class TraceRotation : public ToolRoot {
protected:
    // History slot n is trace_01.log through trace_03.log in the trace folder.
    fs::path hist(int n) const
    {
        char name[32];
        snprintf(name, sizeof name, "trace_%02d.log", n);
        return root / "trace" / name;
    }
    // The frame texts as the trace start leaves them, without its own rotation.
    void setFrame()
    {
        std::string base = winPath(root);
        // The texts are malloc'd as the start would leave them, so vxl_rotTraceLog can run alone
        // and vxg_TraceMemFree can free them. "vxtest" needs 7 bytes including the NUL.
        g_vxFrame.basePath = (char *)malloc(base.size() + 1);
        memcpy(g_vxFrame.basePath, base.c_str(), base.size() + 1);
        g_vxFrame.programName = (char *)malloc(7);
        memcpy(g_vxFrame.programName, "vxtest", 7);
    }
    void layOut(const RotCase &c)
    {
        std::error_code ec;
        // Owner write is added back to the previous case's entries before the folder is removed,
        // because a case may leave a history file read-only.
        for (auto &e : fs::directory_iterator(root / "trace", ec))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(root / "trace");
        fs::create_directories(root / "trace");
        // trace.log holds logSize 'L' bytes. A size of 0 still writes an empty file, which the
        // test removes for the no-log case.
        writeFile(traceLog(), std::string(c.logSize, 'L'));
        auto now = fs::file_time_type::clock::now();
        for (const HistFile &h : c.hist) {
            if (h.folder) {
                fs::create_directories(hist(h.n));
                continue;
            }
            writeFile(hist(h.n), "history " + std::to_string(h.n));
            // Ages are set relative to now, so the order of the modification times decides which
            // history file is oldest.
            fs::last_write_time(hist(h.n), now - std::chrono::seconds(h.ageSeconds));
            if (h.readOnly)
                fs::permissions(hist(h.n), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
        }
    }
};

TEST_F(TraceRotation, MovesAnOversizedLogIntoTheHistory)
{
    // big is one byte past VX_TRACE_ROTATE_SIZE, because a log of exactly that size stays where it
    // is.
    const uintmax_t big = VX_TRACE_ROTATE_SIZE + 1;
    const RotCase cases[] = {
        {"no trace log", 0, {}, 0, 0},
        {"exactly the limit stays", VX_TRACE_ROTATE_SIZE, {}, 0, 0},
        {"one byte more becomes history 1", big, {}, 0, 1},
        {"1 and 3 present: 2", big, {{1, false, 100}, {3, false, 100}}, 0, 2},
        {"all present, equal times: 1 replaced", big, {{1, false, 50}, {2, false, 50}, {3, false, 50}}, 0, 1},
        {"all present, 2 oldest", big, {{1, false, 50}, {2, false, 300}, {3, false, 100}}, 0, 2},
        {"all present, 3 oldest", big, {{1, false, 50}, {2, false, 100}, {3, false, 300}}, 0, 3},
        {"folder named history 1", big, {{1, true, 0}}, VX_RC_RENAME, 0},
        {"oldest cannot be removed", big, {{1, false, 50}, {2, false, 300, true}, {3, false, 100}}, VX_RC_REMOVE, 0},
    };
    for (const RotCase &c : cases) {
        SCOPED_TRACE(c.what);
        layOut(c);
        // Size 0 means the case has no trace.log at all.
        if (c.logSize == 0)
            fs::remove(traceLog());
        setFrame();
        EXPECT_EQ(c.expectRc, vxl_rotTraceLog());
        for (int n = 1; n <= 3; ++n) {
            bool wasThere = false, wasFolder = false;
            for (const HistFile &h : c.hist)
                if (h.n == n) {
                    wasThere = true;
                    wasFolder = h.folder;
                }
            // The slot that receives the log must hold exactly logSize bytes. The other slots keep
            // their folder, their "history n" text, or their absence.
            if (n == c.movedTo) {
                EXPECT_EQ(c.logSize, fs::file_size(hist(n))) << n;
            } else if (wasFolder) {
                EXPECT_TRUE(fs::is_directory(hist(n))) << n;
            } else if (wasThere) {
                EXPECT_EQ("history " + std::to_string(n), readFile(hist(n))) << n;
            } else {
                EXPECT_FALSE(fs::exists(hist(n))) << n;
            }
        }
        // After a move, trace.log is gone. Otherwise an existing log keeps its full size.
        if (c.movedTo != 0) {
            EXPECT_FALSE(fs::exists(traceLog()));
        } else if (c.logSize != 0) {
            EXPECT_EQ(c.logSize, fs::file_size(traceLog()));
        }
        // Frees the texts that setFrame allocated, so the next case can set them again.
        vxg_TraceMemFree();
    }
}

TEST_F(TraceRotation, StartAfterRotationBeginsANewLogWithTheBanner)
{
    // An oversized log with no history, so the start's own rotation moves it to history 1.
    layOut({"", VX_TRACE_ROTATE_SIZE + 1, {}, 0, 1});
    ASSERT_EQ(0, vxg_TraceMemAllc(winPath(root / "bin" / "vxtest.exe").c_str()));
    Lines t = trace();
    // The new log holds only the three start records, because the old contents were moved before
    // the banner was written.
    ASSERT_EQ(3u, t.size());
    EXPECT_EQ("[TS] vxtest:vxg_TraceMemAllc ▼[vxtest]コマンド開始▼", t[0]);
    EXPECT_EQ(uintmax_t(VX_TRACE_ROTATE_SIZE + 1), fs::file_size(hist(1)));
}

TEST_F(TraceRotation, FailureLeavesOneRecordAndNoBanner)
{
    // The folder at history 1 makes the start's rotation fail, but the start still returns 0.
    layOut({"", VX_TRACE_ROTATE_SIZE + 1, {{1, true, 0}}, 0, 0});
    ASSERT_EQ(0, vxg_TraceMemAllc(winPath(root / "bin" / "vxtest.exe").c_str()));
    std::string text = readFile(traceLog());
    ASSERT_GT(text.size(), size_t(VX_TRACE_ROTATE_SIZE + 1));
    // The old contents stay at the front of trace.log.
    EXPECT_EQ(std::string(VX_TRACE_ROTATE_SIZE + 1, 'L'), text.substr(0, VX_TRACE_ROTATE_SIZE + 1));
    Lines t = traceLines(traceLog());
    // The failure record is appended directly after the 'L' bytes with no line break, so it shares
    // their line, and no banner or start records follow.
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(std::string(VX_TRACE_ROTATE_SIZE + 1, 'L') + "[TS] vxtest:vxg_TraceMemAllc "
                                                         "トレースログ履歴管理失敗（処理は継続）",
              std::regex_replace(t[0], std::regex(R"(\[\d\d/\d\d/\d{4}_\d\d:\d\d:\d\d\])"), "[TS]"));
    // The run goes on: later records are written.
    EXPECT_EQ(0, vxg_outTraceLog("next", "main"));
}

} // namespace
