// Command capture and child processes.
#include "vx/process.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/linereader.h"
#include "vx/trace.h"

int vxg_getFileType(const char *path)
{
    // Any other answer from vxp_fileKind, including one for a missing path, maps to
    // VX_RC_NOTFOUND.
    switch (vxp_fileKind(path)) {
    case VXP_KIND_FILE:
        return VX_RC_ISFILE;
    case VXP_KIND_DIR:
        return VX_RC_ISDIR;
    case VXP_KIND_OTHER:
        return VX_RC_ISOTHER;
    default:
        return VX_RC_NOTFOUND;
    }
}

void vxg_delFileRetry(const char *path)
{
    // Stops as soon as the path is no longer a regular file. After the last attempt the file may
    // still be there, so callers check again themselves.
    for (int i = 0; i < VX_DELETE_ATTEMPTS; ++i) {
        if (vxg_getFileType(path) != VX_RC_ISFILE)
            return;
        vxp_remove(path);
        vxp_sleep(VX_DELETE_PAUSE_MS);
    }
}

char *vxl_makTraceFilePath(const char *name, const char *suffix)
{
    const char *base = g_vxFrame.basePath;
    if (base == nullptr || name == nullptr)
        return nullptr;
    // The separators, "trace" and the terminator take 8 bytes, so 13 leaves 5 spare. Base "C:\x",
    // name "a" and suffix ".flg" need 4+1+4+13 = 22 bytes for the 17-character "C:\x\trace\a.flg".
    size_t room = strlen(base) + strlen(name) + strlen(suffix) + 13;
    char *path = (char *)malloc(room);
    if (path == nullptr)
        return nullptr;
    snprintf(path, room, "%s%c%s%c%s%s", base, '\\', "trace", '\\', name, suffix);
    return path;
}

int vxl_clrLeftFile(const char *path, const char *funcName, const char *leftover,
                    const char *stuck, const char *cleared)
{
    // 1 means the path is free: nothing was there, or it was removed. A directory at the path also
    // counts as free.
    if (vxg_getFileType(path) != VX_RC_ISFILE)
        return 1;
    vxg_outTraceLogEx(funcName, "%s[%s]", leftover, path);
    vxg_delFileRetry(path);
    if (vxg_getFileType(path) == VX_RC_ISFILE) {
        vxg_outTraceLogEx(funcName, "%s[%s]", stuck, path);
        return 0;
    }
    vxg_outTraceLog(cleared, funcName);
    return 1;
}

namespace {

// Why a program path or word that vxp_cp932Flaw finds flawed is not started: the end of its
// trace record, after what it names. NULL for a whole word.
const char *cp932Refusal(int flaw)
{
    // Any code not listed, including "no flaw", gives NULL, and the caller then starts the
    // program.
    switch (flaw) {
    case VXP_CP932_ENDS_IN_LEAD:
        return "が2バイト文字の途中で終わるため起動しない";
    case VXP_CP932_BAD_PAIR:
        return "に2バイト文字にならないバイトの組を含むため起動しない";
    case VXP_CP932_CHANGED:
        return "にコードページ932の変換で変わるバイトの組を含むため起動しない";
    }
    return nullptr;
}

} // namespace

