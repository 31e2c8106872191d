// The line reader every file and output reader is built on.
#include "toolroot_fixture.h"

#include <string>
#include <vector>

#include "vx/linereader.h"

using namespace vxtest;

namespace {

// A CR LF line end as a text stream reads it: one LF on Windows, both bytes elsewhere.
#ifdef _WIN32
const char kCrLfRead[] = "\n";
#else
const char kCrLfRead[] = "\r\n";
#endif

class LineReader : public ToolRoot {
protected:
    // Trace records without their time stamp.
    static std::vector<std::string> afterStamp(const std::vector<std::string> &records)
    {
        std::vector<std::string> out;
        for (const std::string &r : records)
            out.push_back(r.substr(r.find(' ') + 1));
        return out;
    }

    FILE *open(const std::string &bytes)
    {
        writeFile(dir / "lines.txt", bytes);
        FILE *fp = vxp_fopen(winPath(dir / "lines.txt").c_str(), "r", nullptr);
        EXPECT_NE(nullptr, fp);
        return fp;
    }

    // Every line the reader hands out until the end.
    std::vector<std::string> readAll(const std::string &bytes, unsigned flags)
    {
        FILE *fp = open(bytes);
        std::vector<std::string> lines;
        if (fp == nullptr)
            return lines;
        VxLineReader reader(fp, flags, "vxtest_reader");
        char *line = nullptr;
        int rc;
        while ((rc = vxg_getNextLine(&reader, &line)) == VX_LINE_READ)
            lines.push_back(line);
        EXPECT_EQ(VX_LINE_END, rc);
        // The end stays the end.
        EXPECT_EQ(VX_LINE_END, vxg_getNextLine(&reader, &line));
        fclose(fp);
        return lines;
    }
};

// One file through every kind of reader: what each passes over and what it changes.
TEST_F(LineReader, FlagsDecideWhatComesOut)
{
    const std::string bytes = "  first \t\n\n   \n# comment\n  #indented\na#b\r\nlast";
    const struct {
        unsigned flags;
        std::vector<std::string> lines;
    } cases[] = {
        {VX_LINE_RAW,
         {"  first \t\n", "\n", "   \n", "# comment\n", "  #indented\n", std::string("a#b") + kCrLfRead, "last"}},
        {VX_LINE_TRIM, {"first", "", "", "# comment", "#indented", "a#b", "last"}},
        {VX_LINE_NONEMPTY, {"first", "# comment", "#indented", "a#b", "last"}},
        {VX_LINE_DATA, {"first", "a#b", "last"}},
        // Without the trim only a line that is empty as it stands, or starts with '#', goes.
        {VX_LINE_SKIP_EMPTY | VX_LINE_SKIP_COMMENT,
         {"  first \t\n", "\n", "   \n", "  #indented\n", std::string("a#b") + kCrLfRead, "last"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.lines, readAll(bytes, c.flags)) << "flags " << c.flags;
    EXPECT_TRUE(readAll("", VX_LINE_RAW).empty());
    EXPECT_TRUE(readAll("\n \n# only\n", VX_LINE_DATA).empty());
}

// Lines of any length come whole, also after the buffer grew for a longer one and when a
// short line follows a long one.
TEST_F(LineReader, LinesOfAnyLengthComeWhole)
{
    const std::vector<std::string> lines = {
        "a", std::string(300, 'b'), std::string(70000, 'c'), "d", std::string(100000, 'e'),
        std::string(255, 'f'), std::string(256, 'g'), std::string(257, 'h')};
    std::string bytes;
    for (const std::string &l : lines)
        bytes += l + "\n";
    EXPECT_EQ(lines, readAll(bytes, VX_LINE_TRIM));
    // A last line without its line feed, longer than all before it.
    EXPECT_EQ((std::vector<std::string>{"x", std::string(5000, 'y')}),
              readAll("x\n" + std::string(5000, 'y'), VX_LINE_NONEMPTY));
}

// A reader whose flags change between lines (a header read as it stands, then the data), and
// two readers taking turns on one stream: neither holds back what it has not handed out.
TEST_F(LineReader, FlagsChangeAndReadersTakeTurns)
{
    FILE *fp = open("\n#header\n\nrow1\n# note\n  row2  \nrow3\n");
    ASSERT_NE(nullptr, fp);
    VxLineReader reader(fp, VX_LINE_RAW, "vxtest_reader");
    char *line = nullptr;
    ASSERT_EQ(VX_LINE_READ, vxg_getNextLine(&reader, &line));
    EXPECT_STREQ("\n", line);
    reader.flags = VX_LINE_DATA;
    ASSERT_EQ(VX_LINE_READ, vxg_getNextLine(&reader, &line));
    EXPECT_STREQ("row1", line);

    VxLineReader other(fp, VX_LINE_TRIM, "vxtest_other");
    char *otherLine = nullptr;
    ASSERT_EQ(VX_LINE_READ, vxg_getNextLine(&other, &otherLine));
    EXPECT_STREQ("# note", otherLine);
    ASSERT_EQ(VX_LINE_READ, vxg_getNextLine(&reader, &line));
    EXPECT_STREQ("row2", line);
    ASSERT_EQ(VX_LINE_READ, vxg_getNextLine(&other, &otherLine));
    EXPECT_STREQ("row3", otherLine);
    EXPECT_EQ(VX_LINE_END, vxg_getNextLine(&reader, &line));
    fclose(fp);
}

// A use file's reader traces each line it hands out, and only those; the reader keeps what its
// last read gave.
TEST_F(LineReader, UseFileLinesAreTracedAsHandedOut)
{
    startTrace("vxtest");
    FILE *fp = open("# comment\n\n  row one  \nrow two\n");
    ASSERT_NE(nullptr, fp);
    VxLineReader reader(fp, VX_LINE_USEFILE, "vxtest_reader");
    std::vector<std::string> lines;
    for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;)
        lines.push_back(line);
    EXPECT_EQ(VX_LINE_END, reader.result);
    fclose(fp);
    EXPECT_EQ((std::vector<std::string>{"row one", "row two"}), lines);
    EXPECT_EQ((std::vector<std::string>{"vxtest:vxtest_reader [行取得]", "vxtest:vxtest_reader row one",
                                        "vxtest:vxtest_reader [行取得]", "vxtest:vxtest_reader row two"}),
              afterStamp(traceAfterStart()));
}

} // namespace
