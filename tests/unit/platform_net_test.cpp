// Windows Sockets: start-up, address texts, name resolution, TCP connect, the address table
// and UDP on the loopback network.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "testhost.h"
#include "vxplat.h"

namespace {

// Builds a value whose four bytes in memory are a, b, c, d in that order, the network byte order,
// whatever the host's own order. On a little-endian host addrOf(127, 0, 0, 1) is 0x0100007F, so
// the low byte holds the first part.
uint32_t addrOf(int a, int b, int c, int d)
{
    uint32_t v;
    unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                              static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    // Copying the bytes, rather than shifting them into place, is what keeps the first part in the
    // first byte on any host.
    memcpy(&v, bytes, 4);
    return v;
}

// The loopback address in the same byte layout, so it compares directly with what the calls under
// test return.
const uint32_t kLoopback = addrOf(127, 0, 0, 1);

// Starts sockets version 2.2 for the life of a test. It cleans up only when start-up returned 0,
// so a failed start-up is not matched by an extra cleanup.
struct Wsa {
    int rc;
    Wsa() : rc(vxp_wsaStartup(2, 2)) {}
    ~Wsa()
    {
        if (rc == 0)
            vxp_wsaCleanup();
    }
};

// Calls here need a strict order: a socket call before any start-up, then a refused version, then
// a real start-up and cleanup, and only then the forced failure.
TEST(Winsock, StartupAndWhatNeedsIt)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    VxpTcp tcp = nullptr;
    EXPECT_EQ(vxp_tcpOpen(&tcp), VXP_WSANOTINITIALISED);
    EXPECT_EQ(vxp_wsaStartup(0, 0), VXP_WSAVERNOTSUPPORTED);
    ASSERT_EQ(vxp_wsaStartup(2, 2), 0);
    ASSERT_EQ(vxp_tcpOpen(&tcp), 0);
    vxp_tcpClose(tcp);
    vxp_wsaCleanup();
    // setting returns false when the backend has no such switch. The test is then skipped rather
    // than failed, and the same pattern recurs below.
    if (!host.setting("net", "wsastartup", "10091"))
        GTEST_SKIP() << "this backend cannot make WSAStartup fail";
    EXPECT_EQ(vxp_wsaStartup(2, 2), VXP_WSASYSNOTREADY);
}

TEST(AddressText, InetAddrAndNtoa)
{
    // Every malformed text gives 0xFFFFFFFF: a part above 255, a name or trailing characters. That
    // is also the value of the valid broadcast text, so the value alone cannot tell them apart.
    struct {
        const char *text;
        uint32_t addr;
    } cases[] = {
        {"127.0.0.1", kLoopback},
        {"192.168.10.254", addrOf(192, 168, 10, 254)},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"1.2.3.256", 0xFFFFFFFFu},
        {"host.example", 0xFFFFFFFFu},
        {"1.2.3.4x", 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxp_inetAddr(c.text), c.addr) << c.text;
    char out[16];
    vxp_inetNtoa(addrOf(192, 168, 10, 254), out);
    EXPECT_STREQ(out, "192.168.10.254");
    vxp_inetNtoa(0xFFFFFFFFu, out);
    EXPECT_STREQ(out, "255.255.255.255");
}

