// Readers of the firewall command outputs, on captured outputs written into a fresh folder.
#include "toolroot_fixture.h"

#include <stdio.h>
#include <string.h>

#include "fwreaders.h"
#include "vx/strings.h"

using namespace vxtest;

namespace {

class FwReader : public CapturedOutputRoot {
protected:
    FwReader() : CapturedOutputRoot("vxfwaudit") {}
};

// ---- current profile ----

TEST_F(FwReader, CurrentProfileFirstMarkerDecides)
{
    const struct {
        const char *text;
        int rc;
        const char *profile;
    } cases[] = {
        {"\r\nSTANDARD プロファイルの構成 (現在):\r\n操作モード = Enable\r\n", 0, "STANDARD"},
        {"\nDOMAIN プロファイルの構成 (現在):\n", 0, "DOMAIN"},
        // Both names on one line: STANDARD is tested first.
        {"プロファイル DOMAIN / STANDARD\n", 0, "STANDARD"},
        // The first line with any marker decides, also over a later profile name.
        {"ファイアウォール サービス\nそのサービスを開始できませんでした。\nSTANDARD\n", VX_RC_FWSTOPPED, ""},
        {"DOMAIN\nSTANDARD\n", 0, "DOMAIN"},
        // No marker at all, or nothing: counted as a stopped service.
        {"", VX_RC_FWSTOPPED, ""},
        {"\n\n   \n", VX_RC_FWSTOPPED, ""},
        // English output and lower-case names are not the markers.
        {"Domain profile configuration (current):\nOperational mode = Enable\n", VX_RC_FWSTOPPED, ""},
        {"standard\n", VX_RC_FWSTOPPED, ""},
        // A last line without a line feed is still read.
        {"x\n   DOMAIN", 0, "DOMAIN"},
    };
    for (const auto &c : cases) {
        char profile[VX_FW_TEXT_SIZE];
        memset(profile, 'x', sizeof profile);
        ASSERT_NE(nullptr, output(c.text));
        EXPECT_EQ(c.rc, vxl_scanCurProfile(fp, profile)) << c.text;
        EXPECT_STREQ(c.profile, profile) << c.text;
    }
}

TEST_F(FwReader, CurrentProfileTracesTheDecidingLine)
{
    ASSERT_NE(nullptr, output("\n  そのサービスを開始できませんでした。  \r\n"));
    char profile[VX_FW_TEXT_SIZE];
    EXPECT_EQ(VX_RC_FWSTOPPED, vxl_scanCurProfile(fp, profile));
    EXPECT_TRUE(traced("vxfwaudit:vxl_getCurProfile サービス停止[そのサービスを開始できませんでした。]"));

    ASSERT_NE(nullptr, output("first\n  last line \n\n"));
    EXPECT_EQ(VX_RC_FWSTOPPED, vxl_scanCurProfile(fp, profile));
    EXPECT_TRUE(traced("vxfwaudit:vxl_getCurProfile サービス停止扱いとする[last line]"));
}

// ---- operating mode ----

const char kOpmodeHead[] =
    "\nDOMAIN プロファイルの構成:\n"
    "操作モード = Disable\n"
    "例外モード = Disable\n";

TEST_F(FwReader, FirewallSettingOfTheCurrentSection)
{
    const struct {
        const char *name;
        std::string text;
        int isStandard;
        int rc;
    } cases[] = {
        {"other profile's Disable lines change nothing",
         std::string(kOpmodeHead) + "STANDARD プロファイルの構成 (現在):\n操作モード = Enable\n例外モード = Enable\n",
         1, 0},
        {"the same output read for DOMAIN", std::string(kOpmodeHead), 0, VX_RC_FWDISABLED},
        {"before any heading", "操作モード = Disable\n例外モード = Disable\nSTANDARD プロファイルの構成:\n", 1, 0},
        {"after a heading of no profile",
         "STANDARD プロファイルの構成:\nローカル エリア接続 ファイアウォールの構成:\n操作モード = Disable\n", 1, 0},
        {"exceptions off", "STANDARD プロファイルの構成:\n操作モード = Enable\n例外モード = Disable\n", 1,
         VX_RC_FWNOEXCEPT},
        {"exceptions then mode off", "STANDARD プロファイルの構成:\n例外モード = Disable\n操作モード = Disable\n",
         1, VX_RC_FWDISABLED},
        {"mode then exceptions off", "STANDARD プロファイルの構成:\n操作モード = Disable\n例外モード = Disable\n",
         1, VX_RC_FWDISABLED},
        {"a later section does not reset the result",
         "STANDARD プロファイルの構成:\n例外モード = Disable\nSTANDARD プロファイルの構成:\n例外モード = Enable\n",
         1, VX_RC_FWNOEXCEPT},
        {"markers are case-sensitive", "STANDARD プロファイルの構成:\n操作モード = disable\n例外 = DISABLE\n", 1, 0},
        {"the mode marker must begin the line", "STANDARD プロファイルの構成:\n  x 操作モード = Disable\n", 1, 0},
        {"heading must begin with the name", "現在 STANDARD プロファイルの構成:\n操作モード = Disable\n", 1, 0},
        {"isStandard other than 1 means DOMAIN", "DOMAIN プロファイルの構成:\n操作モード = Disable\n", 7,
         VX_RC_FWDISABLED},
        {"empty output", "", 1, 0},
        {"English output", "Standard profile configuration:\nOperational mode = Disable\n", 1, 0},
    };
    for (const auto &c : cases) {
        ASSERT_NE(nullptr, output(c.text));
        EXPECT_EQ(c.rc, vxl_scanFirewallSetting(fp, c.isStandard)) << c.name;
    }
    EXPECT_TRUE(traced("vxfwaudit:vxl_chkFirewallSetting [STANDARD プロファイルの構成:]:1"));
    EXPECT_TRUE(traced("vxfwaudit:vxl_chkFirewallSetting [ローカル エリア接続 ファイアウォールの構成:]:0"));
}

// ---- port openings ----

const char kPorts[] =
    "\n"
    "DOMAIN プロファイルのポートの構成:\n"
    "ポート  プロトコル  モード    名前\n"
    "-------------------------------------------------------------------\n"
    "2425    TCP         Enable    domain only\n"
    "        スコープ: *\n"
    "\n"
    "STANDARD プロファイルのポートの構成:\n"
    "800     TCP         Enable    eight hundred\n"
    "        スコープ: *\n"
    "80      TCP         Enable    web\n"
    "        スコープ: LocalSubnet\n"
    "161     udp         Disable   snmp\n"
    "        スコープ:   192.0.2.0/255.255.255.0   \n"
    "162     UDP\n"
    "        スコープ: *\n"
    "\n"
    "ローカル エリア接続 のポートの構成:\n"
    "7000    TCP         Enable    adapter\n"
    "        スコープ: 10.0.0.1\n";

TEST_F(FwReader, PortOpeningLookup)
{
    const struct {
        const char *port;
        const char *protocol;
        int isStandard;
        int rc;
        const char *mode;
        const char *scope;
    } cases[] = {
        {"80", "TCP", 1, 0, "Enable", "LocalSubnet"},
        // 800 is passed over for port 80 only by its protocol word ("0").
        {"80", "tcp", 1, 0, "Enable", "LocalSubnet"},
        {"800", "TCP", 1, 0, "Enable", "*"},
        {"161", "UDP", 1, 0, "Disable", "192.0.2.0/255.255.255.0"},
        {"161", "TCP", 1, VX_RC_NOTFOUND, "", ""},
        // The other profile's section is never searched.
        {"2425", "TCP", 1, VX_RC_NOTFOUND, "", ""},
        {"2425", "TCP", 0, 0, "Enable", "*"},
        {"80", "TCP", 0, VX_RC_NOTFOUND, "", ""},
        // A section of neither profile applies with the scope "*", its scope line unread.
        {"7000", "TCP", 1, 0, "Enable", "*"},
        {"7000", "TCP", 0, 0, "Enable", "*"},
        // An entry without a mode word is no entry (its scope line was still read).
        {"162", "UDP", 1, VX_RC_NOTFOUND, "", "*"},
        {"9999", "TCP", 1, VX_RC_NOTFOUND, "", ""},
    };
    ASSERT_NE(nullptr, output(kPorts));
    for (const auto &c : cases) {
        char mode[VX_FW_TEXT_SIZE] = "old";
        char scope[VX_FW_TEXT_SIZE] = "old";
        EXPECT_EQ(c.rc, vxl_getFWPrtPro(fp, c.protocol, c.isStandard, c.port, mode, scope))
            << c.port << "/" << c.protocol << " " << c.isStandard;
        EXPECT_STREQ(c.mode, mode) << c.port;
        EXPECT_STREQ(c.scope, scope) << c.port;
    }
    EXPECT_TRUE(traced("vxfwaudit:vxl_getFWPrtPro [80/tcp]発見 Enable:LocalSubnet"));
    EXPECT_TRUE(traced("vxfwaudit:vxl_getFWPrtPro [ローカル エリア接続 のポートの構成:]:2"));
    EXPECT_TRUE(traced("vxfwaudit:vxl_getFWPrtPro [DOMAIN プロファイルのポートの構成:]:0"));
}

TEST_F(FwReader, PortOpeningEdges)
{
    char mode[VX_FW_TEXT_SIZE];
    char scope[VX_FW_TEXT_SIZE];
    // Lines before the first heading belong to no section that is searched.
    ASSERT_NE(nullptr, output("80 TCP Enable\n スコープ: *\n"));
    EXPECT_EQ(VX_RC_NOTFOUND, vxl_getFWPrtPro(fp, "TCP", 1, "80", mode, scope));

    // The entry is the last line: found, its scope unknown (empty).
    ASSERT_NE(nullptr, output("STANDARD のポートの構成\n80 TCP Enable"));
    EXPECT_EQ(0, vxl_getFWPrtPro(fp, "TCP", 1, "80", mode, scope));
    EXPECT_STREQ("Enable", mode);
    EXPECT_STREQ("", scope);

    // A scope line of one word gives an empty scope; tabs separate words as blanks do.
    ASSERT_NE(nullptr, output("STANDARD のポートの構成\n80\tTCP\tDisable\tx\nスコープ:\n"));
    EXPECT_EQ(0, vxl_getFWPrtPro(fp, "TCP", 1, "80", mode, scope));
    EXPECT_STREQ("Disable", mode);
    EXPECT_STREQ("", scope);

    // An over-long scope is cut to the buffer, with a trace record of the cut.
    ASSERT_NE(nullptr, output("STANDARD のポートの構成\n80 TCP Enable\nスコープ: " + std::string(6000, 'z') + "\n"));
    EXPECT_FALSE(traced("4095バイトを超えるため切り詰め"));
    EXPECT_EQ(0, vxl_getFWPrtPro(fp, "TCP", 1, "80", mode, scope));
    EXPECT_EQ(std::string(VX_FW_TEXT_SIZE - 1, 'z'), scope);
    EXPECT_TRUE(traced("vxfwaudit:vxl_getFWPrtPro 4095バイトを超えるため切り詰め"));
}

// A second lookup rewinds: it finds entries before the line where the first one stopped.
TEST_F(FwReader, LookupsRewindTheOutput)
{
    ASSERT_NE(nullptr, output(kPorts));
    char mode[VX_FW_TEXT_SIZE];
    char scope[VX_FW_TEXT_SIZE];
    EXPECT_EQ(0, vxl_getFWPrtPro(fp, "TCP", 1, "7000", mode, scope));
    EXPECT_EQ(VX_RC_NOTFOUND, vxl_getFWPrtPro(fp, "TCP", 1, "9", mode, scope));
    EXPECT_EQ(0, vxl_getFWPrtPro(fp, "TCP", 1, "80", mode, scope));
    EXPECT_STREQ("LocalSubnet", scope);
}

// ---- allowed programs ----

const char kPrograms[] =
    "\r\n"
    "DOMAIN プロファイルでの許可されたプログラムの構成:\r\n"
    "モード     名前 / プログラム\r\n"
    "Enable   domain / C:\\app\\domain.exe\r\n"
    "         スコープ: *\r\n"
    "STANDARD プロファイルでの許可されたプログラムの構成:\r\n"
    "Disable  off / C:\\app\\off.exe\r\n"
    "         スコープ: *\r\n"
    "Enable   a/b / C:\\App\\Scoped.exe\r\n"
    "         スコープ: 192.0.2.1/255.255.255.255\r\n"
    "Enable   no slash C:\\app\\noslash.exe\r\n"
    "         スコープ: *\r\n"
    "enable   lower / C:\\app\\lower.exe\r\n"
    "         スコープ: *\r\n"
    "Enable   short /x\r\n"
    "         スコープ: short\r\n"
    "Enable   noslash again C:\\app\\noslash.exe / C:\\app\\noslash.exe\r\n"
    "         スコープ: second\r\n"
    "ローカル エリア接続 プロファイルでの許可されたプログラムの構成:\r\n"
    "Enable   adapter / C:\\app\\adapter.exe\r\n"
    "         スコープ: LocalSubnet\r\n";

TEST_F(FwReader, AllowedProgramLookup)
{
    const struct {
        const char *path;
        int isStandard;
        int rc;
        const char *mode;
        const char *scope;
    } cases[] = {
        {"C:\\app\\off.exe", 1, 0, "Disable", "*"},
        // The path compares without regard to ASCII case.
        {"c:\\APP\\scoped.EXE", 1, 0, "Enable", "192.0.2.1/255.255.255.255"},
        {"C:\\app\\domain.exe", 1, VX_RC_NOTFOUND, "", ""},
        {"C:\\app\\domain.exe", 0, 0, "Enable", "*"},
        {"C:\\app\\off.exe", 0, VX_RC_NOTFOUND, "", ""},
        // A line without "/" is no match and the search goes on to a later one.
        {"C:\\app\\noslash.exe", 1, 0, "Enable", "second"},
        // The entry marker is case-sensitive.
        {"C:\\app\\lower.exe", 1, VX_RC_NOTFOUND, "", ""},
        // One byte after the last "/": the program text is empty.
        {"", 1, 0, "Enable", "short"},
        // A section of neither named profile applies, with its scope line.
        {"C:\\app\\adapter.exe", 1, 0, "Enable", "LocalSubnet"},
        {"C:\\app\\adapter.exe", 0, 0, "Enable", "LocalSubnet"},
    };
    ASSERT_NE(nullptr, output(kPrograms));
    for (const auto &c : cases) {
        char mode[VX_FW_TEXT_SIZE] = "old";
        char scope[VX_FW_TEXT_SIZE] = "old";
        EXPECT_EQ(c.rc, vxl_getFWPrcPath(fp, scope, c.isStandard, c.path, mode))
            << c.path << " " << c.isStandard;
        EXPECT_STREQ(c.mode, mode) << c.path;
        EXPECT_STREQ(c.scope, scope) << c.path;
    }
    EXPECT_TRUE(traced("vxfwaudit:vxl_getFWPrcPath [C:\\app\\off.exe]発見 Disable:*"));
}

TEST_F(FwReader, AllowedProgramBeforeAnyHeadingIsNotFound)
{
    ASSERT_NE(nullptr, output("Enable   x / C:\\a.exe\n スコープ: *\n"));
    char mode[VX_FW_TEXT_SIZE];
    char scope[VX_FW_TEXT_SIZE];
    EXPECT_EQ(VX_RC_NOTFOUND, vxl_getFWPrcPath(fp, scope, 1, "C:\\a.exe", mode));
}

} // namespace
