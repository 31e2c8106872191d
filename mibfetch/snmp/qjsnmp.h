/*
 * qjsnmp.h - the SNMP library of mibfetch: SNMPv1 get-next over UDP port 161.
 *
 * Calls return non-zero for success (QJsnmpOpen: a handle, -1 on failure; QJsnmpClose: 0 on
 * failure) and always fill the QJsnmpError given last. Memory handed out (packets, decoded
 * replies, OID texts) is released with QJsnmpFree; a decoded reply is one block.
 *
 * The records keep the field order of the library interface. On the 32-bit build every field
 * is 32 bits wide; on a 64-bit build the address fields are pointer-sized.
 */
#ifndef QJSNMP_H
#define QJSNMP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of a variable binding (the SNMPv1 types in their standard order). */
enum {
    QJSNMP_INTEGER = 1,
    QJSNMP_OCTET_STRING = 2,
    QJSNMP_OBJECT_IDENTIFIER = 3,
    QJSNMP_NULL = 4,
    QJSNMP_IPADDRESS = 5,
    QJSNMP_COUNTER = 6,
    QJSNMP_GAUGE = 7,
    QJSNMP_TIMETICKS = 8,
    QJSNMP_OPAQUE = 9
};

/* PDU types (the context tag number). */
enum { QJSNMP_PDU_GET = 0, QJSNMP_PDU_GETNEXT = 1, QJSNMP_PDU_RESPONSE = 2, QJSNMP_PDU_SET = 3 };

/* Error codes of QJsnmpError.code. Socket failures carry the WSA error number as code and the
 * step (QJSNMP_AT_*) as detail. */
enum {
    QJSNMP_E_ARGUMENT = -1,   /* a null or invalid argument; detail: the call's step */
    QJSNMP_E_MEMORY = -2,     /* allocation failed */
    QJSNMP_E_HANDLES = -3,    /* no free handle */
    QJSNMP_E_TIMEOUT = -10,   /* QJsnmpReadSelect: no reply within the time-out */
    QJSNMP_E_NOREPLY = -11,   /* QJsnmpReceive without a reply waiting */
    QJSNMP_E_DECODE = -20,    /* malformed packet; detail: offset of the fault in the packet */
    QJSNMP_E_NOBINDING = -21, /* a reply without a variable binding */
    QJSNMP_E_OID = -30,       /* an OID text that cannot be encoded or is unknown */
    QJSNMP_E_TYPE = -31,      /* a binding type or PDU field that cannot be encoded */
    QJSNMP_E_ADDRESS = -32    /* an address text that is not an IPv4 address */
};

enum {
    QJSNMP_AT_OPEN = 1,
    QJSNMP_AT_SEND = 2,
    QJSNMP_AT_SELECT = 3,
    QJSNMP_AT_RECEIVE = 4,
    QJSNMP_AT_CLOSE = 5,
    QJSNMP_AT_ENCODE = 6,
    QJSNMP_AT_DECODE = 7,
    QJSNMP_AT_MIB2DOT = 8
};

typedef struct QJsnmpError {
    int32_t code;
    int32_t extra;
    int32_t detail;
} QJsnmpError;

typedef struct QJsnmpVarBind {
    char *oid;        /* zero-terminated OID text */
    int32_t type;     /* QJSNMP_INTEGER ... QJSNMP_OPAQUE; 0 for a type this library does not know */
    uintptr_t value;  /* the number (its low 32 bits), the IPv4 address in network order, or the
                         address of the bytes (OCTET_STRING, OPAQUE) or of the OID text */
    int32_t length;   /* number of value bytes (OCTET_STRING, OPAQUE) */
    int32_t reserved;
} QJsnmpVarBind;

typedef struct QJsnmpPdu {
    int32_t version;
    unsigned char *community;
    int32_t communityLength;
    int32_t pduType;
    int32_t requestId;
    int32_t errorStatus;
    int32_t errorIndex;
    int32_t varBindCount;     /* decoded replies: bindings at varBind; 0 in a request means one */
    int32_t reserved[4];
    QJsnmpVarBind *varBind;
} QJsnmpPdu;

enum { QJSNMP_READSET_SIZE = 64 };

typedef struct QJsnmpReadSet {
    int32_t count;
    int32_t handles[QJSNMP_READSET_SIZE];
} QJsnmpReadSet;

typedef struct QJsnmpTimeout {
    int32_t seconds;
    int32_t microseconds;
} QJsnmpTimeout;

int32_t QJsnmpOpen(QJsnmpError *err);
int32_t QJsnmpClose(int32_t handle, QJsnmpError *err);

/* A MIB object name ("ifOperStatus"), a name with instance arcs ("ifOperStatus.3") as the
 * decoder renders OIDs, or a numeric dotted OID -> the numeric dotted OID in *out. */
int32_t QJsnmpMib2Dot(const char *text, char **out, QJsnmpError *err);

int32_t QJsnmpPduEncode(const QJsnmpPdu *pdu, unsigned char **packet, int32_t *length,
                        QJsnmpError *err);

/* Sends to the agent at address (dotted text), UDP port 161. The request id of the packet,
 * the address and the port are remembered: QJsnmpReadSelect accepts only the matching reply. */
int32_t QJsnmpSend(int32_t handle, const unsigned char *packet, int32_t length, const char *address,
                   QJsnmpError *err);

/* Waits until a GetResponse from the address and port last sent to, carrying the request id
 * last sent, has arrived on the first handle of the set; other datagrams are dropped and the
 * wait goes on until the time-out. 0 with code QJSNMP_E_TIMEOUT when none came. */
int32_t QJsnmpReadSelect(int32_t nfds, QJsnmpReadSet *set, const QJsnmpTimeout *timeout,
                         QJsnmpError *err);

/* Hands out the reply that QJsnmpReadSelect accepted. */
int32_t QJsnmpReceive(int32_t handle, unsigned char **packet, int32_t *length, QJsnmpError *err);

/* Decodes a message; every length is checked against its container. The OIDs of the bindings
 * are rendered by name where one is known ("ifOperStatus.3"), OID values in numeric form. */
int32_t QJsnmpPduDecode(const unsigned char *packet, int32_t length, QJsnmpPdu **pdu,
                        QJsnmpError *err);

void QJsnmpFree(void *memory);

#ifdef __cplusplus
}
#endif

#endif /* QJSNMP_H */
