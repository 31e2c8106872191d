// The services file reader and the component list line check and split.
#include "toolroot_fixture.h"

#include <string.h>

#include <string>
#include <vector>

#include "vx/services.h"
#include "vx/strings.h"

using namespace vxtest;

namespace {

// A Windows folder of its own in the temporary folder, named by Windir while a test runs.
class ServicesTest : public ToolRoot {
protected:
    // Saves any existing Windir before pointing it at a "win" folder inside the fixture's
    // temporary folder, so each test reads only a services file it wrote itself. Tracing is then
    // started so tests can look for trace records.
    void SetUp() override
    {
        ToolRoot::SetUp();
        const char *old = vxp_getenv("Windir");
        // hadWindir tells an unset Windir apart from a set one, so TearDown can unset it again
        // instead of leaving an empty value behind.
        hadWindir = old != nullptr;
        if (hadWindir)
            savedWindir = old;
        windir = dir / "win";
        // If this ASSERT fails it ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(0, vxp_setenv("Windir", winPath(windir).c_str()));
        startTrace();
    }
    void TearDown() override
    {
        // The list is freed here, before the base TearDown, so its memory is released even when a
        // test stops partway through.
        vxg_freeList(&list);
        // Restores Windir to how it was found: the saved text, or unset through nullptr when it
        // had none.
        vxp_setenv("Windir", hadWindir ? savedWindir.c_str() : nullptr);
        ToolRoot::TearDown();
    }
    // Builds the same path that vxg_getServicesFilename derives from Windir: Windir followed by
    // \system32\drivers\etc\services.
    fs::path servicesPath() const { return windir / "system32" / "drivers" / "etc" / "services"; }
    void writeServices(const std::string &text) { writeFile(servicesPath(), text); }
    // Matches by suffix. A trace line counts when it ends with rec, so a prefix such as "[TS] " on
    // the stored line does not matter; "[TS] vxtest:f x" matches "vxtest:f x".
    bool traced(const std::string &rec) const
    {
        for (const std::string &line : trace())
            if (line.size() >= rec.size() && line.compare(line.size() - rec.size(), rec.size(), rec) == 0)
                return true;
        return false;
    }
    // Flattens each record to "name|port|protocol" so a whole list compares as one vector. An
    // empty field shows as nothing between bars, as in "lonely||".
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count; ++i)
            out.push_back(std::string(list.items[i].name) + "|" + list.items[i].port + "|" +
                          list.items[i].protocol);
        return out;
    }

    fs::path windir;
    // Kept across the cases of a loop. It is emptied with vxg_freeList before each reuse and again
    // in TearDown.
    RecList<ServicesInfo> list;

private:
    bool hadWindir = false;
    std::string savedWindir;
};

TEST_F(ServicesTest, FilenameIsBuiltFromWindir)
{
    char out[VX_SERVICES_PATH_SIZE];
    ASSERT_EQ(0, vxp_setenv("Windir", "C:\\Windows"));
    ASSERT_EQ(0, vxg_getServicesFilename(out));
    EXPECT_STREQ("C:\\Windows\\system32\\drivers\\etc\\services", out);

    // 4095 bytes of path fit; one more would be a cut path naming another file.
    const std::string tail = "\\system32\\drivers\\etc\\services";
    // The tail is 30 bytes, so fits holds 4065 'w' and Windir plus tail is exactly 4095 bytes. One
    // more 'w' makes 4096, which must be refused.
    std::string fits(4095 - tail.size(), 'w');
    ASSERT_EQ(0, vxp_setenv("Windir", fits.c_str()));
    ASSERT_EQ(0, vxg_getServicesFilename(out));
    EXPECT_EQ(fits + tail, out);
    ASSERT_EQ(0, vxp_setenv("Windir", (fits + "w").c_str()));
    EXPECT_EQ(VX_RC_NG, vxg_getServicesFilename(out));
    // On refusal out is emptied rather than left holding a cut path.
    EXPECT_STREQ("", out);
    EXPECT_TRUE(traced("vxtest:vxg_getServicesFilename Servicesファイル名長超過エラー"));

    ASSERT_EQ(0, vxp_setenv("Windir", nullptr));
    // "stale" is loaded first, so the empty result proves the function clears out even when Windir
    // is unset.
    strcpy(out, "stale");
    EXPECT_EQ(VX_RC_NG, vxg_getServicesFilename(out));
    EXPECT_STREQ("", out);
    EXPECT_TRUE(traced("vxtest:vxg_getServicesFilename 環境変数Windir取得エラー"));
}

