// Required folders and files of the tool root.
#include "toolroot_fixture.h"

#include <string.h>

#include "vx/reqfiles.h"

using namespace vxtest;

namespace {

// A fresh, empty tool root in the temporary folder; the frame state names it in Windows form.
class ReqFilesTest : public ToolRoot {
protected:
    ReqFilesTest() : ToolRoot({}) {}

    void SetUp() override
    {
        ToolRoot::SetUp();
        // The base setup runs first. Every case then runs as the program vxaudit, which reads the
        // CmdList section, until a test calls setProgram.
        setFrame(winRoot(), "vxaudit");
    }
    // create_directories also makes any missing parent folders and does not fail if the folder
    // already exists. That is what lets a case create "sys/OutLogMessage.csv" as a folder.
    void mkdir(const std::string &rel) { fs::create_directories(root / rel); }
    // Contents default to empty because only the existence of most files is tested; complete() is
    // the only place that writes real bytes.
    void write(const std::string &rel, const std::string &bytes = "") { writeFile(root / rel, bytes); }
    // Everything a program needs apart from what the suite INI names.
    void complete(const std::string &ini)
    {
        mkdir("sys");
        mkdir("def");
        mkdir("trace");
        mkdir("bin");
        // The suite INI keeps this name after setProgram. The program name instead picks which
        // section of it is read, as the vxportprobe cases show.
        write("sys/vxaudit_WIN.ini", ini);
        // Each CSV gets a single record, so neither file is empty.
        write("sys/SysMessage.csv", "00001,x\n");
        write("sys/OutLogMessage.csv", "VxAudit,0,00001,t,x\n");
    }
    // Cases share one fixture, so each case first empties the root but keeps the root folder
    // itself. The trace folder, and with it the trace log, goes too.
    void clean()
    {
        // The error_code overload of remove_all reports failures in ec instead of throwing, so a
        // failed removal does not abort the test.
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(root))
            fs::remove_all(entry.path(), ec);
    }
    // Hides the base traceLog, which gives the log's path, and returns the log's whole text
    // instead.
    std::string traceLog() const { return readFile(ToolRoot::traceLog()); }
};

// The return code a check must give and the comma-separated list of missing names it must write.
struct Expect {
    int rc;
    const char *list;
};

