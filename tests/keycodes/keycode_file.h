// A key code file as the dialogs leave it, for benchmarks: count key codes, texts scrambled.
#pragma once

#include "keycodes.h"

#include <ostream>
#include <string>

namespace keycodetest {

inline void WriteKeycodeFile(std::ostream &out, int count)
{
    out << "[Keycode]\r\nKeycodeCount=" << count << "\r\n";
    for (int i = 0; i < count; ++i) {
        std::string text = "secret text number " + std::to_string(i);
        char stored[260];
        ScrambleKeycode(text.c_str(), stored);
        out << "[Keycode" << i << "]\r\nCtrl=1\r\nShift=" << i % 2 << "\r\nAlt=0\r\nWhichKey=" << 'A' + i % 26
            << "\r\nName=key code " << i << "\r\nKeycode=" << stored << "\r\n";
    }
}

}  // namespace keycodetest
