// Registry (HKEY_LOCAL_MACHINE), Windows version and the administrator test.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "testhost.h"
#include "vxplat.h"

namespace {

// All tests write under this HKEY_LOCAL_MACHINE key through the host.
const char kKey[] = "SOFTWARE\\VxAuditTest\\Registry";

// open() fills key, and TearDown closes it only if it was opened, so tests that never call open()
// close nothing.
struct RegFixture : ::testing::Test {
    TestHost host;
    VxpRegKey key = nullptr;
    void TearDown() override
    {
        if (key) {
            EXPECT_EQ(vxp_regClose(key), 0);
        }
    }
    void open(const char *sub = kKey)
    {
        ASSERT_TRUE(host.ok());
        ASSERT_EQ(vxp_regOpen(sub, &key), 0) << sub;
    }
    // The stored bytes of a value, read with a buffer of exactly the reported size.
    std::string query(const char *name, unsigned long *type)
    {
        // A null buffer asks for the size only.
        unsigned long size = 0;
        EXPECT_EQ(vxp_regQueryValue(key, name, type, nullptr, &size), 0) << name;
        std::string buf(size + 8, '\x7F');
        unsigned long room = size;
        EXPECT_EQ(vxp_regQueryValue(key, name, type, reinterpret_cast<unsigned char *>(&buf[0]), &room), 0);
        EXPECT_EQ(room, size);
        EXPECT_EQ(buf[size], '\x7F') << "wrote past the reported size";
        return buf.substr(0, room);
    }
};

TEST_F(RegFixture, ValuesReadBackByteExact)
{
    const std::string text = "日本語テキスト\\ソフト表示";   // CP932 with 0x5C second bytes
    // regSetString stores the text with its terminator, which the cases below expect back.
    ASSERT_TRUE(host.regSetString(kKey, "InstallPath", text));
    // Raw string data without a terminator reads back as stored; none is added.
    ASSERT_TRUE(host.regSetRaw(kKey, "NoTerminator", VXP_REG_SZ, "abc"));
    // The 14 bytes are "%SystemRoot%" (12) plus a backslash and "x", then the terminator. They
    // read back unexpanded.
    ASSERT_TRUE(host.regSetRaw(kKey, "Expand", VXP_REG_EXPAND_SZ, std::string("%SystemRoot%\\x", 14) + '\0'));
    // A DWORD reads back as four little-endian bytes: 13 gives 0D 00 00 00.
    ASSERT_TRUE(host.regSetDword(kKey, "Count", 0x0000000D));
    ASSERT_TRUE(host.regSetRaw(kKey, "Blob", VXP_REG_BINARY, std::string("\x00\x01\xFF", 3)));
    // An empty string is stored as a single zero byte.
    ASSERT_TRUE(host.regSetString(kKey, "Empty", ""));
    ASSERT_TRUE(host.regSetString(kKey, "Quote", "a\"b\\"));
    open();

    struct {
        const char *name;
        unsigned long type;
        std::string bytes;
    } cases[] = {
        {"InstallPath", VXP_REG_SZ, text + '\0'},
        {"installpath", VXP_REG_SZ, text + '\0'},       // names without regard to case
        {"NoTerminator", VXP_REG_SZ, "abc"},
        {"Expand", VXP_REG_EXPAND_SZ, std::string("%SystemRoot%\\x") + '\0'},
        {"Count", VXP_REG_DWORD, std::string("\x0D\x00\x00\x00", 4)},
        {"Blob", VXP_REG_BINARY, std::string("\x00\x01\xFF", 3)},
        {"Empty", VXP_REG_SZ, std::string(1, '\0')},
        {"Quote", VXP_REG_SZ, std::string("a\"b\\") + '\0'},
    };
    for (const auto &c : cases) {
        unsigned long type = 0;
        EXPECT_EQ(query(c.name, &type), c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST_F(RegFixture, RoomTooSmallGivesMoreDataAndTheSize)
{
    // "C:\vx" is 5 characters, 6 bytes with its terminator. So 4 bytes of room gives more-data,
    // and the size comes back as 6.
    ASSERT_TRUE(host.regSetString(kKey, "Path", "C:\\vx"));
    open();
    unsigned char buf[4];
    unsigned long size = sizeof buf;
    EXPECT_EQ(vxp_regQueryValue(key, "Path", nullptr, buf, &size), VXP_ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    size = 6;
    unsigned char exact[6];
    EXPECT_EQ(vxp_regQueryValue(key, "Path", nullptr, exact, &size), 0);
    // Comparing 6 bytes includes the terminator.
    EXPECT_EQ(memcmp(exact, "C:\\vx", 6), 0);
}

TEST_F(RegFixture, MissingKeyAndValueGiveFileNotFound)
{
    ASSERT_TRUE(host.regSetString(kKey, "There", "x"));
    VxpRegKey other = nullptr;
    EXPECT_EQ(vxp_regOpen("SOFTWARE\\VxAuditTest\\NoSuchKey", &other), VXP_ERROR_FILE_NOT_FOUND);
    open();
    unsigned long size = 0;
    // A missing value fails the same way whether only the size is asked for or a buffer is given.
    EXPECT_EQ(vxp_regQueryValue(key, "NoSuchValue", nullptr, nullptr, &size), VXP_ERROR_FILE_NOT_FOUND);
    unsigned char buf[16];
    size = sizeof buf;
    EXPECT_EQ(vxp_regQueryValue(key, "NoSuchValue", nullptr, buf, &size), VXP_ERROR_FILE_NOT_FOUND);
}

TEST_F(RegFixture, KeysMatchWithoutCaseAndParentsExist)
{
    // Writing a deep key makes its parents too, so "Deep" also opens.
    ASSERT_TRUE(host.regSetString("SOFTWARE\\VxAuditTest\\Deep\\Inner", "v", "1"));
    for (const char *k : {"software\\vxaudittest\\deep\\INNER", "SOFTWARE\\VxAuditTest\\Deep"}) {
        VxpRegKey h = nullptr;
        EXPECT_EQ(vxp_regOpen(k, &h), 0) << k;
        if (h) {
            EXPECT_EQ(vxp_regClose(h), 0);
        }
    }
}

TEST_F(RegFixture, DefaultValue)
{
    // A null name sets the default value. Both "" and nullptr read it back.
    ASSERT_TRUE(host.regSetString(kKey, nullptr, "default text"));
    open();
    unsigned long type = 0;
    EXPECT_EQ(query("", &type), std::string("default text") + '\0');
    EXPECT_EQ(query(nullptr, &type), std::string("default text") + '\0');
}

TEST_F(RegFixture, EnumeratesValues)
{
    // Wine keeps values sorted by name, so the names here are in that order as well; the
    // simulated host's own test shows an order that is not sorted.
    ASSERT_TRUE(host.regSetString(kKey, "Alpha", "1"));
    ASSERT_TRUE(host.regSetDword(kKey, "beta", 2));
    ASSERT_TRUE(host.regSetRaw(kKey, "Gamma", VXP_REG_SZ, "xyz"));
    open();
    struct {
        const char *name;
        unsigned long type;
        std::string data;
    } want[] = {
        {"Alpha", VXP_REG_SZ, std::string("1", 2)},
        {"beta", VXP_REG_DWORD, std::string("\x02\x00\x00\x00", 4)},
        {"Gamma", VXP_REG_SZ, "xyz"},
    };
    unsigned long i = 0;
    for (const auto &w : want) {
        char name[64];
        unsigned char data[64];
        unsigned long nameSize = sizeof name, dataSize = sizeof data, type = 0;
        ASSERT_EQ(vxp_regEnumValue(key, i, name, &nameSize, &type, data, &dataSize), 0) << i;
        EXPECT_STREQ(name, w.name);
        EXPECT_EQ(nameSize, strlen(w.name));
        EXPECT_EQ(type, w.type);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(data), dataSize), w.data);
        ++i;
    }
    char name[64];
    unsigned long nameSize = sizeof name;
    EXPECT_EQ(vxp_regEnumValue(key, i, name, &nameSize, nullptr, nullptr, nullptr), VXP_ERROR_NO_MORE_ITEMS);

    // room for the name without its terminator is too small
    nameSize = 5;
    // "Alpha" is 5 characters, so 5 bytes leave no room for the terminator.
    EXPECT_EQ(vxp_regEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr), VXP_ERROR_MORE_DATA);
    // data room too small
    unsigned char small[1];
    unsigned long dataSize = sizeof small;
    nameSize = sizeof name;
    // Index 2 is "Gamma", with 3 bytes of data against 1 byte of room.
    EXPECT_EQ(vxp_regEnumValue(key, 2, name, &nameSize, nullptr, small, &dataSize), VXP_ERROR_MORE_DATA);
    // sizes only
    nameSize = sizeof name;
    dataSize = 0;
    // A null data pointer with a size reports only the size and returns 0.
    EXPECT_EQ(vxp_regEnumValue(key, 2, name, &nameSize, nullptr, nullptr, &dataSize), 0);
    EXPECT_EQ(dataSize, 3u);
}

TEST(Rights, AdministratorByDefault)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // The host runs as administrator unless told otherwise.
    EXPECT_EQ(vxp_isAdministrator(), 1);
}

TEST(Rights, UserWithoutAdministratorRights)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.regSetString(kKey, "v", "1"));
    // Once the rights are removed, opening the key is refused and the handle stays null.
    if (!host.setting("user", "administrator", "0"))
        GTEST_SKIP() << "this backend cannot run the test as a user without administrator rights";
    EXPECT_EQ(vxp_isAdministrator(), 0);
    VxpRegKey key = nullptr;
    EXPECT_EQ(vxp_regOpen(kKey, &key), VXP_ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
}

TEST(WinVersion, ReportsMajorAndMinor)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    unsigned long major = 0, minor = 99;
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    // Only bounds are checked here, since a real system reports its own version.
    EXPECT_GE(major, 5u);
    EXPECT_LT(minor, 10u);
    if (!host.setting("os", "version", "6.1"))
        GTEST_SKIP() << "this backend reports the version of the system it runs on";
    ASSERT_EQ(vxp_getWinVersion(&major, &minor), 0);
    EXPECT_EQ(major, 6u);
    EXPECT_EQ(minor, 1u);
    // A real system that already is 6.1 takes that setting but cannot be made to fail.
    if (!host.setting("os", "version", "fail"))
        GTEST_SKIP() << "this backend cannot make the version query fail";
    // After "fail", the query returns a non-zero code.
    EXPECT_NE(vxp_getWinVersion(&major, &minor), 0);
}

} // namespace
