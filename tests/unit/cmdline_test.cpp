// Command line gate: both grammars, the generated output log name, the proof that the output
// log can be opened, the option letters and both help texts.
#include "toolroot_fixture.h"

#include <string.h>

#include <fstream>

#include "vx/cmdline.h"

using namespace vxtest;

namespace {

// Sub-commands with a two-letter Opt, a DefaultFlg of "0" and an empty DefaultFlg.
const char kSuiteIni[] =
    "[RunMode]\n"
    "ZEKT=YES\n"
    "[CmdList]\n"
    "CmdNumber=3\n"
    "subCMD1=vxfwaudit\n"
    "subCMD2=vxnameprobe\n"
    "subCMD3=vxsvcaudit\n"
    "[vxfwaudit]\n"
    "Opt=f\n"
    "DefaultFlg=1\n"
    "Comment=ファイアウォール設定チェック\n"
    "[vxnameprobe]\n"
    "Opt=nN\n"
    "DefaultFlg=0\n"
    "Comment=名前解決チェック\n"
    "[vxsvcaudit]\n"
    "Opt=s\n"
    "DefaultFlg=\n"
    "Comment=サービス定義チェック\n"
    "[vxportprobe]\n"
    "Comment=ポート疎通確認\n"
    "FileNumber=0\n";

// argv as main receives it: the program's path first.
struct Argv {
    // Copies the program path and the arguments into store first, then takes a pointer to each
    // string's first byte, so that no later push_back can move a string after its pointer is
    // taken; the pointers stay valid while this Argv lives and store is left unchanged. The
    // closing nullptr matches argv[argc] as main receives it.
    explicit Argv(const std::vector<std::string> &args)
    {
        store.push_back("C:\\suite\\bin\\prog.exe");
        store.insert(store.end(), args.begin(), args.end());
        for (auto &s : store)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    // Counts the program path too: an empty argument list gives 1 and {"-f", "out.log"} gives 3.
    int argc() const { return (int)store.size(); }
    char **argv() { return ptrs.data(); }
    std::vector<std::string> store;
    std::vector<char *> ptrs;
};

// Formats the local time as 14 zero-padded digits, year first. Because the width is fixed,
// comparing two such strings orders them by time, which is how the generated stamp is bracketed
// later.
std::string stampNow()
{
    VxpTime t;
    vxp_localTime(&t);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
             t.minute, t.second);
    return buf;
}

// NONE expects an empty output name, GENERATED expects winRoot, a backslash, the program name, 14
// digits and ".log", and GIVEN expects the given name byte for byte.
enum NameKind { NONE, GENERATED, GIVEN };

// One command line, the return code the grammar must give, the kind of output name it must leave,
// and the trace texts that must follow the function name.
struct GrammarCase {
    std::vector<std::string> args;
    int rc;
    NameKind kind;
    std::string name;                // the given name for GIVEN
    std::vector<std::string> traces; // texts written under the grammar's function name
};

// 4095 bytes is the longest argument the cases accept, and 4096 bytes is refused with 9.
const std::string kLong4095(4095, 'L');
const std::string kLong4096(4096, 'L');

// A fresh tool root (sys with the suite INI, trace) in the temporary folder; the frame state
// names it in Windows form.
class CmdLineTest : public ToolRoot {
protected:
    CmdLineTest() : ToolRoot({"sys", "trace"}) {}

    // The base SetUp must run first so that root exists before the suite INI is written into
    // root/sys. The frame then names root with the program vxaudit, and single tests switch it
    // with setFrame.
    void SetUp() override
    {
        ToolRoot::SetUp();
        writeIni(kSuiteIni);
        setFrame(winRoot(), "vxaudit");
    }
    // Replaces the whole suite INI, so a test that rewrites it for a broken case affects every
    // later read in that test.
    void writeIni(const std::string &bytes) { writeFile(root / "sys" / "vxaudit_WIN.ini", bytes); }
    // lfText normalizes line ends, so searches can end each record with a bare "\n".
    std::string traceLog() const { return lfText(readFile(ToolRoot::traceLog())); }
    std::string win(const std::string &rel) const { return winRoot() + "\\" + winPath(rel); }
    // Turns the backslashes of a relative Windows path into slashes to reach the same entry
    // through the host file system, so a test can check what the code left behind.
    fs::path native(const std::string &rel) const
    {
        std::string r = rel;
        for (char &c : r)
            if (c == '\\')
                c = '/';
        return root / r;
    }

