// vxaudit: the driver. Runs the check program of each option letter once, in the order the
// letters are given, and folds their exit codes into the result of the whole run.
#include <stdio.h>
#include <string.h>

#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/process.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

// Room of the letter string and of the set of letters already run.
enum { VX_LETTERS_SIZE = 4096 };

int vxl_getOptString(int argc, char **argv, char *letters);

namespace {

// The command line as main received it; the start sequence has already validated it.
int g_argc;
char **g_argv;

void copyLetters(char *letters, const char *option)
{
    snprintf(letters, VX_LETTERS_SIZE, "%s", option + 1);
}

// The letter list of every sub-command (defaultOnly 0) or of those run by default (1), with
// the choice and a failure traced in the caller's texts.
int listLetters(char *letters, const char *F, int32_t defaultOnly, const char *choice,
                const char *failure)
{
    vxg_outTraceLog(choice, F);
    if (vxg_getOptChkStringEx(letters, defaultOnly) != 0) {
        vxg_outTraceLog(failure, F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

int allLetters(char *letters, const char *F)
{
    return listLetters(letters, F, 0, "-a指定", "全コマンドオプション文字列取得失敗");
}

int defaultLetters(char *letters, const char *F)
{
    return listLetters(letters, F, 1, "コマンドオプション指定なし",
                       "デフォルトチェックコマンドオプション文字列取得失敗");
}

// Folds one check program's exit code into the combined result: a failure sticks.
int fold(int combined, int childResult)
{
    if (childResult == VX_RC_OK)
        return combined;
    if (childResult == VX_RC_FINDINGS)
        return combined == VX_RC_OK ? VX_RC_FINDINGS : combined;
    return VX_RC_REPORTED;
}

int driverWork(const char *outLog, VxInstallInfo *info)
{
    static const char F[] = "main";
    static char letters[VX_LETTERS_SIZE];
    static char done[VX_LETTERS_SIZE];
    static char opt[VX_INI_BUF_SIZE];
    static char name[VX_INI_BUF_SIZE];

    if (vxl_getOptString(g_argc, g_argv, letters) != 0) {
        vxg_outTraceLog("オプション文字列取得エラー", F);
        return VX_RC_NG;
    }
    int32_t count = 0;
    if (vxg_getCommandNum(&count) != 0) {
        vxg_outTraceLog("コマンド数取得エラー", F);
        return VX_RC_NG;
    }

    size_t ndone = 0;
    int combined = VX_RC_OK;
    for (size_t k = 0; letters[k] != '\0'; ++k) {
        const char c = letters[k];
        if (memchr(done, c, ndone) != nullptr) {
            vxg_outTraceLogEx(F, "実施済み文字[%c]", c);
            continue;
        }
        for (int32_t i = 1; i <= count; ++i) {
            if (vxg_getComOptName(opt, name, i) != 0) {
                vxg_outTraceLog("コマンド名とオプション文字取得エラー", F);
                return VX_RC_NG;
            }
            // Only the first byte of Opt selects.
            if (opt[0] != c)
                continue;
            combined = fold(combined, vxg_runSubCommand(outLog, name));
            done[ndone++] = c;
            break;
        }
    }

    int rc;
    if (combined == VX_RC_REPORTED)
        rc = vxg_outSysMessage("00005");
    else if (combined == VX_RC_FINDINGS)
        rc = vxg_outSysMessage("00004", outLog);
    else
        rc = vxg_outSysMessage("00003");
    if (rc != 0 || vxg_outSysMessage("00002") != 0)
        return VX_RC_NG;
    return combined;
}

} // namespace

// The option letters of this run from the command line that the start sequence accepted.
// 0 with letters filled (VX_LETTERS_SIZE bytes), or -1.
int vxl_getOptString(int argc, char **argv, char *letters)
{
    static const char F[] = "vxl_getOptString";
    letters[0] = '\0';
    switch (argc) {
    case 1:
        return defaultLetters(letters, F);
    case 2:
        if (strcmp(argv[1], "-a") == 0)
            return allLetters(letters, F);
        if (argv[1][0] == '-') {
            vxg_outTraceLog("コマンドオプション", F);
            copyLetters(letters, argv[1]);
            return VX_RC_OK;
        }
        return defaultLetters(letters, F);
    case 3:
        if (strcmp(argv[1], "-a") == 0 || strcmp(argv[2], "-a") == 0)
            return allLetters(letters, F);
        vxg_outTraceLog("コマンドオプション", F);
        copyLetters(letters, argv[1][0] == '-' ? argv[1] : argv[2]);
        return VX_RC_OK;
    default:
        vxg_outTraceLog("引数チェックを行ってるのでありえない", F);
        return VX_RC_NG;
    }
}

int main(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
    return vxg_runProgram(argc, argv, "00001", driverWork);
}