// The folder stage names only sys, def and trace, never bin. The sys-file stage runs only when all
// three folders exist, so each case fails at exactly one stage.
TEST_F(ReqFilesTest, FoldersThenSysFilesEachStageAlone)
{
    struct Case {
        const char *name;
        std::vector<std::string> dirs;
        std::vector<std::string> files;
        Expect expect;
    } cases[] = {
        {"empty root", {}, {}, {VX_RC_MISSING, "sys,def,trace"}},
        {"sys and def missing: files in sys not looked at", {"trace"}, {}, {VX_RC_MISSING, "sys,def"}},
        {"trace is a file", {"sys", "def"}, {"trace"}, {VX_RC_MISSING, "trace"}},
        {"folders only", {"sys", "def", "trace"}, {},
         {VX_RC_MISSING, "vxaudit_WIN.ini,SysMessage.csv,OutLogMessage.csv"}},
        {"only SysMessage.csv missing", {"sys", "def", "trace"},
         {"sys/vxaudit_WIN.ini", "sys/OutLogMessage.csv"}, {VX_RC_MISSING, "SysMessage.csv"}},
        {"a folder in place of a file", {"sys", "def", "trace", "sys/OutLogMessage.csv"},
         {"sys/vxaudit_WIN.ini", "sys/SysMessage.csv"}, {VX_RC_MISSING, "OutLogMessage.csv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        for (const auto &d : c.dirs)
            mkdir(d);
        for (const auto &f : c.files)
            write(f);
        // Filling the buffer with 'X' means the expected string only matches if the function
        // writes its own terminating NUL. It also makes an empty list a real write, not a leftover
        // zero.
        char list[VX_REQFILES_LIST_SIZE];
        memset(list, 'X', sizeof list);
        EXPECT_EQ(vxg_chkVxFileExist(list), c.expect.rc);
        EXPECT_STREQ(list, c.expect.list);
        // Where a trace folder exists the records show what was looked at.
        if (fs::is_directory(root / "trace")) {
            std::string log = traceLog();
            EXPECT_NE(log.find("vxg_chkVxFileExist システムファイルなし"), std::string::npos);
            // Folder names carry no dot and file names do. For example, "sys,def" marks the folder
            // stage and "SysMessage.csv" marks the file stage.
            bool folderStage = strchr(c.expect.list, '.') == nullptr;
            // The path is searched with its closing bracket, so it matches only the record for the
            // sys file's full path.
            EXPECT_EQ(log.find("\\sys\\SysMessage.csv]") == std::string::npos, folderStage)
                << "the files in sys are looked at only when every folder is there";
            // A failure at either stage stops the check before the INI is read.
            EXPECT_EQ(log.find("vxg_chkINIFileExist"), std::string::npos);
        }
    }
}

// For vxaudit, each name subCMD1 to subCMDn under CmdList must exist in bin with ".exe" appended.
// n comes from CmdNumber.
TEST_F(ReqFilesTest, DriverChecksEverySubCommandProgram)
{
    const std::string head = "[CmdList]\n";
    struct Case {
        const char *name;
        std::string ini;
        std::vector<std::string> programs; // present in bin
        Expect expect;
    } cases[] = {
        {"CmdNumber empty", head + "CmdNumber=\n", {}, {VX_RC_OK, ""}},
        {"CmdNumber 0", head + "CmdNumber=0\n", {}, {VX_RC_OK, ""}},
        {"all present",
         head + "CmdNumber=2\nsubCMD1=vxfwaudit\nsubCMD2=vx_name-probe2\n",
         {"vxfwaudit.exe", "vx_name-probe2.exe"}, {VX_RC_OK, ""}},
        {"second of three missing",
         head + "CmdNumber=3\nsubCMD1=one\nsubCMD2=two\nsubCMD3=three\n",
         {"one.exe", "three.exe"}, {VX_RC_MISSING, "two.exe"}},
        {"all missing, in sub-command order",
         head + "CmdNumber=3\nsubCMD1=c\nsubCMD2=a\nsubCMD3=b\n", {}, {VX_RC_MISSING, "c.exe,a.exe,b.exe"}},
        {"the program without .exe does not count", head + "CmdNumber=1\nsubCMD1=one\n", {"one"},
         {VX_RC_MISSING, "one.exe"}},
        {"CmdNumber absent", head + "Other=1\n", {}, {VX_RC_FORMAT, ""}},
        {"CmdNumber 2a", head + "CmdNumber=2a\n", {}, {VX_RC_FORMAT, ""}},
        {"CmdNumber -1", head + "CmdNumber=-1\n", {}, {VX_RC_FORMAT, ""}},
        {"CmdNumber beyond 32 bits", head + "CmdNumber=4294967297\n", {}, {VX_RC_FORMAT, ""}},
        {"subCMD2 absent", head + "CmdNumber=2\nsubCMD1=one\n", {"one.exe"}, {VX_RC_FORMAT, ""}},
        {"name with a path", head + "CmdNumber=1\nsubCMD1=..\\..\\evil\n", {}, {VX_RC_FORMAT, ""}},
        {"name with a blank", head + "CmdNumber=1\nsubCMD1=a b\n", {}, {VX_RC_FORMAT, ""}},
        {"name with a dot", head + "CmdNumber=1\nsubCMD1=one.exe\n", {"one.exe.exe"}, {VX_RC_FORMAT, ""}},
        {"name with a quote", head + "CmdNumber=1\nsubCMD1=a\"b\n", {}, {VX_RC_FORMAT, ""}},
        {"empty name", head + "CmdNumber=1\nsubCMD1=\n", {}, {VX_RC_FORMAT, ""}},
        {"a malformed name stops the check, missing names before it unreported",
         head + "CmdNumber=2\nsubCMD1=gone\nsubCMD2=bad/name\n", {}, {VX_RC_FORMAT, ""}},
    };
    // An empty CmdNumber counts as zero sub-commands, but an absent one is a format error. A name
    // with a path separator, blank, dot or quote, or an empty name, is also a format error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        complete(c.ini);
        for (const auto &p : c.programs)
            write("bin/" + p);
        char list[VX_REQFILES_LIST_SIZE];
        int rc = vxg_chkVxFileExist(list);
        EXPECT_EQ(rc, c.expect.rc);
        // On a format error the list's contents are not part of the contract, so only the code is
        // checked.
        if (rc != VX_RC_FORMAT) {
            EXPECT_STREQ(list, c.expect.list);
        }
        // This record appears exactly when something is reported missing: never on OK, never on a
        // format error.
        EXPECT_EQ(traceLog().find("vxg_chkINIFileExist 外部ファイルなし") != std::string::npos,
                  rc == VX_RC_MISSING);
    }
}

// Each record ends with the offending value in brackets, for example "[2a]". The C++ literal a\\b
// stands for the INI value a\b.
TEST_F(ReqFilesTest, MalformedValuesAreTraced)
{
    struct Case {
        const char *program;
        std::string ini;
        const char *record;
    } cases[] = {
        {"vxaudit", "[CmdList]\n", "vxg_chkINIFileExist サブコマンド数取得エラー"},
        {"vxaudit", "[CmdList]\nCmdNumber=2a\n", "vxg_chkINIFileExist サブコマンド数フォーマットエラー[2a]"},
        {"vxaudit", "[CmdList]\nCmdNumber=1\n", "vxg_chkINIFileExist サブコマンド名取得エラー"},
        {"vxaudit", "[CmdList]\nCmdNumber=1\nsubCMD1=a\\b\n",
         "vxg_chkINIFileExist サブコマンド名フォーマットエラー[a\\b]"},
        {"vxportprobe", "[vxportprobe]\n", "vxg_chkINIFileExist 外部ファイル数取得エラー"},
        {"vxportprobe", "[vxportprobe]\nFileNumber=x\n",
         "vxg_chkINIFileExist 外部ファイル数フォーマットエラー[x]"},
        {"vxportprobe", "[vxportprobe]\nFileNumber=1\n",
         "vxg_chkINIFileExist 外部ファイルセクション名取得エラー"},
        {"vxportprobe", "[vxportprobe]\nFileNumber=1\nuseFile1=u1\n[u1]\nFileName=a\n",
         "vxg_chkINIFileExist 外部ファイルパス取得エラー"},
        {"vxportprobe", "[vxportprobe]\nFileNumber=1\nuseFile1=u1\n[u1]\nFilePath=def\n",
         "vxg_chkINIFileExist 外部ファイル名取得エラー"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        clean();
        complete(c.ini);
        // The program is set after complete(), so the same INI file is read but under the
        // program's own section.
        setProgram(c.program);
        char list[VX_REQFILES_LIST_SIZE];
        EXPECT_EQ(vxg_chkVxFileExist(list), VX_RC_FORMAT);
        EXPECT_NE(traceLog().find(c.record), std::string::npos);
    }
}

// For vxportprobe, FileNumber gives how many useFileN keys to read. Each key names a section whose
// FilePath, taken below the root and written with backslashes, and FileName give one required
// file.
TEST_F(ReqFilesTest, CheckProgramChecksItsUseFiles)
{
    const std::string head = "[vxportprobe]\nComment=x\n";
    const std::string sections = "[u1]\nFilePath=def\nFileName=list.csv\n"
                                 "[u2]\nFilePath=def\\sub\nFileName=other.csv\n"
                                 "[u3]\nFilePath=def\nFileName=\n"
                                 "[u4]\nFilePath=def\nFileName=list.csv\n";
    struct Case {
        const char *name;
        std::string ini;
        std::vector<std::string> files;
        Expect expect;
    } cases[] = {
        {"FileNumber empty", head + "FileNumber=\n", {}, {VX_RC_OK, ""}},
        {"FileNumber 0", head + "FileNumber=0\n", {}, {VX_RC_OK, ""}},
        {"both present", head + "FileNumber=2\nuseFile1=u1\nuseFile2=u2\n" + sections,
         {"def/list.csv", "def/sub/other.csv"}, {VX_RC_OK, ""}},
        {"second missing", head + "FileNumber=2\nuseFile1=u1\nuseFile2=u2\n" + sections,
         {"def/list.csv"}, {VX_RC_MISSING, "other.csv"}},
        {"same missing file twice", head + "FileNumber=2\nuseFile1=u1\nuseFile2=u4\n" + sections,
         {}, {VX_RC_MISSING, "list.csv,list.csv"}},
        {"empty FileName names the folder itself", head + "FileNumber=1\nuseFile1=u3\n" + sections,
         {}, {VX_RC_MISSING, ""}},
        {"FileNumber 2a", head + "FileNumber=2a\n", {}, {VX_RC_FORMAT, ""}},
        {"useFile2 absent", head + "FileNumber=2\nuseFile1=u1\n" + sections, {"def/list.csv"},
         {VX_RC_FORMAT, ""}},
    };
    // Set once before the loop because clean() removes only files and folders, not the program
    // name.
    setProgram("vxportprobe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        complete(c.ini);
        for (const auto &f : c.files)
            write(f);
        char list[VX_REQFILES_LIST_SIZE];
        int rc = vxg_chkVxFileExist(list);
        EXPECT_EQ(rc, c.expect.rc);
        if (rc != VX_RC_FORMAT) {
            EXPECT_STREQ(list, c.expect.list);
        }
        EXPECT_EQ(traceLog().find("vxg_chkINIFileExist 外部ファイルなし") != std::string::npos,
                  rc == VX_RC_MISSING);
    }
}

TEST_F(ReqFilesTest, ListStaysWithinItsBuffer)
{
    // "a" with ".exe" is already 3004 characters, so "b.exe" (1505) cannot join it. The short
    // "e.exe" still fits after it.
    const std::string a(3000, 'a');
    const std::string b(1500, 'b');
    const std::string c(1085, 'c'); // 3005 + 1089 + 2 reaches 4096: left out
    const std::string d(1084, 'd'); // one byte less fits
    struct Case {
        const char *name;
        std::vector<std::string> subs;
        std::string list;
    } cases[] = {
        {"an item that does not fit is left out, later ones still checked", {a, b, "e"},
         a + ".exe,e.exe"},
        {"boundary: list + item + 2 must stay below 4096", {a, c}, a + ".exe"},
        {"boundary: one byte less fits", {a, d}, a + ".exe," + d + ".exe"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        clean();
        // No program file is written to bin, so every sub-command is missing and the result
        // depends only on which names fit in the list.
        std::string ini = "[CmdList]\nCmdNumber=" + std::to_string(k.subs.size()) + "\n";
        for (size_t i = 0; i < k.subs.size(); ++i)
            ini += "subCMD" + std::to_string(i + 1) + "=" + k.subs[i] + "\n";
        complete(ini);
        // The 16 extra bytes are filled with 'Z' as a guard to catch any write past the list's
        // room.
        char list[VX_REQFILES_LIST_SIZE + 16];
        memset(list, 'Z', sizeof list);
        EXPECT_EQ(vxg_chkVxFileExist(list), VX_RC_MISSING);
        EXPECT_EQ(std::string(list), k.list);
        // The terminating NUL must also fit inside the list's room.
        EXPECT_LT(strlen(list), (size_t)VX_REQFILES_LIST_SIZE);
        for (size_t i = VX_REQFILES_LIST_SIZE; i < sizeof list; ++i)
            ASSERT_EQ(list[i], 'Z') << "written past the list's room";
    }
}

// The root is fresh for this test, so no clean() is needed. The path checked is the Windows-form
// root, the folder and the file, joined with backslashes. An empty file name checks the folder
// itself.
TEST_F(ReqFilesTest, KindOfAPathBelowTheRoot)
{
    mkdir("trace");
    mkdir("sys");
    write("sys/file.txt", "x");
    struct Case {
        const char *folder;
        const char *file;
        int kind;
    } cases[] = {
        {"sys", "file.txt", VX_RC_ISFILE},
        {"sys", "", VX_RC_ISDIR},
        {"sys", "absent.txt", VX_RC_NOTFOUND},
        {"absent", "", VX_RC_NOTFOUND},
        {"sys\\file.txt", "", VX_RC_ISFILE},
    };
    // A folder argument may itself contain a backslash path down to a file, as in the last case.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.file);
        EXPECT_EQ(vxg_chkSysFileExist(c.folder, c.file), c.kind);
    }
    std::string log = traceLog();
    EXPECT_NE(log.find("vxg_chkSysFileExist チェックパス[" + winRoot() + "\\sys\\file.txt]"),
              std::string::npos);
    // With an empty file name the traced path ends at the folder, with no trailing separator.
    EXPECT_NE(log.find("vxg_chkSysFileExist チェックパス[" + winRoot() + "\\absent]"),
              std::string::npos);
#ifndef _WIN32
    // Something that is neither a file nor a folder (a device).
    fs::create_symlink("/dev/null", root / "sys" / "device");
    // The symlink is followed to /dev/null, a character device, so the result is neither a file
    // nor a folder.
    EXPECT_EQ(vxg_chkSysFileExist("sys", "device"), VX_RC_ISOTHER);
#endif
}

} // namespace
