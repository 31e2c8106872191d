// The INI reader and the lookups of the suite INI and the use files.
#include "vx/ini.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "vx/strings.h"
#include "vx/trace.h"

namespace {

const char kIniName[] = "vxaudit_WIN.ini";

// The reader's failure records, written under its name also when a file read once answers.
const char F[] = "vxg_readIniString";
const char kNoSection[] = "セクション名が存在していなかったエラー";
const char kSectionEnds[] = "ｾｸｼｮﾝはあったがｷｰはないエラー";
const char kNoKey[] = "キー名が存在していなかったエラー";

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char *orEmpty(const char *s) { return s != nullptr ? s : ""; }

void trim(char *text)
{
    vxg_delLeftSpace(text);
    vxg_delRightSpace(text);
}

// The key a trimmed piece of a section names and the value it gives that key: the text up
// to the first '=' and the text from the first byte after it that is not white space up to
// the next '=', both trimmed; or the empty value of a piece that is the key and '=' alone.
// false for a piece that gives no key a value (keyText and value each VX_INI_BUF_SIZE bytes).
bool keyLineOf(const char *piece, char *keyText, char *value)
{
    if (piece[0] == '=' || piece[0] == '\0')
        return false;
    const char *eq = strchr(piece, '=');
    size_t keyLen = eq != nullptr ? (size_t)(eq - piece) : strlen(piece);
    memcpy(keyText, piece, keyLen); // piece holds at most 4095 bytes
    keyText[keyLen] = '\0';
    trim(keyText);

    if (eq != nullptr) {
        const char *v = eq + 1;
        while (*v != '\0' && isBlank((unsigned char)*v))
            ++v;
        if (*v != '\0' && *v != '=') {
            const char *vEnd = strchr(v, '=');
            size_t vLen = vEnd != nullptr ? (size_t)(vEnd - v) : strlen(v);
            memcpy(value, v, vLen);
            value[vLen] = '\0';
            trim(value);
            return true;
        }
    }
    // "key=" alone is the empty value; "key =" with nothing after it is not.
    size_t pieceLen = strlen(piece);
    if (pieceLen == strlen(keyText) + 1 && piece[pieceLen - 1] == '=') {
        value[0] = '\0';
        return true;
    }
    return false;
}

// Whether a piece opens the section whose header is "[name]" (headerLen bytes): its first
// bytes after leading white space equal the header without regard to ASCII case. The piece
// loses its leading white space.
bool opensSection(char *piece, const char *header, size_t headerLen)
{
    vxg_delLeftSpace(piece);
    return vxg_cmpStrni(piece, header, headerLen) == 0;
}

// Reads a count key of the suite INI with the caller's trace texts.
int readCount(const char *key, const char *section, int32_t *count, const char *funcName,
              const char *readError, const char *formatError)
{
    char value[VX_INI_BUF_SIZE];
    if (vxl_getIniPrm(key, section, value) != VX_RC_OK) {
        vxg_outTraceLog(readError, funcName);
        return VX_RC_FORMAT;
    }
    return vxl_chkIniCount(value, count, funcName, formatError);
}

} // namespace

int vxg_readIniString(const char *section, char *out, const char *key, const char *path)
{
    FILE *fp = vxp_fopen(orEmpty(path), "r", nullptr);
    if (fp == nullptr) {
        vxg_outTraceLog("ファイルオープンエラー", F);
        return VX_RC_FILEOPEN;
    }
    out[0] = '\0';
    key = orEmpty(key);

    // A header longer than a line piece can never match; the search then runs to the end.
    const char *sec = orEmpty(section);
    size_t secLen = strlen(sec);
    char header[VX_INI_BUF_SIZE];
    bool headerFits = secLen + 3 <= sizeof header;
    if (headerFits)
        snprintf(header, sizeof header, "[%s]", sec);

    char piece[VX_INI_BUF_SIZE];
    bool inSection = false;
    while (fgets(piece, sizeof piece, fp) != nullptr) {
        if (headerFits && opensSection(piece, header, secLen + 2)) {
            inSection = true;
            break;
        }
    }
    if (!inSection) {
        fclose(fp);
        vxg_outTraceLog(kNoSection, F);
        return VX_RC_NOINISECTION;
    }

    char keyText[VX_INI_BUF_SIZE];
    char value[VX_INI_BUF_SIZE];
    while (fgets(piece, sizeof piece, fp) != nullptr) {
        trim(piece);
        if (piece[0] == '[') {
            fclose(fp);
            vxg_outTraceLog(kSectionEnds, F);
            return VX_RC_NOINIKEY;
        }
        if (keyLineOf(piece, keyText, value) && vxg_cmpStri(keyText, key) == 0) {
            fclose(fp);
            memcpy(out, value, strlen(value) + 1);
            return VX_RC_OK;
        }
    }
    fclose(fp);
    vxg_outTraceLog(kNoKey, F);
    return VX_RC_NOINIKEY;
}

