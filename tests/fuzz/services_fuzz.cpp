// Fuzz target for the services file reader: each input is the services file under the
// fuzzing root's Windows folder.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vx/services.h"
#include "vx/strings.h"
#include "fuzz_root.h"

namespace {

// Root is a function-local static, so the folders and the Windir setting are made once per process
// and every input overwrites the same file.
struct Root : FuzzRoot {
    std::filesystem::path file = root / "win" / "system32" / "drivers" / "etc" / "services";
    Root() : FuzzRoot("vx_services_fuzz")
    {
        // The folder chain must exist before the first write, or the ofstream would fail to open
        // and the reader would see no file.
        std::filesystem::create_directories(file.parent_path());
        vxp_setenv("Windir", winPath(root / "win").c_str());
    }
};

// A length equal to N means no NUL within the field's room; only the name must also be non-empty.
template <size_t N>
void checkField(const char (&field)[N], bool mayBeEmpty)
{
    size_t len = strnlen(field, N);
    if (len == N || (!mayBeEmpty && len == 0))
        __builtin_trap();
    // Trimmed, and tabs were made blanks before the split.
    if (len > 0 && (field[0] == ' ' || field[len - 1] == ' ' || memchr(field, '\t', len)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Root root;
    {
        // Closing the stream at the block's end flushes the bytes before the reader opens the
        // file.
        std::ofstream f(root.file, std::ios::binary | std::ios::trunc);
        f.write((const char *)data, (std::streamsize)size);
    }
    RecList<ServicesInfo> list;
    int rc = vxg_getServicesFile(&list);
    // Any bytes, an empty file included, must read as VX_RC_OK.
    if (rc != VX_RC_OK)
        __builtin_trap();
    for (int32_t i = 0; i < list.count; ++i) {
        const ServicesInfo &e = list.items[i];
        checkField(e.name, false);
        checkField(e.port, true);
        checkField(e.protocol, true);
        // A commented line such as "# http 80/tcp" must never yield the name "#".
        if (e.name[0] == '#' || memchr(e.name, ' ', strlen(e.name)) != nullptr)
            __builtin_trap();
        // Two entries equal in name, port and protocol trap, so a repeated line must be dropped.
        for (int32_t j = 0; j < i; ++j) {
            const ServicesInfo &o = list.items[j];
            if (strcmp(o.name, e.name) == 0 && strcmp(o.port, e.port) == 0 &&
                strcmp(o.protocol, e.protocol) == 0)
                __builtin_trap();
        }
    }
    vxg_freeList(&list);
    return 0;
}