TEST_F(ServicesTest, LinesAreSplitIntoNamePortProtocol)
{
    // name128 is the longest name accepted. longPiece is long enough that its line reaches the
    // reader in two pieces.
    const std::string name128(128, 'n');
    const std::string longPiece(4095, 'a');
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> expect;
    } cases[] = {
        {"empty file", "", {}},
        {"comments and blank lines", "# c\n\n   \t\n  # indented comment\n", {}},
        {"tabs and runs of blanks equal single blanks",
         "echo\t\t 7/tcp\nftp 21/tcp\r\n  \tssh  \t 22/tcp  \n",
         {"echo|7|tcp", "ftp|21|tcp", "ssh|22|tcp"}},
        {"aliases and a trailing comment",
         "domain  53/udp  nameserver   # name-domain server\n", {"domain|53|udp"}},
        {"blanks around the slash are trimmed", "odd 80 / tcp\n", {"odd|80|"}},
        {"no slash: the rest is the port", "weird  8080 x\n", {"weird|8080 x|"}},
        {"one word", "lonely\n", {"lonely||"}},
        {"'#' after the first byte is text", "svc#1 99/tcp#c\n", {"svc#1|99|tcp#c"}},
        {"identical lines give one entry; another protocol another",
         "a 1/tcp\na 1/tcp\na\t1/tcp # again\na 1/udp\n", {"a|1|tcp", "a|1|udp"}},
        {"field limits: 128, 12 and 5 bytes fit",
         name128 + " 123456789012/abcde\n", {name128 + "|123456789012|abcde"}},
        {"a field over its limit skips the line",
         name128 + "x 1/tcp\nb 1234567890123/tcp\nc 1/abcdef\nd 2/tcp\n", {"d|2|tcp"}},
        {"a line past 4095 bytes comes in pieces",
         longPiece + " 1/tcp\nafter 5/udp\n", {"1/tcp||", "after|5|udp"}},
    };
    // Each case frees the list and rewrites the file, so entries() shows only what that case's
    // text produced.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vxg_freeList(&list);
        writeServices(c.text);
        // The result is 0 even when lines are skipped for over-long fields or refused as
        // duplicates; neither counts as a failure of the file read.
        EXPECT_EQ(0, vxg_getServicesFile(&list));
        EXPECT_EQ(c.expect, entries());
    }
    // Checked once after all cases. Only the case with identical lines should produce this record.
    EXPECT_TRUE(traced("vxtest:vxl_addServicesInfo 重複レコードあり"));
}

TEST_F(ServicesTest, FileFailures)
{
    // No file under the Windows folder.
    EXPECT_EQ(VX_RC_FILEOPEN, vxg_getServicesFile(&list));
    // A failed open leaves the list empty.
    EXPECT_EQ(0, list.count);
    EXPECT_TRUE(traced("vxtest:vxg_getServicesFile ファイルオープンエラー"));

    clearTrace();
    writeServices("a 1/tcp\n");
    // The file exists but Windir is unset, so the failure comes from building the name, not from
    // opening the file.
    ASSERT_EQ(0, vxp_setenv("Windir", nullptr));
    EXPECT_EQ(VX_RC_NG, vxg_getServicesFile(&list));
    EXPECT_EQ(0, list.count);
    // The callee traces before its caller: the filename record comes second to last, and
    // vxg_getServicesFile's own record comes last.
    std::vector<std::string> t = trace();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ("[TS] vxtest:vxg_getServicesFilename 環境変数Windir取得エラー", t[t.size() - 2]);
    EXPECT_EQ("[TS] vxtest:vxg_getServicesFile Servicesファイル名取得エラー", t.back());
}

