// The INI reader and the suite INI lookups.
#include "toolroot_fixture.h"

#include <string.h>

#include "vx/ini.h"

using namespace vxtest;
using Lines = std::vector<std::string>;

namespace {

// Fixture for the reader tests. It adds the suite INI path under root, and a helper that writes a
// scratch file under dir and reads one key from it.
class Ini : public ToolRoot {
protected:
    // The suite lookups below (vxg_getZEKTFlg, vxg_getFileNum and the rest) read this file;
    // IniPathIsUnderSys checks that vxl_memINIFilePath names the same place.
    fs::path iniFile() const { return root / "sys" / "vxaudit_WIN.ini"; }
    void writeIni(const std::string &text) { writeFile(iniFile(), text); }

    // Reads key of section from a file holding text; rc and value (or "<untouched>").
    int read(const std::string &text, const char *section, const char *key, std::string *value)
    {
        writeFile(dir / "t.ini", text);
        char out[VX_INI_BUF_SIZE];
        // The sentinel lets each case tell emptied from untouched. Rows that expect "" on a
        // missing key or section show the reader clears out. MissingFileLeavesOutUntouched shows
        // an open failure leaves out alone.
        strcpy(out, "<untouched>");
        // The output buffer comes between section and key in the argument order. The file path
        // goes through winPath, as every reader call in this file does.
        int rc = vxg_readIniString(section, out, key, winPath(dir / "t.ini").c_str());
        *value = out;
        return rc;
    }
};

// One reader case: the text under test, the expected return code and the expected contents of out
// after the call.
struct LineCase {
    std::string line;
    int rc;
    const char *value;
};

TEST_F(Ini, KeyLineForms)
{
    // Keys match without regard to case and must have the same length (Options, Op). Blanks around
    // the key and '=' are trimmed, and the value stops at a second '='. A ';' inside the value and
    // quotes are kept. A line beginning with ';' is skipped. "Opt=" yields an empty value, but
    // "Opt =" with nothing after it is passed over.
    const LineCase cases[] = {
        {"Opt=ab", 0, "ab"},
        {"opt = ab", 0, "ab"},
        {"Opt = a b", 0, "a b"},
        {"Opt = a=b", 0, "a"},
        {"Opt = a ; note", 0, "a ; note"},
        {"  \tOpt\t=\t\"ab\"  \t", 0, "\"ab\""},
        {"Opt=", 0, ""},
        {"Opt =", VX_RC_NOINIKEY, ""},
        {"Opt", VX_RC_NOINIKEY, ""},
        {"Opt==a", VX_RC_NOINIKEY, ""},
        {"=a", VX_RC_NOINIKEY, ""},
        {";Opt = a", VX_RC_NOINIKEY, ""},
        {"Options=a", VX_RC_NOINIKEY, ""},
        {"Op=a", VX_RC_NOINIKEY, ""},
    };
    for (const LineCase &c : cases) {
        std::string value;
        // Each row is the only line of [Sec]. Streaming c.line labels which row failed.
        EXPECT_EQ(c.rc, read("[Sec]\n" + c.line + "\n", "Sec", "Opt", &value)) << c.line;
        EXPECT_EQ(c.value, value) << c.line;
    }
}

// A passed-over line does not end the search: a later line of the key still matches.
TEST_F(Ini, PassedOverLineLetsTheSearchGoOn)
{
    std::string value;
    // "Opt =", the empty line, the blank line and "Opt==x" are each passed over, so the search
    // reaches "Opt=b" and returns 0 with "b".
    EXPECT_EQ(0, read("[Sec]\nOpt =\n\n   \nOpt==x\nOpt=b\n", "Sec", "Opt", &value));
    EXPECT_EQ("b", value);
}

TEST_F(Ini, SectionHeaderForms)
{
    // Section names match without regard to case, after leading blanks. Text after ']' is ignored.
    // Blanks inside the brackets, a missing bracket or a shorter name all give VX_RC_NOINISECTION.
    const LineCase cases[] = {
        {"[CmdList]", 0, "v"},
        {"[cmdlist]", 0, "v"},
        {"  [CMDLIST]", 0, "v"},
        {"[CmdList] list", 0, "v"},
        {"[CmdList]x", 0, "v"},
        {"[ CmdList ]", VX_RC_NOINISECTION, ""},
        {"CmdList", VX_RC_NOINISECTION, ""},
        {"[CmdLis]", VX_RC_NOINISECTION, ""},
        {"[CmdList", VX_RC_NOINISECTION, ""},
    };
    for (const LineCase &c : cases) {
        std::string value;
        // The header is the first line and "k=v" the second. A header that fails leaves out
        // emptied, not "<untouched>".
        EXPECT_EQ(c.rc, read(c.line + "\nk=v\n", "CmdList", "k", &value)) << c.line;
        EXPECT_EQ(c.value, value) << c.line;
    }
}

TEST_F(Ini, FirstMatchWinsAndSectionsEnd)
{
    // The first key match wins. Only the first matching header's section is searched ("section
    // twice" fails even though a later [S] holds k). A line starting with '[' after blanks ends
    // the section. CR before LF is trimmed with the trailing blanks, and a last line without a
    // line feed is still read.
    const struct {
        const char *what;
        std::string text;
        int rc;
        const char *value;
    } cases[] = {
        {"key twice", "[S]\nk=1\nk=2\n", 0, "1"},
        {"section twice", "[S]\nx=0\n[S]\nk=2\n", VX_RC_NOINIKEY, ""},
        {"key before the header", "k=0\n[S]\nx=1\n", VX_RC_NOINIKEY, ""},
        {"next header ends it", "[S]\n[T]\nk=1\n", VX_RC_NOINIKEY, ""},
        {"lone bracket ends it", "[S]\n  [  \nk=1\n", VX_RC_NOINIKEY, ""},
        {"later section", "[T]\nk=1\n[S]\nk=2\n", 0, "2"},
        {"no section", "[T]\nk=1\n", VX_RC_NOINISECTION, ""},
        {"empty file", "", VX_RC_NOINISECTION, ""},
        {"CR LF lines", "[S]\r\nk = v 1 \r\n", 0, "v 1"},
        {"no final line feed", "[S]\nk=last", 0, "last"},
    };
    for (const auto &c : cases) {
        std::string value;
        EXPECT_EQ(c.rc, read(c.text, "S", "k", &value)) << c.what;
        EXPECT_EQ(c.value, value) << c.what;
    }
}

TEST_F(Ini, MissingFileLeavesOutUntouched)
{
    // Filled before the call: VX_RC_FILEOPEN returns before out is written.
    char out[VX_INI_BUF_SIZE] = "keep";
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_readIniString("S", out, "k", winPath(dir / "absent.ini").c_str()));
    EXPECT_STREQ("keep", out);
}

