// walk.cpp - mibfetch: read one MIB subtree of one agent with get-next requests and print
// every value as one line.
#include "walk.h"

#include <stdlib.h>
#include <string.h>

#include "vxplat.h"

namespace {

// Printed with the program name whenever the arguments cannot be read; the defaults it shows are
// set in Run (timeout 5, retry 0, delay 0) and in MibfetchMain (community).
const char kUsage[] =
    "Usage: %s -a ip-address -m mib-name\r\n"
    "            [-c community=quorel] [-t timeout=5s] [-r retry=0] [-d delay=0s]";

// vxp_sleep takes an unsigned long, 32 bits on Windows: long delays go in turns.
void sleepSeconds(int32_t seconds)
{
    const uint64_t turn = 3600000;
    // Negative seconds count as 0. Example: 7200 s is 7,200,000 ms, which goes as one turn of
    // 3,600,000 in the loop and a last call of 3,600,000.
    uint64_t ms = (uint64_t)(seconds < 0 ? 0 : seconds) * 1000;
    while (ms > turn) {
        vxp_sleep((unsigned long)turn);
        ms -= turn;
    }
    vxp_sleep((unsigned long)ms);
}

bool isBlank(char c)
{
    // The same six characters that isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An OID greater than the one asked for, in OID order, both in the dotted form MibToDot gives;
// texts the library cannot read (an empty form) are not.
bool isAfter(const CNMString &r, const CNMString &a)
{
    if (r.Length() == 0 || a.Length() == 0)
        return false;
    const char *p = r.Text();
    const char *q = a.Text();
    // Compares arc by arc as numbers, so "...8.10" is after "...8.9". When a runs out first and r
    // still has arcs, r lies below a and counts as after; equal texts are not after.
    for (;;) {
        if (*q == '\0')
            return *p != '\0';
        if (*p == '\0')
            return false;
        char *pe;
        char *qe;
        unsigned long long x = strtoull(p, &pe, 10);
        unsigned long long y = strtoull(q, &qe, 10);
        if (x != y)
            return x > y;
        p = *pe == '.' ? pe + 1 : pe;
        q = *qe == '.' ? qe + 1 : qe;
    }
}

void printStatus(CNMLog &log, int32_t status, const char *oid)
{
    // Error-status values 1 to 5 are the SNMPv1 names; any other value is printed as a number.
    switch (status) {
    case 1: log.Print("ERROR: tooBig. [%s]", oid); break;
    case 2: log.Print("ERROR: noSuchName. [%s]", oid); break;
    case 3: log.Print("ERROR: badValue. [%s]", oid); break;
    case 4: log.Print("ERROR: readOnly. [%s]", oid); break;
    case 5: log.Print("ERROR: genErr. [%s]", oid); break;
    default: log.Print("Unknown. [%d:%s]", (int)status, oid); break;
    }
}

// counter is 16 bits and wraps from 65535 to 0. retriesUsed counts timeouts in a row and goes back
// to 0 after each reply.
struct Run {
    CNMAddress address;
    CNMString baseOid;
    CNMString currentOid;
    CNMString currentDot;    // currentOid in dotted form, kept so each value is converted once
    CNMString community;
    int32_t retries = 0;
    int32_t timeout = 5;
    int32_t delay = 0;
    int32_t handle = -1;
    uint16_t counter = 0;
    int32_t retriesUsed = 0;
};

enum Read { READ_ON, READ_END };

// Reads the arguments; READ_END when a message has been printed and the run ends.
Read readArguments(Run &run, int argc, char **argv, CNMLog &log)
{
    const char *program = argc > 0 && argv[0] != nullptr ? argv[0] : "mibfetch";
    if (argc < 2) {
        log.Print(kUsage, program);
        return READ_END;
    }
    // Options come in pairs; an unknown option, or one with no value after it, ends the run with
    // the usage text.
    for (int i = 1; i < argc; i += 2) {
        const char *opt = argv[i];
        static const char *const names[] = {"-a", "-m", "-c", "-r", "-t", "-d"};
        int which = -1;
        for (int k = 0; k < 6; ++k) {
            if (strcmp(opt, names[k]) == 0) {
                which = k;
                break;
            }
        }
        if (which < 0 || i + 1 >= argc) {
            log.Print(kUsage, program);
            return READ_END;
        }
        const char *value = argv[i + 1];
        int32_t n = 0;
        switch (which) {
        case 0:
            run.address.SetText(value);
            if (run.address.addr == -1) {
                log.Print("ERROR: Invalid address");
                return READ_END;
            }
            break;
        case 1:
            run.baseOid = MibToDot(value);
            if (run.baseOid.Length() == 0) {
                log.Print("ERROR: Invalid MIB name");
                return READ_END;
            }
            // The walk starts at the base itself; get-next then returns the first object after it.
            run.currentOid = run.baseOid;
            run.currentDot = run.baseOid;
            break;
        case 2:
            run.community = value;
            break;
        default:
            // The timeout must be at least 1 and retries and delay at least 0. Indexes 3, 4 and 5
            // of names are -r, -t and -d, which select the field in the next line.
            if (!ReadNumber(value, &n) || n < (which == 4 ? 1 : 0)) {
                log.Print(kUsage, program);
                return READ_END;
            }
            (which == 3 ? run.retries : which == 4 ? run.timeout : run.delay) = n;
            break;
        }
    }
    return READ_ON;
}

void walk(Run &run, CNMLog &log)
{
    for (;;) {
        // Every attempt, retries included, takes a new request id. QJsnmpReadSelect accepts only
        // the id last sent, so a late reply to an earlier attempt is dropped.
        uint32_t id = run.counter;
        ++run.counter;
        SendGetNext(run.handle, run.address.text.Text(), id, run.community, run.currentOid.Text());

        QJsnmpError err = {0, 0, 0};
        QJsnmpReadSet set;
        memset(&set, 0, sizeof set);
        set.count = 1;
        set.handles[0] = run.handle;
        QJsnmpTimeout timeout = {run.timeout, 0};
        if (!QJsnmpReadSelect(run.handle + 1, &set, &timeout, &err)) {
            // Only a timeout is retried; any other failure is thrown and reported in MibfetchMain.
            if (err.code != QJSNMP_E_TIMEOUT)
                throw CNMExpt(err.code, err.detail, err.extra);
            // With retries 0, the first timeout ends the walk.
            if (run.retriesUsed >= run.retries) {
                log.Print("ERROR: Request timed out.");
                return;
            }
            log.Print("WARNING: Retry start. [%s]", run.currentOid.Text());
            ++run.retriesUsed;
            continue;
        }
        run.retriesUsed = 0;

        unsigned char *packet = nullptr;
        int32_t length = 0;
        if (!QJsnmpReceive(run.handle, &packet, &length, &err))
            throw CNMExpt(err.code, err.detail, err.extra);
        QJsnmpPdu *pdu = nullptr;
        int32_t decoded = QJsnmpPduDecode(packet, length, &pdu, &err);
        // The packet is released before the decode result is checked, so it is freed on both
        // outcomes.
        QJsnmpFree(packet);
        if (!decoded) {
            log.Print("ERROR: Failed in decode of SNMP-Response [%d:%d:%d]", (int)err.code,
                      (int)err.detail, (int)err.extra);
            return;
        }

        // The decoded reply is released on every way out of this step.
        struct Release {
            QJsnmpPdu *p;
            ~Release() { QJsnmpFree(p); }
        } release = {pdu};
        const QJsnmpVarBind &vb = pdu->varBind[0];
        // A nonzero error status ends the walk. A v1 agent reports the end of its MIB this way,
        // usually as noSuchName.
        if (pdu->errorStatus != 0) {
            printStatus(log, pdu->errorStatus, vb.oid);
            return;
        }
        // An agent that does not move forward would keep the walk going for ever.
        CNMString replyDot = MibToDot(vb.oid);
        // Leaving the base subtree ends the walk quietly; that is the normal finish.
        if (!IsInSubtree(run.baseOid.Text(), replyDot.Text()) || !isAfter(replyDot, run.currentDot))
            return;
        CNMString type = TypeName(vb.type);
        CNMString value = ValueText(vb);
        log.Print("%s : %s : %s", vb.oid, type.Text(), value.Text());
        // The next request carries the OID as the decoder rendered it; its dotted form is kept for
        // the next isAfter check.
        run.currentOid = vb.oid;
        run.currentDot = replyDot;
        sleepSeconds(run.delay);
    }
}

}  // namespace

int ReadNumber(const char *text, int32_t *value)
{
    if (text == nullptr)
        return 0;
    const char *p = text;
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // At least one digit must follow the blanks and the sign, so "" and "-" are refused.
    if (*p < '0' || *p > '9')
        return 0;
    int64_t v = 0;
    // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is refused.
    // Digits after the limit are never read, and text after the digits is ignored: "5s" reads as
    // 5.
    const int64_t limit = negative ? (int64_t)INT32_MAX + 1 : (int64_t)INT32_MAX;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > limit)
            return 0;
        ++p;
    }
    *value = (int32_t)(negative ? -v : v);
    return 1;
}