    // Runs each case against a fresh trace. The output buffer is filled with 'X' first, so a
    // passing case shows what the grammar itself wrote there.
    void runGrammar(const char *program, const char *fn, int (*grammar)(int, char **, char *),
                    const std::vector<GrammarCase> &cases)
    {
        for (const GrammarCase &c : cases) {
            std::string label;
            for (const auto &a : c.args)
                label += "[" + (a.size() > 20 ? a.substr(0, 8) + "..(" + std::to_string(a.size()) + ")" : a) + "]";
            SCOPED_TRACE(label);
            clearTrace();
            Argv av(c.args);
            char out[VX_OUTLOG_NAME_SIZE];
            memset(out, 'X', sizeof out);
            // The stamps taken before and after the call bracket it. A generated stamp passes if
            // it lies between them, even when the second changes during the call.
            std::string before = stampNow();
            EXPECT_EQ(grammar(av.argc(), av.argv(), out), c.rc);
            std::string after = stampNow();
            switch (c.kind) {
            case NONE:
                EXPECT_STREQ(out, "");
                break;
            case GIVEN:
                EXPECT_EQ(std::string(out), c.name);
                break;
            case GENERATED: {
                std::string prefix = winRoot() + "\\" + program;
                std::string name(out);
                // An ASSERT failure returns from runGrammar itself, so the remaining cases of the
                // list are not run.
                ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
                std::string rest = name.substr(prefix.size());
                ASSERT_TRUE(std::regex_match(rest, std::regex("[0-9]{14}\\.log"))) << name;
                std::string stamp = rest.substr(0, 14);
                EXPECT_LE(before, stamp);
                EXPECT_LE(stamp, after);
                break;
            }
            }
            // Each text is searched for as the function name, a blank, the text and a line feed,
            // so it must be the whole tail of a trace record.
            std::string log = traceLog();
            for (const auto &text : c.traces)
                EXPECT_NE(log.find(std::string(fn) + " " + text + "\n"), std::string::npos)
                    << "trace record missing: " << text;
        }
    }
};

// The option letters come from the Opt values f, nN and s and are case-sensitive. "-N" passes
// because any byte of an Opt counts, while "-F" and "-H" are refused with 10. 8 means "-h" alone,
// 9 means a malformed command line, and with two arguments exactly one must start with '-' and
// neither may be "-h".
TEST_F(CmdLineTest, DriverGrammar)
{
    // These are the trace texts written before the letters are checked: opt for a lone option, and
    // optName for an option together with a file name.
    const std::string opt = "コマンドオプションのみ";
    const std::string optName = "コマンドオプション＆ファイル名";
    const std::vector<GrammarCase> cases = {
        {{}, 0, GENERATED, "", {"引数なし。デフォルト指定チェック実行"}},
        {{kLong4096}, 9, NONE, "", {"引数サイズオーバー"}},
        {{"-" + std::string(4095, 'f')}, 9, NONE, "", {"引数サイズオーバー"}},
        {{"-h"}, 8, NONE, "", {"-hのみ"}},
        {{"-a"}, 0, GENERATED, "", {"-aのみ"}},
        {{"-"}, 9, NONE, "", {opt, "オプション文字無しエラー"}},
        {{"-x"}, 10, NONE, "", {opt, "無効なオプションが指定されました"}},
        {{"-A"}, 10, NONE, "", {opt, "無効なオプションが指定されました"}},
        {{"-F"}, 10, NONE, "", {opt, "無効なオプションが指定されました"}},
        {{"-H"}, 10, NONE, "", {opt}},
        {{"-fx"}, 10, NONE, "", {opt}},
        {{"-f"}, 0, GENERATED, "", {opt}},
        {{"-N"}, 0, GENERATED, "", {opt}}, // a later byte of an Opt counts
        {{"-sfns"}, 0, GENERATED, "", {opt}},
        {{"out.log"}, 0, GIVEN, "out.log", {"ファイル名のみ指定"}},
        {{"h"}, 0, GIVEN, "h", {"ファイル名のみ指定"}},
        {{kLong4095}, 0, GIVEN, kLong4095, {"ファイル名のみ指定"}},
        {{kLong4096, "-f"}, 9, NONE, "", {"引数サイズオーバー"}},
        {{"-f", kLong4096}, 9, NONE, "", {"引数サイズオーバー"}},
        {{"-f", "-s"}, 9, NONE, "", {"２つとも'-'で始まる場合、エラー"}},
        {{"-h", "-a"}, 9, NONE, "", {"２つとも'-'で始まる場合、エラー"}},
        {{"a.log", "b.log"}, 9, NONE, "", {"２つとも'-'で始まらない場合、エラー"}},
        {{"-h", "out.log"}, 9, NONE, "", {"-h指定の場合、エラー"}},
        {{"out.log", "-h"}, 9, NONE, "", {"-h指定の場合、エラー"}},
        {{"-a", "out.log"}, 0, GIVEN, "out.log", {"-a＆ファイル名"}},
        {{"out.log", "-a"}, 0, GIVEN, "out.log", {"-a＆ファイル名"}},
        {{"-", "out.log"}, 9, NONE, "", {optName, "オプション文字無しエラー"}},
        {{"out.log", "-"}, 9, NONE, "", {optName, "オプション文字無しエラー"}},
        {{"-x", "out.log"}, 10, NONE, "", {optName, "オプションチェックエラー&iArgv[1][1]"}},
        {{"out.log", "-x"}, 10, NONE, "", {optName, "オプションチェックエラー&iArgv[2][1]"}},
        {{"-A", "out.log"}, 10, NONE, "", {optName}},
        {{"-fN", "out.log"}, 0, GIVEN, "out.log", {optName}},
        {{"out.log", "-fN"}, 0, GIVEN, "out.log", {optName}},
        {{kLong4095, "-s"}, 0, GIVEN, kLong4095, {optName}},
        {{"a", "b", "c"}, 9, NONE, "", {"引数が３つ以上エラー"}},
        {{"-f", "out.log", "x"}, 9, NONE, "", {"引数が３つ以上エラー"}},
    };
    runGrammar("vxaudit", "vxl_chkCmdLineArgs_main", vxl_chkCmdLineArgs_main, cases);
}

// A check program accepts nothing, "-h", or one file name. Any lone argument starting with '-' and
// any second argument are refused with 9.
TEST_F(CmdLineTest, CheckProgramGrammar)
{
    setFrame(winRoot(), "vxportprobe");
    const std::vector<GrammarCase> cases = {
        {{}, 0, GENERATED, "", {"引数なし。自動生成ファイル名で実行。"}},
        {{kLong4096}, 9, NONE, "", {"引数サイズオーバー"}},
        {{"-h"}, 8, NONE, "", {"-hのみ"}},
        {{"-a"}, 9, NONE, "", {"サブコマンドにコマンドオプションはエラー"}},
        {{"-"}, 9, NONE, "", {"サブコマンドにコマンドオプションはエラー"}},
        {{"-f"}, 9, NONE, "", {"サブコマンドにコマンドオプションはエラー"}},
        {{"out.log"}, 0, GIVEN, "out.log", {"サブコマンドでファイル名のみ指定"}},
        {{kLong4095}, 0, GIVEN, kLong4095, {"サブコマンドでファイル名のみ指定"}},
        {{"-h", "out.log"}, 9, NONE, "", {"引数が２つ以上エラー"}},
        {{"out.log", "-a"}, 9, NONE, "", {"引数が２つ以上エラー"}},
        {{"a", "b", "c"}, 9, NONE, "", {"引数が２つ以上エラー"}},
    };
    runGrammar("vxportprobe", "vxl_chkSubCmdLineArgs_sub", vxl_chkSubCmdLineArgs_sub, cases);
}

// With argc 0 both grammars and vxg_chkCmdLineArgs return VX_RC_NG. The buffer starts as "junk",
// so the expected "" shows that the grammar cleared it.
TEST_F(CmdLineTest, NoArgumentListAtAll)
{
    struct Case {
        const char *program;
        int (*grammar)(int, char **, char *);
        const char *fn;
    } cases[] = {
        {"vxaudit", vxl_chkCmdLineArgs_main, "vxl_chkCmdLineArgs_main"},
        {"vxportprobe", vxl_chkSubCmdLineArgs_sub, "vxl_chkSubCmdLineArgs_sub"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        setFrame(winRoot(), c.program);
        clearTrace();
        char *argv[] = {nullptr};
        char out[VX_OUTLOG_NAME_SIZE] = "junk";
        EXPECT_EQ(c.grammar(0, argv, out), VX_RC_NG);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(vxg_chkCmdLineArgs(0, argv, out), VX_RC_NG);
        EXPECT_NE(traceLog().find(std::string(c.fn) + " ありえない引数。iArgc=0"),
                  std::string::npos);
    }
}

// Every byte of the letters must occur in some Opt. The empty string and repeated letters pass,
// while "F" and " " fail with VX_RC_FORMAT.
TEST_F(CmdLineTest, LettersMustBeOptLetters)
{
    struct Case {
        const char *letters;
        int rc;
    } cases[] = {
        {"", VX_RC_OK},      {"f", VX_RC_OK},         {"N", VX_RC_OK},
        {"nNsf", VX_RC_OK},  {"ffff", VX_RC_OK},      {"F", VX_RC_FORMAT},
        {"fx", VX_RC_FORMAT}, {"\x83\x5c", VX_RC_FORMAT}, {" ", VX_RC_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(vxl_chkOptString(c.letters), c.rc);
    }
    EXPECT_NE(traceLog().find("vxl_chkOptString チェックエラー"), std::string::npos);

    // Without a readable letter list nothing passes, and the driver calls it an option error.
    writeIni("[CmdList]\nCmdNumber=x\n");
    clearTrace();
    EXPECT_EQ(vxl_chkOptString(""), VX_RC_NG);
    EXPECT_EQ(vxl_chkOptString("f"), VX_RC_NG);
    EXPECT_NE(traceLog().find("vxl_chkOptString チェック用文字列作成エラー"),
              std::string::npos);
    // Argv is built from {"-f"}, the same option that passed while the INI was intact, so
    // VX_RC_ARGOPTION comes from the unreadable letter list and not from the letter.
    Argv av({"-f"});
    char out[VX_OUTLOG_NAME_SIZE];
    EXPECT_EQ(vxl_chkCmdLineArgs_main(av.argc(), av.argv(), out), VX_RC_ARGOPTION);
}

// The 26 extra bytes are 1 for the backslash, 7 for "vxaudit", 14 for the stamp and 4 for ".log".
// A root of 4068 bytes gives 4094 and is accepted, and 4069 gives 4095 and is refused. The root is
// "C:\" plus rootLen - 3 bytes of 'r', so root.size() equals rootLen.
TEST_F(CmdLineTest, GeneratedNameStaysWithin4094Bytes)
{
    // name = root + "\" + "vxaudit" + 14 digits + ".log" = root + 26 bytes
    struct Case {
        size_t rootLen;
        int rc;
    } cases[] = {{4068, VX_RC_OK}, {4069, VX_RC_NG}, {5000, VX_RC_NG}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rootLen);
        std::string root = "C:\\" + std::string(c.rootLen - 3, 'r');
        setFrame(root, "vxaudit");
        // The 16 spare bytes past VX_OUTLOG_NAME_SIZE are filled with 'Z' and checked after the
        // call, so a write beyond the name's room shows up.
        char out[VX_OUTLOG_NAME_SIZE + 16];
        memset(out, 'Z', sizeof out);
        EXPECT_EQ(vxl_makOutLogFileName(out), c.rc);
        if (c.rc == VX_RC_OK) {
            EXPECT_EQ(strlen(out), 4094u);
            // root.size() + 8 covers the root, the backslash and "vxaudit".
            EXPECT_EQ(std::string(out).substr(0, root.size() + 8), root + "\\vxaudit");
        }
        for (size_t i = VX_OUTLOG_NAME_SIZE; i < sizeof out; ++i)
            ASSERT_EQ(out[i], 'Z') << "written past the name's room";
        // Through either grammar, a name that cannot be made refuses the output log.
        int expect = c.rc == VX_RC_OK ? VX_RC_OK : VX_RC_ARGOUTLOG;
        Argv none({});
        Argv all({"-a"});
        EXPECT_EQ(vxl_chkCmdLineArgs_main(none.argc(), none.argv(), out), expect);
        EXPECT_EQ(vxl_chkCmdLineArgs_main(all.argc(), all.argv(), out), expect);
        // "vxprobe" has 7 bytes like "vxaudit", so the same 26-byte arithmetic applies to the
        // check program's generated name.
        setFrame(root, "vxprobe"); // a check program's name as long as the driver's
        EXPECT_EQ(vxl_chkSubCmdLineArgs_sub(none.argc(), none.argv(), out), expect);
        if (expect != VX_RC_OK) {
            EXPECT_STREQ(out, "");
        }
    }
}

// For a given name, vxg_chkCmdLineArgs proves the output log can be opened. A new file is created
// and removed again, and an existing file keeps its bytes. A folder or a missing parent folder
// gives 11, with two trace records: the error marker and the argument itself.
TEST_F(CmdLineTest, ProofOfTheOutputLog)
{
    setFrame(winRoot(), "vxportprobe");
    fs::create_directory(root / "folder.log");
    {
        std::ofstream f(root / "existing.log", std::ios::binary);
        // Mixed "\r\n" and "\n" endings, written and read back in binary mode, make any rewrite or
        // line-end conversion visible in the byte comparison.
        f << "keep\r\nthese bytes\n";
    }
    std::ofstream(root / "empty.log", std::ios::binary).close();
    struct Case {
        const char *name;
        std::string arg;
        int rc;
        fs::file_type after; // what the entry is afterwards
        std::string bytes;   // a regular file's content afterwards
    } cases[] = {
        {"new file: created and removed again", win("new.log"), 0, fs::file_type::not_found, ""},
        {"existing file keeps its bytes", win("existing.log"), 0, fs::file_type::regular,
         "keep\r\nthese bytes\n"},
        {"existing empty file stays", win("empty.log"), 0, fs::file_type::regular, ""},
        {"a folder is refused and stays", win("folder.log"), 11, fs::file_type::directory, ""},
        {"missing parent folder", win("nosuch\\out.log"), 11, fs::file_type::not_found, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearTrace();
        Argv av({c.arg});
        char out[VX_OUTLOG_NAME_SIZE];
        EXPECT_EQ(vxg_chkCmdLineArgs(av.argc(), av.argv(), out), c.rc);
        // Strips winRoot and its backslash to get the relative part. symlink_status reports the
        // entry itself without following a link.
        fs::path entry = native(c.arg.substr(winRoot().size() + 1));
        EXPECT_EQ(fs::symlink_status(entry).type(), c.after);
        if (c.after == fs::file_type::regular) {
            std::ifstream f(entry, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            EXPECT_EQ(ss.str(), c.bytes);
        }
        std::string log = traceLog();
        bool traced = log.find("vxg_chkCmdLineArgs [出力ログファイルアクセスエラー]\n") !=
                          std::string::npos &&
                      log.find("vxg_chkCmdLineArgs " + c.arg + "\n") != std::string::npos;
        // The records must appear exactly for the refused cases, so a successful proof writes
        // neither of them.
        EXPECT_EQ(traced, c.rc == 11);
    }
    // The proof does not create a missing parent folder.
    EXPECT_FALSE(fs::exists(root / "nosuch"));
}

// Whichever way a name is generated, the proof must leave no ".log" entry in root, and the name
// must begin with winRoot and a backslash.
TEST_F(CmdLineTest, ProofLeavesNoGeneratedFileBehind)
{
    struct Case {
        const char *program;
        std::vector<std::string> args;
    } cases[] = {
        {"vxaudit", {}}, {"vxaudit", {"-a"}}, {"vxaudit", {"-fs"}}, {"vxportprobe", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        setFrame(winRoot(), c.program);
        Argv av(c.args);
        char out[VX_OUTLOG_NAME_SIZE];
        EXPECT_EQ(vxg_chkCmdLineArgs(av.argc(), av.argv(), out), VX_RC_OK);
        EXPECT_EQ(std::string(out).compare(0, winRoot().size() + 1, winRoot() + "\\"), 0);
        for (const auto &entry : fs::directory_iterator(root))
            EXPECT_NE(entry.path().extension(), ".log") << entry.path();
    }
    // A refused command line never reaches the file system.
    setFrame(winRoot(), "vxaudit");
    Argv av({win("a.log"), win("b.log")});
    char out[VX_OUTLOG_NAME_SIZE];
    EXPECT_EQ(vxg_chkCmdLineArgs(av.argc(), av.argv(), out), VX_RC_ARGERROR);
    // The folder is created only after Argv is built. "-f" is a valid letter, so the grammar
    // passes and only the proof refuses, with VX_RC_ARGOUTLOG, and the folder must remain.
    Argv opt({"-f", win("folder")});
    fs::create_directory(root / "folder");
    EXPECT_EQ(vxg_chkCmdLineArgs(opt.argc(), opt.argv(), out), VX_RC_ARGOUTLOG);
    EXPECT_TRUE(fs::is_directory(root / "folder"));
}

#ifndef _WIN32
// A link to /dev/null is an entry of kind VXP_KIND_OTHER, which the ASSERT requires first. The
// proof returns OK and leaves the link in place, unlike a new file, which it removes.
TEST_F(CmdLineTest, ProofNeverRemovesAnEntryThatIsNoRegularFile)
{
    setFrame(winRoot(), "vxportprobe");
    fs::create_symlink("/dev/null", root / "device.log");
    ASSERT_EQ(vxp_fileKind(win("device.log").c_str()), VXP_KIND_OTHER);
    Argv av({win("device.log")});
    char out[VX_OUTLOG_NAME_SIZE];
    EXPECT_EQ(vxg_chkCmdLineArgs(av.argc(), av.argv(), out), VX_RC_OK);
    EXPECT_TRUE(fs::is_symlink(root / "device.log"));
}
#endif

// Prints the help and returns the console bytes.
std::string help(int *rc)
{
    // Captures stdout around the help call, and passes the help's return code out through rc
    // because the function returns the printed bytes.
    testing::internal::CaptureStdout();
    *rc = vxg_dspCmdLineHelp();
    return testing::internal::GetCapturedStdout();
}

// The "-fnNs" line joins the Opt values in CmdList order. The default list leaves out the
// sub-command whose DefaultFlg is "0" and keeps the ones with "1" and with an empty value.
const std::string kDriverHelp =
    "\n"
    "本コマンドは、さまざまな定義に対するチェックを行い、チェック結果を表示します。\n"
    "\n"
    "vxaudit [-h] | [-a [出力ログファイル名]] | [-fnNs [出力ログファイル名]] | [出力ログファイル名]\n"
    "\n"
    "-h\t当ツールの使用方法が表示されます。\n"
    "\n"
    "-a\t当ツールでチェック可能な全ての定義のチェックを実施します。\n"
    "\n"
    "-fnNs\tチェックを行う定義を指定します。\n"
    "\n"
    "\tf\tファイアウォール設定チェック\n"
    "\tnN\t名前解決チェック\n"
    "\ts\tサービス定義チェック\n"
    "\n"
    "出力ログファイル名\tチェック結果を出力するログファイル名を指定します。\n"
    "\n"
    "＊定義を指定しなかった場合、以下の定義のチェックを実施します。\n"
    "\n"
    "\tファイアウォール設定チェック\n"
    "\tサービス定義チェック\n"
    "\n";

TEST_F(CmdLineTest, DriverHelpByteForByte)
{
    int rc = -1;
    std::string out = help(&rc);
    EXPECT_EQ(rc, VX_RC_OK);
    EXPECT_EQ(out, kDriverHelp);
    // The texts are CP932 in the program: "表示" is 95 5C 8E A6.
    EXPECT_NE(out.find("\x95\x5c\x8e\xa6"), std::string::npos);
}

// A check program's help takes its first sentence from its own section's Comment and prints no
// option list.
TEST_F(CmdLineTest, CheckProgramHelpByteForByte)
{
    setFrame(winRoot(), "vxportprobe");
    int rc = -1;
    EXPECT_EQ(help(&rc), "\n"
                         "本コマンドは、ポート疎通確認を行い、チェック結果を表示します。\n"
                         "\n"
                         "vxportprobe [-h] | [出力ログファイル名] \n"
                         "\n"
                         "-h\t\t\t当ツールの使用方法が表示されます。\n"
                         "出力ログファイル名\tチェック結果を出力するログファイル名を指定します。\n"
                         "\n");
    EXPECT_EQ(rc, VX_RC_OK);
}

// Help prints as it goes: when a value is missing it stops, keeps what was already printed and
// returns VX_RC_NG.
TEST_F(CmdLineTest, HelpStopsAtTheFirstMissingValue)
{
    const std::string ini(kSuiteIni);
    // Removes the first occurrence of a whole line. The EXPECT catches a line that is not in the
    // INI, which would otherwise leave the INI unchanged. "DefaultFlg=\n" matches only
    // vxsvcaudit's empty value, because "DefaultFlg=1\n" and "DefaultFlg=0\n" differ at their
    // eleventh byte.
    auto without = [&](const std::string &line) {
        std::string s = ini;
        size_t pos = s.find(line);
        EXPECT_NE(pos, std::string::npos) << line;
        return s.erase(pos, line.size());
    };
    const std::string optionList = "\tf\tファイアウォール設定チェック\n";
    // The help up to the option list, the complete f line, and then "\tnN\t" is what has been
    // printed by the time nN's Comment fails to load.
    const size_t listStart = kDriverHelp.find(optionList);
    struct Case {
        const char *name;
        const char *program;
        std::string ini;
        std::string printed;
        std::vector<std::string> traces;
    } cases[] = {
        {"no letter list", "vxaudit", "[CmdList]\nCmdNumber=1\n", "",
         {"vxg_dspCmdLineHelp チェック用文字列作成エラー"}},
        {"Comment of the second sub-command missing", "vxaudit",
         without("Comment=名前解決チェック\n"),
         kDriverHelp.substr(0, listStart) + optionList + "\tnN\t",
         {"vxl_dspOptHelpStringEx サブコマンドコメント取得エラー",
          "vxg_dspCmdLineHelp オプション一覧標準出力エラー"}},
        {"DefaultFlg missing: only the default list fails", "vxaudit",
         without("DefaultFlg=\n"),
         kDriverHelp.substr(0, kDriverHelp.size() - strlen("\tサービス定義チェック\n\n")),
         {"vxl_dspOptHelpStringEx デフォルト実施しないコマンドスキップ",
          "vxl_dspOptHelpStringEx サブコマンドデフォルトフラグ取得エラー",
          "vxg_dspCmdLineHelp オプション一覧標準出力エラー"}},
        {"check program without Comment", "vxportprobe", without("Comment=ポート疎通確認\n"), "",
         {"vxg_getComComment コマンドコメント取得エラー",
          "vxg_dspCmdLineHelp コマンドコメント取得エラー"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.ini);
        setFrame(winRoot(), c.program);
        clearTrace();
        int rc = 0;
        EXPECT_EQ(help(&rc), c.printed);
        EXPECT_EQ(rc, VX_RC_NG);
        std::string log = traceLog();
        for (const auto &t : c.traces)
            EXPECT_NE(log.find(t + "\n"), std::string::npos) << t;
    }
}

// Mode 0 prints a tab, the Opt, a tab and the Comment for each sub-command, and mode 1 prints the
// default list. An empty CmdNumber prints nothing and returns 0, while a non-digit count, a
// missing count or a missing name returns VX_RC_FORMAT. A missing Opt fails after its leading tab
// is already printed.
TEST_F(CmdLineTest, OptionLinesByMode)
{
    struct Case {
        const char *name;
        std::string ini;
        int mode;
        int rc;
        std::string printed;
    } cases[] = {
        {"option list", kSuiteIni, 0, 0,
         "\tf\tファイアウォール設定チェック\n\tnN\t名前解決チェック\n\ts\tサービス定義チェック\n"},
        {"default list", kSuiteIni, 1, 0, "\tファイアウォール設定チェック\n\tサービス定義チェック\n"},
        {"no sub-commands", "[CmdList]\nCmdNumber=\n", 0, 0, ""},
        {"count not digits", "[CmdList]\nCmdNumber=1x\n", 0, VX_RC_FORMAT, ""},
        {"count missing", "[CmdList]\n", 1, VX_RC_FORMAT, ""},
        {"name missing", "[CmdList]\nCmdNumber=1\n", 0, VX_RC_FORMAT, ""},
        {"Opt missing", "[CmdList]\nCmdNumber=1\nsubCMD1=a\n[a]\nComment=c\n", 0, VX_RC_FORMAT, "\t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.ini);
        testing::internal::CaptureStdout();
        EXPECT_EQ(vxl_dspOptHelpStringEx(c.mode), c.rc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

} // namespace