TEST_F(ServicesTest, AddRefusesOnlyWholeDuplicates)
{
    ServicesInfo a{}, b{};
    strcpy(a.name, "x");
    strcpy(a.port, "1");
    strcpy(a.protocol, "tcp");
    b = a;
    ASSERT_EQ(0, vxl_addServicesInfo(&list, &a));
    // b equals a in every field, so the call returns 0 but stores nothing and the count stays 1.
    ASSERT_EQ(0, vxl_addServicesInfo(&list, &b));
    EXPECT_EQ(1, list.count);
    strcpy(b.port, "2");
    ASSERT_EQ(0, vxl_addServicesInfo(&list, &b));
    b = a;
    strcpy(b.name, "X"); // names differ in case: not equal
    ASSERT_EQ(0, vxl_addServicesInfo(&list, &b));
    // The records keep their insertion order, and a name differing only in case is stored as a
    // separate record.
    EXPECT_EQ((std::vector<std::string>{"x|1|tcp", "x|2|tcp", "X|1|tcp"}), entries());
}

// ---- component list lines ----

std::string fieldsLine(std::vector<std::string> fields)
{
    // Joins the fields with commas and no escaping; an empty entry gives an empty field, so
    // {"f","","c"} becomes "f,,c".
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + fields[i];
    return line;
}