void SendGetNext(int32_t handle, const char *address, uint32_t requestId, const CNMString &community,
                 const char *oid)
{
    uint32_t communityLength = community.Length();
    unsigned char *communityCopy = nullptr;
    QJsnmpVarBind *binding = nullptr;
    char *oidCopy = nullptr;
    unsigned char *packet = nullptr;
    QJsnmpError err = {0, 0, 0};
    // The allocation steps run in order; the first failure skips the later steps but still reaches
    // the releases below.
    int32_t failed = 0;  // 1 allocation (detail in place), 2 library (err)
    int32_t place = 0;

    // An empty community needs no copy: length 0 and no bytes.
    if (communityLength > 0) {
        communityCopy = (unsigned char *)malloc(communityLength);
        if (communityCopy == nullptr) {
            failed = 1;
            // The place value tells which allocation failed and is thrown as the detail of
            // CNMExpt(3, place, 0).
            place = 230;
        } else {
            memcpy(communityCopy, community.Text(), communityLength);
        }
    }
    if (!failed) {
        binding = (QJsnmpVarBind *)calloc(1, sizeof(QJsnmpVarBind));
        if (binding == nullptr) {
            failed = 1;
            place = 236;
        }
    }
    if (!failed) {
        size_t n = strlen(oid) + 1;
        oidCopy = (char *)malloc(n);
        if (oidCopy == nullptr) {
            failed = 1;
            place = 242;
        } else {
            memcpy(oidCopy, oid, n);
        }
    }
    if (!failed) {
        QJsnmpPdu pdu;
        memset(&pdu, 0, sizeof pdu);
        pdu.version = 0;
        pdu.community = communityCopy;
        pdu.communityLength = (int32_t)communityLength;
        pdu.pduType = QJSNMP_PDU_GETNEXT;
        // Only the low 16 bits go out, matching the 16-bit counter that supplies the id.
        pdu.requestId = (int32_t)(requestId & 65535);
        binding->oid = oidCopy;
        // A get-next binding carries the OID with a NULL value.
        binding->type = QJSNMP_NULL;
        pdu.varBind = binding;
        int32_t length = 0;
        if (!QJsnmpPduEncode(&pdu, &packet, &length, &err) ||
            !QJsnmpSend(handle, packet, length, address, &err))
            failed = 2;
    }
    // Every copy is released before any throw; free accepts null for the steps that were skipped.
    free(communityCopy);
    free(binding);
    free(oidCopy);
    if (packet != nullptr)
        QJsnmpFree(packet);
    if (failed == 1)
        throw CNMExpt(3, place, 0);
    if (failed == 2)
        throw CNMExpt(err.code, err.detail, err.extra);
}

