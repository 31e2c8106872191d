// nmclass.h - the small classes and helpers that the walk of mibfetch is made of: the growable
// text CNMString, the address holder CNMAddress, the line printer CNMLog, the exception
// CNMExpt, and the rendering of a variable binding's type and value.
#ifndef MIBFETCH_NMCLASS_H
#define MIBFETCH_NMCLASS_H

#include <stdint.h>

#include "snmp/qjsnmp.h"

// Thrown by value, caught by reference; code 3 an allocation failure, 2 a bad argument, other
// codes come from the SNMP library's error record. detail tells the place.
class CNMExpt {
public:
    CNMExpt(int32_t c, int32_t d, int32_t e) : code(c), detail(d), extra(e) {}
    int32_t code;
    int32_t detail;
    int32_t extra;
};

// An owning zero-terminated text of capacity bytes (buffer capacity + 1, zero-filled).
class CNMString {
public:
    explicit CNMString(uint32_t capacity = 32);
    CNMString(const CNMString &other);
    ~CNMString();
    CNMString &operator=(const CNMString &other);
    CNMString &operator=(const char *text);   // a null text counts as empty
    CNMString &operator+=(const char *text);  // a null text counts as empty
    bool operator==(const char *text) const;  // false for a null text
    CNMString Left(uint32_t n) const;
    void Clear();
    const char *Text() const { return buf; }
    uint32_t Length() const;
    uint32_t Capacity() const { return capacity; }

private:
    CNMString(char *adopted, uint32_t cap) : buf(adopted), capacity(cap) {}
    void assign(const char *text, uint32_t length, int32_t place);
    char *buf;
    uint32_t capacity;
};

// An IPv4 address as inet_addr gives it (network byte order), -1 for none, and its text.
class CNMAddress {
public:
    CNMAddress() : addr(-1) {}
    void SetAddr(uint32_t address);
    void SetText(const char *value);
    int32_t addr;
    CNMString text;
};

// One line on standard output per call. A message longer than the 2047 bytes that the buffer
// holds is cut there.
class CNMLog {
public:
    enum { BUFFER_SIZE = 2048 };
    CNMLog &Print(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

CNMString TypeName(int32_t type);
CNMString ValueText(const QJsnmpVarBind &binding);
CNMString MibToDot(const char *text);
bool IsInSubtree(const char *base, const char *oid);

#endif