// Lines are read in pieces of 4095 bytes; a piece past the first is a line of its own.
TEST_F(Ini, LongLinesAreReadInPieces)
{
    // The filler is exactly one 4095-byte piece. In the first row the piece holds only filler, so
    // "k=tail..." starts the next piece and counts as a key line inside [S].
    const std::string filler(4095, 'f');
    const struct {
        const char *what;
        std::string text;
        int rc;
        std::string value;
    } cases[] = {
        {"key in the second piece", "[S]\n" + filler + "k=tail" + std::string(899, 'z') + "\n", 0,
         "tail" + std::string(899, 'z')},
        {"value of 4093 bytes", "[S]\nk=" + std::string(4093, 'v') + "\n", 0, std::string(4093, 'v')},
        {"value cut at the piece end", "[S]\nk=" + std::string(4100, 'v') + "\n", 0, std::string(4093, 'v')},
        {"line of exactly one piece", "[S]\n" + filler + "\nk=1\n", 0, "1"},
        {"header in a second piece", filler + "[S]\nk=2\n", 0, "2"},
    };
    for (const auto &c : cases) {
        std::string value;
        EXPECT_EQ(c.rc, read(c.text, "S", "k", &value)) << c.what;
        EXPECT_EQ(c.value, value) << c.what;
    }
}

TEST_F(Ini, OverlongSectionNameNeverMatches)
{
    // A 5000-byte header is cut into pieces, so its name never compares whole and the section is
    // never found.
    const std::string name(5000, 's');
    std::string value;
    EXPECT_EQ(VX_RC_NOINISECTION, read("[" + name + "]\nk=1\n", name.c_str(), "k", &value));
}

