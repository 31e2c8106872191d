// Readers of the "netsh firewall" outputs: markers found in trimmed lines, the section a line
// belongs to tracked by its heading.
#include "fwreaders.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

const char kStandard[] = "STANDARD";
const char kDomain[] = "DOMAIN";

bool contains(const char *line, const char *text)
{
    return strstr(line, text) != nullptr;
}

bool beginsWith(const char *line, const char *text)
{
    return strncmp(line, text, strlen(text)) == 0;
}

// The word of line at *pos as vxg_getSpaceWord takes it (*pos steps past it).
std::string spaceWord(const char *line, uint32_t *pos)
{
    std::string word(strlen(line) + 1, '\0');
    vxg_getSpaceWord(pos, line, &word[0]);
    word.resize(strlen(word.c_str()));
    return word;
}

// Copies text into a VX_FW_TEXT_SIZE-byte buffer; a longer text is cut there (it only goes
// into the report and the trace) with a trace record under funcName.
void putText(char *out, const char *text, const char *funcName)
{
    out[0] = '\0';
    vxg_catCutString(out, VX_FW_TEXT_SIZE, text, funcName);
}

// The scope line after a matched entry, the very next line whatever it holds: the line
// without its first word, the blanks and tabs before the rest removed. A line that cannot be
// read leaves the scope empty; so does the end of the output (the entry was found, only its
// scope is unknown). false: no memory (traced by the reader).
bool readScope(VxLineReader *reader, char *scope, const char *funcName)
{
    const unsigned flags = reader->flags;
    reader->flags = VX_LINE_TRIM;
    char *line = nullptr;
    int r = vxg_getNextLine(reader, &line);
    reader->flags = flags;
    if (r == VX_RC_MEMORY)
        return false;
    scope[0] = '\0';
    if (r != VX_LINE_READ)
        return true;
    uint32_t pos = 0;
    spaceWord(line, &pos);
    const char *rest = line + pos;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    putText(scope, rest, funcName);
    return true;
}

// Captures "netsh firewall show <what>" under funcName and hands its output to scan;
// openError is traced under funcName when the output cannot be had.
template <typename Scan>
int scanCommand(const char *funcName, const char *what, const char *openError, Scan scan)
{
    const char *const args[] = {"firewall", "show", what, nullptr};
    const VxCaptureRules rules = {openError};
    return vxg_runSysCapture(funcName, "netsh.exe", args, rules, scan);
}

const char *currentName(int isStandard)
{
    return isStandard == 1 ? kStandard : kDomain;
}

const char *otherName(int isStandard)
{
    return isStandard == 1 ? kDomain : kStandard;
}

} // namespace

int vxl_opnNetshShow(const char *name, FILE **out, const char *what, const char *filter)
{
    const char *const args[] = {"firewall", "show", what, filter, nullptr};
    int exitCode = 0;
    return vxg_opnSysComTmpFile(name, out, "netsh.exe", args, &exitCode);
}

int vxl_scanCurProfile(FILE *out, char *profile)
{
    static const char F[] = "vxl_getCurProfile";
    profile[0] = '\0';
    // Its lack of memory has a text of its own.
    VxLineReader reader(out, VX_LINE_NONEMPTY, nullptr);
    char *line = nullptr;
    std::string last;
    for (;;) {
        int r = vxg_getNextLine(&reader, &line);
        if (reader.result == VX_RC_MEMORY) {
            vxg_outTraceLog("メモリーの確保失敗", F);
            return VX_RC_MEMORY;
        }
        if (r == VX_LINE_END)
            break;
        last = line;
        if (contains(line, kStandard)) {
            strcpy(profile, kStandard);
            vxg_outTraceLogEx(F, "STANDARD発見[%s]", line);
            return VX_RC_OK;
        }
        if (contains(line, kDomain)) {
            strcpy(profile, kDomain);
            vxg_outTraceLogEx(F, "DOMAIN発見[%s]", line);
            return VX_RC_OK;
        }
        if (contains(line, "そのサービスを開始できませんでした。")) {
            vxg_outTraceLogEx(F, "サービス停止[%s]", line);
            return VX_RC_FWSTOPPED;
        }
    }
    // An output that names no profile: the firewall cannot be judged, as if it were stopped.
    vxg_outTraceLogEx(F, "サービス停止扱いとする[%s]", last.c_str());
    return VX_RC_FWSTOPPED;
}

int vxl_getCurProfile(char *profile)
{
    static const char F[] = "vxl_getCurProfile";
    profile[0] = '\0';
    return scanCommand(F, "currentprofile", "コマンド実行結果オープンエラー",
                       [&](FILE *out) { return vxl_scanCurProfile(out, profile); });
}

