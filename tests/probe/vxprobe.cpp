// vxprobe: a scripted check program for the end-to-end tests.
//
// The script basePath\probe\<programName>.txt holds one step per line (blank lines and lines
// starting with '#' are skipped):
//   start ID          print the start message ID (first step of a real check)
//   title             vxg_outOLTitle
//   record ID         vxg_outOLMessageEx with noHeader 0
//   record1 ID        the same with noHeader 1
//   string TEXT       vxg_outOLString with "%s\n" and TEXT
//   say TEXT          TEXT and a line feed on the console
//   spawn             run a second instance of this program on the same output log and
//                     report its exit code and whether this run's lock file survived it
//   copy SRC DST      copy the file SRC over DST (both relative to the tool root), so a
//                     child of the driver can change what the driver reads next
//   result N          the work's result (default 0)
// A step that does not give 0 prints "probe: <step> gave <code>" and the work goes on, so a
// case sees every result; only "result" decides the end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/frame.h"
#include "vx/outlog.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

namespace {

std::string rootPath(const char *rest)
{
    return std::string(g_vxFrame.basePath) + "\\" + rest;
}

void report(const char *step, int rc)
{
    if (rc != 0)
        vxg_outStdString("probe: %s gave %d\n", step, rc);
}

// Runs a second instance and waits for it; its lock refusal is what a case looks at.
void spawn(const char *outLog)
{
    std::string cmd = "\"" + rootPath("bin\\") + g_vxFrame.programName + "\" \"" + outLog + "\"";
    fflush(stdout);
    VxpProc proc = nullptr;
    long err = vxp_procStart(cmd.c_str(), nullptr, &proc);
    if (err != 0) {
        vxg_outStdString("probe: spawn failed %ld\n", err);
        return;
    }
    int running = 1;
    int code = 0;
    while (vxp_procPoll(proc, &running, &code) == 0 && running)
        vxp_sleep(100);
    vxp_procClose(proc, nullptr, nullptr);
    std::string lock = rootPath("trace\\") + g_vxFrame.programName + ".flg";
    vxg_outStdString("probe: second instance ended with %d, lock file %s\n", code,
                     vxp_fileKind(lock.c_str()) == VXP_KIND_FILE ? "kept" : "gone");
}

int copyFile(const char *args)
{
    char src[4096];
    snprintf(src, sizeof src, "%s", args);
    char *dst = strchr(src, ' ');
    if (dst == nullptr)
        return VX_RC_FORMAT;
    *dst++ = '\0';
    FILE *in = vxp_fopen(rootPath(src).c_str(), "rb", nullptr);
    if (in == nullptr)
        return VX_RC_FILEOPEN;
    FILE *out = vxp_fopen(rootPath(dst).c_str(), "wb", nullptr);
    if (out == nullptr) {
        fclose(in);
        return VX_RC_FILEOPEN;
    }
    char buf[4096];
    size_t n;
    int rc = VX_RC_OK;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out) != n)
            rc = VX_RC_NG;
    fclose(in);
    if (fclose(out) != 0)
        rc = VX_RC_NG;
    return rc;
}

int probeWork(const char *outLog, VxInstallInfo *info)
{
    std::string script = rootPath("probe\\") + g_vxFrame.programName + ".txt";
    FILE *fp = vxp_fopen(script.c_str(), "r", nullptr);
    if (fp == nullptr) {
        vxg_outStdString("probe: no script\n");
        return VX_RC_NG;
    }
    int result = VX_RC_OK;
    char line[4096];
    while (fgets(line, sizeof line, fp) != nullptr) {
        vxg_delLeftSpace(line);
        vxg_delRightSpace(line);
        if (line[0] == '\0' || line[0] == '#')
            continue;
        char *arg = strchr(line, ' ');
        if (arg != nullptr)
            *arg++ = '\0';
        else
            arg = line + strlen(line);
        if (strcmp(line, "start") == 0) {
            if (vxg_outStartMessage(arg) != 0) {
                fclose(fp);
                return VX_RC_NG;
            }
        } else if (strcmp(line, "title") == 0) {
            report("title", vxg_outOLTitle(outLog));
        } else if (strcmp(line, "record") == 0) {
            report("record", vxg_outOLMessageEx(arg, outLog, 0));
        } else if (strcmp(line, "record1") == 0) {
            report("record1", vxg_outOLMessageEx(arg, outLog, 1));
        } else if (strcmp(line, "string") == 0) {
            report("string", vxg_outOLString(outLog, "%s\n", arg));
        } else if (strcmp(line, "say") == 0) {
            vxg_outStdString("%s\n", arg);
        } else if (strcmp(line, "spawn") == 0) {
            spawn(outLog);
        } else if (strcmp(line, "copy") == 0) {
            report("copy", copyFile(arg));
        } else if (strcmp(line, "result") == 0) {
            result = atoi(arg);
        } else {
            vxg_outStdString("probe: unknown step %s\n", line);
        }
    }
    fclose(fp);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, nullptr, probeWork);
}