// ---- an INI file read once ----

struct VxIniIndex {
    bool opened = false; // false: the file could not be opened
    struct Section {
        std::string header; // the piece that starts with '[', without leading white space
        // Upper-cased key text -> the value of the first piece of the section that names it.
        std::unordered_map<std::string, std::string> values;
        bool endsAtHeader = false; // a '[' piece ends it, not the end of the file
    };
    std::vector<Section> sections; // every piece that starts with '[', in file order
    // Upper-cased text between '[' and the first ']' -> the first section that has it.
    std::unordered_map<std::string, size_t> byName;
};

namespace {

std::string upperAscii(const char *text, size_t len)
{
    std::string s(text, len);
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// The file in the pieces vxg_readIniString reads, each looked at as it looks at it.
void buildIndex(VxIniIndex *ix, const char *path)
{
    FILE *fp = vxp_fopen(orEmpty(path), "r", nullptr);
    if (fp == nullptr)
        return;
    ix->opened = true;
    char piece[VX_INI_BUF_SIZE];
    char keyText[VX_INI_BUF_SIZE];
    char value[VX_INI_BUF_SIZE];
    try {
        while (fgets(piece, sizeof piece, fp) != nullptr) {
            vxg_delLeftSpace(piece);
            if (piece[0] == '[') {
                if (!ix->sections.empty())
                    ix->sections.back().endsAtHeader = true;
                ix->sections.emplace_back();
                ix->sections.back().header = piece;
                const char *close = strchr(piece + 1, ']');
                if (close != nullptr)
                    ix->byName.emplace(upperAscii(piece + 1, (size_t)(close - piece - 1)),
                                       ix->sections.size() - 1);
                continue;
            }
            if (ix->sections.empty())
                continue;
            vxg_delRightSpace(piece);
            if (keyLineOf(piece, keyText, value))
                ix->sections.back().values.emplace(upperAscii(keyText, strlen(keyText)), value);
        }
    } catch (const std::bad_alloc &) {
        fclose(fp);
        throw;
    }
    fclose(fp);
}

// The section vxg_readIniString would open for the name, or NULL.
const VxIniIndex::Section *findSection(const VxIniIndex &ix, const char *sec)
{
    size_t secLen = strlen(sec);
    char header[VX_INI_BUF_SIZE];
    if (secLen + 3 > sizeof header)
        return nullptr;
    if (strchr(sec, ']') == nullptr) {
        // Then "[name]" begins a piece exactly when the piece's first ']' closes the name.
        auto it = ix.byName.find(upperAscii(sec, secLen));
        return it == ix.byName.end() ? nullptr : &ix.sections[it->second];
    }
    snprintf(header, sizeof header, "[%s]", sec);
    char piece[VX_INI_BUF_SIZE];
    for (const VxIniIndex::Section &s : ix.sections) {
        memcpy(piece, s.header.c_str(), s.header.size() + 1);
        if (opensSection(piece, header, secLen + 2))
            return &s;
    }
    return nullptr;
}

} // namespace

void vxg_opnIniFile(VxIniFile *ini, const char *path)
{
    ini->path = path;
    ini->index = new (std::nothrow) VxIniIndex;
    if (ini->index == nullptr)
        return;
    try {
        buildIndex(ini->index, path);
    } catch (const std::bad_alloc &) {
        delete ini->index;
        ini->index = nullptr;
    }
}

int vxg_readIniValue(const VxIniFile *ini, const char *section, char *out, const char *key)
{
    if (ini->index == nullptr)
        return vxg_readIniString(section, out, key, ini->path);
    const VxIniIndex &ix = *ini->index;
    if (!ix.opened) {
        vxg_outTraceLog("ファイルオープンエラー", F);
        return VX_RC_FILEOPEN;
    }
    out[0] = '\0';
    key = orEmpty(key);
    try {
        const VxIniIndex::Section *s = findSection(ix, orEmpty(section));
        if (s == nullptr) {
            vxg_outTraceLog(kNoSection, F);
            return VX_RC_NOINISECTION;
        }
        auto it = s->values.find(upperAscii(key, strlen(key)));
        if (it == s->values.end()) {
            vxg_outTraceLog(s->endsAtHeader ? kSectionEnds : kNoKey, F);
            return VX_RC_NOINIKEY;
        }
        memcpy(out, it->second.c_str(), it->second.size() + 1);
        return VX_RC_OK;
    } catch (const std::bad_alloc &) {
        return vxg_readIniString(section, out, key, ini->path);
    }
}

void vxg_cloIniFile(VxIniFile *ini)
{
    delete ini->index;
    ini->index = nullptr;
}

int vxl_parseCount(const char *text, int32_t *count)
{
    uint32_t n = 0;
    if (vxg_chkDigit(text) != 1 || vxg_cnvDecimal(text, INT32_MAX, &n) != VX_RC_OK)
        return VX_RC_FORMAT;
    *count = (int32_t)n;
    return VX_RC_OK;
}

int vxl_chkIniCount(const char *value, int32_t *count, const char *funcName,
                    const char *formatError)
{
    if (vxl_parseCount(value, count) != VX_RC_OK) {
        vxg_outTraceLogEx(funcName, "%s[%s]", formatError, value);
        return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

int vxl_readIniCount(const char *path, const char *section, const char *key, int32_t *count,
                     const char *funcName, const char *readError, const char *formatError)
{
    char value[VX_INI_BUF_SIZE];
    if (vxg_readIniString(section, value, key, path) != VX_RC_OK) {
        vxg_outTraceLog(readError, funcName);
        return VX_RC_FORMAT;
    }
    return vxl_chkIniCount(value, count, funcName, formatError);
}

int vxl_readSubCmdName(const char *path, int32_t i, char *name, const char *funcName,
                       const char *readError)
{
    char key[32];
    snprintf(key, sizeof key, "subCMD%d", (int)i);
    if (vxg_readIniString("CmdList", name, key, path) != VX_RC_OK) {
        vxg_outTraceLog(readError, funcName);
        return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

int vxl_readUseFile(const char *path, const char *program, int32_t i, char *folder, char *name,
                    const char *funcName)
{
    char key[32];
    char section[VX_INI_BUF_SIZE];
    snprintf(key, sizeof key, "useFile%d", (int)i);
    if (vxg_readIniString(program, section, key, path) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイルセクション名取得エラー", funcName);
        return VX_RC_FORMAT;
    }
    if (vxg_readIniString(section, folder, "FilePath", path) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイルパス取得エラー", funcName);
        return VX_RC_FORMAT;
    }
    if (vxg_readIniString(section, name, "FileName", path) != VX_RC_OK) {
        vxg_outTraceLog("外部ファイル名取得エラー", funcName);
        return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

int vxl_memINIFilePath(char **path)
{
    const char *base = orEmpty(g_vxFrame.basePath);
    size_t size = strlen(base) + 1 + 3 + 1 + strlen(kIniName) + 1;
    *path = (char *)malloc(size);
    if (*path == nullptr) {
        vxg_outTraceLog("パスメモリ確保エラー", "vxl_memINIFilePath");
        return VX_RC_MEMORY;
    }
    snprintf(*path, size, "%s%c%s%c%s", base, '\\', "sys", '\\', kIniName);
    return VX_RC_OK;
}

int vxl_getIniPrm(const char *key, const char *section, char *out)
{
    char *path = nullptr;
    if (vxl_memINIFilePath(&path) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", "vxl_getIniPrm");
        return VX_RC_MEMORY;
    }
    int rc = vxg_readIniString(section, out, key, path);
    free(path);
    if (rc != VX_RC_OK) {
        vxg_outTraceLog("設定値取得エラー", "vxl_getIniPrm");
        return VX_RC_FORMAT;
    }
    return VX_RC_OK;
}

int vxg_getZEKTFlg(VxInstallInfo *info)
{
    char value[VX_INI_BUF_SIZE];
    if (vxl_getIniPrm("ZEKT", "RunMode", value) != VX_RC_OK) {
        vxg_outTraceLog("ZEKTフラグ取得エラー", "vxg_getZEKTFlg");
        return VX_RC_FORMAT;
    }
    info->RunMode = strcmp(value, "YES") == 0 ? 1 : 0;
    return VX_RC_OK;
}

int vxg_getFileNum(int32_t *count)
{
    return readCount("FileNumber", orEmpty(g_vxFrame.programName), count, "vxg_getFileNum",
                     "外部ファイル数取得エラー", "外部ファイル数フォーマットエラー");
}

int vxg_getCommandNum(int32_t *count)
{
    return readCount("CmdNumber", "CmdList", count, "vxg_getCommandNum", "コマンド数取得エラー",
                     "コマンド数フォーマットエラー");
}

int vxg_getComOptName(char *opt, char *name, int32_t i)
{
    opt[0] = '\0';
    name[0] = '\0';
    char *path = nullptr;
    if (vxl_memINIFilePath(&path) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", "vxg_getComOptName");
        return VX_RC_MEMORY;
    }
    int rc = vxl_readSubCmdName(path, i, name, "vxg_getComOptName", "コマンド名取得エラー");
    if (rc == VX_RC_OK && vxg_readIniString(name, opt, "Opt", path) != VX_RC_OK) {
        vxg_outTraceLog("オプション文字取得エラー", "vxg_getComOptName");
        rc = VX_RC_FORMAT;
    }
    free(path);
    if (rc != VX_RC_OK) {
        opt[0] = '\0';
        name[0] = '\0';
    }
    return rc;
}

int vxg_getOptChkStringEx(char *out, int32_t defaultOnly)
{
    static const char F[] = "vxg_getOptChkStringEx";
    out[0] = '\0';
    char *path = nullptr;
    if (vxl_memINIFilePath(&path) != VX_RC_OK) {
        vxg_outTraceLog("パス名作成エラー", F);
        return VX_RC_MEMORY;
    }
    char value[VX_INI_BUF_SIZE];
    int32_t count = 0;
    int rc = vxl_readIniCount(path, "CmdList", "CmdNumber", &count, F, "サブコマンド数取得エラー",
                              "サブコマンド数フォーマットエラー");
    size_t outLen = 0;
    for (int32_t i = 1; rc == VX_RC_OK && i <= count; ++i) {
        char name[VX_INI_BUF_SIZE];
        rc = vxl_readSubCmdName(path, i, name, F, "サブコマンド名取得エラー");
        if (rc != VX_RC_OK)
            break;
        if (vxg_readIniString(name, value, "Opt", path) != VX_RC_OK) {
            vxg_outTraceLog("サブコマンドオプション取得エラー", F);
            rc = VX_RC_FORMAT;
            break;
        }
        if (defaultOnly == 1) {
            char flag[VX_INI_BUF_SIZE];
            if (vxg_readIniString(name, flag, "DefaultFlg", path) != VX_RC_OK) {
                vxg_outTraceLog("サブコマンドデフォルトフラグ取得エラー", F);
                rc = VX_RC_FORMAT;
                break;
            }
            if (flag[0] == '0')
                continue;
        }
        size_t len = strlen(value);
        if (outLen + len > VX_INI_BUF_SIZE - 1) {
            // The caller's buffer holds 4095 letters; a longer list is refused, not cut.
            vxg_outTraceLog("サブコマンドオプション長超過エラー", F);
            rc = VX_RC_FORMAT;
            break;
        }
        memcpy(out + outLen, value, len + 1);
        outLen += len;
    }
    free(path);
    return rc;
}

int vxg_makUseFilePath(char **path, int32_t i)
{
    static const char F[] = "vxg_opnUseFile";
    *path = nullptr;
    char *iniPath = nullptr;
    if (vxl_memINIFilePath(&iniPath) != VX_RC_OK) {
        vxg_outTraceLog("設定ファイルパス名作成エラー", F);
        return VX_RC_MEMORY;
    }
    char folder[VX_INI_BUF_SIZE], name[VX_INI_BUF_SIZE];
    int rc = vxl_readUseFile(iniPath, orEmpty(g_vxFrame.programName), i, folder, name, F);
    free(iniPath);
    if (rc != VX_RC_OK)
        return rc;

    const char *base = orEmpty(g_vxFrame.basePath);
    size_t size = strlen(base) + strlen(folder) + strlen(name) + 3;
    *path = (char *)malloc(size);
    if (*path == nullptr) {
        vxg_outTraceLog("外部ファイルパスメモリ確保エラー", F);
        return VX_RC_MEMORY;
    }
    snprintf(*path, size, "%s%c%s%c%s", base, '\\', folder, '\\', name);
    vxg_outTraceLog("[外部ファイルパス]", F);
    vxg_outTraceLog(*path, F);
    return VX_RC_OK;
}

int vxg_opnUseFile(int32_t i, FILE **stream)
{
    *stream = nullptr;
    char *path = nullptr;
    if (vxg_makUseFilePath(&path, i) != VX_RC_OK) {
        vxg_outTraceLog("フパス付き外部ファイル名取得エラー", "vxg_opnUseFile");
        return VX_RC_FILEOPEN;
    }
    FILE *fp = vxp_fopen(path, "r", nullptr);
    free(path);
    if (fp == nullptr) {
        vxg_outTraceLog("ファイルオープンエラー", "vxg_opnUseFile");
        return VX_RC_FILEOPEN;
    }
    *stream = fp;
    return VX_RC_OK;
}
