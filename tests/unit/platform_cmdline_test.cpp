// Windows command lines: quoting one argument, splitting a line, and what a started child
// really receives (on Windows the C runtime of vxchild.exe splits the line itself).
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testhost.h"
#include "vxplat.h"

namespace {

using Args = std::vector<std::string>;

void collect(const char *arg, size_t len, void *ctx)
{
    static_cast<Args *>(ctx)->push_back(std::string(arg, len));
}

Args split(const std::string &line)
{
    Args out;
    int n = vxp_splitCmdLine(line.c_str(), collect, &out);
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

std::string quote(const std::string &v)
{
    char buf[1024];
    size_t need = vxp_quoteArg(v.c_str(), buf, sizeof buf);
    EXPECT_LT(need, sizeof buf);
    EXPECT_EQ(need, std::string(buf).size());
    return buf;
}

// Lines as the C runtime splits them; the first word is always "prog".
struct SplitCase {
    const char *line;
    Args args;      // after the program name
};

const SplitCase kSplitCases[] = {
    {"prog a b c", {"a", "b", "c"}},
    {"prog   a \t b  ", {"a", "b"}},
    {"prog \"a b\" c", {"a b", "c"}},
    {"prog a\"b c\"d", {"ab cd"}},
    {"prog \"\"", {""}},
    {"prog \"\" \"\"", {"", ""}},
    {"prog a\\\\b", {"a\\\\b"}},                     // backslashes not before a quote stay
    {"prog \"a\\\"b\"", {"a\"b"}},
    {"prog a\\\\\\\"b", {"a\\\"b"}},                 // 3 backslashes + quote: \ and a quote
    {"prog \"a\\\\\"", {"a\\"}},                     // 2 backslashes + quote: \ and the end
    {"prog a\\\\\\\\\"b c\"", {"a\\\\b c"}},         // 4 backslashes + quote: \\ and a quote run
    {"prog \\\"a", {"\"a"}},
    {"prog a\\", {"a\\"}},
    {"prog \"a\"\"b\"", {"a\"b"}},                   // "" inside quotes: a literal quote
    {"prog \"a\"\"b c\"", {"a\"b c"}},              // ... and the quoted part goes on
    {"prog\ta", {"a"}},
    {"prog \"ソ\"", {"ソ"}},                          // 0x5C second byte is no backslash
    {"prog \"表 示\" x", {"表 示", "x"}},
    {"prog -c \"public\" 127.0.0.1", {"-c", "public", "127.0.0.1"}},
};

TEST(CmdLineSplit, CRuntimeRules)
{
    for (const SplitCase &c : kSplitCases) {
        Args got = split(c.line);
        ASSERT_FALSE(got.empty()) << c.line;
        EXPECT_EQ(got[0], "prog") << c.line;
        EXPECT_EQ(Args(got.begin() + 1, got.end()), c.args) << c.line;
    }
}

TEST(CmdLineSplit, ProgramNameRule)
{
    struct {
        const char *line;
        Args args;
    } cases[] = {
        // quoted: up to the next quote, no escapes; the arguments start right after it
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"\"C:\\dir\\\" a", {"C:\\dir\\", "a"}},
        {"\"C:\\a b\"c d", {"C:\\a b", "c", "d"}},
        // unquoted: up to the first blank; a quote inside is kept
        {"C:\\bin\\x.exe \"a b\"", {"C:\\bin\\x.exe", "a b"}},
        {"D:\\ソフト\\x a", {"D:\\ソフト\\x", "a"}},
        {"", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.line), c.args) << c.line;
    EXPECT_EQ(vxp_splitCmdLine(nullptr, collect, nullptr), 0);
}

TEST(CmdLineQuote, ExactForms)
{
    struct {
        const char *value;
        const char *quoted;
    } cases[] = {
        {"", "\"\""},
        {"abc", "abc"},
        {"C:\\dir\\file", "C:\\dir\\file"},          // no blank, no quote: as it is
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},   // trailing backslash doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},                // backslash before a quote: doubled, + 1
        {"x ソ", "\"x ソ\""},                         // second byte 0x5C is not doubled
        {"ソ\"", "\"ソ\\\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quote(c.value), c.quoted) << c.value;
}

// The always-quoted form: the same rules, the quotes there even where nothing needs them.
TEST(CmdLineQuote, AlwaysQuotedForm)
{
    struct {
        const char *value;
        const char *quoted;
    } cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"C:\\out.log", "\"C:\\out.log\""},
        {"C:\\dir\\", "\"C:\\dir\\\\\""},            // the closing quote stays a quote
        {"a b", "\"a b\""},
        {"a\"b", "\"a\\\"b\""},
        {"ソ", "\"ソ\""},                                // second byte 0x5C is not doubled
        {"old>x\\..\\o.log", "\"old>x\\..\\o.log\""},
    };
    std::string line = "prog";
    Args want;
    for (const auto &c : cases) {
        char buf[64];
        size_t need = vxp_quoteArgEx(c.value, 1, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.quoted) << c.value;
        EXPECT_EQ(need, strlen(c.quoted)) << c.value;
        line += ' ';
        line += buf;
        want.push_back(c.value);
    }
    Args got = split(line);
    EXPECT_EQ(Args(got.begin() + 1, got.end()), want) << line;
    char buf[64];
    vxp_quoteArgEx("abc", 0, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
}

// Words no command line can carry as CP932: the last byte is a lead byte without its second
// byte (the reader of the line takes the byte after it into the character), a lead byte is
// followed by a byte that cannot be a second byte (the system's conversion of the line makes
// another character of the pair and swallows that byte), or a whole pair that the conversion
// to UTF-16 and back turns into another one. No quoting brings any of them back.
TEST(CmdLineWord, Cp932Flaw)
{
    const int W = VXP_CP932_WHOLE, E = VXP_CP932_ENDS_IN_LEAD, B = VXP_CP932_BAD_PAIR,
              C = VXP_CP932_CHANGED;
    struct {
        const char *text;
        int flaw;
    } cases[] = {
        {"", W}, {"abc", W}, {"ソ", W}, {"\x83\x86", W}, {"\x83\x83", W}, {"a\x81\x40", W},
        {"\x83\x7E", W}, {"\x83\x80", W}, {"\x81\xFC", W}, {"\x83\x5C", W},
        {"x\xFD", W}, {"x\xA0", W}, {"x\xDF", W}, {"x\x80", W}, {"\xA0 \xFD\"", W},
        {"\x83", E}, {"a\x83", E}, {"ソ\x83", E}, {"\x83\x83\x83", E}, {"\x81", E}, {"\x9F", E},
        {"\xE0", E}, {"\xFC", E},
        // テスト in UTF-8 read as CP932: E3 83, 86 E3, 82 B9, E3 83, and a lone 88.
        {"10.0.0.1\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", E},
        // The second byte's bounds, and the bytes that end or split a word on a line.
        {"\x83\x3F", B}, {"\x83\x7F", B}, {"\x83\xFD", B}, {"\x83\xFF", B}, {"pub\x83 lic", B},
        {"a\x83\"b", B}, {"\x83\tx", B}, {"\x83\x01", B}, {"ソ\xE0\x30", B}, {"\x83\x83\x83\x20", B},
        // No character, and a second code of a character that has another.
        {"secret\x85\x40Z9", C}, {"\xEB\x40secretH", C}, {"\x81\xAD", C}, {"\xFC\xFC", C},
        {"secret\xED\x40Z9", C}, {"\xEE\x40", C}, {"\x87\x90", C}, {"\x87\x9A", C},
        {"secret\xFA\x4AZ9", C}, {"\"\xFA\x4A\"", C}, {"ソ\x85\x40ソ", C},
        {"\xFA\x5C", W}, {"\xFB\x5C", W}, {"\x81\xE0", W}, {"\x87\x54", W}, {"\x81\x45", W},
        {"\xF0\x40", W}, {"\xF9\xFC", W},
        // The first flaw by the byte rules counts before the conversion's.
        {"\x83 x\x83", B}, {"\x83\x40\x83", E}, {"\x85\x40\x83 ", B}, {"\xED\x40\x83", E},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxp_cp932Flaw(c.text), c.flaw) << c.text;
    EXPECT_EQ(vxp_cp932Flaw(nullptr), W);

    // Why: quoted or not, a word ending in a lead byte swallows what follows it and the line
    // splits otherwise.
    const std::string word = "10.0.0.1\x88";
    for (int always = 0; always < 2; ++always) {
        char buf[64];
        vxp_quoteArgEx(word.c_str(), always, buf, sizeof buf);
        Args got = split(std::string("prog ") + buf + " -c secret");
        EXPECT_NE(Args({"prog", word, "-c", "secret"}), got) << buf;
    }
}

// Every pair of a lead byte (0x81-0x9F, 0xE0-0xFC) and a second byte (0x40-0x7E, 0x80-0xFC),
// in byte order: 11,280 of them.
Args cp932Pairs()
{
    Args pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead == 0xA0)
            lead = 0xE0;
        for (int second = 0x40; second <= 0xFC; ++second)
            if (second != 0x7F)
                pairs.push_back({static_cast<char>(lead), static_cast<char>(second)});
    }
    return pairs;
}

