// String, line and list helpers.
#include "toolroot_fixture.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vx/strings.h"

using namespace vxtest;

namespace {

// ---- vxg_getLineSize ----

class LineSize : public ToolRoot {};

TEST_F(LineSize, SizesEachLineAndLeavesTheStreamInPlace)
{
    const std::string longLine(10000, 'q');
    writeFile(dir / "lines.txt", "ab\n\n" + longLine + "\nxy");
    FILE *fp = vxp_fopen(winPath(dir / "lines.txt").c_str(), "r", nullptr);
    ASSERT_NE(nullptr, fp);
    const struct {
        int size;
        std::string line;
    } expected[] = {{7, "ab\n"}, {5, "\n"}, {10005, longLine + "\n"}, {7, "xy"}};
    for (const auto &e : expected) {
        int size = vxg_getLineSize(fp);
        ASSERT_EQ(e.size, size);
        std::vector<char> buf((size_t)size);
        ASSERT_NE(nullptr, fgets(buf.data(), size, fp));
        EXPECT_EQ(e.line, std::string(buf.data()));
    }
    EXPECT_EQ(-1, vxg_getLineSize(fp));
    EXPECT_EQ(-1, vxg_getLineSize(fp));
    fclose(fp);
}

// CR LF lines in a text-mode stream: the size still covers the line, and the stream does
// not move (offset arithmetic would be off by the CRs on Windows).
TEST_F(LineSize, CrLfFileInTextMode)
{
    const std::string longLine(10000, 'q');
    writeFile(dir / "crlf.txt", "[sec]\r\nkey=value\r\n\r\n" + longLine + "\r\nlast\r\nno end");
    FILE *fp = vxp_fopen(winPath(dir / "crlf.txt").c_str(), "r", nullptr);
    ASSERT_NE(nullptr, fp);
    std::vector<std::string> lines;
    int size;
    while ((size = vxg_getLineSize(fp)) != -1) {
        std::vector<char> buf((size_t)size);
        ASSERT_NE(nullptr, fgets(buf.data(), size, fp));
        std::string line(buf.data());
        // The whole line came in one read, and the size is its characters plus 5.
        bool lineEnd = !line.empty() && line.back() == '\n';
        EXPECT_TRUE(lineEnd || line == "no end") << line.substr(0, 20);
        EXPECT_EQ(line.size() - (lineEnd ? 1 : 0) + 5, (size_t)size) << line.substr(0, 20);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    fclose(fp);
    EXPECT_EQ((std::vector<std::string>{"[sec]", "key=value", "", longLine, "last", "no end"}), lines);
}

// The lines a stream opened with mode gives for these file bytes: a Windows text stream
// reads CR LF as LF, every other stream reads the bytes as they are.
std::vector<std::string> linesAsRead(const std::string &bytes, const char *mode)
{
    std::string text;
    bool translate = false;
#ifdef _WIN32
    translate = strchr(mode, 'b') == nullptr;
#endif
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(translate && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Every kind of line end, in files larger than a runtime buffer: measuring a line never
// moves the stream, so the read that follows gets exactly that line (a wrong position gives
// a piece of another line, or a line twice or not at all).
TEST_F(LineSize, MeasureThenReadOverEveryLineEnd)
{
    const std::string longLine(10000, 'q');
    std::string manyLf, manyCrLf;
    for (int i = 0; i < 600; ++i) {
        manyLf += "line " + std::to_string(i) + (i % 7 == 0 ? "\n\n" : "\n");
        manyCrLf += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n\r\n" : "\r\n");
    }
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"bare LF", manyLf + longLine + "\nlast"},
        {"CR LF", manyCrLf + longLine + "\r\nlast\r\n"},
        {"mixed", manyLf + "ab\r\ncd\n\r\n\n" + longLine + "\r\nlone\rcr\n" + manyCrLf + "xy\r\n"},
        {"LF before CR LF", "a\n\r\nb\n\r\n\r\n\n\r\nc\n\r\r\n"},
        {"long lines", longLine + "\n" + longLine + "\r\n" + longLine},
        {"no final LF", "x\ny"},
        {"no final LF after CR LF", "x\r\ny"},
        {"one line, no LF", "z"},
        {"empty", ""},
    };
    for (const auto &f : files) {
        writeFile(dir / "lines.txt", f.bytes);
        for (const char *mode : {"r", "rt", "rb"}) {
            SCOPED_TRACE(std::string(f.name) + ", mode " + mode);
            FILE *fp = vxp_fopen(winPath(dir / "lines.txt").c_str(), mode, nullptr);
            ASSERT_NE(nullptr, fp);
            const std::vector<std::string> expected = linesAsRead(f.bytes, mode);
            std::vector<std::string> got;
            int size;
            while ((size = vxg_getLineSize(fp)) != -1 && got.size() <= expected.size()) {
                ASSERT_EQ(size, vxg_getLineSize(fp)) << "line " << got.size();
                std::vector<char> buf((size_t)size);
                ASSERT_NE(nullptr, fgets(buf.data(), size, fp)) << "line " << got.size();
                std::string line(buf.data());
                bool lineEnd = !line.empty() && line.back() == '\n';
                EXPECT_EQ(line.size() - (lineEnd ? 1 : 0) + 5, (size_t)size) << "line " << got.size();
                got.push_back(line);
            }
            EXPECT_EQ(-1, vxg_getLineSize(fp));
            fclose(fp);
            ASSERT_EQ(expected.size(), got.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(expected[i], got[i]) << "line " << i;
        }
    }
}

// ---- word splitters ----

struct WordCase {
    const char *text;
    std::vector<std::string> words; // what successive calls give
    uint32_t endPos;
};

TEST(DelimWord, WalksTheFields)
{
    const WordCase cases[] = {
        {"a,b,,c", {"a", "b", "", "c", "", ""}, 6},
        {",a", {"", "a", ""}, 2},
        {"a,", {"a", "", ""}, 2},
        {"", {"", ""}, 0},
        {"abc", {"abc", ""}, 3},
    };
    for (const WordCase &c : cases) {
        uint32_t pos = 0;
        std::vector<std::string> got;
        for (size_t i = 0; i < c.words.size(); ++i) {
            char out[64];
            memset(out, 'Z', sizeof out);
            vxg_getDelimWord(&pos, out, c.text, ',');
            got.push_back(out);
        }
        EXPECT_EQ(c.words, got) << c.text;
        EXPECT_EQ(c.endPos, pos) << c.text;
    }
}

TEST(SpaceWord, WalksWordsAcrossRunsOfBlanksAndTabs)
{
    const WordCase cases[] = {
        {" \t one  \t two\tthree \t ", {"one", "two", "three", "", ""}, 22},
        {"one", {"one", ""}, 3},
        {"", {"", ""}, 0},
        {"a\r\nb", {"a\r\nb", ""}, 4}, // only blank and tab separate
    };
    for (const WordCase &c : cases) {
        uint32_t pos = 0;
        std::vector<std::string> got;
        for (size_t i = 0; i < c.words.size(); ++i) {
            char out[64];
            vxg_getSpaceWord(&pos, c.text, out);
            got.push_back(out);
        }
        EXPECT_EQ(c.words, got) << c.text;
        EXPECT_EQ(c.endPos, pos) << c.text;
    }
}

// ---- vxg_rplString ----

struct RplCase {
    const char *text;
    size_t size;
    const char *from;
    const char *to;
    int rc;
    const char *result;
};

TEST(RplString, ReplacesTheFirstOccurrenceWithinTheBuffer)
{
    const RplCase cases[] = {
        {"a\tb\tc", 32, "\t", " ", VX_RC_OK, "a b\tc"},
        {"x-y", 32, "-", "<long>", VX_RC_OK, "x<long>y"},
        {"x<long>y", 32, "<long>", "", VX_RC_OK, "xy"},
        {"abc", 32, "", "z", VX_RC_NOMATCH, "abc"},
        {"abc", 32, "d", "z", VX_RC_NOMATCH, "abc"},
        {"abc", 6, "b", "xyz", VX_RC_OK, "axyzc"},  // exactly fills the buffer
        {"abc", 5, "b", "xyz", VX_RC_NG, "abc"},    // one byte short: refused
    };
    for (const RplCase &c : cases) {
        char buf[64];
        memset(buf, '#', sizeof buf);
        strcpy(buf, c.text);
        EXPECT_EQ(c.rc, vxg_rplString(buf, c.size, c.from, c.to)) << c.text << " " << c.from;
        EXPECT_STREQ(c.result, buf);
        EXPECT_EQ('#', buf[c.size]) << "written past the buffer";
    }
}

TEST(RplString, ReplaceAllLoopEnds)
{
    char buf[32] = "\"C:\\a b\\c\"";
    while (vxg_rplString(buf, sizeof buf, "\"", "") == VX_RC_OK) {
    }
    EXPECT_STREQ("C:\\a b\\c", buf);
}

// ---- trims, upper case, digits ----

TEST(Trim, RemovesBlanksTabsCrLfAtTheEndsOnly)
{
    const struct {
        const char *in;
        const char *left;
        const char *both;
    } cases[] = {
        {" \t\r\na b \t\r\n", "a b \t\r\n", "a b"},
        {" \t\r\n", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\x81\x40 ", "\x81\x40 ", "\x81\x40"},
    };
    for (const auto &c : cases) {
        char buf[64];
        strcpy(buf, c.in);
        EXPECT_EQ(buf, vxg_delLeftSpace(buf));
        EXPECT_STREQ(c.left, buf);
        EXPECT_EQ(buf, vxg_delRightSpace(buf));
        EXPECT_STREQ(c.both, buf);
    }
}

TEST(CnvUpper, ChangesOnlyAsciiLetters)
{
    char buf[] = "abz{`AZ09\x82\x61\xe0";
    vxg_cnvUpper(buf);
    // The second byte of a double-byte character is changed like any other byte.
    EXPECT_STREQ("ABZ{`AZ09\x82\x41\xe0", buf);
}

TEST(ChkDigit, AllBytesDigits)
{
    const struct {
        const char *text;
        int rc;
    } cases[] = {{"", 1}, {"0123456789", 1}, {"-1", 0}, {"+1", 0}, {"3x", 0}, {"1 2", 0}, {"\xef\xbc\x91", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.rc, vxg_chkDigit(c.text)) << c.text;
}

TEST(CnvDecimal, LeadingDigitsWithinTheirRangeNeverWrap)
{
    const struct {
        const char *text;
        uint32_t max;
        int rc;
        uint32_t value; // 77: untouched
    } cases[] = {
        {"", 65535, 0, 0},
        {"x1", 65535, 0, 0},
        {"2425abc", 65535, 0, 2425},
        {"65535", 65535, 0, 65535},
        {"0000000000000065535", 65535, 0, 65535}, // leading zeros add nothing
        {"65536", 65535, VX_RC_FORMAT, 77},
        {"4294969721", 65535, VX_RC_FORMAT, 77},  // 2^32 + 2425
        {"4294967295", 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, VX_RC_FORMAT, 77},
        {"99999999999999999999", 0xFFFFFFFFu, VX_RC_FORMAT, 77},
        {"2147483648", 2147483647u, VX_RC_FORMAT, 77},
    };
    for (const auto &c : cases) {
        uint32_t value = 77;
        EXPECT_EQ(c.rc, vxg_cnvDecimal(c.text, c.max, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

class CatCut : public ToolRoot {};

TEST_F(CatCut, CutsAtTheBufferAndTracesTheCut)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char *start;
        const char *add;
        int rc;
        const char *text;
    } cases[] = {
        {"ab", "cd", 0, "abcd"},
        {"abcd", "efg", 0, "abcdefg"},    // exactly 7 bytes: no cut
        {"abcd", "efgh", 1, "abcdefg"},
        {"abcdefg", "h", 1, "abcdefg"},   // a full text takes nothing more
        // Bytes, not characters: the last double-byte character loses its second byte.
        {"", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6", 1, "\x82\xa0\x82\xa2\x82\xa4\x82"},
    };
    for (const auto &c : cases) {
        clearTrace();
        char buf[8];
        snprintf(buf, sizeof buf, "%s", c.start);
        EXPECT_EQ(c.rc, vxg_catCutString(buf, sizeof buf, c.add, "f")) << c.start << c.add;
        EXPECT_STREQ(c.text, buf);
        EXPECT_EQ(c.rc, (int)trace().size()) << c.start << c.add;
        if (c.rc == 1) {
            EXPECT_EQ("[TS] vxtest:f 7バイトを超えるため切り詰め", trace().at(0));
        }
    }
    // With a flag, one record for all the cuts of one text.
    clearTrace();
    char buf[8] = "abcdef";
    bool cut = false;
    EXPECT_EQ(0, vxg_catCutString(buf, sizeof buf, "g", "f", &cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(1, vxg_catCutString(buf, sizeof buf, "h", "f", &cut));
    EXPECT_EQ(1, vxg_catCutString(buf, sizeof buf, "i", "f", &cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(1u, trace().size());
}

// ---- comparisons ----

class Compare : public ToolRoot {};

// Both comparisons order texts as if upper-cased, byte by byte: only 'a'..'z' fold, wherever
// they stand (also as the second byte of a CP932 character); every other byte compares as it
// is, unsigned.
TEST_F(Compare, CaseInsensitiveWholeText)
{
    const struct {
        const char *a;
        const char *b;
        int rc;
    } cases[] = {
        {"CmdList", "cmdlist", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"az", "AZ", 0},      // both ends of the folded range
        {"a@", "A`", -1},     // '@' and '`' lie just outside it: not folded
        {"{", "[", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        {"\x81", "a", 1},     // bytes compare unsigned
        {"a", "\x81", -1},
        {"\xE0", "\xC0", 1},  // no folding above 0x7F
        {"[", "a", 1},        // '[' lies between 'Z' and 'a': compared after upper-casing
        {"_", "a", 1},
        {"ヂ", "ア", 0},      // 83 61 and 83 41: the second byte folds as any 'a'
        {"ホ", "セ", 0},      // 83 7A and 83 5A
        {"径", "窟", 0},      // 8C 61 and 8C 41
        {"濛x", "漓X", 0},    // E0 61 and E0 41
        {"ａ", "Ａ", 1},      // 82 81 and 82 60: full-width letters are not folded
        {"ヂ", "セ", -1},     // 83 41 once folded, before 83 5A
        {nullptr, nullptr, 0},
        {"x", nullptr, 1},
    };
    for (const auto &c : cases) {
        std::string what = std::string(c.a ? c.a : "NULL") + " " + (c.b ? c.b : "NULL");
        EXPECT_EQ(c.rc, vxg_cmpStri(c.a, c.b)) << what;
        // Bounded beyond both texts, the bounded comparison is the whole one.
        EXPECT_EQ(c.rc, vxg_cmpStrni(c.a, c.b, 64)) << what;
    }
}

TEST_F(Compare, BoundedCompareStopsAfterNBytes)
{
    const struct {
        const char *a;
        const char *b;
        size_t n;
        int rc;
    } cases[] = {
        {"[CmdList] list", "[cmdlist]", 9, 0}, // a header with text after it
        {"[CMDLIST]x", "[CmdList]", 9, 0},
        {"[CMDLIST]x", "[CmdList]", 10, 1},
        {"[CmdLis", "[CmdList]", 9, -1},
        {"[ CmdList ]", "[CmdList]", 9, -1},
        {"ab", "ax", 1, 0},
        {"ab", "ax", 2, -1},
        {"a", "b", 1, -1},
        {"b", "A", 1, 1},
        {"abc", "xyz", 0, 0},
        {"ab", "AB", 2, 0},
        {"ab", "AB", 3, 0},                    // both end within n
        {"ab", "ABC", 3, -1},
        {"ヂa", "アB", 2, 0},                  // the bound counts bytes, not characters
        {"ヂa", "アB", 3, -1},
        {nullptr, nullptr, 3, 0},
        {"a", nullptr, 3, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rc, vxg_cmpStrni(c.a, c.b, c.n))
            << (c.a ? c.a : "NULL") << " " << (c.b ? c.b : "NULL") << " " << c.n;
}

TEST_F(Compare, AbsentFirstTextIsTraced)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(-1, vxg_cmpStri(nullptr, "a"));
    EXPECT_EQ(-1, vxg_cmpStrni(nullptr, "a", 1));
    EXPECT_EQ(1, vxg_cmpStri("a", nullptr));
    EXPECT_EQ((std::vector<std::string>{"[TS] vxtest:vxg_cmpStri iString1 == NULL",
                                        "[TS] vxtest:vxg_cmpStrni iString1 == NULL"}),
              traceAfterStart());
}

// ---- vxg_getEnclosedString ----

TEST(EnclosedString, TextBetweenTheMarkers)
{
    const struct {
        const char *text;
        int rc;
        const char *out;
    } cases[] = {
        {"a sysname(host01) b", VX_RC_OK, "host01"},
        {"sysname()", VX_RC_OK, ""},
        {"sysname(host01", VX_RC_NOENDMARK, "host01"},
        {"host01)", VX_RC_NOSTARTMARK, ""},
        {")sysname(h)", VX_RC_OK, "h"},
    };
    for (const auto &c : cases) {
        char out[64];
        strcpy(out, "stale");
        EXPECT_EQ(c.rc, vxg_getEnclosedString(c.text, "sysname(", out, ")")) << c.text;
        EXPECT_STREQ(c.out, out) << c.text;
    }
}

// ---- vxg_cnvEnvString ----

class EnvString : public ::testing::Test {
protected:
    const std::vector<std::pair<const char *, const char *>> vars = {
        {"VXT_DRIVE", "D:"},
        {"VXT_DIR", "suite"},
        {"VXT_NESTED", "%VXT_DIR%\\sub"},
        {"VXT_SELF", "%VXT_SELF%"},
        {"VXT_GROW", "a%VXT_GROW%"},
        {"VXT_PCT", "50%"},
    };
    void SetUp() override
    {
        for (const auto &v : vars)
            ASSERT_EQ(0, vxp_setenv(v.first, v.second));
        vxp_setenv("VXT_UNSET", nullptr);
    }
    void TearDown() override
    {
        for (const auto &v : vars)
            vxp_setenv(v.first, nullptr);
    }
};

TEST_F(EnvString, ExpandsReferences)
{
    const struct {
        std::string src;
        std::string dst;
    } cases[] = {
        {"%VXT_DRIVE%\\%VXT_DIR%\\x", "D:\\suite\\x"},
        {"%vxt_drive%\\y", "D:\\y"},                 // names ignore case
        {"%VXT_NESTED%", "suite\\sub"},              // inserted values are scanned again
        {"%VXT_DRIVE%\\%VXT_UNSET%\\x", "%VXT_DRIVE%\\%VXT_UNSET%\\x"},
        {"100% sure", "100% sure"},
        {"a%%b", "a%%b"},
        {"plain", "plain"},
        {"", ""},
        {"%VXT_SELF%\\x", "%VXT_SELF%\\x"},          // refers to itself: stops
        {"%VXT_GROW%", "%VXT_GROW%"},                // grows past the buffer: stops
        {"%VXT_PCT%", "50%"},
    };
    for (const auto &c : cases) {
        char dst[VX_ENV_STRING_SIZE + 16];
        memset(dst, '#', sizeof dst);
        vxg_cnvEnvString(c.src.c_str(), dst);
        EXPECT_EQ(c.dst, std::string(dst)) << c.src;
        EXPECT_EQ('#', dst[VX_ENV_STRING_SIZE]) << c.src;
    }
}

TEST_F(EnvString, LongSourceIsCutWithinTheBuffer)
{
    std::string src(5000, 'p');
    char dst[VX_ENV_STRING_SIZE + 16];
    memset(dst, '#', sizeof dst);
    vxg_cnvEnvString(src.c_str(), dst);
    EXPECT_EQ(std::string(VX_ENV_STRING_SIZE - 1, 'p'), std::string(dst));
    EXPECT_EQ('#', dst[VX_ENV_STRING_SIZE]);
}

// ---- RecList ----

struct Rec {
    char name[8];
    int32_t port;
};

using RecKey = VxRecKey<&Rec::name, &Rec::port>;

Rec makeRec(const char *name, int32_t port)
{
    Rec r;
    memset(&r, 0, sizeof r);
    strcpy(r.name, name);
    r.port = port;
    return r;
}

class RecListTest : public ToolRoot {};

TEST_F(RecListTest, GrowsBy20AndKeepsTheOrder)
{
    RecList<Rec> list;
    for (int i = 0; i < 41; ++i) {
        Rec r = makeRec("r", i);
        ASSERT_EQ(0, vxg_appendRecord(&list, &r, "f"));
        EXPECT_EQ(i + 1, list.count);
        EXPECT_EQ(i < 20 ? 20 : (i < 40 ? 40 : 60), list.capacity);
    }
    for (int i = 0; i < 41; ++i)
        EXPECT_EQ(i, list.items[i].port);
    vxg_freeList(&list);
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(0, list.capacity);
    EXPECT_EQ(nullptr, list.items);
}

TEST_F(RecListTest, DuplicateIsRefusedByFieldsUpToTheTerminator)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    RecList<Rec> list;
    Rec a = makeRec("echo", 7);
    Rec same = makeRec("echo", 7);
    memcpy(same.name + 5, "ZZ", 2); // after the terminator: does not count
    Rec otherPort = makeRec("echo", 8);
    Rec prefix = makeRec("ech", 7);
    ASSERT_EQ(0, vxg_addRecord<RecKey>(&list, &a, "vxl_addServicesInfo", "重複レコードあり"));
    ASSERT_EQ(0, vxg_addRecord<RecKey>(&list, &same, "vxl_addServicesInfo", "重複レコードあり"));
    ASSERT_EQ(0, vxg_addRecord<RecKey>(&list, &otherPort, "vxl_addServicesInfo", "重複レコードあり"));
    ASSERT_EQ(0, vxg_addRecord<RecKey>(&list, &prefix, "vxl_addServicesInfo", "重複レコードあり"));
    EXPECT_EQ(3, list.count);
    EXPECT_EQ((std::vector<std::string>{"[TS] vxtest:vxl_addServicesInfo 重複レコードあり"}), traceAfterStart());

    // Without a duplicate text every record is taken.
    ASSERT_EQ(0, vxg_appendRecord(&list, &same, "f"));
    EXPECT_EQ(4, list.count);
    vxg_freeList(&list);
}

// The index answers as the plain scan of the Part does: the same records refused, the same
// order, the same first match, also for a lookup by another key between the appends and with
// bytes after the terminators that differ.
TEST(RecListIndex, RefusalsOrderAndLookupsEqualThePlainScan)
{
    using NameKey = VxRecKey<&Rec::name>;
    auto sameRec = [](const Rec &a, const Rec &b) {
        return strncmp(a.name, b.name, sizeof a.name) == 0 && a.port == b.port;
    };
    auto sameName = [](const Rec &a, const Rec &b) {
        return strncmp(a.name, b.name, sizeof a.name) == 0;
    };
    const char *const names[] = {"", "a", "ab", "abc", "abcdefg", "b", "ba", "echo", "Echo",
                                 "\x81\x5c", "ftp", "ftp-data", "x y", "7"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };

    RecList<Rec> list;
    std::vector<Rec> reference;
    int refused = 0, lookups = 0;
    for (int step = 0; step < 6000; ++step) {
        Rec r;
        for (size_t i = 0; i < sizeof r; ++i)
            ((unsigned char *)&r)[i] = (unsigned char)next(256); // bytes after the texts vary
        const char *name = names[next(sizeof names / sizeof names[0])];
        memcpy(r.name, name, strlen(name) + 1);
        r.port = (int32_t)next(12) - 2;

        if (step % 7 == 0) {
            int32_t want = -1;
            for (size_t i = 0; i < reference.size() && want < 0; ++i)
                if (sameName(reference[i], r))
                    want = (int32_t)i;
            ASSERT_EQ(want, vxg_findRecord<NameKey>(&list, &r)) << "step " << step;
            ++lookups;
        }
        bool dup = false;
        for (const Rec &stored : reference)
            dup = dup || sameRec(stored, r);
        if (dup)
            ++refused;
        else
            reference.push_back(r);
        ASSERT_EQ(0, vxg_addRecord<RecKey>(&list, &r, "f", "dup"));
        ASSERT_EQ((int32_t)reference.size(), list.count) << "step " << step;
    }
    EXPECT_GT(refused, 5000); // the input is mostly duplicates
    EXPECT_GT(lookups, 800);
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(0, memcmp(&reference[i], &list.items[i], sizeof(Rec))) << "record " << i;
    vxg_freeList(&list);
    EXPECT_EQ(nullptr, list.index);
}

// Growth is geometric: few reallocations for many records, capacity a multiple of 20.
TEST(RecListIndex, GrowthIsGeometric)
{
    RecList<Rec> list;
    int changes = 0;
    int32_t last = 0;
    for (int i = 0; i < 100000; ++i) {
        Rec r = makeRec("r", i);
        ASSERT_EQ(0, vxg_appendRecord(&list, &r, "f"));
        if (list.capacity != last) {
            ++changes;
            last = list.capacity;
            EXPECT_EQ(0, last % 20);
        }
    }
    EXPECT_LE(changes, 30);
    EXPECT_GE(list.capacity, 100000);
    EXPECT_EQ(99999, list.items[99999].port);
    vxg_freeList(&list);
}

// A list at the 32-bit limit cannot grow: refused before any size arithmetic wraps.
TEST_F(RecListTest, GrowthBeyondTheCountRangeIsAMemoryFailure)
{
    startTrace();
    ASSERT_FALSE(HasFatalFailure());
    Rec stored[1];
    RecList<Rec> list;
    list.count = INT32_MAX - 5;
    list.capacity = INT32_MAX - 5;
    list.items = stored;
    Rec r = makeRec("x", 1);
    EXPECT_EQ(VX_RC_MEMORY, vxg_appendRecord(&list, &r, "vxl_addVelkNodeInfo"));
    EXPECT_EQ(INT32_MAX - 5, list.count);
    EXPECT_EQ(INT32_MAX - 5, list.capacity);
    EXPECT_EQ(stored, list.items);
    EXPECT_EQ((std::vector<std::string>{"[TS] vxtest:vxl_addVelkNodeInfo メモリーの確保エラー"}), traceAfterStart());
}

} // namespace