TEST_F(Ini, ReaderFailuresAreTraced)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    std::string value;
    // The calls cover a section that is absent, a key that is absent when [T] ends S, a key that
    // is absent when the file end ends S, and a file that is absent. They yield four records in
    // call order, and the header-ended and file-ended searches leave different texts.
    read("[S]\nk=1\n[T]\n", "X", "k", &value);
    read("[S]\nk=1\n[T]\n", "S", "x", &value);
    read("[S]\nk=1\n", "S", "x", &value);
    char out[VX_INI_BUF_SIZE];
    vxg_readIniString("S", out, "k", winPath(dir / "absent.ini").c_str());
    EXPECT_EQ((Lines{
                  "[TS] vxtest:vxg_readIniString セクション名が存在していなかったエラー",
                  "[TS] vxtest:vxg_readIniString ｾｸｼｮﾝはあったがｷｰはないエラー",
                  "[TS] vxtest:vxg_readIniString キー名が存在していなかったエラー",
                  "[TS] vxtest:vxg_readIniString ファイルオープンエラー",
              }),
              traceAfterStart());
}

// ---- a file read once ----

class IniReadOnce : public Ini {
protected:
    // Every query against the file holding text, through the reader and through the file
    // read once: the result, the output (emptied, filled or untouched) and the trace record.
    void compare(const std::string &text, const std::vector<std::pair<std::string, std::string>> &queries,
                 const std::string &what)
    {
        // The old file is removed first, so the "absent" row really has no file behind it.
        fs::path file = dir / "t.ini";
        std::error_code ec;
        fs::remove(file, ec);
        if (what != "absent")
            writeFile(file, text);
        std::string path = winPath(file);
        VxIniFile ini;
        // The return is not checked. For "absent", the read-once handle must answer each query
        // with the reader's own result and trace.
        vxg_opnIniFile(&ini, path.c_str());
        for (const auto &q : queries) {
            // Both buffers start with the same sentinel, so a call that leaves its output
            // untouched must do so on both paths.
            char a[VX_INI_BUF_SIZE], b[VX_INI_BUF_SIZE];
            strcpy(a, "<untouched>");
            strcpy(b, "<untouched>");
            // Clearing before each call keeps ta and tb to that call's records alone.
            clearTrace();
            int ra = vxg_readIniString(q.first.c_str(), a, q.second.c_str(), path.c_str());
            Lines ta = trace();
            clearTrace();
            int rb = vxg_readIniValue(&ini, q.first.c_str(), b, q.second.c_str());
            Lines tb = trace();
            std::string where = what + ": [" + q.first + "] " + q.second;
            // ASSERT stops at the first mismatch. The caller checks HasFatalFailure, because an
            // ASSERT only leaves this helper.
            ASSERT_EQ(ra, rb) << where;
            ASSERT_STREQ(a, b) << where;
            ASSERT_EQ(ta, tb) << where;
        }
        vxg_cloIniFile(&ini);
        // Closing must release the index and set it to nullptr.
        EXPECT_EQ(nullptr, ini.index);
    }
};