// Each pair of a lead byte and a second byte, alone and inside a word: the words the code
// page's round trip changes, as Windows' own conversion finds them (the same set natively and
// under Wine): 1,676 pairs with no character and 398 second codes of a character.
TEST(CmdLineWord, CodePageRoundTrip)
{
    size_t refused = 0;
    uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a over the refused pairs in order
    for (const std::string &pair : cp932Pairs()) {
        const int flaw = vxp_cp932Flaw(pair.c_str());
        ASSERT_TRUE(flaw == VXP_CP932_WHOLE || flaw == VXP_CP932_CHANGED) << pair;
        // The place in the word does not matter.
        EXPECT_EQ(flaw, vxp_cp932Flaw(("secret" + pair + "Z9").c_str()));
        EXPECT_EQ(flaw, vxp_cp932Flaw((pair + "ソ").c_str()));
        EXPECT_EQ(flaw == VXP_CP932_WHOLE, vxp_cmdLineKeeps(pair.c_str()) == 1);
        if (flaw != VXP_CP932_CHANGED)
            continue;
        ++refused;
        for (unsigned char b : pair) {
            digest ^= b;
            digest *= 0x100000001b3ull;
        }
    }
    EXPECT_EQ(2074u, refused);
    EXPECT_EQ(0x27213e2cfcfbc70aull, digest);

    // Single bytes: a lead byte alone ends in a lead byte; every other byte is carried, also
    // 0x80, 0xA0 and 0xFD-0xFF, which some converters refuse.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char one[] = {static_cast<char>(b), '\0'};
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(lead ? VXP_CP932_ENDS_IN_LEAD : VXP_CP932_WHOLE, vxp_cp932Flaw(one)) << b;
        EXPECT_EQ(lead ? 0 : 1, vxp_cmdLineKeeps(one)) << b;
    }
    // The user-defined area comes back as it was.
    size_t userDefined = 0;
    for (const std::string &pair : cp932Pairs()) {
        const unsigned char lead = pair[0];
        if (lead >= 0xF0 && lead <= 0xF9) {
            EXPECT_EQ(VXP_CP932_WHOLE, vxp_cp932Flaw(pair.c_str())) << pair;
            ++userDefined;
        }
    }
    EXPECT_EQ(10u * 188, userDefined);
}

