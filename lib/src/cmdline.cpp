// Command line gate, output log name and help text.
#include "vx/cmdline.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

// Only a program name equal to this text gets the driver grammar and the driver help; every other
// name, including a missing one, gets the single-program grammar and help.
const char kDriverName[] = "vxaudit";

bool isDriver()
{
    return g_vxFrame.programName != nullptr && strcmp(g_vxFrame.programName, kDriverName) == 0;
}

// True when the argument reaches VX_ARG_MAX_SIZE bytes; never reads further than that.
bool tooLong(const char *arg)
{
    // Reads at most VX_ARG_MAX_SIZE bytes. With a size of 4, "abc" finds its terminator at index 3
    // and is short enough, while "abcd" runs the whole loop and counts as too long.
    for (size_t i = 0; i < VX_ARG_MAX_SIZE; ++i) {
        if (arg[i] == '\0')
            return false;
    }
    return true;
}

// Copies an argument already known to be shorter than the buffer.
void takeName(char *outLogName, const char *arg)
{
    // The argument is passed through "%s" so that a '%' in a file name is copied as text and not
    // read as a format directive; snprintf always terminates the buffer.
    snprintf(outLogName, VX_OUTLOG_NAME_SIZE, "%s", arg);
}

// A grammar row that asks for a generated name: 0 with it, or 11 when it cannot be made.
int takeGenerated(char *outLogName, const char *funcName)
{
    // On failure the buffer is emptied, so the caller never sees a partly written name.
    if (vxl_makOutLogFileName(outLogName) != VX_RC_OK) {
        outLogName[0] = '\0';
        vxg_outTraceLog("ファイル名自動生成エラー", funcName);
        return VX_RC_ARGOUTLOG;
    }
    return VX_RC_OK;
}

// The steps both grammars share: no argc at all, no argument (noArgs traced, a generated
// name), and a single argument that is too long or "-h". True with *rc when one of them
// decided; false leaves the rest of the grammar to the caller.
bool decidedAlike(int argc, char **argv, char *outLogName, const char *funcName, const char *noArgs,
                  int *rc)
{
    // Emptied first, so every early return leaves an empty name unless a generated one was
    // written.
    outLogName[0] = '\0';
    // Without even argv[0] neither grammar applies, so this is VX_RC_NG and not one of the
    // argument codes the frame answers with a message.
    if (argc <= 0) {
        vxg_outTraceLog("ありえない引数。iArgc=0", funcName);
        *rc = VX_RC_NG;
        return true;
    }
    if (argc == 1) {
        vxg_outTraceLog(noArgs, funcName);
        *rc = takeGenerated(outLogName, funcName);
        return true;
    }
    // The length check comes before strcmp, so the comparison only ever sees a terminated, bounded
    // argument. "-h" is taken here, ahead of either grammar's own rules, so in the driver it never
    // reaches the letter check.
    if (argc == 2) {
        if (tooLong(argv[1])) {
            vxg_outTraceLog("引数サイズオーバー", funcName);
            *rc = VX_RC_ARGERROR;
            return true;
        }
        if (strcmp(argv[1], "-h") == 0) {
            vxg_outTraceLog("-hのみ", funcName);
            *rc = VX_RC_ARGHELP;
            return true;
        }
    }
    // For argc of 3 or more nothing was checked yet, so callers must test lengths themselves.
    return false;
}

// The letters after the '-' of option: none at all is 9, a letter no sub-command has is 10
// (badLetter traced). 0 when they are all known.
int checkLetters(const char *option, const char *funcName, const char *badLetter)
{
    // A bare "-" is an argument error (VX_RC_ARGERROR), not an unknown option.
    if (option[1] == '\0') {
        vxg_outTraceLog("オプション文字無しエラー", funcName);
        return VX_RC_ARGERROR;
    }
    // Every letter is tested on its own: "-xy" passes only when both x and y are option letters of
    // some sub-command.
    if (vxl_chkOptString(option + 1) != VX_RC_OK) {
        vxg_outTraceLog(badLetter, funcName);
        return VX_RC_ARGOPTION;
    }
    return VX_RC_OK;
}

