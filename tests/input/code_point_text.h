// Text as its code points, " U+0041 U+00E9", for the messages of the layout tests.
#pragma once

#include <cstdio>
#include <string>

namespace inputtest {

inline std::string Hex(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        char code[16];
        snprintf(code, sizeof code, " U+%04X", unsigned(c));
        out += code;
    }
    return out;
}

}  // namespace inputtest
