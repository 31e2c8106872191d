/*
 * testhost.h - a host for one test, built in a fresh temporary folder.
 *
 * Backend-neutral: testhost_posix.cpp builds a simulated host (registry.reg, host.ini,
 * drives/) and points VXAUDIT_HOST at it; testhost_win32.cpp writes the same values into the
 * real registry of the private Wine prefix and uses a temporary folder of the real file system.
 * Tests use only this header and vxplat.h.
 *
 * Every call that a backend cannot carry out returns false; a test that needs it skips:
 *     if (!host.setting("user", "administrator", "0")) GTEST_SKIP() << "...";
 *
 * Settings understood by the simulated host (host.ini, section / key = value):
 *     os/version        "6.1" (major.minor), or "fail": the version query fails with 87
 *     user/administrator "1" or "0" (0: vxp_isAdministrator 0, vxp_regOpen gives 5)
 *     net/addresses     "10.0.0.5/24,127.0.0.1/8": the address table, in this order (mask
 *                       bits default to 24); without it the table holds 127.0.0.1/8 alone
 *     net/wsastartup    a WSA error number vxp_wsaStartup returns
 *     resolve/<name>    "a.b.c.d[,a.b.c.d...]": vxp_nameToIPv4 (empty: no data, 11004);
 *                       a name not listed is not found (11001)
 *     reverse/<a.b.c.d> a name: vxp_ipv4ToName; an address not listed is not found (11001)
 *     snmp/port         UDP port on which a test agent stands in for port 161
 *   fault switches, for the failures a test must force:
 *     fault/writefail   a Windows path: a stream vxp_fopen or vxp_fcreateNew opens there
 *                       for writing fails every write (as on a full disk); the file is made
 *     fault/childwritefail  "path[,path...]" (Windows paths): vxp_createOutFile there makes
 *                       the file, empty, but the child's writes to its standard output fail
 *                       as on a full disk (a capture file on a full volume)
 *     fault/tcptimeout  "a.b.c.d[:port],...": vxp_tcpConnect to these waits its time-out
 *                       (divided by VXAUDIT_SLEEP_SCALE) and fails with 10060
 *     fault/ipaddrtable a Windows error number vxp_getIpAddrTable fails with
 *   snmp/port also turns that port back into 161 as the sender of what vxp_udpRecv gets.
 *
 * The loopback peers at the end are in testpeer_posix.cpp and testpeer_win32.cpp.
 * VXAUDIT_KEEP_TESTHOST set in the environment keeps the posix host folders for a look.
 */
#ifndef VX_TESTHOST_H
#define VX_TESTHOST_H

#include <stdint.h>

#include <memory>
#include <string>

class TestHost {
public:
    /* bare true: no simulated host at all (posix: VXAUDIT_HOST unset), only a temporary
     * folder for files. The previous host comes back when the object goes. */
    explicit TestHost(bool bare = false);
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    /* False when the host could not be built; check it with ASSERT_TRUE. */
    bool ok() const;

    /* HKEY_LOCAL_MACHINE. key is a subkey ("SOFTWARE\\Vx\\Test"), name NULL or "" the default
     * value. Values of a key keep the order of the calls; setting a name again replaces it.
     * Keys created here are gone when the object goes. */
    bool regCreateKey(const char *key);
    /* REG_SZ stored with its terminator (bytes of text as given, CP932). */
    bool regSetString(const char *key, const char *name, const std::string &text);
    bool regSetDword(const char *key, const char *name, uint32_t value);
    /* Any type, the bytes stored exactly as given (a REG_SZ without terminator, binary...). */
    bool regSetRaw(const char *key, const char *name, unsigned long type, const std::string &bytes);

    /* A host setting (see the list above). */
    bool setting(const char *section, const char *key, const char *value);

    /* Replaces a file of the simulated host ("registry.reg", "host.ini") with raw bytes;
     * later reg* and setting calls rewrite it. False where the backend has no such files. */
    bool writeHostFile(const char *name, const std::string &bytes);

    /* Windows path of rel ('\\'-separated) inside this test's own folder. On the simulated
     * host it lies on drive C:. The folder exists and is empty at the start. */
    std::string path(const char *rel) const;

    /* Direct file access, not through vxplat.h, so tests can check what the platform did.
     * writeFile creates missing folders. */
    bool writeFile(const std::string &winPath, const std::string &bytes);
    bool readFile(const std::string &winPath, std::string *bytes) const;
    bool makeDir(const std::string &winPath);
    bool exists(const std::string &winPath) const;
    /* on: the file loses its write permission (Windows: read-only attribute). */
    bool setReadOnly(const std::string &winPath, bool on);

    /* Sets (value non-NULL) or removes an environment variable until the object goes. */
    bool setEnv(const char *name, const char *value);

    struct State;

private:
    std::unique_ptr<State> st_;
};

/* Windows path of the test program tests/fakes/<name>.exe of this build. */
std::string th_fakeProgram(const char *name);

/* Loopback peers for socket tests, made with the system's own sockets (not vxplat.h), so a
 * test can see the other end. Each returns a handle (-1 on failure) bound to 127.0.0.1 and
 * sets *port (host order) to the port it got. */
intptr_t th_tcpListen(unsigned short *port);
intptr_t th_udpBind(unsigned short *port);
/* A TCP listener on 127.0.0.1 at the given port, for a case that names its port; -1 when
 * the port cannot be had. */
intptr_t th_tcpListenAt(unsigned short port);
/* Waits up to timeoutMs for a connection on a listener, accepts it and closes it at once.
 * false when none came. */
bool th_tcpAcceptOnce(intptr_t listener, unsigned long timeoutMs);
/* Waits up to timeoutMs for one datagram on a th_udpBind handle and sends the same bytes
 * back to its sender. false when nothing came. */
bool th_udpEchoOnce(intptr_t peer, unsigned long timeoutMs);
void th_closePeer(intptr_t peer);

#endif /* VX_TESTHOST_H */
