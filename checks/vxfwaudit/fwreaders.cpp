// Readers of the "netsh firewall" outputs: markers found in trimmed lines, the section a line
// belongs to tracked by its heading.
#include "fwreaders.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"

namespace {

const char kStandard[] = "STANDARD";
const char kDomain[] = "DOMAIN";

// One line of an output as the readers take it.
enum LineResult { LINE_OK = 1, LINE_END = 0, LINE_NOMEMORY = -1 };

// Reads the next line of out (whatever it holds) into line, trimmed at both ends. LINE_END at
// the end of the output or when the line cannot be read; LINE_NOMEMORY when its buffer cannot
// be had. atEnd (optional) tells the two ends apart: true when no line was left at all.
LineResult readLine(FILE *out, std::string *line, bool *atEnd = nullptr)
{
    line->clear();
    if (atEnd != nullptr)
        *atEnd = false;
    int size = vxg_getLineSize(out);
    if (size < 0) {
        if (atEnd != nullptr)
            *atEnd = true;
        return LINE_END;
    }
    char *buf = (char *)malloc((size_t)size);
    if (buf == nullptr)
        return LINE_NOMEMORY;
    if (fgets(buf, size, out) == nullptr) {
        free(buf);
        return LINE_END;
    }
    vxg_delRightSpace(vxg_delLeftSpace(buf));
    line->assign(buf);
    free(buf);
    return LINE_OK;
}

// The next line that is not empty after trimming.
LineResult nextLine(FILE *out, std::string *line)
{
    for (;;) {
        LineResult r = readLine(out, line);
        if (r != LINE_OK || !line->empty())
            return r;
    }
}

// nextLine with a lack of memory traced under funcName.
LineResult nextLine(FILE *out, std::string *line, const char *funcName)
{
    LineResult r = nextLine(out, line);
    if (r == LINE_NOMEMORY)
        vxg_outTraceLog("メモリーの確保エラー", funcName);
    return r;
}

bool contains(const std::string &line, const char *text)
{
    return line.find(text) != std::string::npos;
}

bool beginsWith(const std::string &line, const char *text)
{
    return line.compare(0, strlen(text), text) == 0;
}

// The word of line at *pos as vxg_getSpaceWord takes it (*pos steps past it).
std::string spaceWord(const std::string &line, uint32_t *pos)
{
    std::string word(line.size() + 1, '\0');
    vxg_getSpaceWord(pos, line.c_str(), &word[0]);
    word.resize(strlen(word.c_str()));
    return word;
}

// Copies text into a VX_FW_TEXT_SIZE-byte buffer; a longer text is cut there (it only goes
// into the report and the trace) with a trace record under funcName.
void putText(char *out, const std::string &text, const char *funcName)
{
    out[0] = '\0';
    vxg_catCutString(out, VX_FW_TEXT_SIZE, text.c_str(), funcName);
}

// The scope line after a matched entry: the line without its first word, the blanks and tabs
// before the rest removed. A line that cannot be read leaves the scope empty; so does the end
// of the output (the entry was found, only its scope is unknown). false: no memory.
bool readScope(FILE *out, char *scope, const char *funcName)
{
    std::string line;
    LineResult r = readLine(out, &line);
    if (r == LINE_NOMEMORY)
        return false;
    scope[0] = '\0';
    if (r != LINE_OK)
        return true;
    uint32_t pos = 0;
    spaceWord(line, &pos);
    size_t rest = pos;
    while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t'))
        ++rest;
    putText(scope, line.substr(rest), funcName);
    return true;
}

// Captures "netsh firewall show <what>" under funcName and hands its output to scan;
// openError is traced under funcName when the output cannot be had.
template <typename Scan>
int scanCommand(const char *funcName, const char *what, const char *openError, Scan scan)
{
    FILE *out = nullptr;
    if (vxl_opnNetshShow(funcName, &out, what, nullptr) != VX_RC_OK) {
        vxg_outTraceLog(openError, funcName);
        return VX_RC_FILEOPEN;
    }
    int rc = scan(out);
    vxg_cloSComTmpFile(&out, funcName);
    return rc;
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
    std::string line;
    std::string last;
    for (;;) {
        LineResult r = nextLine(out, &line);
        if (r == LINE_NOMEMORY) {
            vxg_outTraceLog("メモリーの確保失敗", F);
            return VX_RC_MEMORY;
        }
        if (r == LINE_END)
            break;
        last = line;
        if (contains(line, kStandard)) {
            strcpy(profile, kStandard);
            vxg_outTraceLogEx(F, "STANDARD発見[%s]", line.c_str());
            return VX_RC_OK;
        }
        if (contains(line, kDomain)) {
            strcpy(profile, kDomain);
            vxg_outTraceLogEx(F, "DOMAIN発見[%s]", line.c_str());
            return VX_RC_OK;
        }
        if (contains(line, "そのサービスを開始できませんでした。")) {
            vxg_outTraceLogEx(F, "サービス停止[%s]", line.c_str());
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
    std::string line;
    for (;;) {
        LineResult r = nextLine(out, &line, F);
        if (r == LINE_NOMEMORY)
            return VX_RC_NG;
        if (r == LINE_END)
            break;
        if (contains(line, "プロファイルの構成")) {
            inSection = beginsWith(line, current);
            vxg_outTraceLogEx(F, "[%s]:%d", line.c_str(), inSection ? 1 : 0);
        } else if (contains(line, "ファイアウォールの構成")) {
            inSection = false;
            vxg_outTraceLogEx(F, "[%s]:%d", line.c_str(), 0);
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
    std::string line;
    for (;;) {
        LineResult r = nextLine(out, &line, F);
        if (r == LINE_NOMEMORY)
            return VX_RC_NG;
        if (r == LINE_END)
            break;
        if (contains(line, "のポートの構成")) {
            state = beginsWith(line, other) ? 0 : beginsWith(line, current) ? 1 : 2;
            vxg_outTraceLogEx(F, "[%s]:%d", line.c_str(), state);
            continue;
        }
        if (state == 0 || !beginsWith(line, port))
            continue;
        // Only the port text's length is compared, so port 80 passes a line of port 800 too;
        // the protocol word, read from just after that length, tells them apart.
        uint32_t pos = (uint32_t)strlen(port);
        if (vxg_cmpStri(spaceWord(line, &pos).c_str(), protocol) != 0)
            continue;
        putText(mode, spaceWord(line, &pos), F);
        if (state == 1) {
            if (!readScope(out, scope, F)) {
                vxg_outTraceLog("メモリーの確保エラー", F);
                return VX_RC_NG;
            }
        } else {
            strcpy(scope, "*");
        }
        vxg_outTraceLogEx(F, "[%s/%s]発見 %s:%s", port, protocol, mode, scope);
        break;
    }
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
    std::string line;
    for (;;) {
        LineResult r = nextLine(out, &line, F);
        if (r == LINE_NOMEMORY)
            return VX_RC_NG;
        if (r == LINE_END)
            break;
        if (contains(line, "プロファイルでの許可されたプログラムの構成")) {
            inSection = !beginsWith(line, other);
            vxg_outTraceLogEx(F, "[%s]:%d", line.c_str(), inSection ? 1 : 0);
            continue;
        }
        if (!inSection || !(beginsWith(line, "Enable") || beginsWith(line, "Disable")))
            continue;
        size_t slash = line.rfind('/');
        if (slash == std::string::npos)
            continue;
        // The program follows the last "/" and the one byte after it.
        std::string program = line.size() - slash - 1 >= 2 ? line.substr(slash + 2) : std::string();
        if (vxg_cmpStri(program.c_str(), path) != 0)
            continue;
        uint32_t pos = 0;
        putText(mode, spaceWord(line, &pos), F);
        if (!readScope(out, scope, F)) {
            vxg_outTraceLog("メモリーの確保エラー", F);
            return VX_RC_NG;
        }
        vxg_outTraceLogEx(F, "[%s]発見 %s:%s", path, mode, scope);
        break;
    }
    return mode[0] == '\0' ? VX_RC_NOTFOUND : VX_RC_OK;
}