TEST_F(IniReadOnce, TrickyFilesAnswerAsTheReader)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    const std::string filler(4095, 'f');
    const struct {
        const char *what;
        std::string text;
    } files[] = {
        {"key line forms", "[S]\nk =\nk\nk==a\n=a\n;k = a\nK = a=b ; c\nk=late\n"},
        {"empty value", "[S]\nk=\nk=later\n"},
        {"blank before =", "[S]\nk =\n[T]\nk=t\n"},
        {"key twice, section twice", "[S]\nk=1\nk=2\n[S]\nk=3\nj=4\n"},
        {"keys before any header", "k=0\n[S]\nx=1\n"},
        {"headers", "  [s] tail\nk=1\n[ T ]\nk=2\n[T]x\nk=3\n[U\nk=4\n[]\nk=5\n"},
        {"lone bracket ends a section", "[S]\n  [  \nk=1\n"},
        {"section ends at the file end", "[S]\nx=1"},
        {"names holding brackets", "[a]b]\nk=1\n[a]\nk=2\n[x[y]\nk=3\n[[S]]\nk=4\n"},
        {"CR LF", "[S]\r\nk = v 1 \r\n\r\n[T]\r\n"},
        {"blank lines and tabs", "\n\t\n[S]\n\n \t \nk\t=\tv\t\n"},
        {"key in a second piece", "[S]\n" + filler + "k=tail\n"},
        {"header in a second piece", filler + "[S]\nk=2\n"},
        {"value cut at the piece end", "[S]\nk=" + std::string(4100, 'v') + "\n"},
        {"bracket in a second piece ends it", "[S]\n" + filler + "[T]\nk=1\n"},
        {"line of exactly one piece", "[S]\n" + filler + "\nk=1\n"},
        {"NUL inside a line", std::string("[S]\nk=a\0b\nj\0=1\n[T\0]\nk=2\n", 24)},
        {"empty file", ""},
        {"absent", ""},
    };
    // The queries include section names with brackets or blanks, empty names, a 5000-byte name and
    // a key with a trailing blank. Every query runs against every file.
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"S", "k"}, {"s", "K"}, {"S", "x"}, {"S", "j"}, {"S", ""}, {"T", "k"}, {" T ", "k"},
        {"U", "k"}, {"", "k"}, {"a", "k"}, {"a]b", "k"}, {"x[y", "k"}, {"[S]", "k"},
        {"[S", "k"}, {"S]", "k"}, {"Q", "k"}, {std::string(5000, 's'), "k"}, {"S", "k "},
    };
    for (const auto &f : files) {
        compare(f.text, queries, f.what);
        ASSERT_FALSE(HasFatalFailure());
    }
}

// Generated files of the bytes the reader's rules turn on, with random queries.
TEST_F(IniReadOnce, GeneratedFilesAnswerAsTheReader)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    // The tokens are the bytes the reader's rules turn on: brackets, '=', blanks, line ends, ';'
    // and short names that differ only in case.
    const char *const tokens[] = {"[", "]", "=", " ", "\t", "\n", "\r\n", "S", "s", "T", "k",
                                  "K", "v", "[S]", "[s]", "[T]", "k=", "k =", "=v", "]x", ";"};
    const char *const sections[] = {"S", "s", "T", "", "S]", "]x", "S]x", "[S"};
    const char *const keys[] = {"k", "K", "v", "kk", "", "[S]", "k=v"};
    // A fixed seed makes every generated file repeat from run to run, so "file n" names a failure
    // that can be reproduced.
    std::mt19937 rng(4242);
    for (int n = 0; n < 400; ++n) {
        std::string text;
        // Each file has between 0 and 59 tokens.
        int len = (int)(rng() % 60);
        for (int i = 0; i < len; ++i)
            text += tokens[rng() % (sizeof tokens / sizeof tokens[0])];
        // Every 25th file gets 4090 to 4099 'f' bytes at a random place, so some lines cross the
        // 4095-byte piece boundary.
        if (n % 25 == 0)
            text.insert(rng() % (text.size() + 1), std::string(4090 + rng() % 10, 'f'));
        std::vector<std::pair<std::string, std::string>> queries;
        for (int q = 0; q < 6; ++q)
            queries.push_back({sections[rng() % (sizeof sections / sizeof sections[0])],
                               keys[rng() % (sizeof keys / sizeof keys[0])]});
        compare(text, queries, "file " + std::to_string(n));
        ASSERT_FALSE(HasFatalFailure());
    }
}

// ---- suite INI lookups ----

TEST_F(Ini, IniPathIsUnderSys)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    char *path = nullptr;
    // The path is allocated by the callee and released here with free.
    ASSERT_EQ(0, vxl_memINIFilePath(&path));
    EXPECT_EQ(winPath(root) + "\\sys\\vxaudit_WIN.ini", path);
    free(path);
}

