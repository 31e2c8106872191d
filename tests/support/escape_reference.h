// The escape conversion of message texts by its literal rule: kind after kind, replace the
// first occurrence and search again from the start. Quadratic, so for short texts only; the
// library's one-pass conversion must give the same bytes.
#ifndef VX_TEST_ESCAPE_REFERENCE_H
#define VX_TEST_ESCAPE_REFERENCE_H

#include <string>

inline std::string referenceConvert(std::string s)
{
    static const char kinds[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                    {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'\\', '\\'},
                                    {'\'', '\''}, {'"', '"'}};
    for (const auto &k : kinds) {
        const std::string seq{'\\', k[0]};
        for (size_t pos; (pos = s.find(seq)) != std::string::npos;)
            s.replace(pos, 2, 1, k[1]);
    }
    return s;
}

#endif