int vxg_makProcCmd(VxProcCmd *cmd, const char *program, const char *const *args,
                   unsigned flags)
{
    static const char F[] = "vxg_makProcCmd";
    // Cleared first, so a refused build leaves an empty command, not the previous one.
    cmd->line.clear();
    cmd->traced.clear();
    cmd->hidden = false;
    // The path is wrapped in double quotes below, so a quote inside it would end the path early.
    if (strchr(program, '"') != nullptr) {
        vxg_outTraceLogEx(F, "プログラムパスに「\"」を含むため起動しない[%s]", program);
        return VX_RC_NG;
    }
    if (const char *why = cp932Refusal(vxp_cp932Flaw(program))) {
        vxg_outTraceLogEx(F, "プログラムパス%s[%s]", why, program);
        return VX_RC_NG;
    }
    std::string line = "\"";
    line += program;
    line += '"';
    std::string traced = line;
    bool hidden = false;
    bool community = false;  // the word before was "-c"
    unsigned n = 0;
    for (const char *const *arg = args; arg != nullptr && *arg != nullptr; ++arg) {
        ++n;
        // The refusal names the word's place only: the word may be a community.
        if (const char *why = cp932Refusal(vxp_cp932Flaw(*arg))) {
            vxg_outTraceLogEx(F, "引数[%u]%s", n, why);
            return VX_RC_NG;
        }
        const int always = (flags & VX_PROC_QUOTE_ALL) != 0;
        // The first call, with no buffer, measures the quoted word; the +1 leaves room for a
        // terminator. The second call's return trims the string to what was written.
        std::string quoted(vxp_quoteArgEx(*arg, always, nullptr, 0) + 1, '\0');
        quoted.resize(vxp_quoteArgEx(*arg, always, &quoted[0], quoted.size()));
        line += ' ';
        line += quoted;
        if (!community) {
            traced += ' ';
            traced += quoted;
        }
        // Only the word directly after "-c" is kept out of traced. For "-c", "pub", "x", the word
        // "pub" is hidden. A second "-c" in a row is hidden itself and doesn't hide the word after
        // it. A trailing "-c" still sets hidden.
        community = strcmp(*arg, "-c") == 0 && !community;
        hidden = hidden || community;
    }
    const size_t room = (flags & VX_PROC_LONG_LINE) ? (size_t)VX_PROC_LONG_CMD_SIZE
                                                    : (size_t)VX_PROC_CMD_SIZE;
    // The line must stay below the room. A room of 10 allows 9 characters, leaving one for a
    // terminator.
    if (line.size() >= room) {
        vxg_outTraceLogEx(F, "コマンドライン長超過[%lu]", (unsigned long)line.size());
        return VX_RC_NG;
    }
    // The command changes only on success.
    cmd->line.swap(line);
    cmd->traced.swap(traced);
    cmd->hidden = hidden;
    return VX_RC_OK;
}

int vxg_runSysCom(const char *cmdline)
{
    static const char F[] = "vxg_runSysCom";
    vxg_outTraceLog("[システムコマンド実施]", F);
    vxg_outTraceLog(cmdline, F);
    // Our own buffered console text must come out before the command's.
    fflush(stdout);
    // The raw result is returned; only the trace reads it.
    int rc = vxp_system(cmdline);
    vxg_outTraceLogEx(F, "[command復帰値]=[%d]", rc);
    return rc;
}

int vxg_opnSComTmpFileEx(const char *name, FILE **stream, const VxProcCmd *command,
                         int *exitCode, VxCaptureForm form)
{
    static const char F[] = "vxg_opnSComTmpFileEx";
    *stream = nullptr;

    char *path = vxl_makTraceFilePath(name, "");
    if (path == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", F);
        return VX_RC_MEMORY;
    }

    // A leftover capture that can't be removed stops the run before anything is started.
    if (!vxl_clrLeftFile(path, F, "テンポラリファイル残存",
                         "■二重起動 又は テンポラリファイルロック エラー■",
                         "テンポラリファイル消去成功")) {
        free(path);
        return VX_RC_REMOVE;
    }

    // Both forms send the output to the same path. The shell form quotes the path so that blanks
    // in it survive.
    if (form == VX_CAPTURE_PROCESS) {
        *exitCode = vxl_runProc_WIN(command, path);
    } else {
        std::string line = command->line;
        line += " > \"";
        line += path;
        line += '"';
        *exitCode = vxg_runSysCom(line.c_str());
    }

    long err = 0;
    // Opened only after the command has finished. *exitCode is already set even when this fails.
    FILE *fp = vxp_fopen(path, "r", &err);
    if (fp == nullptr) {
        vxg_outTraceLogEx(F, "ファイルオープンエラー[%s]", path);
        free(path);
        return VX_RC_FILEOPEN;
    }
    *stream = fp;
    free(path);
    return VX_RC_OK;
}