TEST_F(Ini, RunModeFlag)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    // Section and key names match without regard to case, but only the exact value "YES" gives
    // RunMode 1. Other values give 0. A passed-over key line or a missing section gives
    // VX_RC_FORMAT and leaves RunMode at the sentinel 7.
    const struct {
        const char *text;
        int rc;
        int32_t runMode;
    } cases[] = {
        {"[runmode]\nzekt = YES\n", 0, 1},
        {"[RunMode]\nZEKT=yes\n", 0, 0},
        {"[RunMode]\nZEKT=\n", 0, 0},
        {"[RunMode]\nZEKT=YES!\n", 0, 0},
        {"[RunMode]\nZEKT =\n", VX_RC_FORMAT, 7},
        {"[Other]\nZEKT=YES\n", VX_RC_FORMAT, 7},
    };
    for (const auto &c : cases) {
        writeIni(c.text);
        VxInstallInfo info;
        memset(&info, 0, sizeof info);
        info.RunMode = 7;
        EXPECT_EQ(c.rc, vxg_getZEKTFlg(&info)) << c.text;
        EXPECT_EQ(c.runMode, info.RunMode) << c.text;
    }
}

TEST_F(Ini, MissingKeyLeavesARecordPerLayer)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    // One missing key leaves one record per layer, innermost first: the reader, vxl_getIniPrm,
    // then vxg_getZEKTFlg.
    writeIni("[RunMode]\nZEKT =\n");
    VxInstallInfo info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(VX_RC_FORMAT, vxg_getZEKTFlg(&info));
    EXPECT_EQ((Lines{
                  "[TS] vxtest:vxg_readIniString キー名が存在していなかったエラー",
                  "[TS] vxtest:vxl_getIniPrm 設定値取得エラー",
                  "[TS] vxtest:vxg_getZEKTFlg ZEKTフラグ取得エラー",
              }),
              traceAfterStart());
}

struct CountCase {
    const char *line; // the key line, with "%s" for the key name
    int rc;
    int32_t count;
};

TEST_F(Ini, CountsAreDigitsWithinTheSignedRange)
{
    startTrace("vxtest");
    ASSERT_FALSE(HasFatalFailure());
    // A count must be decimal digits only. Leading zeros are allowed, an empty value counts as 0,
    // and the largest accepted value is 2147483647. Signs, blanks, trailing letters and larger
    // numbers are rejected, even 4294967299, whose low 32 bits are 3. A rejected count leaves the
    // output at -5.
    const CountCase cases[] = {
        {"%s=3", 0, 3},
        {"%s = 12", 0, 12},
        {"%s=", 0, 0},
        {"%s=0007", 0, 7},
        {"%s=2147483647", 0, 2147483647},
        {"%s=2147483648", VX_RC_FORMAT, -5},
        {"%s=4294967299", VX_RC_FORMAT, -5}, // would wrap to 3 in 32 bits
        {"%s=99999999999999999999999", VX_RC_FORMAT, -5},
        {"%s=3x", VX_RC_FORMAT, -5},
        {"%s=-1", VX_RC_FORMAT, -5},
        {"%s=+1", VX_RC_FORMAT, -5},
        {"%s=1 2", VX_RC_FORMAT, -5},
        {"%s =", VX_RC_FORMAT, -5},
    };
    for (const auto &c : cases) {
        char line[128];
        snprintf(line, sizeof line, c.line, "FileNumber");
        // FileNumber is read from [vxtest] and CmdNumber from [CmdList], each from a file holding
        // only that section.
        writeIni(std::string("[vxtest]\n") + line + "\n");
        int32_t count = -5;
        EXPECT_EQ(c.rc, vxg_getFileNum(&count)) << line;
        EXPECT_EQ(c.count, count) << line;

        snprintf(line, sizeof line, c.line, "CmdNumber");
        writeIni(std::string("[CmdList]\n") + line + "\n");
        count = -5;
        EXPECT_EQ(c.rc, vxg_getCommandNum(&count)) << line;
        EXPECT_EQ(c.count, count) << line;
    }
}

