// Windows version, product language, installation state, components and registry readers.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "toolroot_fixture.h"
#include "vx/install.h"
#include "vx/trace.h"
#include "vxplat.h"

namespace {

// Registry keys the fixture writes into: kKey holds every product value the install tests set, and
// kCmpKey holds the component values. Both come from the library's own header, so the tests and
// the code under test always name the same keys.
const char kKey[] = VX_REG_VERSION_KEY;
const char kCmpKey[] = VX_REG_COMPONENT_KEY;

class InstallTest : public vxtest::HostRoot {
protected:
    InstallTest() : HostRoot("insttest", {"bin", "trace", "sys"}, false) {}

    // Writes sys\vxaudit_WIN.ini under the test root with a [RunMode] section holding one
    // CRLF-ended line. A test must call this before vxg_getInstallInfo. As
    // RunModeOtherThanYesReadsNothing shows, only the exact line "ZEKT=YES" makes it go on to the
    // registry.
    void suiteIni(const std::string &runMode)
    {
        ASSERT_TRUE(host_.writeFile(root_ + "\\sys\\vxaudit_WIN.ini", "[RunMode]\r\n" + runMode + "\r\n"));
    }
    // An installed product of the given version with every value the state reads, except
    // omit (left out).
    void product(uint32_t major, uint32_t minor, uint32_t level, const char *omit = "")
    {
        // The key is created before any value is set. Each lambda skips the one value named by
        // omit, so a caller can leave a single value unreadable. No value name is empty, so the
        // default omit leaves nothing out.
        ASSERT_TRUE(host_.regCreateKey(kKey));
        auto dword = [&](const char *name, uint32_t v) {
            if (strcmp(name, omit) != 0) {
                ASSERT_TRUE(host_.regSetDword(kKey, name, v));
            }
        };
        auto text = [&](const char *name, const char *v) {
            if (strcmp(name, omit) != 0) {
                ASSERT_TRUE(host_.regSetString(kKey, name, v));
            }
        };
        // These values match the order the trace lists them in
        // OldVersionIsRefusedAfterTheRecordIsTraced. The texts "-05", "OMSV" and the path are what
        // every test expects to read back.
        dword("HV MajorVersion", major);
        dword("HV MinorVersion", minor);
        dword("HV MajorLevel", level);
        text("HV VLSuffix", "-05");
        text("HV InstallType2", "OMSV");
        dword("HV Type", 2);
        text("HV PathName", "C:\\Program Files\\Ostrelin");
    }
};

TEST_F(InstallTest, VersionFieldsAreDerivedFromTheLevel)
{
    // major, minor and level are written to the registry. mi and ml are the VersionMI and
    // VersionML the call must derive from them.
    struct {
        uint32_t major, minor, level;
        uint32_t mi, ml;
    } cases[] = {
        {11, 2, 5, 2, 5},
        {12, 1, 3, 1, 3},
        {13, 7, 0, 0, 0},
        {13, 7, 10, 0, 0},
        {13, 0, 21, 1, 1},
        {13, 0, 30, 2, 0},
        {14, 0, 1, 4294967295u, 1},
        {13, 0, 9, 4294967295u, 9},
        {300, 0, 0, 0, 0},
    };
    suiteIni("ZEKT=YES");
    for (const auto &c : cases) {
        // Labels a failing case by major and level together, e.g. 13021 for {13, 0, 21}.
        SCOPED_TRACE(c.major * 1000 + c.level);
        // Each pass rewrites the same key, so every case overwrites the values of the one before
        // it.
        product(c.major, c.minor, c.level);
        VxInstallInfo info;
        // Filling the record with 0x5A makes any field the call leaves alone fail the checks
        // below. This is why Code must come back as "" and cannot just happen to be zero.
        memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(VX_RC_OK, vxg_getInstallInfo(&info));
        EXPECT_EQ(1, info.RunMode);
        EXPECT_EQ(c.major, info.MajorVersion);
        EXPECT_EQ(c.minor, info.MinorVersion);
        EXPECT_EQ(c.level, info.MajorLevel);
        EXPECT_EQ(c.major, info.VersionMJ);
        EXPECT_EQ(c.mi, info.VersionMI);
        EXPECT_EQ(c.ml, info.VersionML);
        EXPECT_STREQ("-05", info.VlSuffix);
        EXPECT_STREQ("OMSV", info.InstallType);
        EXPECT_EQ(2u, info.Type);
        EXPECT_STREQ("C:\\Program Files\\Ostrelin", info.Path);
        EXPECT_STREQ("", info.Code);
    }
}

TEST_F(InstallTest, OldVersionIsRefusedAfterTheRecordIsTraced)
{
    suiteIni("ZEKT=YES");
    // Major 10 is below the lowest version the table above accepts (11).
    product(10, 2, 7);
    // Only records written after this count are compared, so the fixture's earlier output does not
    // matter.
    size_t before = recordCount();
    VxInstallInfo info;
    // The refusal comes only after the record is filled. The version and install type are still
    // there for the caller, and every field is traced before the final refusal record.
    EXPECT_EQ(VX_RC_VERSION, vxg_getInstallInfo(&info));
    EXPECT_EQ(10u, info.VersionMJ);
    EXPECT_STREQ("OMSV", info.InstallType);
    const std::vector<std::string> expected = {
        "vxg_getInstallInfo MajorVersion[10]",
        "vxg_getInstallInfo MinorVersion[2]",
        "vxg_getInstallInfo MajorLevel  [7]",
        "vxg_getInstallInfo VersionMJ   [10]",
        "vxg_getInstallInfo VersionMI   [2]",
        "vxg_getInstallInfo VersionML   [7]",
        "vxg_getInstallInfo VlSuffix    [-05]",
        "vxg_getInstallInfo InstallType [OMSV]",
        "vxg_getInstallInfo Type        [2]",
        "vxg_getInstallInfo Path        [C:\\Program Files\\Ostrelin]",
        "vxg_getInstallInfo Code        []",
        "vxg_getInstallInfo ZEKTのバージョンが対象外",
    };
    EXPECT_EQ(expected, recordsSince(before));
}

TEST_F(InstallTest, WrappedMinorIsTracedAsMinusOne)
{
    suiteIni("ZEKT=YES");
    // Level 5 makes VersionMI wrap to 4294967295. The trace prints the same bits as a signed
    // number, -1.
    product(13, 0, 5);
    size_t before = recordCount();
    VxInstallInfo info;
    EXPECT_EQ(VX_RC_OK, vxg_getInstallInfo(&info));
    EXPECT_TRUE(has(recordsSince(before), "vxg_getInstallInfo VersionMI   [-1]"));
}

TEST_F(InstallTest, RunModeOtherThanYesReadsNothing)
{
    // No product key at all: a registry read would give 15.
    const char *const values[] = {"ZEKT=NO", "ZEKT=", "ZEKT=yes", "ZEKT=YES2"};
    for (const char *v : values) {
        SCOPED_TRACE(v);
        suiteIni(v);
        VxInstallInfo info;
        memset(&info, 0x5A, sizeof info);
        size_t before = recordCount();
        EXPECT_EQ(VX_RC_OK, vxg_getInstallInfo(&info));
        // The whole struct is compared with memcmp against all zero bytes, so every byte of the
        // 0x5A fill must be gone, not only the named fields.
        VxInstallInfo zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(0, memcmp(&zero, &info, sizeof info));
        EXPECT_TRUE(recordsSince(before).empty());
    }
}

TEST_F(InstallTest, MissingRunModeKeyFails)
{
    // The section exists but lacks the ZEKT key, which is a failure (VX_RC_NG) and not the "not
    // YES" path.
    suiteIni("OTHER=YES");
    VxInstallInfo info;
    size_t before = recordCount();
    EXPECT_EQ(VX_RC_NG, vxg_getInstallInfo(&info));
    EXPECT_TRUE(has(recordsSince(before), "vxg_getInstallInfo 実行形式（ZEKTフラグ）設定エラー"));
}

TEST_F(InstallTest, ProductNotInstalledIs15)
{
    suiteIni("ZEKT=YES");
    size_t before = recordCount();
    VxInstallInfo info;
    // With no product key at all the result is VX_RC_NOTINSTALLED. The records come in order:
    // first the sub-function's, naming the key, then the caller's.
    EXPECT_EQ(VX_RC_NOTINSTALLED, vxg_getInstallInfo(&info));
    const std::vector<std::string> expected = {
        std::string("vxl_getInstallInfo_Sub レジストリのオープン失敗（ZEKTがインストールされていないとする）[") +
            kKey + "]",
        "vxg_getInstallInfo ZEKT情報取得エラー",
    };
    EXPECT_EQ(expected, recordsSince(before));
    // RunMode is already set from the ini file before the registry read fails.
    EXPECT_EQ(1, info.RunMode);
}

// A value that cannot be read: left out, or too large for its room.
struct UnreadableCase {
    const char *name;
    bool tooLarge;
    // majorSeen and suffixSeen are what the record holds after the failure. They show how far the
    // reads got: reading stops at the bad value.
    uint32_t majorSeen;     // what the record holds afterwards
    const char *suffixSeen;
};

// Reuses the install fixture, so each parameter gets a fresh root and registry.
class UnreadableValueTest : public InstallTest, public ::testing::WithParamInterface<UnreadableCase> {
};

// The values are read in the order the trace shows: major, minor, level, suffix, install type,
// type, path. A missing level therefore stops before the suffix ("" seen). A bad install type,
// type or path comes after it, so "-05" is kept.
TEST_P(UnreadableValueTest, Is15AndKeepsWhatWasRead)
{
    const UnreadableCase &c = GetParam();
    suiteIni("ZEKT=YES");
    // A too-large value is first written whole and then overwritten in raw form. A missing one is
    // simply never written.
    product(12, 1, 3, c.tooLarge ? "" : c.name);
    if (c.tooLarge) {  // nine bytes with the terminator, one more than the room
        // The explicit length keeps the embedded terminator in the bytes written.
        ASSERT_TRUE(host_.regSetRaw(kKey, c.name, VXP_REG_SZ, std::string("OMSVXYZW\0", 9)));
    }
    size_t before = recordCount();
    VxInstallInfo info;
    EXPECT_EQ(VX_RC_NOTINSTALLED, vxg_getInstallInfo(&info));
    std::vector<std::string> recs = recordsSince(before);
    EXPECT_TRUE(has(recs, "vxl_getInstallInfo_Sub キーの取得失敗（ZEKTがインストールされていないとする）"));
    // Whatever the sub-function traced first, the caller's record is always the last one.
    EXPECT_EQ("vxg_getInstallInfo ZEKT情報取得エラー", recs.back());
    EXPECT_EQ(c.majorSeen, info.MajorVersion);
    EXPECT_STREQ(c.suffixSeen, info.VlSuffix);
}

INSTANTIATE_TEST_SUITE_P(Values, UnreadableValueTest,
                         ::testing::Values(UnreadableCase{"HV MajorLevel", false, 12, ""},
                                           UnreadableCase{"HV InstallType2", true, 12, "-05"},
                                           UnreadableCase{"HV Type", false, 12, "-05"},
                                           UnreadableCase{"HV PathName", false, 12, "-05"}));

TEST_F(InstallTest, LanguageGateRefusesOnlyExactEnglish)
{
    struct {
        // raw holds the exact bytes stored under "HV Language". expected is what
        // vxg_chkZEKTLanguage must return for them.
        const char *setup;  // "none": no key; "absent": key without the value; else raw bytes
        std::string raw;
        int expected;
    } cases[] = {
        {"none", "", VX_RC_NG},
        {"absent", "", VX_RC_NG},
        {"raw", std::string("ENGLISH\0", 8), VX_RC_OK},
        {"raw", "ENGLISH", VX_RC_OK},  // stored without its terminator
        {"raw", std::string("english\0", 8), VX_RC_NG},
        {"raw", std::string("JAPANESE\0", 9), VX_RC_NG},
        {"raw", std::string("ENGLISH \0", 9), VX_RC_NG},
        {"raw", std::string("ENGLISHXYZ\0", 11), VX_RC_NG},  // past the room of 10
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setup) + ":" + c.raw);
        if (strcmp(c.setup, "none") != 0) {
            ASSERT_TRUE(host_.regCreateKey(kKey));
        }
        if (strcmp(c.setup, "raw") == 0) {
            ASSERT_TRUE(host_.regSetRaw(kKey, "HV Language", VXP_REG_SZ, c.raw));
        }
        size_t before = recordCount();
        EXPECT_EQ(c.expected, vxg_chkZEKTLanguage());
        std::vector<std::string> recs = recordsSince(before);
        if (strcmp(c.setup, "none") == 0) {
            EXPECT_TRUE(has(recs, std::string("vxg_chkZEKTLanguage レジストリのオープン失敗[") + kKey + "]"));
        }
        if (strcmp(c.setup, "absent") == 0) {
            EXPECT_TRUE(has(recs, "vxg_chkZEKTLanguage 値取得失敗"));
        }
    }
}