namespace {

// An open capture of a program that always prints: nothing at all means its output went
// nowhere (a full disk), which must not read as "nothing found". 0 with the stream back at its
// start; -1 (traced under funcName) with the file closed and removed.
int vxl_refuseEmpty(FILE **stream, const char *name, const char *funcName)
{
    // Reads one byte, then rewinds, so the scan still sees the whole output.
    if (fgetc(*stream) == EOF) {
        vxg_outTraceLogEx(funcName, "コマンド実行結果が空[%s]", name);
        vxg_cloSComTmpFile(stream, name);
        return VX_RC_NG;
    }
    rewind(*stream);
    return VX_RC_OK;
}

}  // namespace

int vxg_opnSysComTmpFile(const char *name, FILE **stream, const char *program,
                         const char *const *args, int *exitCode)
{
    static const char F[] = "vxg_opnSysComTmpFile";
    *stream = nullptr;
    char dir[VX_PROC_CMD_SIZE];
    // The program is looked up only in the system folder, so the caller passes just its file name.
    long err = vxp_getSystemDir(dir, sizeof dir);
    if (err != 0) {
        vxg_outTraceLogEx(F, "システムフォルダ取得エラー[%ld]", err);
        return VX_RC_NG;
    }
    std::string path = std::string(dir) + "\\" + program;
    VxProcCmd cmd;
    if (vxg_makProcCmd(&cmd, path.c_str(), args) != VX_RC_OK)
        return VX_RC_NG;
    int rc = vxg_opnSComTmpFileEx(name, stream, &cmd, exitCode, VX_CAPTURE_PROCESS);
    if (rc != VX_RC_OK)
        return rc;
    // System programs are always checked for empty output. Other commands are checked only when
    // the rules ask (see vxl_runCapture).
    return vxl_refuseEmpty(stream, name, F);
}

int vxg_cloSComTmpFile(FILE **stream, const char *name)
{
    if (*stream != nullptr) {
        fclose(*stream);
        *stream = nullptr;
    }
    char *path = vxl_makTraceFilePath(name, "");
    if (path == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", "vxg_cloSComTmpFile");
        return VX_RC_MEMORY;
    }
    vxg_delFileRetry(path);
    free(path);
    return VX_RC_OK;
}

int vxl_runCapture(const char *name, const VxProcCmd *command, const char *sysProgram,
                   const char *const *sysArgs, const VxCaptureRules &rules, VxCaptureScan scan,
                   void *context)
{
    FILE *out = nullptr;
    int exitCode = 0;
    int rc = command != nullptr
                 ? vxg_opnSComTmpFileEx(name, &out, command, &exitCode, VX_CAPTURE_PROCESS)
                 : vxg_opnSysComTmpFile(name, &out, sysProgram, sysArgs, &exitCode);
    if (rc == VX_RC_OK && command != nullptr && rules.mustPrint)
        rc = vxl_refuseEmpty(&out, name, "vxl_runCapture");
    if (rc != VX_RC_OK) {
        vxg_outTraceLog(rules.openError, name);
        // A VX_RC_NG from any step maps to rules.noOutputResult. That covers an empty capture, a
        // refused command line or an unreadable system folder. Every other failure is reported as
        // VX_RC_FILEOPEN.
        return rc == VX_RC_NG ? rules.noOutputResult : VX_RC_FILEOPEN;
    }
    int result;
    // vxl_runProc_WIN gives VX_RC_NG when the child never starts, so that counts here as a nonzero
    // exit. Without exitError, the scan runs whatever the exit code.
    if (rules.exitError != nullptr && exitCode != 0) {
        if (rules.exitCodeShown)
            vxg_outTraceLogEx(name, "%s[%d]", rules.exitError, exitCode);
        else
            vxg_outTraceLog(rules.exitError, name);
        result = VX_RC_NG;
    } else {
        result = scan(out, context);
    }
    // The capture is closed and removed whether or not it was scanned.
    vxg_cloSComTmpFile(&out, name);
    return result;
}

int vxg_chkAnswerLine(FILE *stream, const char *marker, const char *funcName)
{
    // Every line read is traced until the marker turns up anywhere in one.
    VxLineReader reader(stream, VX_LINE_NONEMPTY, funcName);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        vxg_outTraceLog(line, funcName);
        if (strstr(line, marker) != nullptr)
            return VX_RC_OK;
    }
    // Running out of lines means no answer; a memory failure keeps its own code.
    return reader.result == VX_LINE_END ? VX_RC_NOANSWER : reader.result;
}

