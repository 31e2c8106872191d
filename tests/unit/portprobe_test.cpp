// Port check probes and target list: the ping output reading, the ping destination guard,
// the port conversion and selection, and the duplicate rule of the target list.
#include "toolroot_fixture.h"

#include <stdio.h>
#include <string.h>

#include "runping.h"
#include "porttargets.h"
#include "vx/strings.h"

using namespace vxtest;

namespace {

class PortProbe : public CapturedOutputRoot {
protected:
    PortProbe() : CapturedOutputRoot("vxportprobe") {}
};

TEST_F(PortProbe, PingOutputReplyMarker)
{
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"\nPinging 127.0.0.1 with 64 bytes of data:\nReply from 127.0.0.1: bytes=64\n", 0},
        // The marker in the middle of a line counts.
        {"  x Reply from y\r\n", 0},
        {"Pinging h with 64 bytes of data:\nRequest timed out.\n", 18},
        // A localised reply without the marker, or the marker in another case, does not.
        {"127.0.0.1 からの応答: バイト数 =64\n", 18},
        {"reply from 127.0.0.1\n", 18},
        {"Reply\nfrom\n", 18},
        {"", 18},
        // Last line without a line feed.
        {"Request timed out.\nReply from 10.0.0.1", 0},
    };
    for (const Case &c : cases) {
        ASSERT_NE(output(c.text), nullptr);
        EXPECT_EQ(vxl_scanPingOutput(fp), c.result) << c.text;
    }
}

TEST_F(PortProbe, PingOutputLinesTracedTrimmedUntilReply)
{
    ASSERT_NE(output("\n  Pinging a  \t\r\nReply from a: x\r\nafter reply\n"), nullptr);
    EXPECT_EQ(vxl_scanPingOutput(fp), 0);
    bool trimmed = false;
    for (const std::string &line : trace())
        trimmed = trimmed || (line.size() >= 21 && line.compare(line.size() - 21, 21,
                                                                "vxl_runPing Pinging a") == 0);
    EXPECT_TRUE(trimmed);
    EXPECT_TRUE(traced("vxl_runPing Reply from a: x"));
    EXPECT_FALSE(traced("after reply"));
}

TEST_F(PortProbe, PingDestinationGuard)
{
    const char *good[] = {"127.0.0.1", "host-a.example_x", "fe80::1", "A"};
    for (const char *d : good)
        EXPECT_EQ(vxl_isPingDest(d), 1) << d;
    const char *bad[] = {"",          "a b",      "a&calc",  "a|b",  "a>c",  "a<c",
                         "%PATH%",    "a;b",      "\"a\"",   "a\tb", "a^b",  "a\nb",
                         "host/x",    "\x83\x5C"};
    for (const char *d : bad)
        EXPECT_EQ(vxl_isPingDest(d), 0) << d;
}

TEST_F(PortProbe, RefusedDestinationIsNotPinged)
{
    // Nothing runs for a refused text: no capture file, result "no reply".
    EXPECT_EQ(vxl_runPing("a & del x"), 18);
    EXPECT_TRUE(traced("[a & del x]"));
    EXPECT_FALSE(traced("ping a"));
}