// The option lines of the driver's help, once the suite INI path is known.
int printOptLines(const char *ini, int mode)
{
    // Trace records go out under the public entry's name, not this helper's.
    static const char F[] = "vxl_dspOptHelpStringEx";
    char value[VX_INI_BUF_SIZE];
    char name[VX_INI_BUF_SIZE];
    int32_t count = 0;
    if (vxl_readIniCount(ini, "CmdList", "CmdNumber", &count, F, "サブコマンド数取得エラー",
                         "サブコマンド数フォーマットエラー") != VX_RC_OK)
        return VX_RC_FORMAT;
    // Sub-commands are numbered from 1, so a count of 0 prints nothing and still returns OK. Any
    // failed read stops at once with VX_RC_FORMAT, and lines already printed stay on the screen.
    for (int32_t i = 1; i <= count; ++i) {
        if (vxl_readSubCmdName(ini, i, name, F, "サブコマンド名取得エラー") != VX_RC_OK)
            return VX_RC_FORMAT;
        // Mode 1 lists only default sub-commands: a DefaultFlg starting with '0' is skipped, and
        // any other value, even an empty one, is listed.
        if (mode == 1) {
            if (vxg_readIniString(name, value, "DefaultFlg", ini) != VX_RC_OK) {
                vxg_outTraceLog("サブコマンドデフォルトフラグ取得エラー", F);
                return VX_RC_FORMAT;
            }
            if (value[0] == '0') {
                vxg_outTraceLog("デフォルト実施しないコマンドスキップ", F);
                continue;
            }
        }
        vxg_outStdString("\t");
        // Only mode 0 adds the option column. Any mode other than 0 or 1 prints every sub-command
        // with its comment alone.
        if (mode == 0) {
            if (vxg_readIniString(name, value, "Opt", ini) != VX_RC_OK) {
                vxg_outTraceLog("サブコマンドオプション取得エラー", F);
                return VX_RC_FORMAT;
            }
            vxg_outStdString("%s\t", value);
        }
        if (vxg_readIniString(name, value, "Comment", ini) != VX_RC_OK) {
            vxg_outTraceLog("サブコマンドコメント取得エラー", F);
            return VX_RC_FORMAT;
        }
        vxg_outStdString("%s\n", value);
    }
    return VX_RC_OK;
}

int driverHelp()
{
    static const char F[] = "vxg_dspCmdLineHelp";
    char letters[VX_INI_BUF_SIZE];
    // The usage line shows the options of all sub-commands joined after a single '-'.
    if (vxg_getOptChkStringEx(letters, 0) != VX_RC_OK) {
        vxg_outTraceLog("チェック用文字列作成エラー", F);
        return VX_RC_NG;
    }
    vxg_outStdString("\n");
    vxg_outStdString("本コマンドは、さまざまな定義に対するチェックを行い、チェック結果を表示します。\n");
    vxg_outStdString("\n");
    vxg_outStdString("%s [%s] | [%s [出力ログファイル名]] | [-%s [出力ログファイル名]] | "
                     "[出力ログファイル名]\n",
                     kDriverName, "-h", "-a", letters);
    vxg_outStdString("\n");
    vxg_outStdString("%s\t当ツールの使用方法が表示されます。\n", "-h");
    vxg_outStdString("\n");
    vxg_outStdString("%s\t当ツールでチェック可能な全ての定義のチェックを実施します。\n", "-a");
    vxg_outStdString("\n");
    vxg_outStdString("-%s\tチェックを行う定義を指定します。\n", letters);
    vxg_outStdString("\n");
    if (vxl_dspOptHelpStringEx(0) != VX_RC_OK) {
        vxg_outTraceLog("オプション一覧標準出力エラー", F);
        return VX_RC_NG;
    }
    vxg_outStdString("\n");
    vxg_outStdString("出力ログファイル名\tチェック結果を出力するログファイル名を指定します。\n");
    vxg_outStdString("\n");
    vxg_outStdString("＊定義を指定しなかった場合、以下の定義のチェックを実施します。\n");
    vxg_outStdString("\n");
    if (vxl_dspOptHelpStringEx(1) != VX_RC_OK) {
        vxg_outTraceLog("オプション一覧標準出力エラー", F);
        return VX_RC_NG;
    }
    vxg_outStdString("\n");
    return VX_RC_OK;
}

int checkProgramHelp()
{
    static const char F[] = "vxg_dspCmdLineHelp";
    // With no program name, the empty string is used both as the INI section and in the usage
    // line.
    const char *program = g_vxFrame.programName != nullptr ? g_vxFrame.programName : "";
    char comment[VX_INI_BUF_SIZE];
    if (vxl_getIniPrm("Comment", program, comment) != VX_RC_OK) {
        vxg_outTraceLog("コマンドコメント取得エラー", "vxg_getComComment");
        vxg_outTraceLog("コマンドコメント取得エラー", F);
        return VX_RC_NG;
    }
    vxg_outStdString("\n");
    vxg_outStdString("本コマンドは、%sを行い、チェック結果を表示します。\n", comment);
    vxg_outStdString("\n");
    vxg_outStdString("%s [%s] | [出力ログファイル名] \n", program, "-h");
    vxg_outStdString("\n");
    vxg_outStdString("%s\t\t\t当ツールの使用方法が表示されます。\n", "-h");
    vxg_outStdString("出力ログファイル名\tチェック結果を出力するログファイル名を指定します。\n");
    vxg_outStdString("\n");
    return VX_RC_OK;
}