int vxl_runProc_WIN(const VxProcCmd *command, const char *outFile)
{
    static const char F[] = "vxl_runProc_WIN";
    VxpFile target = nullptr;
    if (outFile != nullptr) {
        // The output file is created before the start, and a failure here means the child never
        // runs.
        long err = vxp_createOutFile(outFile, &target);
        if (err != 0) {
            vxg_outTraceLogEx(F, "CreateFileエラー[%ld]", err);
            return VX_RC_NG;
        }
    }

    vxg_outTraceLog("[プロセス実施]", F);
    // A capture's line is traced as it stood before its redirection, blank included; a line
    // with a community as its words without it.
    std::string shown = command->traced;
    if (outFile != nullptr && !command->hidden)
        shown += ' ';
    vxg_outTraceLog(shown.c_str(), F);

    // Stays VX_RC_NG when the start or the wait fails.
    int result = VX_RC_NG;
    // Our own buffered console text must come out before the child's.
    fflush(stdout);
    VxpProc proc = nullptr;
    long err = vxp_procStart(command->line.c_str(), target, &proc);
    if (err != 0) {
        vxg_outTraceLogEx(F, "CreateProcessエラー[%ld]", err);
    } else {
        for (;;) {
            int running = 0;
            int code = 0;
            // Polls until the child ends, with no overall limit. Only an exit or a wait failure
            // leaves the loop.
            long perr = vxp_procWait(proc, VX_CHILD_POLL_MS, &running, &code);
            if (perr != 0) {
                // Without an answer the child can never be seen to end: stop waiting.
                vxg_outTraceLogEx(F, "GetExitCodeProcessエラー[%ld]", perr);
                break;
            }
            if (!running) {
                result = code;
                vxg_outTraceLogEx(F, "[復帰値]=[%d]", result);
                break;
            }
        }
        long processErr = 0;
        long threadErr = 0;
        // The handles are closed after a wait failure too.
        vxp_procClose(proc, &processErr, &threadErr);
        if (processErr != 0)
            vxg_outTraceLogEx(F, "CloseHandle aPI.hProcess[%ld]", processErr);
        if (threadErr != 0)
            vxg_outTraceLogEx(F, "CloseHandle aPI.hThread[%ld]", threadErr);
    }

    if (target != nullptr) {
        // Flushed and closed before returning, so that the caller's reopen by path sees all of the
        // child's output.
        long ferr = vxp_flushOutFile(target);
        if (ferr != 0)
            vxg_outTraceLogEx(F, "FlushFileBuffers aFileH[%ld]", ferr);
        ferr = vxp_closeOutFile(target);
        if (ferr != 0)
            vxg_outTraceLogEx(F, "CloseHandle aFileH[%ld]", ferr);
    }
    return result;
}

int vxg_runSubCommand(const char *outLogPath, const char *name)
{
    const char *base = g_vxFrame.basePath;
    char *program = nullptr;
    size_t room = 0;
    if (base != nullptr && outLogPath != nullptr && name != nullptr) {
        // Two separators, "bin" and the terminator need exactly 6 bytes.
        room = strlen(base) + strlen(name) + 6;
        program = (char *)malloc(room);
    }
    if (program == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", "vxg_runSubCommand");
        return VX_RC_MEMORY;
    }
    snprintf(program, room, "%s%c%s%c%s", base, '\\', "bin", '\\', name);
    // The log path goes in double quotes, as it always has; however it is spelled, it stays
    // the child's one argument and names no file of this start.
    const char *const args[] = {outLogPath, nullptr};
    VxProcCmd cmd;
    // VX_PROC_QUOTE_ALL quotes the log path even without blanks, and VX_PROC_LONG_LINE allows the
    // longer command limit.
    int built = vxg_makProcCmd(&cmd, program, args, VX_PROC_QUOTE_ALL | VX_PROC_LONG_LINE);
    free(program);
    if (built != VX_RC_OK)
        return VX_RC_NG;
    // With no output file, the child's exit code, or VX_RC_NG, is the result.
    return vxl_runProc_WIN(&cmd, nullptr);
}