int MibfetchMain(int argc, char **argv)
{
    CNMLog log;
    int32_t handle = -1;
    try {
        Run run;
        // The default community is set before the arguments are read, so -c replaces it.
        run.community = "quorel";
        if (readArguments(run, argc, argv, log) == READ_ON) {
            QJsnmpError err = {0, 0, 0};
            run.handle = QJsnmpOpen(&err);
            // Kept outside the try block, so the handle is closed even after an exception.
            handle = run.handle;
            if (run.handle == -1)
                throw CNMExpt(err.code, err.detail, err.extra);
            const char *program = argc > 0 && argv[0] != nullptr ? argv[0] : "mibfetch";
            // readArguments does not require -a or -m, so a run that did not set both an address
            // and a base OID prints the usage here, after the handle was opened.
            if (run.address.addr == -1 || run.baseOid.Length() == 0)
                log.Print(kUsage, program);
            else
                walk(run, log);
        }
    } catch (CNMExpt &e) {
        log.Print("ERROR: Catch exception [%d:%d:%d]", (int)e.code, (int)e.detail, (int)e.extra);
    }
    if (handle != -1) {
        QJsnmpError err = {0, 0, 0};
        if (!QJsnmpClose(handle, &err))
            log.Print("ERROR: Catch exception [%d:%d:%d]", (int)err.code, (int)err.detail,
                      (int)err.extra);
    }
    // The exit code is 0 whether the walk succeeded or failed.
    return 0;
}