TEST_F(PortProbe, PortNumberConversion)
{
    // Digits beyond 65535 are no port: never the value they wrap to (112847 - 65536 = 47311,
    // 4294969721 - 2^32 = 2425).
    struct Case {
        const char *text;
        int result;
        uint32_t value;
    } cases[] = {{"2425", 0, 2425},   {"  2425abc", 0, 2425}, {"", 0, 0},
                 {"abc", 0, 0},       {"0", 0, 0},            {"-1", 0, 0},
                 {"9324 ", 0, 9324},  {"65535", 0, 65535},    {"00065535", 0, 65535},
                 {"65536", -9995, 0}, {"112847", -9995, 0},   {"4294969721", -9995, 0},
                 {"99999999999999999999", -9995, 0}};
    for (const Case &c : cases) {
        uint32_t value = 12345;
        EXPECT_EQ(vxl_cnvPortNum(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(PortProbe, LinePortFromServicesTcpEntry)
{
    RecList<ServicesInfo> services;
    ServicesInfo entries[] = {{"svc", "100", "udp"}, {"SVC", "200", "TCP"}, {"svc", "300", "tcp"}};
    for (const ServicesInfo &e : entries)
        ASSERT_EQ(vxl_addServicesInfo(&services, &e), 0);
    CmpLstInfo *line = (CmpLstInfo *)calloc(1, sizeof(CmpLstInfo));
    strcpy(line->serviceName, "Svc");
    strcpy(line->port, "2425");
    char note[4096] = "";
    uint32_t port = 0;
    // The first tcp entry, case ignored in name and protocol.
    EXPECT_EQ(vxl_getLinePort(&services, line, "t", &port, note), 0);
    EXPECT_EQ(port, 200u);
    EXPECT_TRUE(traced("t Servicesのポート番号[200]"));
    // Listed only for another protocol: the line's own port.
    strcpy(line->serviceName, "other");
    ServicesInfo udpOnly = {"other", "400", "udp"};
    ASSERT_EQ(vxl_addServicesInfo(&services, &udpOnly), 0);
    EXPECT_EQ(vxl_getLinePort(&services, line, "t", &port, note), 0);
    EXPECT_EQ(port, 2425u);
    EXPECT_STREQ(note, "");
    free(line);
    vxg_freeList(&services);
}

TEST_F(PortProbe, LinePortAbove65535IsANoteNotAPort)
{
    RecList<ServicesInfo> services;
    ServicesInfo entry = {"svc", "112847", "tcp"};
    ASSERT_EQ(vxl_addServicesInfo(&services, &entry), 0);
    CmpLstInfo *line = (CmpLstInfo *)calloc(1, sizeof(CmpLstInfo));
    strcpy(line->port, "6961");
    struct Case {
        const char *service; // the services entry is used for "svc"; else the default port
        const char *defaultPort;
        const char *text;    // the text the note names
    } cases[] = {{"svc", "6961", "112847"}, {"none", "99999999999", "99999999999"}};
    for (const Case &c : cases) {
        strcpy(line->serviceName, c.service);
        strcpy(line->port, c.defaultPort);
        char note[4096] = "";
        uint32_t port = 1;
        EXPECT_EQ(vxl_getLinePort(&services, line, "t", &port, note), -9995) << c.text;
        EXPECT_EQ(port, 0u);
        std::string want = std::string("ポート番号[") + c.text + "]が65535を超えるためチェックを行いません。";
        EXPECT_EQ(note, want);
        EXPECT_TRUE(traced("t " + want));
    }
    free(line);
    vxg_freeList(&services);
}

TEST_F(PortProbe, TargetListRefusesEqualRecords)
{
    RecList<TCPCHKRec> list;
    TCPCHKRec *rec = (TCPCHKRec *)calloc(1, sizeof(TCPCHKRec));
    strcpy(rec->Name, "f");
    strcpy(rec->Host, "h");
    rec->Port = 1;
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    EXPECT_EQ(list.count, 1);
    EXPECT_TRUE(traced("■重複レコードが存在するため追加しない■"));
    // Any field that differs makes a new destination; host case counts.
    strcpy(rec->Host, "H");
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    rec->Port = 2;
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    strcpy(rec->ErrMsg, "note");
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    rec->ErrorNo = 5;
    ASSERT_EQ(vxl_addListTCPCHK(&list, rec), 0);
    EXPECT_EQ(list.count, 5);
    // A longer host after a shorter one that shares its start is a new record, and the
    // shorter one again is still refused (no bytes past the terminator compared).
    TCPCHKRec *a = (TCPCHKRec *)calloc(1, sizeof(TCPCHKRec));
    strcpy(a->Host, "longerhost");
    ASSERT_EQ(vxl_addListTCPCHK(&list, a), 0);
    memset(a->Host, 0, sizeof a->Host);
    strcpy(a->Host, "lo");
    ASSERT_EQ(vxl_addListTCPCHK(&list, a), 0);
    TCPCHKRec *b = (TCPCHKRec *)calloc(1, sizeof(TCPCHKRec));
    memcpy(b, a, sizeof *b);
    memcpy(b->Host + 3, "garbage", 8);
    ASSERT_EQ(vxl_addListTCPCHK(&list, b), 0);
    EXPECT_EQ(list.count, 7);
    free(a);
    free(b);
    free(rec);
    vxg_freeList(&list);
}

} // namespace