TEST(Resolve, DottedAndLocalNames)
{
    TestHost host(true);
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    uint32_t addrs[8];
    int count = 0;
    // A dotted text resolves to its own address, with a count of exactly one.
    ASSERT_EQ(vxp_nameToIPv4("127.0.0.5", addrs, 8, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(addrs[0], addrOf(127, 0, 0, 5));
    ASSERT_EQ(vxp_nameToIPv4("localhost", addrs, 8, &count), 0);
    ASSERT_GE(count, 1);
    // Only the low byte is checked, so any 127.x.x.x answer passes; on a little-endian host that
    // byte is the first part.
    EXPECT_EQ(addrs[0] & 0xFF, 127u);
}

TEST(Resolve, SimulatedTables)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    // Three entries: a name with two addresses, a name with an empty list and a reverse entry. Any
    // one refused skips the whole test.
    if (!host.setting("resolve", "node1.example", "10.1.2.3, 10.1.2.4") ||
        !host.setting("resolve", "nodata.example", "") ||
        !host.setting("reverse", "127.0.0.9", "nine.example"))
        GTEST_SKIP() << "this backend resolves with the system's own tables";
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    uint32_t addrs[4];
    int count = 0;
    // The upper-case spelling finds the lower-case entry, so names match without regard to case.
    ASSERT_EQ(vxp_nameToIPv4("NODE1.example", addrs, 4, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(addrs[0], addrOf(10, 1, 2, 3));
    EXPECT_EQ(addrs[1], addrOf(10, 1, 2, 4));
    // Room for one address is not an error: the call succeeds and the count is cut to 1.
    ASSERT_EQ(vxp_nameToIPv4("node1.example", addrs, 1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(vxp_nameToIPv4("unknown.example", addrs, 4, &count), VXP_WSAHOST_NOT_FOUND);
    // A known name with no addresses gives a different code from an unknown one.
    EXPECT_EQ(vxp_nameToIPv4("nodata.example", addrs, 4, &count), VXP_WSANO_DATA);

    char name[64];
    ASSERT_EQ(vxp_ipv4ToName(addrOf(127, 0, 0, 9), name, sizeof name), 0);
    EXPECT_STREQ(name, "nine.example");
    EXPECT_EQ(vxp_ipv4ToName(addrOf(127, 0, 0, 10), name, sizeof name), VXP_WSAHOST_NOT_FOUND);
    // "nine.example" needs 13 bytes with its terminator, so 5 is refused, and the output is left
    // as an empty string.
    char small[5];
    EXPECT_EQ(vxp_ipv4ToName(addrOf(127, 0, 0, 9), small, sizeof small), VXP_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "");
}

TEST(Tcp, OpenAndClosedLoopbackPorts)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    unsigned short open = 0, closed = 0;
    intptr_t listener = th_tcpListen(&open);
    ASSERT_GE(listener, 0);
    // A second listener is closed at once, which leaves a port known to have had nothing
    // listening, so connecting to it is refused.
    intptr_t gone = th_tcpListen(&closed);
    ASSERT_GE(gone, 0);
    th_closePeer(gone);

    VxpTcp s = nullptr;
    ASSERT_EQ(vxp_tcpOpen(&s), 0);
    EXPECT_EQ(vxp_tcpConnect(s, kLoopback, closed, 5000), VXP_WSAECONNREFUSED);
    // the same socket is used again for the next try, as the port check does
    EXPECT_EQ(vxp_tcpConnect(s, kLoopback, open, 5000), 0);
    vxp_tcpClose(s);

    ASSERT_EQ(vxp_tcpOpen(&s), 0);
    // Even a time-out of 0 connects to a listening loopback port.
    EXPECT_EQ(vxp_tcpConnect(s, kLoopback, open, 0), 0);
    vxp_tcpClose(s);
    th_closePeer(listener);
}

TEST(Tcp, ForcedTimeout)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    if (!host.setting("fault", "tcptimeout", "127.0.0.1:9"))
        GTEST_SKIP() << "this backend cannot force a connect time-out on loopback";
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    VxpTcp s = nullptr;
    ASSERT_EQ(vxp_tcpOpen(&s), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vxp_tcpConnect(s, kLoopback, 9, 200), VXP_WSAETIMEDOUT);
    // The 150 ms bound sits below the 200 ms time-out to allow for timer granularity. It proves
    // the call really waited rather than failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    vxp_tcpClose(s);
}

TEST(AddressTable, SizeQueryThenRows)
{
    TestHost host(true);
    unsigned long count = 0;
    // A null table asks only for the size; count comes back as the number of rows needed.
    ASSERT_EQ(vxp_getIpAddrTable(nullptr, &count), VXP_ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GE(count, 1u);
    std::vector<VxpIpAddrRow> rows(count);
    // One row too few is refused, and the needed count is written back into small.
    unsigned long small = count - 1;
    EXPECT_EQ(vxp_getIpAddrTable(rows.data(), &small), VXP_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, count);
    ASSERT_EQ(vxp_getIpAddrTable(rows.data(), &count), 0);
    bool loopback = false;
    for (const VxpIpAddrRow &r : rows)
        loopback = loopback || r.addr == kLoopback;
    EXPECT_TRUE(loopback);
}

TEST(AddressTable, SimulatedAddresses)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    if (!host.setting("net", "addresses", "10.0.0.5/24,192.168.1.7/16,127.0.0.1/8"))
        GTEST_SKIP() << "this backend reports the machine's own addresses";
    VxpIpAddrRow rows[4];
    unsigned long count = 4;
    ASSERT_EQ(vxp_getIpAddrTable(rows, &count), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(rows[0].addr, addrOf(10, 0, 0, 5));
    EXPECT_EQ(rows[0].mask, addrOf(255, 255, 255, 0));
    EXPECT_EQ(rows[1].addr, addrOf(192, 168, 1, 7));
    EXPECT_EQ(rows[1].mask, addrOf(255, 255, 0, 0));
    EXPECT_EQ(rows[2].mask, addrOf(255, 0, 0, 0));
    EXPECT_NE(rows[0].index, rows[1].index);
    // Once this fault is set, the call returns the configured number itself.
    ASSERT_TRUE(host.setting("fault", "ipaddrtable", "31"));
    count = 4;
    EXPECT_EQ(vxp_getIpAddrTable(rows, &count), 31);
}

TEST(Udp, RoundTripOnLoopback)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    unsigned short port = 0;
    // Binds a peer to a free port and writes that port into port.
    intptr_t peer = th_udpBind(&port);
    ASSERT_GE(peer, 0);
    VxpUdp s = nullptr;
    ASSERT_EQ(vxp_udpOpen(&s), 0);

    unsigned char buf[64];
    size_t len = 0;
    uint32_t from = 0;
    unsigned short fromPort = 0;
    // Nothing has been sent yet, so a 50 ms receive must time out.
    EXPECT_EQ(vxp_udpRecv(s, buf, sizeof buf, &len, &from, &fromPort, 50), VXP_WSAETIMEDOUT);

    // The payload has a zero byte inside it; its 9 bytes are two lead bytes plus "request". The
    // length-taking std::string below keeps that zero byte.
    ASSERT_EQ(vxp_udpSend(s, kLoopback, port, "\x30\x00request", 9), 0);
    ASSERT_TRUE(th_udpEchoOnce(peer, 2000));
    ASSERT_EQ(vxp_udpRecv(s, buf, sizeof buf, &len, &from, &fromPort, 2000), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), len), std::string("\x30\x00request", 9));
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, port);

    // a datagram larger than the room is cut and reported
    ASSERT_EQ(vxp_udpSend(s, kLoopback, port, "0123456789", 10), 0);
    ASSERT_TRUE(th_udpEchoOnce(peer, 2000));
    // A 10-byte datagram into 4 bytes of room returns this code instead of 0.
    EXPECT_EQ(vxp_udpRecv(s, buf, 4, &len, &from, &fromPort, 2000), 10040);
    vxp_udpClose(s);
    th_closePeer(peer);
}