TEST(CmdLineQuote, BoundedOutput)
{
    char buf[4];
    EXPECT_EQ(vxp_quoteArg("a b c", buf, sizeof buf), 7u);
    EXPECT_STREQ(buf, "\"a ");
    char one[1] = {'x'};
    EXPECT_EQ(vxp_quoteArg("abc", one, sizeof one), 3u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(vxp_quoteArg("", nullptr, 0), 2u);
}

// Values that must come back unchanged after quoting and splitting.
const char *const kRoundTrip[] = {
    "", "a", "a b", " ", "a\tb", "\"", "\"\"", "a\"b", "a\\", "a\\ b", "a\\\\", "\\\"", "\\\\\"",
    "\\\\server\\share\\", "C:\\Program Files\\vx\\", "-c", "100%", "a&b|c<d>e^f", "'q'",
    "ソ", "ソ b", "\"ソ\"", "表\\", "日本語 テキスト", "x\\\"y\\\\\"z",
};

TEST(CmdLineQuote, RoundTripThroughSplit)
{
    std::string line = "prog";
    Args want;
    for (const char *v : kRoundTrip) {
        line += ' ';
        line += quote(v);
        want.push_back(v);
    }
    Args got = split(line);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(Args(got.begin() + 1, got.end()), want) << line;
}

// The argument vector vxchild logged in its last run recorded in log.
bool lastLoggedArgs(const std::string &log, Args *args)
{
    size_t start = log.rfind("argc=");
    if (start == std::string::npos)
        return false;
    int argc = atoi(log.c_str() + start + 5);
    size_t p = log.find('\n', start) + 1;
    args->clear();
    for (int i = 0; i < argc; ++i) {
        std::string head = "argv[" + std::to_string(i) + "]=[";
        if (log.compare(p, head.size(), head) != 0)
            return false;
        p += head.size();
        size_t end = log.find("]\n" + (i + 1 < argc ? "argv[" + std::to_string(i + 1) + "]=[" : std::string()), p);
        if (end == std::string::npos)
            return false;
        args->push_back(log.substr(p, end - p));
        p = end + 2;
    }
    return true;
}

int runChild(const std::string &cmdline)
{
    VxpProc proc = nullptr;
    long rc = vxp_procStart(cmdline.c_str(), nullptr, &proc);
    EXPECT_EQ(rc, 0) << cmdline;
    if (rc != 0)
        return -1000;
    int running = 1, code = -1000;
    while (running) {
        vxp_sleep(10);
        EXPECT_EQ(vxp_procPoll(proc, &running, &code), 0);
    }
    vxp_procClose(proc, nullptr, nullptr);
    return code;
}

TEST(CmdLineQuote, ChildReceivesEachValueAsOneArgument)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    std::string log = host.path("args.log");
    std::string prefix = "\"" + th_fakeProgram("vxchild") + "\" -log " + quote(log) + " --";

    for (const char *v : kRoundTrip) {
        std::string line = prefix + " " + quote(v) + " end";
        ASSERT_EQ(runChild(line), 0) << line;
        std::string bytes;
        Args got;
        ASSERT_TRUE(host.readFile(log, &bytes));
        ASSERT_TRUE(lastLoggedArgs(bytes, &got)) << bytes;
        ASSERT_EQ(got.size(), 6u) << line;
        EXPECT_EQ(got[4], v) << line;
        EXPECT_EQ(got[5], "end") << line;
    }
    for (const SplitCase &c : kSplitCases) {
        std::string raw = c.line + 4;   // the arguments as written after "prog"
        std::string line = prefix + raw;
        ASSERT_EQ(runChild(line), 0) << line;
        std::string bytes;
        Args got;
        ASSERT_TRUE(host.readFile(log, &bytes));
        ASSERT_TRUE(lastLoggedArgs(bytes, &got)) << bytes;
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(Args(got.begin() + 4, got.end()), c.args) << line;
    }
}

