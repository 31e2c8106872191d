// Reachability probes: one ping through the system's ping command, and a TCP connect that
// is tried only after the destination answered that ping.
#include "portprobe.h"

#include <stdlib.h>
#include <string.h>

#include "vx/linereader.h"
#include "vx/process.h"
#include "vx/strings.h"
#include "vx/trace.h"
#include "vxplat.h"

int vxl_isPingDest(const char *dest)
{
    if (dest == nullptr || dest[0] == '\0')
        return 0;
    for (const char *p = dest; *p != '\0'; ++p) {
        unsigned char c = (unsigned char)*p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_' || c == ':';
        if (!ok)
            return 0;
    }
    return 1;
}

int vxl_scanPingOutput(FILE *out)
{
    return vxg_chkAnswerLine(out, VX_PING_REPLY, "vxl_runPing");
}

int vxl_runPing(const char *dest)
{
    static const char F[] = "vxl_runPing";
    // Only host name and address characters are passed on: the destination can be nothing
    // but the host argument of ping, never an option of it.
    if (!vxl_isPingDest(dest)) {
        vxg_outTraceLogEx(F, "ping対象外の文字を含む[%s]", dest == nullptr ? "" : dest);
        return VX_RC_NOANSWER;
    }
    const char *const args[] = {dest, "-l", "64", "-n", "1", nullptr};
    // ping always prints: without its output (or without ping) there is no ping result at
    // all, which is no failed ping.
    static const VxCaptureRules rules = {"コマンド実行結果オープンエラー", nullptr, false, VX_RC_NG};
    return vxg_runSysCapture(F, "ping.exe", args, rules, vxl_scanPingOutput);
}

namespace {

// Tries one connect; 0 or the WSA error.
int tryConnect(VxpTcp sock, uint32_t addr, uint32_t port)
{
    return vxp_tcpConnect(sock, addr, (unsigned short)port, 0);
}

// The ping before a connect: 0 answered; 22 not (errMsg gets the note; a ping that could not
// be run counts so); -1 ping ran but its output is missing, so there is no ping result.
int pingFirst(const char *dest, char *errMsg)
{
    static const char F[] = "vxl_conTCP";
    int ping = vxl_runPing(dest);
    if (ping == VX_RC_OK) {
        vxg_outTraceLog("ping成功", F);
        return VX_RC_OK;
    }
    if (ping == VX_RC_NG) {
        vxg_outTraceLog("ping実行エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLog("ping失敗", F);
    vxg_outTraceLog(VX_PING_FAILED_NOTE, F);
    snprintf(errMsg, VX_PROBE_MSG_SIZE, "%s", VX_PING_FAILED_NOTE);
    return VX_RC_NOCONNECT;
}

} // namespace

int vxl_conTCP(const char *dest, char *errMsg, uint32_t port, int32_t *errorNo)
{
    static const char F[] = "vxl_conTCP";
    int rc = vxp_wsaStartup(2, 0);
    if (rc != 0) {
        vxg_outTraceLogEx(F, "ソケット初期化エラー[%d]", rc);
        return VX_RC_NG;
    }
    VxpTcp sock = nullptr;
    rc = vxp_tcpOpen(&sock);
    if (rc != 0) {
        vxg_outTraceLogEx(F, "ソケット作成エラー[%d]", rc);
        vxp_wsaCleanup();
        return VX_RC_NG;
    }
    int result;
    uint32_t addr = vxp_inetAddr(dest);
    if (addr != 0xFFFFFFFFu) {
        vxg_outTraceLogEx(F, "IPアドレス[%s]", dest);
        result = pingFirst(dest, errMsg);
        if (result == VX_RC_OK) {
            rc = tryConnect(sock, addr, port);
            if (rc != 0) {
                *errorNo = rc;
                vxg_outTraceLogEx(F, "connectエラー番号[%d]", rc);
                result = VX_RC_NOCONNECT;
            } else {
                result = VX_RC_OK;
            }
        }
    } else {
        vxg_outTraceLogEx(F, "ホスト名として扱う[%s]", dest);
        uint32_t addrs[32];
        int count = 0;
        rc = vxp_nameToIPv4(dest, addrs, 32, &count);
        if (rc != 0) {
            *errorNo = rc;
            vxg_outTraceLogEx(F, "gethostbynameエラー番号[%d]", rc);
            result = VX_RC_NOCONNECT;
        } else if ((result = pingFirst(dest, errMsg)) == VX_RC_OK) {
            result = VX_RC_NOCONNECT;
            // An empty address list gives no connect error to report; it is reported as a
            // name that gave no address, so the destination still gets its row.
            int last = VXP_WSAHOST_NOT_FOUND;
            for (int i = 0; i < count; ++i) {
                last = tryConnect(sock, addrs[i], port);
                if (last == 0) {
                    result = VX_RC_OK;
                    break;
                }
            }
            if (result != VX_RC_OK) {
                *errorNo = last;
                vxg_outTraceLogEx(F, "connectエラー番号[%d]", last);
            }
        }
    }
    vxp_tcpClose(sock);
    vxp_wsaCleanup();
    return result;
}

int vxl_isWindows6(const char *funcName)
{
    unsigned long major = 0;
    unsigned long minor = 0;
    long err = vxp_getWinVersion(&major, &minor);
    if (err != 0) {
        vxg_outTraceLogEx(funcName, "GetVersionExエラー[%ld]", err);
        return 0;
    }
    vxg_outTraceLogEx(funcName, "Windows dwMajorVersion[%d] dwMinorVersion[%d]", (int)major,
                      (int)minor);
    if (major != 6)
        return 0;
    vxg_outTraceLog("Windows 2008/Vista", funcName);
    return 1;
}
