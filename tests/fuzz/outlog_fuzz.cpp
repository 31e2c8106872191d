// Fuzz target for the output-log message table: the row check, the row split and the lookup
// that writes a record. Input: the bytes of "OutLogMessage.csv". Every trimmed row goes
// through the check and the split, and each lookup is compared with a plain reading of the
// table: the same result and the same bytes in the output log.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vx/outlog.h"
#include "vx/sysmsg.h"
#include "escape_reference.h"
#include "fuzz_root.h"

namespace {

struct Root : FuzzRoot {
    std::filesystem::path table = root / "sys" / VX_OLOG_MSG_FILE;
    std::filesystem::path log = root / "out.log";
    std::string logName = winPath(log);
    Root() : FuzzRoot("vx_outlog_fuzz") {}
};

const size_t kLimits[4] = {24, 1, 5, 1023};

// A row as the table format defines it: the first four comma-separated fields (missing ones
// empty) and the text after the fourth comma.
struct Row {
    std::string field[4];
    std::string text;
    size_t textAt = 0; // where the text starts in the row
};

Row split(const std::string &row)
{
    Row r;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = row.find(',', pos);
        if (comma == std::string::npos) {
            r.field[i] = row.substr(std::min(pos, row.size()));
            pos = row.size();
            for (int j = i + 1; j < 4; ++j)
                r.field[j].clear();
            r.textAt = row.size();
            return r;
        }
        r.field[i] = row.substr(pos, comma - pos);
        pos = comma + 1;
    }
    r.text = row.substr(pos);
    r.textAt = pos;
    return r;
}

bool withinLimits(const Row &r)
{
    for (int i = 0; i < 4; ++i)
        if (r.field[i].size() > kLimits[i])
            return false;
    return true;
}

std::string trim(const std::string &s)
{
    const char *blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The table's rows as the reader sees them: lines up to each line feed, each a text up to
// its first NUL, trimmed; empty rows and comments left out.
std::vector<std::string> rows(const std::string &data)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t lf = data.find('\n', pos);
        size_t end = lf == std::string::npos ? data.size() : lf;
        std::string line = data.substr(pos, end - pos);
        line = trim(line.substr(0, line.find('\0')));
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
        pos = end + 1;
    }
    return out;
}

const char *levelWord(const std::string &level)
{
    if (level == "0")
        return "エラー";
    if (level == "1")
        return "警告";
    if (level == "2")
        return "情報";
    return nullptr;
}

// The escape conversion of a row text: by its literal rule, which is quadratic, for short
// texts; for longer ones the library's own (checked against the rule by sysmsg_fuzz).
std::string converted(const std::string &text)
{
    if (text.size() <= 256)
        return referenceConvert(text);
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    vxg_cnvEscString(buf.data());
    return buf.data();
}

// The lookup of id: its result and, for 0, the record. The record's header leaves out the
// time stamp, whose 19 bytes belong at *stampAt (npos without a header).
int lookup(const std::vector<std::string> &table, const std::string &id, int noHeader,
           std::string *record, size_t *stampAt)
{
    record->clear();
    *stampAt = std::string::npos;
    for (const std::string &row : table) {
        Row r = split(row);
        if (!withinLimits(r))
            return VX_RC_FORMAT;
        if (r.field[2] != id || r.field[0] != VX_OLOG_ROW_NAME)
            continue;
        const char *word = levelWord(r.field[1]);
        if (word == nullptr)
            return VX_RC_NG;
        if (noHeader != 1) {
            *record = "\n[";
            *stampAt = record->size();
            *record += "] " + r.field[0] + ":" + word + ":" + r.field[2] + ":" + r.field[3] +
                       "\n\n";
        }
        *record += converted(r.text);
        return VX_RC_OK;
    }
    return VX_RC_NOMSGID;
}

void checkRow(const std::string &row)
{
    std::vector<char> buf(row.begin(), row.end());
    buf.push_back('\0');
    Row r = split(row);
    int rc = vxl_chkOLogMsgFrm(buf.data());
    if (rc != (withinLimits(r) ? VX_RC_OK : VX_RC_FORMAT))
        __builtin_trap();
    if (rc != VX_RC_OK)
        return;
    VxOLogMsgFrm rec;
    memset(&rec, 0, sizeof rec);
    if (vxl_setOLogMsgFrm(buf.data(), &rec) != VX_RC_OK)
        __builtin_trap();
    if (r.field[0] != rec.name || r.field[1] != rec.level || r.field[2] != rec.id ||
        r.field[3] != rec.title)
        __builtin_trap();
    if (rec.text != buf.data() + r.textAt)
        __builtin_trap();
}

std::string readLog(const Root &root, bool *exists)
{
    std::ifstream f(root.log, std::ios::binary);
    *exists = f.is_open();
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void checkLookup(const Root &root, const std::vector<std::string> &table, const std::string &id,
                 int noHeader)
{
    std::error_code ec;
    std::filesystem::remove(root.log, ec);
    int rc = vxg_outOLMessageEx(id.c_str(), root.logName.c_str(), noHeader);
    std::string want;
    size_t stampAt;
    if (rc != lookup(table, id, noHeader, &want, &stampAt))
        __builtin_trap();
    bool exists;
    std::string got = readLog(root, &exists);
    if (rc == VX_RC_OK) {
        // The time stamp is the only part that the table does not decide.
        if (stampAt != std::string::npos && got.size() >= stampAt + 19)
            want.insert(stampAt, got, stampAt, 19);
        if (got != want)
            __builtin_trap();
    } else if (rc == VX_RC_NG) {
        // A level other than 0, 1, 2: the log was opened, so it exists, empty.
        if (!exists || !got.empty())
            __builtin_trap();
    } else if (exists) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    std::string text(reinterpret_cast<const char *>(data), size);
    {
        std::ofstream f(root.table, std::ios::binary | std::ios::trunc);
        f.write(text.data(), (std::streamsize)text.size());
    }
    std::vector<std::string> table = rows(text);
    for (const std::string &row : table)
        checkRow(row);

    // An ID that the suite uses, and the one of the table's first row, so that lookups hit.
    std::vector<std::string> ids = {"10001"};
    if (!table.empty() && split(table[0]).field[2].size() <= kLimits[2])
        ids.push_back(split(table[0]).field[2]);
    for (const std::string &id : ids) {
        checkLookup(root, table, id, 0);
        checkLookup(root, table, id, 1);
    }
    return 0;
}