TEST(Udp, BoundToAGivenAddress)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    VxpUdp agent = nullptr, client = nullptr, again = nullptr;
    unsigned short port = 0;
    // Port 0 asks for any free port, and the port chosen is written back.
    ASSERT_EQ(vxp_udpOpenAt(&agent, kLoopback, 0, &port), 0);
    EXPECT_NE(port, 0);
    EXPECT_EQ(vxp_udpOpenAt(&again, kLoopback, port, nullptr), 10048);   // WSAEADDRINUSE
    ASSERT_EQ(vxp_udpOpen(&client), 0);
    ASSERT_EQ(vxp_udpSend(client, kLoopback, port, "hi", 2), 0);
    char buf[8];
    size_t len = 0;
    uint32_t from = 0;
    unsigned short fromPort = 0;
    ASSERT_EQ(vxp_udpRecv(agent, buf, sizeof buf, &len, &from, &fromPort, 2000), 0);
    EXPECT_EQ(std::string(buf, len), "hi");
    EXPECT_EQ(from, kLoopback);
    // the answer goes back to where the request came from
    ASSERT_EQ(vxp_udpSend(agent, from, fromPort, "ok", 2), 0);
    ASSERT_EQ(vxp_udpRecv(client, buf, sizeof buf, &len, &from, &fromPort, 2000), 0);
    EXPECT_EQ(std::string(buf, len), "ok");
    EXPECT_EQ(fromPort, port);
    vxp_udpClose(client);
    vxp_udpClose(agent);
}

TEST(Udp, AgentPortStandIn)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    unsigned short port = 0;
    intptr_t peer = th_udpBind(&port);
    ASSERT_GE(peer, 0);
    // The setting sends traffic for port 161 to the peer's port. On refusal the peer is closed
    // before skipping, because GTEST_SKIP returns from the test.
    if (!host.setting("snmp", "port", std::to_string(port).c_str())) {
        th_closePeer(peer);
        GTEST_SKIP() << "this backend sends to the real port 161";
    }
    Wsa wsa;
    ASSERT_EQ(wsa.rc, 0);
    VxpUdp s = nullptr;
    ASSERT_EQ(vxp_udpOpen(&s), 0);
    // Sent to 161, but it arrives at the peer.
    ASSERT_EQ(vxp_udpSend(s, kLoopback, 161, "get", 3), 0);
    ASSERT_TRUE(th_udpEchoOnce(peer, 2000));
    unsigned char buf[16];
    size_t len = 0;
    uint32_t from = 0;
    unsigned short fromPort = 0;
    ASSERT_EQ(vxp_udpRecv(s, buf, sizeof buf, &len, &from, &fromPort, 2000), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(fromPort, 161);    // the answer comes as from the agent port
    vxp_udpClose(s);
    th_closePeer(peer);
}

} // namespace