TEST_F(ServicesTest, CheckAppliesEachFieldLimit)
{
    // f256 is the longest first field accepted, and 4095 is the longest program path accepted.
    const std::string f256(256, 'f');
    const std::string path4095(4095, 'p');
    struct Case {
        const char *what;
        VxLstLayout layout;
        std::string line;
        int rc;
        const char *traceText; // the limit and field traced on refusal
    } cases[] = {
        {"first field of 256 bytes", VX_LAYOUT_CMPLST, f256 + ",Windows", 0, nullptr},
        {"first field of 257 bytes", VX_LAYOUT_CMPLST, f256 + "g,Windows", VX_RC_FORMAT, "[256]"},
        {"blanks count: os of 8 bytes", VX_LAYOUT_CMPLST, "f, Windows,c", VX_RC_FORMAT,
         "[7][ Windows]"},
        {"fewer fields pass", VX_LAYOUT_CMPLST, "f,Windows", 0, nullptr},
        {"empty line", VX_LAYOUT_CMPLST, "", 0, nullptr},
        {"program path of 4095 bytes", VX_LAYOUT_CMPLST,
         fieldsLine({"f", "", "", "", "", "", path4095, "80", "tcp", "2", "1"}), 0, nullptr},
        {"program path of 4096 bytes", VX_LAYOUT_CMPLST,
         fieldsLine({"f", "", "", "", "", "", path4095 + "p", "80"}), VX_RC_FORMAT, "[4095]"},
        {"port of 13 bytes", VX_LAYOUT_CMPLST,
         fieldsLine({"f", "", "", "", "", "", "", "1234567890123"}), VX_RC_FORMAT,
         "[12][1234567890123]"},
        {"tcpCheck of 4 bytes", VX_LAYOUT_CMPLST,
         fieldsLine({"", "", "", "", "", "", "", "", "", "", "1234"}), VX_RC_FORMAT, "[3][1234]"},
        {"fields after the eleventh are ignored", VX_LAYOUT_CMPLST,
         fieldsLine({"", "", "", "", "", "", "", "", "", "", "123", std::string(5000, 'z')}), 0,
         nullptr},
        {"MIB kind code of 4 bytes", VX_LAYOUT_MIBLST, "1234,m", VX_RC_FORMAT, "[3][1234]"},
        {"MIB item ids of 1024 bytes", VX_LAYOUT_MIBLST,
         "123,m,k," + std::string(1024, 'i'), 0, nullptr},
        {"MIB item ids of 1025 bytes", VX_LAYOUT_MIBLST,
         "123,m,k," + std::string(1025, 'i'), VX_RC_FORMAT, "[1024]"},
        {"MIB fifth field ignored", VX_LAYOUT_MIBLST, "123,m,k,i," + f256 + f256, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearTrace();
        // Each field is checked against its own byte limit, and blanks count toward the length.
        // The line is refused with VX_RC_FORMAT at the first field over its limit.
        EXPECT_EQ(c.rc, vxl_chkCmpLstFrm(c.line.c_str(), c.layout));
        std::vector<std::string> t = trace();
        // A line that passes must trace nothing. A refused line traces exactly one record that
        // starts with the fixed text followed by the limit and, for most cases, the field; find
        // returning 0 checks that prefix.
        if (c.traceText == nullptr) {
            EXPECT_TRUE(t.empty());
        } else {
            ASSERT_EQ(1u, t.size());
            EXPECT_EQ(0u, t[0].find("[TS] vxtest:vxl_chkCmpLstFrm "
                                    "ワードが指定バイトを超えているエラー" +
                                    std::string(c.traceText)));
        }
    }
}

TEST_F(ServicesTest, SetFillsEveryFieldOfTheLayout)
{
    CmpLstInfo rec;
    // Filling rec with 'X' leaves no terminator anywhere, so each EXPECT_STREQ below proves that
    // its field was actually written.
    memset(&rec, 'X', sizeof rec); // what a previous line could have left
    // The twelfth field, "extra", lies past the eleven fields of the layout and is ignored.
    ASSERT_EQ(0, vxl_setCmpLstFrm(" 機能 A,Windows,vxopagt, vxopmsg ,OMSV SV,CL,"
                                  "%WINDIR%\\a.exe,2425,tcp,2,1,extra",
                                  &rec));
    EXPECT_STREQ(" 機能 A", rec.funcName);
    EXPECT_STREQ("Windows", rec.osName);
    EXPECT_STREQ("vxopagt", rec.componentKey);
    EXPECT_STREQ(" vxopmsg ", rec.serviceName); // blanks belong to the field
    EXPECT_STREQ("OMSV SV", rec.fwInstallTypes);
    EXPECT_STREQ("CL", rec.tcpInstallTypes);
    EXPECT_STREQ("%WINDIR%\\a.exe", rec.programPath);
    EXPECT_STREQ("2425", rec.port);
    EXPECT_STREQ("tcp", rec.protocol);
    EXPECT_STREQ("2", rec.progCheck);
    EXPECT_STREQ("1", rec.tcpCheck);

    // A shorter line leaves nothing of the previous one readable.
    ASSERT_EQ(0, vxl_setCmpLstFrm("f,,c", &rec));
    EXPECT_STREQ("f", rec.funcName);
    EXPECT_STREQ("", rec.osName);
    EXPECT_STREQ("c", rec.componentKey);
    for (const char *field : {rec.serviceName, rec.fwInstallTypes, rec.tcpInstallTypes,
                              rec.programPath, rec.port, rec.protocol, rec.progCheck,
                              rec.tcpCheck})
        EXPECT_STREQ("", field);

    // Without the check first, an over-long field still stops at its room.
    ASSERT_EQ(0, vxl_setCmpLstFrm("f, Windows ,c", &rec));
    EXPECT_STREQ(" Window", rec.osName);
    EXPECT_STREQ("c", rec.componentKey);

    MibLstInfo mib;
    memset(&mib, 'X', sizeof mib);
    const std::string ids(1024, '9');
    // The MIB layout follows from the record type passed. The item ids of 1024 bytes are stored
    // whole, and the fifth field "more" is ignored.
    ASSERT_EQ(0, vxl_setCmpLstFrm(("001, ifSpeed ,key," + ids + ",more").c_str(), &mib));
    EXPECT_STREQ("001", mib.kindCode);
    EXPECT_STREQ(" ifSpeed ", mib.mibName);
    EXPECT_STREQ("key", mib.getKey);
    EXPECT_EQ(ids, mib.itemIds);
    // A one-field line empties the other three fields.
    ASSERT_EQ(0, vxl_setCmpLstFrm("1", &mib));
    EXPECT_STREQ("1", mib.kindCode);
    EXPECT_STREQ("", mib.mibName);
    EXPECT_STREQ("", mib.getKey);
    EXPECT_STREQ("", mib.itemIds);
}

} // namespace