TEST_F(Ini, CountFailuresCarryTheirOwnTexts)
{
    startTrace("vxtest");
    ASSERT_FALSE(HasFatalFailure());
    int32_t count;
    // Bad values leave a single format record that carries the raw value in brackets.
    writeIni("[vxtest]\nFileNumber=2147483648\n[CmdList]\nCmdNumber=3x\n");
    EXPECT_EQ(VX_RC_FORMAT, vxg_getFileNum(&count));
    EXPECT_EQ(VX_RC_FORMAT, vxg_getCommandNum(&count));
    // With the keys absent, FileNumber hits the [CmdList] header and CmdNumber hits the file end.
    // So their reader records differ, and each is followed by the vxl_getIniPrm record and the
    // caller's own record.
    writeIni("[vxtest]\n[CmdList]\n");
    EXPECT_EQ(VX_RC_FORMAT, vxg_getFileNum(&count));
    EXPECT_EQ(VX_RC_FORMAT, vxg_getCommandNum(&count));
    EXPECT_EQ((Lines{
                  "[TS] vxtest:vxg_getFileNum 外部ファイル数フォーマットエラー[2147483648]",
                  "[TS] vxtest:vxg_getCommandNum コマンド数フォーマットエラー[3x]",
                  "[TS] vxtest:vxg_readIniString ｾｸｼｮﾝはあったがｷｰはないエラー",
                  "[TS] vxtest:vxl_getIniPrm 設定値取得エラー",
                  "[TS] vxtest:vxg_getFileNum 外部ファイル数取得エラー",
                  "[TS] vxtest:vxg_readIniString キー名が存在していなかったエラー",
                  "[TS] vxtest:vxl_getIniPrm 設定値取得エラー",
                  "[TS] vxtest:vxg_getCommandNum コマンド数取得エラー",
              }),
              traceAfterStart());
}

// Three sub-commands, each with its own option letters. DefaultFlg is 1, 0 and empty; LetterLists
// shows that 1 and empty count as default and 0 does not.
const char kSuiteIni[] =
    "[RunMode]\n"
    "ZEKT=YES\n"
    "[CmdList]\n"
    "CmdNumber=3\n"
    "subCMD1=vxfwaudit\n"
    "subCMD2=vxnicaudit\n"
    "subCMD3=vxsvcaudit\n"
    "[vxfwaudit]\n"
    "Opt=fF\n"
    "DefaultFlg=1\n"
    "[vxnicaudit]\n"
    "Opt=n\n"
    "DefaultFlg=0\n"
    "[vxsvcaudit]\n"
    "Opt=s\n"
    "DefaultFlg=\n";

TEST_F(Ini, SubCommandNameAndOpt)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    writeIni(kSuiteIni);
    char opt[VX_INI_BUF_SIZE], name[VX_INI_BUF_SIZE];
    // The index counts from 1: index 1 reads subCMD1, then Opt from the section that key names.
    ASSERT_EQ(0, vxg_getComOptName(opt, name, 1));
    EXPECT_STREQ("fF", opt);
    EXPECT_STREQ("vxfwaudit", name);
    ASSERT_EQ(0, vxg_getComOptName(opt, name, 3));
    EXPECT_STREQ("s", opt);
    EXPECT_STREQ("vxsvcaudit", name);

    // There is no subCMD4, so both outputs come back emptied.
    EXPECT_EQ(VX_RC_FORMAT, vxg_getComOptName(opt, name, 4));
    EXPECT_STREQ("", opt);
    EXPECT_STREQ("", name);

    writeIni("[CmdList]\nsubCMD1=vxgone\n");
    // The name is found (vxgone), but its section is absent. The prefilled "stale" shows the name
    // is still emptied when the Opt lookup fails.
    strcpy(name, "stale");
    EXPECT_EQ(VX_RC_FORMAT, vxg_getComOptName(opt, name, 1));
    EXPECT_STREQ("", opt);
    EXPECT_STREQ("", name);
    Lines t = traceAfterStart();
    ASSERT_GE(t.size(), 4u);
    // The index-4 call ends with the name record. The later call adds exactly two records after
    // it, ending with the option record.
    EXPECT_EQ("[TS] vxtest:vxg_getComOptName コマンド名取得エラー", t[t.size() - 3]);
    EXPECT_EQ("[TS] vxtest:vxg_getComOptName オプション文字取得エラー", t.back());
}