int vxl_scanFirewallSetting(FILE *out, int isStandard)
{
    static const char F[] = "vxl_chkFirewallSetting";
    const char *current = currentName(isStandard);
    bool inSection = false;
    int result = VX_RC_OK;
    VxLineReader reader(out, VX_LINE_NONEMPTY, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (contains(line, "プロファイルの構成")) {
            inSection = beginsWith(line, current);
            vxg_outTraceLogEx(F, "[%s]:%d", line, inSection ? 1 : 0);
        } else if (contains(line, "ファイアウォールの構成")) {
            inSection = false;
            vxg_outTraceLogEx(F, "[%s]:%d", line, 0);
        } else if (inSection) {
            if (beginsWith(line, "操作モード")) {
                if (contains(line, "Disable")) {
                    result = VX_RC_FWDISABLED;
                    vxg_outTraceLog("FW無効設定", F);
                }
            } else if (beginsWith(line, "例外") && contains(line, "Disable") &&
                       result != VX_RC_FWDISABLED) {
                result = VX_RC_FWNOEXCEPT;
                vxg_outTraceLog("FW例外無効設定", F);
            }
        }
    }
    if (reader.result == VX_RC_MEMORY)
        return VX_RC_NG;
    return result;
}

int vxl_chkFirewallSetting(int isStandard)
{
    static const char F[] = "vxl_chkFirewallSetting";
    return scanCommand(F, "opmode",
                       "ファイアウォールの設定取得実行ファイルオープンエラー",
                       [&](FILE *out) { return vxl_scanFirewallSetting(out, isStandard); });
}

int vxl_getFWPrtPro(FILE *out, const char *protocol, int isStandard, const char *port, char *mode,
                    char *scope)
{
    static const char F[] = "vxl_getFWPrtPro";
    mode[0] = '\0';
    scope[0] = '\0';
    const char *current = currentName(isStandard);
    const char *other = otherName(isStandard);
    rewind(out);

    // 0 a section of the other profile, 1 of the current one, 2 of neither.
    int state = 0;
    VxLineReader reader(out, VX_LINE_NONEMPTY, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (contains(line, "のポートの構成")) {
            state = beginsWith(line, other) ? 0 : beginsWith(line, current) ? 1 : 2;
            vxg_outTraceLogEx(F, "[%s]:%d", line, state);
            continue;
        }
        if (state == 0 || !beginsWith(line, port))
            continue;
        // Only the port text's length is compared, so port 80 passes a line of port 800 too;
        // the protocol word, read from just after that length, tells them apart.
        uint32_t pos = (uint32_t)strlen(port);
        if (vxg_cmpStri(spaceWord(line, &pos).c_str(), protocol) != 0)
            continue;
        putText(mode, spaceWord(line, &pos).c_str(), F);
        if (state == 1) {
            if (!readScope(&reader, scope, F))
                return VX_RC_NG;
        } else {
            strcpy(scope, "*");
        }
        vxg_outTraceLogEx(F, "[%s/%s]発見 %s:%s", port, protocol, mode, scope);
        break;
    }
    if (reader.result == VX_RC_MEMORY)
        return VX_RC_NG;
    return mode[0] == '\0' ? VX_RC_NOTFOUND : VX_RC_OK;
}

int vxl_getFWPrcPath(FILE *out, char *scope, int isStandard, const char *path, char *mode)
{
    static const char F[] = "vxl_getFWPrcPath";
    mode[0] = '\0';
    scope[0] = '\0';
    const char *other = otherName(isStandard);
    rewind(out);

    // A section of the current profile, or of neither named profile, applies.
    bool inSection = false;
    VxLineReader reader(out, VX_LINE_NONEMPTY, F);
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
        if (contains(line, "プロファイルでの許可されたプログラムの構成")) {
            inSection = !beginsWith(line, other);
            vxg_outTraceLogEx(F, "[%s]:%d", line, inSection ? 1 : 0);
            continue;
        }
        if (!inSection || !(beginsWith(line, "Enable") || beginsWith(line, "Disable")))
            continue;
        const char *slash = strrchr(line, '/');
        if (slash == nullptr)
            continue;
        // The program follows the last "/" and the one byte after it.
        const char *program = slash[1] != '\0' ? slash + 2 : slash + 1;
        if (vxg_cmpStri(program, path) != 0)
            continue;
        uint32_t pos = 0;
        putText(mode, spaceWord(line, &pos).c_str(), F);
        if (!readScope(&reader, scope, F))
            return VX_RC_NG;
        vxg_outTraceLogEx(F, "[%s]発見 %s:%s", path, mode, scope);
        break;
    }
    if (reader.result == VX_RC_MEMORY)
        return VX_RC_NG;
    return mode[0] == '\0' ? VX_RC_NOTFOUND : VX_RC_OK;
}
