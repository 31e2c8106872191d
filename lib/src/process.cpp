// Command capture and child processes.
#include "vx/process.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "vx/linereader.h"
#include "vx/strings.h"
#include "vx/trace.h"

int vxg_getFileType(const char *path)
{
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

int vxg_makProcCmd(char *out, const char *program, const char *const *args)
{
    static const char F[] = "vxg_makProcCmd";
    out[0] = '\0';
    if (strchr(program, '"') != nullptr) {
        vxg_outTraceLogEx(F, "プログラムパスに「\"」を含むため起動しない[%s]", program);
        return VX_RC_NG;
    }
    std::string line = "\"";
    line += program;
    line += '"';
    for (const char *const *arg = args; arg != nullptr && *arg != nullptr; ++arg) {
        std::string quoted(vxp_quoteArg(*arg, nullptr, 0) + 1, '\0');
        quoted.resize(vxp_quoteArg(*arg, &quoted[0], quoted.size()));
        line += ' ';
        line += quoted;
    }
    if (line.size() >= VX_PROC_CMD_SIZE) {
        vxg_outTraceLogEx(F, "コマンドライン長超過[%lu]", (unsigned long)line.size());
        return VX_RC_NG;
    }
    memcpy(out, line.c_str(), line.size() + 1);
    return VX_RC_OK;
}

int vxg_runSysCom(const char *cmdline)
{
    static const char F[] = "vxg_runSysCom";
    vxg_outTraceLog("[システムコマンド実施]", F);
    vxg_outTraceLog(cmdline, F);
    // Our own buffered console text must come out before the command's.
    fflush(stdout);
    int rc = vxp_system(cmdline);
    vxg_outTraceLogEx(F, "[command復帰値]=[%d]", rc);
    return rc;
}

namespace {

struct SplitArgs {
    std::vector<std::string> args;
};

void collectArg(const char *arg, size_t len, void *ctx)
{
    static_cast<SplitArgs *>(ctx)->args.emplace_back(arg, len);
}

// The command line as the trace shows it: the word after a "-c" option (an SNMP community)
// is left out. Lines without that option are shown as they are.
std::string traceCopy(const std::string &cmdline)
{
    SplitArgs split;
    vxp_splitCmdLine(cmdline.c_str(), collectArg, &split);
    bool hasCommunity = false;
    for (size_t i = 1; i < split.args.size(); ++i)
        if (split.args[i] == "-c")
            hasCommunity = true;
    if (!hasCommunity)
        return cmdline;

    // The program word keeps its own spelling (quoted or not); every other argument is
    // written back by the same quoting rule that built the line.
    size_t p = 0;
    while (p < cmdline.size() && (cmdline[p] == ' ' || cmdline[p] == '\t'))
        ++p;
    size_t end = p;
    if (end < cmdline.size() && cmdline[end] == '"') {
        size_t close = cmdline.find('"', end + 1);
        end = (close == std::string::npos) ? cmdline.size() : close + 1;
    } else {
        while (end < cmdline.size() && cmdline[end] != ' ' && cmdline[end] != '\t')
            ++end;
    }
    std::string out = cmdline.substr(p, end - p);
    for (size_t i = 1; i < split.args.size(); ++i) {
        out += ' ';
        const std::string &a = split.args[i];
        // Each byte becomes at most two, plus the enclosing quotes.
        std::vector<char> quoted(2 * a.size() + 3);
        vxp_quoteArg(a.c_str(), quoted.data(), quoted.size());
        out += quoted.data();
        if (a == "-c" && i + 1 < split.args.size())
            ++i;  // the community itself
    }
    return out;
}

}  // namespace

int vxg_opnSComTmpFileEx(const char *name, FILE **stream, const char *command, int *exitCode,
                         VxCaptureForm form)
{
    static const char F[] = "vxg_opnSComTmpFileEx";
    *stream = nullptr;

    char *path = vxl_makTraceFilePath(name, "");
    if (path == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", F);
        return VX_RC_MEMORY;
    }

    if (!vxl_clrLeftFile(path, F, "テンポラリファイル残存",
                         "■二重起動 又は テンポラリファイルロック エラー■",
                         "テンポラリファイル消去成功")) {
        free(path);
        return VX_RC_REMOVE;
    }

    std::string line = command;
    line += " > \"";
    line += path;
    line += '"';
    if (form == VX_CAPTURE_PROCESS)
        *exitCode = vxl_runProc_WIN(line.c_str());
    else
        *exitCode = vxg_runSysCom(line.c_str());

    long err = 0;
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

int vxg_opnSysComTmpFile(const char *name, FILE **stream, const char *program,
                         const char *const *args, int *exitCode)
{
    static const char F[] = "vxg_opnSysComTmpFile";
    *stream = nullptr;
    char dir[VX_PROC_CMD_SIZE];
    long err = vxp_getSystemDir(dir, sizeof dir);
    if (err != 0) {
        vxg_outTraceLogEx(F, "システムフォルダ取得エラー[%ld]", err);
        return VX_RC_NG;
    }
    std::string path = std::string(dir) + "\\" + program;
    char cmd[VX_PROC_CMD_SIZE];
    if (vxg_makProcCmd(cmd, path.c_str(), args) != VX_RC_OK)
        return VX_RC_NG;
    int rc = vxg_opnSComTmpFileEx(name, stream, cmd, exitCode, VX_CAPTURE_PROCESS);
    if (rc != VX_RC_OK)
        return rc;

    // Nothing at all where the program always prints: its output went nowhere (a full disk).
    if (fgetc(*stream) == EOF) {
        vxg_outTraceLogEx(F, "コマンド実行結果が空[%s]", name);
        vxg_cloSComTmpFile(stream, name);
        return VX_RC_NG;
    }
    rewind(*stream);
    return VX_RC_OK;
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

int vxl_runCapture(const char *name, const char *command, const char *sysProgram,
                   const char *const *sysArgs, const VxCaptureRules &rules, VxCaptureScan scan,
                   void *context)
{
    FILE *out = nullptr;
    int exitCode = 0;
    int rc = command != nullptr
                 ? vxg_opnSComTmpFileEx(name, &out, command, &exitCode, VX_CAPTURE_PROCESS)
                 : vxg_opnSysComTmpFile(name, &out, sysProgram, sysArgs, &exitCode);
    if (rc != VX_RC_OK) {
        vxg_outTraceLog(rules.openError, name);
        return rc == VX_RC_NG ? rules.noOutputResult : VX_RC_FILEOPEN;
    }
    int result;
    if (rules.exitError != nullptr && exitCode != 0) {
        if (rules.exitCodeShown)
            vxg_outTraceLogEx(name, "%s[%d]", rules.exitError, exitCode);
        else
            vxg_outTraceLog(rules.exitError, name);
        result = VX_RC_NG;
    } else {
        result = scan(out, context);
    }
    vxg_cloSComTmpFile(&out, name);
    return result;
}

int vxg_chkAnswerLine(FILE *stream, const char *marker, const char *funcName)
{
    VxLineReader reader(stream, VX_LINE_NONEMPTY, funcName);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        vxg_outTraceLog(line, funcName);
        if (strstr(line, marker) != nullptr)
            return VX_RC_OK;
    }
    return reader.result == VX_LINE_END ? VX_RC_NOANSWER : reader.result;
}

int vxl_runProc_WIN(const char *cmdline)
{
    static const char F[] = "vxl_runProc_WIN";
    std::string line = cmdline;
    VxpFile target = nullptr;

    size_t gt = line.rfind('>');
    if (gt != std::string::npos) {
        size_t room = line.size() - gt;  // the text after '>' and its terminator
        char *name = (char *)malloc(room);
        if (name == nullptr) {
            vxg_outTraceLog("メモリーの確保エラー", F);
            return VX_RC_NG;
        }
        memcpy(name, line.c_str() + gt + 1, room);
        vxg_delLeftSpace(name);
        vxg_delRightSpace(name);
        while (vxg_rplString(name, room, "\"", "") == VX_RC_OK) {
        }
        long err = vxp_createOutFile(name, &target);
        free(name);
        if (err != 0) {
            vxg_outTraceLogEx(F, "CreateFileエラー[%ld]", err);
            return VX_RC_NG;
        }
        line.resize(gt);
    }

    vxg_outTraceLog("[プロセス実施]", F);
    vxg_outTraceLog(traceCopy(line).c_str(), F);

    int result = VX_RC_NG;
    // Our own buffered console text must come out before the child's.
    fflush(stdout);
    VxpProc proc = nullptr;
    long err = vxp_procStart(line.c_str(), target, &proc);
    if (err != 0) {
        vxg_outTraceLogEx(F, "CreateProcessエラー[%ld]", err);
    } else {
        for (;;) {
            int running = 0;
            int code = 0;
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
        vxp_procClose(proc, &processErr, &threadErr);
        if (processErr != 0)
            vxg_outTraceLogEx(F, "CloseHandle aPI.hProcess[%ld]", processErr);
        if (threadErr != 0)
            vxg_outTraceLogEx(F, "CloseHandle aPI.hThread[%ld]", threadErr);
    }

    if (target != nullptr) {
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
    char *line = nullptr;
    size_t room = 0;
    if (base != nullptr && outLogPath != nullptr && name != nullptr) {
        room = strlen(base) + strlen(name) + strlen(outLogPath) + 11;
        line = (char *)malloc(room);
    }
    if (line == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", "vxg_runSubCommand");
        return VX_RC_MEMORY;
    }
    snprintf(line, room, "\"%s%c%s%c%s\" \"%s\"", base, '\\', "bin", '\\', name, outLogPath);
    int rc = vxl_runProc_WIN(line);
    free(line);
    return rc;
}
