// The SNMP reply decoder on arbitrary bytes. Whatever decodes must render, and its OID texts
// must convert back to numbers; a reply of known types must encode again and decode to the
// same bindings.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "nmclass.h"
#include "snmp/qjsnmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    QJsnmpPdu *pdu = nullptr;
    QJsnmpError err;
    if (!QJsnmpPduDecode(data, (int32_t)size, &pdu, &err))
        return 0;
    bool known = true;
    for (int32_t i = 0; i < pdu->varBindCount; ++i) {
        const QJsnmpVarBind &b = pdu->varBind[i];
        CNMString type = TypeName(b.type);
        CNMString value = ValueText(b);
        if (MibToDot(b.oid).Length() == 0)
            abort();
        if (b.type < 1 || b.type > 9)
            known = false;
    }
    if (known) {
        unsigned char *packet = nullptr;
        int32_t length = 0;
        if (!QJsnmpPduEncode(pdu, &packet, &length, &err))
            abort();
        QJsnmpPdu *again = nullptr;
        if (!QJsnmpPduDecode(packet, length, &again, &err))
            abort();
        if (again->varBindCount != pdu->varBindCount || again->requestId != pdu->requestId ||
            again->errorStatus != pdu->errorStatus)
            abort();
        for (int32_t i = 0; i < pdu->varBindCount; ++i) {
            const QJsnmpVarBind &a = pdu->varBind[i];
            const QJsnmpVarBind &b = again->varBind[i];
            if (strcmp(a.oid, b.oid) != 0 || a.type != b.type)
                abort();
            if (strcmp(ValueText(a).Text(), ValueText(b).Text()) != 0)
                abort();
        }
        QJsnmpFree(again);
        QJsnmpFree(packet);
    }
    QJsnmpFree(pdu);
    return 0;
}