TEST_F(Ini, LetterLists)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    // Letters are joined in sub-command order, and repeats are kept. A count of 0 or an empty
    // count gives an empty list. Opt is read even for a command the default flag leaves out. On a
    // failure, the letters gathered so far stay in out. The combined list may hold at most 4095
    // letters.
    const struct {
        const char *what;
        std::string text;
        int defaultOnly;
        int rc;
        const char *out;
    } cases[] = {
        {"all letters", kSuiteIni, 0, 0, "fFns"},
        {"default letters", kSuiteIni, 1, 0, "fFs"},
        {"count 0", "[CmdList]\nCmdNumber=0\nsubCMD1=a\n", 0, 0, ""},
        {"count empty", "[CmdList]\nCmdNumber=\n", 1, 0, ""},
        {"repeated letters stay", "[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=x\n[b]\nOpt=xy\n", 0, 0,
         "xxy"},
        {"no DefaultFlg, all", "[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=x\n[b]\nOpt=y\n", 0, 0, "xy"},
        {"no DefaultFlg, defaults", "[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=x\nDefaultFlg=1\n[b]\nOpt=y\n",
         1, VX_RC_FORMAT, "x"},
        {"Opt read also when left out", "[CmdList]\nCmdNumber=1\nsubCMD1=a\n[a]\nDefaultFlg=0\n", 1, VX_RC_FORMAT, ""},
        {"missing name", "[CmdList]\nCmdNumber=2\nsubCMD1=a\n[a]\nOpt=x\n", 0, VX_RC_FORMAT, "x"},
        {"bad count", "[CmdList]\nCmdNumber=1a\n", 0, VX_RC_FORMAT, ""},
        {"count out of range", "[CmdList]\nCmdNumber=2147483648\n", 0, VX_RC_FORMAT, ""},
        {"list past 4095 bytes",
         "[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=" + std::string(3000, 'a') + "\n[b]\nOpt=" +
             std::string(1096, 'b') + "\n",
         0, VX_RC_FORMAT, nullptr},
        {"list of exactly 4095 bytes",
         "[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=" + std::string(3000, 'a') + "\n[b]\nOpt=" +
             std::string(1095, 'b') + "\n",
         0, 0, nullptr},
    };
    for (const auto &c : cases) {
        writeIni(c.text);
        // The buffer is padded past VX_INI_BUF_SIZE and filled with '#'. The check below proves
        // nothing is written at index VX_INI_BUF_SIZE or beyond.
        char out[VX_INI_BUF_SIZE + 16];
        memset(out, '#', sizeof out);
        EXPECT_EQ(c.rc, vxg_getOptChkStringEx(out, c.defaultOnly)) << c.what;
        // Rows with a null out are checked after the loop, where the exact letters are compared.
        if (c.out != nullptr) {
            EXPECT_STREQ(c.out, out) << c.what;
        }
        EXPECT_EQ('#', out[VX_INI_BUF_SIZE]) << c.what;
    }
    char out[VX_INI_BUF_SIZE];
    writeIni("[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=" + std::string(3000, 'a') + "\n[b]\nOpt=" +
             std::string(1096, 'b') + "\n");
    vxg_getOptChkStringEx(out, 0);
    // With 3000 + 1096 letters, the second command's letters would overflow, so out keeps only the
    // first command's 3000.
    EXPECT_EQ(std::string(3000, 'a'), out);
    writeIni("[CmdList]\nCmdNumber=2\nsubCMD1=a\nsubCMD2=b\n[a]\nOpt=" + std::string(3000, 'a') + "\n[b]\nOpt=" +
             std::string(1095, 'b') + "\n");
    vxg_getOptChkStringEx(out, 0);
    // 3000 + 1095 = 4095 letters fit, with the terminator filling the last byte checked above.
    EXPECT_EQ(std::string(3000, 'a') + std::string(1095, 'b'), out);
}

TEST_F(Ini, LetterListFailuresCarryTheirOwnTexts)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    char out[VX_INI_BUF_SIZE];
    // Each missing or bad piece leaves its own record, and it is always the last one in the trace.
    const struct {
        std::string text;
        int defaultOnly;
        const char *record;
    } cases[] = {
        {"[CmdList]\n", 0, "サブコマンド数取得エラー"},
        {"[CmdList]\nCmdNumber=x\n", 0, "サブコマンド数フォーマットエラー[x]"},
        {"[CmdList]\nCmdNumber=1\n", 0, "サブコマンド名取得エラー"},
        {"[CmdList]\nCmdNumber=1\nsubCMD1=a\n[a]\n", 0, "サブコマンドオプション取得エラー"},
        {"[CmdList]\nCmdNumber=1\nsubCMD1=a\n[a]\nOpt=x\n", 1, "サブコマンドデフォルトフラグ取得エラー"},
    };
    for (const auto &c : cases) {
        writeIni(c.text);
        EXPECT_EQ(VX_RC_FORMAT, vxg_getOptChkStringEx(out, c.defaultOnly)) << c.record;
        Lines t = trace();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(std::string("[TS] vxtest:vxg_getOptChkStringEx ") + c.record, t.back());
    }
}

