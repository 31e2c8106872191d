// The SNMP library's wait for a reply: only a GetResponse from the address and port the request
// went to counts; the same datagram from anywhere else leaves the wait to its time-out.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "snmp/qjsnmp.h"
#include "testhost.h"
#include "vxplat.h"

namespace {

// One get-next (pduType 1) or response (2) for ifOperStatus with the given request id.
std::string encode(int32_t pduType, int32_t requestId)
{
    // Static storage, because vb.oid and pdu.community keep pointers into these arrays until
    // encoding ends.
    static char oid[] = "1.3.6.1.2.1.2.2.1.8";
    static unsigned char community[] = {'p', 'u', 'b'};
    QJsnmpVarBind vb = {};
    vb.oid = oid;
    // A response carries INTEGER 1 and a request carries NULL; the shared request id pairs them.
    vb.type = pduType == QJSNMP_PDU_RESPONSE ? QJSNMP_INTEGER : QJSNMP_NULL;
    vb.value = 1;
    QJsnmpPdu pdu = {};
    pdu.community = community;
    pdu.communityLength = sizeof community;
    pdu.pduType = pduType;
    pdu.requestId = requestId;
    pdu.varBind = &vb;
    unsigned char *packet = nullptr;
    int32_t length = 0;
    QJsnmpError err;
    // An empty string marks a failed encoding, which the caller asserts against.
    if (!QJsnmpPduEncode(&pdu, &packet, &length, &err))
        return std::string();
    std::string bytes((const char *)packet, (size_t)length);
    // The packet was allocated by the library, so it is copied first and then released with
    // QJsnmpFree.
    QJsnmpFree(packet);
    return bytes;
}

TEST(MibfetchSession, OnlyTheAgentsAddressAndPortAnswer)
{
    TestHost host;
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(vxp_wsaStartup(2, 2), 0);
    const uint32_t loopback = vxp_inetAddr("127.0.0.1");
    VxpUdp agent = nullptr, otherPort = nullptr, otherAddr = nullptr;
    unsigned short agentPort = 0;
    ASSERT_EQ(vxp_udpOpenAt(&agent, loopback, 0, &agentPort), 0);
    // The agent is bound to an ephemeral loopback port, and the backend must be told to send
    // there; if it does not accept the setting, the test skips after releasing what it opened.
    if (!host.setting("snmp", "port", std::to_string(agentPort).c_str())) {
        vxp_udpClose(agent);
        vxp_wsaCleanup();
        GTEST_SKIP() << "this backend sends to the real port 161";
    }
    // Same address as the agent but another port.
    ASSERT_EQ(vxp_udpOpenAt(&otherPort, loopback, 0, nullptr), 0);
    // The agent's port number on another address of the same host.
    ASSERT_EQ(vxp_udpOpenAt(&otherAddr, vxp_inetAddr("127.0.0.2"), agentPort, nullptr), 0);

    QJsnmpError err;
    int32_t handle = QJsnmpOpen(&err);
    ASSERT_GE(handle, 0);
    const struct {
        const char *from;
        VxpUdp sock;
        bool accepted;
    } cases[] = {
        {"another port of the agent's address", otherPort, false},
        {"the agent's port on another address", otherAddr, false},
        {"the agent's address and port", agent, true},
    };
    // Ids 41, 42 and 43 give each case its own request and reply pair.
    int32_t id = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        ++id;
        std::string request = encode(QJSNMP_PDU_GETNEXT, id);
        ASSERT_FALSE(request.empty());
        ASSERT_TRUE(QJsnmpSend(handle, (const unsigned char *)request.data(),
                               (int32_t)request.size(), "127.0.0.1", &err));
        char buf[512];
        size_t len = 0;
        uint32_t from = 0;
        unsigned short fromPort = 0;
        // The agent receives the request to learn the client's source address and port, and checks
        // that the bytes arrived unchanged.
        ASSERT_EQ(vxp_udpRecv(agent, buf, sizeof buf, &len, &from, &fromPort, 2000), 0);
        ASSERT_EQ(std::string(buf, len), request);

        std::string reply = encode(QJSNMP_PDU_RESPONSE, id);
        // The case's socket sends a reply with the matching id back to that source, so only the
        // sender's address or port differs between cases.
        ASSERT_EQ(vxp_udpSend(c.sock, from, fromPort, reply.data(), reply.size()), 0);
        QJsnmpReadSet set = {};
        set.count = 1;
        set.handles[0] = handle;
        QJsnmpTimeout wait = {0, 300000};
        // Reset so that the time-out check sees only this call's error code.
        err.code = 0;
        // For a rejected sender the wait must end at its bound with 0 and QJSNMP_E_TIMEOUT; for
        // the agent it must report ready, and the reply must be received byte for byte.
        int32_t ready = QJsnmpReadSelect(handle + 1, &set, &wait, &err);
        if (!c.accepted) {
            EXPECT_EQ(ready, 0);
            EXPECT_EQ(err.code, QJSNMP_E_TIMEOUT);
            continue;
        }
        ASSERT_NE(ready, 0) << "error " << err.code;
        unsigned char *packet = nullptr;
        int32_t length = 0;
        ASSERT_TRUE(QJsnmpReceive(handle, &packet, &length, &err));
        EXPECT_EQ(std::string((const char *)packet, (size_t)length), reply);
        QJsnmpFree(packet);
    }
    // Sockets close in reverse order of opening, and cleanup comes last to pair with the startup.
    EXPECT_TRUE(QJsnmpClose(handle, &err));
    vxp_udpClose(otherAddr);
    vxp_udpClose(otherPort);
    vxp_udpClose(agent);
    vxp_wsaCleanup();
}

}  // namespace