TEST_F(InstallTest, ReadRegStringKeepsTheTextWithinItsRoom)
{
    ASSERT_TRUE(host_.regCreateKey(kKey));
    ASSERT_TRUE(host_.regSetString(kKey, "withNul", "abc"));
    ASSERT_TRUE(host_.regSetRaw(kKey, "withoutNul", VXP_REG_SZ, "abcd"));
    ASSERT_TRUE(host_.regSetRaw(kKey, "zeroLength", VXP_REG_SZ, ""));
    ASSERT_TRUE(host_.regSetString(kKey, "empty", ""));
    // A value that is not a string is still read as text from its bytes.
    ASSERT_TRUE(host_.regSetDword(kKey, "number", 0x00636261));  // "abc" with its NUL
    VxpRegKey key = nullptr;
    // One open key is shared by every case and closed at the end.
    ASSERT_EQ(0, vxp_regOpen(kKey, &key));
    struct {
        const char *name;
        size_t size;
        int expected;
        const char *text;
        const char *record;
    } cases[] = {
        {"withNul", 4, VX_RC_OK, "abc", nullptr},
        {"withNul", 100, VX_RC_OK, "abc", nullptr},
        {"withNul", 3, VX_RC_NG, "", "用意されたサイズが足りないエラー[4>3]"},
        {"withoutNul", 5, VX_RC_OK, "abcd", nullptr},
        {"withoutNul", 4, VX_RC_NG, "", "用意されたサイズが足りないエラー[5>4]"},
        {"zeroLength", 1, VX_RC_OK, "", nullptr},
        {"zeroLength", 0, VX_RC_NG, nullptr, "用意されたサイズが足りないエラー[1>0]"},
        {"empty", 1, VX_RC_OK, "", nullptr},
        {"number", 4, VX_RC_OK, "abc", nullptr},
        {"missing", 100, VX_RC_NOTFOUND, "", "キー無しエラー[missing]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        char out[128];
        // The 'z' fill shows any byte written past the room. All sizes stay below 128, so
        // out[c.size] is always inside the buffer.
        memset(out, 'z', sizeof out);
        size_t before = recordCount();
        EXPECT_EQ(c.expected, vxg_readRegString(key, c.name, out, c.size));
        if (c.text != nullptr) {
            EXPECT_STREQ(c.text, out);
        } else {
            EXPECT_EQ('z', out[0]);  // no room at all: nothing written
        }
        EXPECT_EQ('z', out[c.size]);  // never past the room
        std::vector<std::string> recs = recordsSince(before);
        if (c.record != nullptr) {
            EXPECT_TRUE(has(recs, std::string("vxg_readRegString ") + c.record));
        } else {
            EXPECT_TRUE(recs.empty());
        }
    }
    EXPECT_EQ(0, vxp_regClose(key));
}

TEST_F(InstallTest, ReadRegDwordTakesTheFirstFourBytesLittleEndian)
{
    ASSERT_TRUE(host_.regCreateKey(kKey));
    ASSERT_TRUE(host_.regSetDword(kKey, "dword", 300));
    ASSERT_TRUE(host_.regSetDword(kKey, "high", 0xFEDCBA98u));
    ASSERT_TRUE(host_.regSetRaw(kKey, "short", VXP_REG_BINARY, std::string("\x2c\x01", 2)));
    ASSERT_TRUE(host_.regSetRaw(kKey, "long", VXP_REG_BINARY, std::string("\x01\x02\x03\x04\x05\x06", 6)));
    ASSERT_TRUE(host_.regSetRaw(kKey, "zero", VXP_REG_BINARY, ""));
    VxpRegKey key = nullptr;
    ASSERT_EQ(0, vxp_regOpen(kKey, &key));
    struct {
        const char *name;
        int expected;
        uint32_t value;
    } cases[] = {
        {"dword", VX_RC_OK, 300},
        {"high", VX_RC_OK, 0xFEDCBA98u},
        {"short", VX_RC_OK, 300},
        {"long", VX_RC_OK, 0x04030201u},
        {"zero", VX_RC_OK, 0},
        {"missing", VX_RC_NOTFOUND, 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t v = 77;
        EXPECT_EQ(c.expected, vxg_readRegDWORD(key, c.name, &v));
        EXPECT_EQ(c.value, v);
    }
    EXPECT_EQ(0, vxp_regClose(key));
}

TEST_F(InstallTest, ComponentNeedsANonEmptyValue)
{
    struct {
        const char *name;
        int expected;
        const char *record;
    } cases[] = {
        {"Vxtrfagt", VX_RC_OK, nullptr},
        {"vxtrfagt", VX_RC_OK, nullptr},  // value names ignore case
        {"Empty", VX_RC_NOCOMPONENT, "日付が存在しない"},
        {"Missing", VX_RC_NOCOMPONENT, "コンポキーが存在しない"},
        {"Huge", VX_RC_NG, "キー値取得エラー"},
    };
    size_t before = recordCount();
    // Before kCmpKey exists the open fails, which is VX_RC_NG and not VX_RC_NOCOMPONENT.
    EXPECT_EQ(VX_RC_NG, vxl_chkInstallCmp_Sub("Vxtrfagt"));  // no key yet
    EXPECT_TRUE(has(recordsSince(before),
                    std::string("vxl_chkInstallCmp_Sub レジストリのオープンエラー[") + kCmpKey + "]"));

    ASSERT_TRUE(host_.regCreateKey(kCmpKey));
    ASSERT_TRUE(host_.regSetString(kCmpKey, "Vxtrfagt", "2024/05/01"));
    ASSERT_TRUE(host_.regSetString(kCmpKey, "Empty", ""));
    ASSERT_TRUE(host_.regSetString(kCmpKey, "Huge", std::string(4096, 'x')));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        before = recordCount();
        EXPECT_EQ(c.expected, vxl_chkInstallCmp_Sub(c.name));
        std::vector<std::string> recs = recordsSince(before);
        if (c.record != nullptr) {
            // Only the last record is checked, so any records written before it do not matter.
            EXPECT_EQ(std::string("vxl_chkInstallCmp_Sub ") + c.record, recs.back());
        } else {
            EXPECT_TRUE(recs.empty());
        }
    }
}

TEST_F(InstallTest, WindowsVersionGate)
{
    struct {
        const char *version;
        int expected;
        const char *record;
    } cases[] = {
        {"4.0", VX_RC_OLDOS, "Windows NT以下[4]"},
        {"3.51", VX_RC_OLDOS, "Windows NT以下[3]"},
        {"5.0", VX_RC_WIN2000, "Windows 2000以下[0]"},
        {"5.1", VX_RC_OK, nullptr},
        {"5.2", VX_RC_OK, nullptr},
        {"6.1", VX_RC_OK, nullptr},
        {"10.0", VX_RC_OK, nullptr},
        {"fail", VX_RC_NG, "GetVersionExエラー[87]"},
    };
    int ran = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // The host may not be able to fake the version. Such cases are skipped, and the test is
        // skipped only when none of them ran.
        if (!host_.setting("os", "version", c.version))
            continue;  // the real system reports only its own version
        ++ran;
        size_t before = recordCount();
        EXPECT_EQ(c.expected, vxg_chkWinVer());
        std::vector<std::string> recs = recordsSince(before);
        if (c.record != nullptr) {
            EXPECT_EQ(std::vector<std::string>{std::string("vxg_chkWinVer ") + c.record}, recs);
        } else {
            EXPECT_TRUE(recs.empty());
        }
    }
    if (ran == 0)
        GTEST_SKIP() << "the version cannot be set on this host";
}

}  // namespace
