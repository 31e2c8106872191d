/*
 * HKEY_LOCAL_MACHINE of the simulated host, the Windows version and the administrator test.
 */
#include "host.h"

#include "vxplat.h"

#include <string.h>

#include <new>

using vxposix::currentHost;
using vxposix::equalNoCase;
using vxposix::Host;
using vxposix::RegKeyData;
using vxposix::RegValue;

/* An open key keeps a copy of its values, so a host re-read meanwhile cannot pull them away. */
struct VxpRegKey_ {
    // Filled once by vxp_regOpen and never changed afterwards, so pointers into it from findValue
    // stay valid until vxp_regClose deletes the key.
    std::vector<RegValue> values;
};

// An INI error takes precedence over versionFails, and neither output is written on either
// failure; a null major or minor is skipped, so a caller can ask for just one of them.
long vxp_getWinVersion(unsigned long *major, unsigned long *minor)
{
    std::shared_ptr<const Host> h = currentHost();
    if (h->iniError)
        return h->iniError;
    if (h->versionFails)
        return VXP_ERROR_INVALID_PARAMETER;
    if (major)
        *major = h->major;
    if (minor)
        *minor = h->minor;
    return 0;
}

int vxp_isAdministrator(void)
{
    return currentHost()->administrator ? 1 : 0;
}

// The access checks run in order: a registry error, then the administrator test, then the path
// lookup. On any failure *key stays null. A null or empty subkey opens the root, which always
// succeeds.
long vxp_regOpen(const char *subkey, VxpRegKey *key)
{
    if (key == nullptr)
        return VXP_ERROR_INVALID_PARAMETER;
    *key = nullptr;
    std::shared_ptr<const Host> h = currentHost();
    if (h->registryError)
        return h->registryError;
    if (!h->administrator)
        return VXP_ERROR_ACCESS_DENIED;     /* full access to HKLM needs the Administrators group */
    std::string want = subkey ? subkey : "";
    const RegKeyData *found = nullptr;
    bool parentOnly = false;
    // Example: with only "Software\Vx" stored, asking for "software" matches the first 8
    // characters and then a backslash, so the key counts as present.
    for (const RegKeyData &k : h->keys) {
        if (equalNoCase(k.path, want)) {
            found = &k;
            break;
        }
        /* a key named only as the parent of another exists as well */
        if (k.path.size() > want.size() && k.path[want.size()] == '\\' &&
            equalNoCase(k.path.substr(0, want.size()), want))
            parentOnly = true;
    }
    // A key that exists only as a parent, or the root, opens with an empty value list.
    if (!found && !parentOnly && !want.empty())
        return VXP_ERROR_FILE_NOT_FOUND;
    VxpRegKey k = new (std::nothrow) VxpRegKey_;
    if (!k)
        return VXP_ERROR_NOT_ENOUGH_MEMORY;
    if (found)
        k->values = found->values;
    *key = k;
    return 0;
}

// A null name is matched the same way as an empty one. The comparison ignores case.
static const RegValue *findValue(VxpRegKey key, const char *name)
{
    std::string want = name ? name : "";
    for (const RegValue &v : key->values)
        if (equalNoCase(v.name, want))
            return &v;
    return nullptr;
}

// With data null, this only reports the type and the size. If the buffer is too small, the type is
// already written, *size receives the need and nothing is copied. Example: a 6-byte value with
// *size 4 gives MORE_DATA and *size 6.
long vxp_regQueryValue(VxpRegKey key, const char *name, unsigned long *type, unsigned char *data,
                       unsigned long *size)
{
    if (key == nullptr)
        return VXP_ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr)
        return VXP_ERROR_INVALID_PARAMETER;
    const RegValue *v = findValue(key, name);
    if (!v)
        return VXP_ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->type;
    unsigned long need = static_cast<unsigned long>(v->data.size());
    if (data != nullptr && *size < need) {
        *size = need;
        return VXP_ERROR_MORE_DATA;
    }
    if (data != nullptr && need > 0)
        memcpy(data, v->data.data(), need);
    if (size)
        *size = need;
    return 0;
}

long vxp_regEnumValue(VxpRegKey key, unsigned long index, char *name, unsigned long *nameSize,
                      unsigned long *type, unsigned char *data, unsigned long *dataSize)
{
    if (key == nullptr)
        return VXP_ERROR_INVALID_HANDLE;
    if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr))
        return VXP_ERROR_INVALID_PARAMETER;
    if (index >= key->values.size())
        return VXP_ERROR_NO_MORE_ITEMS;
    const RegValue &v = key->values[index];
    unsigned long need = static_cast<unsigned long>(v.data.size());
    // *nameSize counts the terminator on input but not on output. Example: "Path" needs at least 5
    // on input and returns 4. When the call fails here, only *dataSize is updated.
    if (v.name.size() + 1 > *nameSize || (data != nullptr && *dataSize < need)) {
        if (dataSize)
            *dataSize = need;
        return VXP_ERROR_MORE_DATA;
    }
    memcpy(name, v.name.c_str(), v.name.size() + 1);
    *nameSize = static_cast<unsigned long>(v.name.size());
    if (type)
        *type = v.type;
    if (data != nullptr && need > 0)
        memcpy(data, v.data.data(), need);
    if (dataSize)
        *dataSize = need;
    return 0;
}

// Each key from vxp_regOpen must be closed exactly once.
long vxp_regClose(VxpRegKey key)
{
    if (key == nullptr)
        return VXP_ERROR_INVALID_HANDLE;
    delete key;
    return 0;
}