// The proof that the output log can be opened for appending. Only a file that this proof
// created itself is removed again, so an existing log, a folder or a device is never lost.
bool outLogOpens(const char *name)
{
    FILE *fp = nullptr;
    // The probe depends on what already exists at the path, so a probe can never truncate or
    // delete a file that was there before.
    switch (vxp_fileKind(name)) {
    case VXP_KIND_DIR:
        return false;
    case VXP_KIND_NONE:
        fp = vxp_fcreateNew(name, nullptr);
        if (fp == nullptr)
            return false;
        fclose(fp);
        vxp_remove(name);
        return true;
    default:
        // Mode "a" opens without truncating, so an existing log keeps its contents.
        fp = vxp_fopen(name, "a", nullptr);
        if (fp == nullptr)
            return false;
        fclose(fp);
        return true;
    }
}

} // namespace

int vxl_makOutLogFileName(char *outLogName)
{
    static const char F[] = "vxl_makOutLogFileName";
    const char *base = g_vxFrame.basePath;
    const char *program = g_vxFrame.programName;
    // Both frame fields must already be set; the same trace text is used for this case as for an
    // overlong name.
    if (base == nullptr || program == nullptr) {
        vxg_outTraceLog("出力ログファイル名文字数限界突破エラー", F);
        return VX_RC_NG;
    }
    VxpTime t;
    vxp_localTime(&t);
    char stamp[96];
    // The year is printed unpadded and every later field with at least two digits, so month 3 and
    // day 7 give "0307".
    snprintf(stamp, sizeof stamp, "%ld%02ld%02ld%02ld%02ld%02ld", (long)t.year, (long)t.month,
             (long)t.day, (long)t.hour, (long)t.minute, (long)t.second);
    // The 4 is ".log" and the 2 cover the separator and the terminator. Only a total below
    // VX_OUTLOG_NAME_SIZE is accepted, so snprintf never cuts the name.
    if (strlen(base) + strlen(program) + strlen(stamp) + 4 + 2 >= VX_OUTLOG_NAME_SIZE) {
        vxg_outTraceLog("出力ログファイル名文字数限界突破エラー", F);
        return VX_RC_NG;
    }
    snprintf(outLogName, VX_OUTLOG_NAME_SIZE, "%s%c%s%s.log", base, '\\', program, stamp);
    return VX_RC_OK;
}

int vxl_chkOptString(const char *letters)
{
    static const char F[] = "vxl_chkOptString";
    char list[VX_INI_BUF_SIZE];
    // The allowed letters are rebuilt from the INI on each call, not cached.
    if (vxg_getOptChkStringEx(list, 0) != VX_RC_OK) {
        vxg_outTraceLog("チェック用文字列作成エラー", F);
        return VX_RC_NG;
    }
    size_t listLen = strlen(list);
    // An empty string passes, and a letter may repeat. Searching with memchr over listLen means
    // the terminator can never count as a match.
    for (const char *p = letters; *p != '\0'; ++p) {
        if (memchr(list, *p, listLen) == nullptr) {
            vxg_outTraceLog("チェックエラー", F);
            return VX_RC_FORMAT;
        }
    }
    return VX_RC_OK;
}