TEST_F(Ini, UseFilePathsJoinRootFolderAndName)
{
    startTrace("vxtest");
    ASSERT_FALSE(HasFatalFailure());
    // LIST is complete, FLAT has an empty FilePath, NONAME has no FileName and there is no
    // useFile4.
    writeIni("[vxtest]\nFileNumber=3\nuseFile1=LIST\nuseFile2=FLAT\nuseFile3=NONAME\n"
             "[LIST]\nFilePath=def\nFileName=list.csv\n"
             "[FLAT]\nFilePath=\nFileName=x.csv\n"
             "[NONAME]\nFilePath=def\n");
    const std::string base = winPath(root);
    const struct {
        int i;
        int rc;
        std::string path;
    } cases[] = {
        {1, 0, base + "\\def\\list.csv"},
        {2, 0, base + "\\\\x.csv"},
        {3, VX_RC_FORMAT, ""},
        {4, VX_RC_FORMAT, ""},
    };
    for (const auto &c : cases) {
        // A non-null sentinel shows that a failure sets path to nullptr.
        char *path = (char *)1;
        EXPECT_EQ(c.rc, vxg_makUseFilePath(&path, c.i)) << c.i;
        if (c.rc == 0) {
            ASSERT_NE(nullptr, path);
            EXPECT_EQ(c.path, path);
            Lines t = trace();
            ASSERT_GE(t.size(), 2u);
            // A success leaves two records: a label, then the joined path.
            EXPECT_EQ("[TS] vxtest:vxg_opnUseFile [外部ファイルパス]", t[t.size() - 2]);
            EXPECT_EQ("[TS] vxtest:vxg_opnUseFile " + c.path, t.back());
            free(path);
        } else {
            EXPECT_EQ(nullptr, path);
        }
    }
    Lines t = trace();
    ASSERT_GE(t.size(), 4u);
    // Index 3's missing-FileName record comes three before the end. The last record is index 4's,
    // for the missing useFile4 key.
    EXPECT_EQ("[TS] vxtest:vxg_opnUseFile 外部ファイル名取得エラー", t[t.size() - 3]);
    EXPECT_EQ("[TS] vxtest:vxg_opnUseFile 外部ファイルセクション名取得エラー", t.back());
}

TEST_F(Ini, OpenUseFile)
{
    startTrace("vxtest");
    ASSERT_FALSE(HasFatalFailure());
    // No FileNumber key is present, and opening by index still works.
    writeIni("[vxtest]\nuseFile1=LIST\nuseFile2=GONE\n"
             "[LIST]\nFilePath=def\nFileName=list.csv\n"
             "[GONE]\nFilePath=def\nFileName=gone.csv\n");
    // Only list.csv is created, so GONE names a file that cannot be opened.
    writeFile(root / "def" / "list.csv", "row1\n");

    FILE *fp = nullptr;
    ASSERT_EQ(0, vxg_opnUseFile(1, &fp));
    ASSERT_NE(nullptr, fp);
    char line[32];
    ASSERT_NE(nullptr, fgets(line, sizeof line, fp));
    EXPECT_STREQ("row1\n", line);
    fclose(fp);

    fp = (FILE *)1;
    // A path that builds but cannot be opened gives VX_RC_FILEOPEN, clears fp and leaves the
    // open-error record.
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_opnUseFile(2, &fp));
    EXPECT_EQ(nullptr, fp);
    EXPECT_EQ("[TS] vxtest:vxg_opnUseFile ファイルオープンエラー", trace().back());

    fp = (FILE *)1;
    // With no useFile3 at all, the result is also VX_RC_FILEOPEN, not VX_RC_FORMAT, but the record
    // names the path lookup instead.
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_opnUseFile(3, &fp));
    EXPECT_EQ(nullptr, fp);
    EXPECT_EQ("[TS] vxtest:vxg_opnUseFile フパス付き外部ファイル名取得エラー", trace().back());
}

} // namespace