// What a start really does to each pair: a word the check lets through arrives as written;
// under Windows every word it finds changed arrives as other bytes, so it refuses no word that
// would have arrived whole. (The simulated host converts nothing: there the refused words
// arrive as written too.)
TEST(CmdLineWord, ChildGetsTheWordsTheCheckLetsThrough)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    std::string log = host.path("pairs.log");
    std::string prefix = "\"" + th_fakeProgram("vxchild") + "\" -log " + quote(log) + " --";

    Args words;
    for (const std::string &pair : cp932Pairs())
        words.push_back("w" + pair);
    for (int single : {0x80, 0xA0, 0xDF, 0xFD, 0xFE, 0xFF})
        words.push_back({'w', static_cast<char>(single), 'z'});

    size_t changed = 0;
    const size_t batch = 2000;  // words per line, well below the line's limit
    for (size_t start = 0; start < words.size(); start += batch) {
        const size_t end = std::min(words.size(), start + batch);
        std::string line = prefix;
        for (size_t i = start; i < end; ++i)
            line += " " + words[i];
        ASSERT_EQ(runChild(line), 0);
        std::string bytes;
        Args got;
        ASSERT_TRUE(host.readFile(log, &bytes));
        ASSERT_TRUE(lastLoggedArgs(bytes, &got));
        ASSERT_EQ(got.size(), 4 + end - start);
        for (size_t i = start; i < end; ++i) {
            const std::string &arrived = got[4 + i - start];
            if (vxp_cp932Flaw(words[i].c_str()) == VXP_CP932_WHOLE) {
                EXPECT_EQ(words[i], arrived) << i;
                continue;
            }
            ++changed;
#ifdef _WIN32
            EXPECT_NE(words[i], arrived) << i;
#endif
        }
    }
    EXPECT_EQ(2074u, changed);
}

} // namespace