int vxl_chkCmdLineArgs_main(int argc, char **argv, char *outLogName)
{
    static const char F[] = "vxl_chkCmdLineArgs_main";
    int rc = VX_RC_OK;
    if (decidedAlike(argc, argv, outLogName, F, "引数なし。デフォルト指定チェック実行", &rc))
        return rc;
    if (argc == 2) {
        const char *arg = argv[1];
        if (strcmp(arg, "-a") == 0) {
            vxg_outTraceLog("-aのみ", F);
            return takeGenerated(outLogName, F);
        }
        // A bare "-" gets here and is refused by checkLetters.
        if (arg[0] == '-') {
            vxg_outTraceLog("コマンドオプションのみ", F);
            rc = checkLetters(arg, F, "無効なオプションが指定されました");
            if (rc != VX_RC_OK)
                return rc;
            return takeGenerated(outLogName, F);
        }
        vxg_outTraceLog("ファイル名のみ指定", F);
        takeName(outLogName, arg);
        return VX_RC_OK;
    }
    if (argc == 3) {
        const char *first = argv[1];
        const char *second = argv[2];
        // Both arguments are checked here because decidedAlike only checks lengths when argc is 2.
        if (tooLong(first) || tooLong(second)) {
            vxg_outTraceLog("引数サイズオーバー", F);
            return VX_RC_ARGERROR;
        }
        // Together with the next test this requires exactly one option and one file name, in
        // either order.
        if (first[0] == '-' && second[0] == '-') {
            vxg_outTraceLog("２つとも'-'で始まる場合、エラー", F);
            return VX_RC_ARGERROR;
        }
        if (first[0] != '-' && second[0] != '-') {
            vxg_outTraceLog("２つとも'-'で始まらない場合、エラー", F);
            return VX_RC_ARGERROR;
        }
        // "-h" next to a file name is an error, unlike "-h" given alone.
        if (strcmp(first, "-h") == 0 || strcmp(second, "-h") == 0) {
            vxg_outTraceLog("-h指定の場合、エラー", F);
            return VX_RC_ARGERROR;
        }
        bool optionFirst = first[0] == '-';
        const char *option = optionFirst ? first : second;
        const char *name = optionFirst ? second : first;
        if (strcmp(option, "-a") == 0) {
            vxg_outTraceLog("-a＆ファイル名", F);
            takeName(outLogName, name);
            return VX_RC_OK;
        }
        vxg_outTraceLog("コマンドオプション＆ファイル名", F);
        // The trace text records which argv slot held the rejected option.
        rc = checkLetters(option, F,
                          optionFirst ? "オプションチェックエラー&iArgv[1][1]"
                                      : "オプションチェックエラー&iArgv[2][1]");
        if (rc != VX_RC_OK)
            return rc;
        takeName(outLogName, name);
        return VX_RC_OK;
    }
    // Reached for argc of 4 or more.
    vxg_outTraceLog("引数が３つ以上エラー", F);
    return VX_RC_ARGERROR;
}

int vxl_chkSubCmdLineArgs_sub(int argc, char **argv, char *outLogName)
{
    static const char F[] = "vxl_chkSubCmdLineArgs_sub";
    int rc = VX_RC_OK;
    if (decidedAlike(argc, argv, outLogName, F, "引数なし。自動生成ファイル名で実行。", &rc))
        return rc;
    if (argc == 2) {
        const char *arg = argv[1];
        // A sub-command takes no options at all, not even "-a"; a leading '-' is always an
        // argument error.
        if (arg[0] == '-') {
            vxg_outTraceLog("サブコマンドにコマンドオプションはエラー", F);
            return VX_RC_ARGERROR;
        }
        vxg_outTraceLog("サブコマンドでファイル名のみ指定", F);
        takeName(outLogName, arg);
        return VX_RC_OK;
    }
    // Any second argument after the file name is refused.
    vxg_outTraceLog("引数が２つ以上エラー", F);
    return VX_RC_ARGERROR;
}

int vxg_chkCmdLineArgs(int argc, char **argv, char *outLogName)
{
    static const char F[] = "vxg_chkCmdLineArgs";
    int rc = isDriver() ? vxl_chkCmdLineArgs_main(argc, argv, outLogName)
                        : vxl_chkSubCmdLineArgs_sub(argc, argv, outLogName);
    // The log is probed only after the grammar accepted the arguments; a help request or an error
    // returns before any file is touched.
    if (rc != VX_RC_OK)
        return rc;
    // The name may come from the user or be generated; either way it must open, or the result is
    // VX_RC_ARGOUTLOG.
    if (!outLogOpens(outLogName)) {
        vxg_outTraceLog("[出力ログファイルアクセスエラー]", F);
        vxg_outTraceLog(outLogName, F);
        return VX_RC_ARGOUTLOG;
    }
    return VX_RC_OK;
}

int vxl_dspOptHelpStringEx(int mode)
{
    char *ini = nullptr;
    // The path is malloc'd by vxl_memINIFilePath and freed after printing, whether printing
    // succeeded or not.
    if (vxl_memINIFilePath(&ini) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", "vxl_dspOptHelpStringEx");
        return VX_RC_MEMORY;
    }
    int rc = printOptLines(ini, mode);
    free(ini);
    return rc;
}

int vxg_dspCmdLineHelp(void)
{
    // The help chosen follows the same program-name test as the grammar in vxg_chkCmdLineArgs.
    return isDriver() ? driverHelp() : checkProgramHelp();
}
