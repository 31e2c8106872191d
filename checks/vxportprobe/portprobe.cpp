// The port check's probe: a TCP connect that is tried only after the destination answered
// a ping.
#include "portprobe.h"

#include <stdio.h>

#include "runping.h"
#include "vx/trace.h"
#include "vxplat.h"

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
