// The simulated target's own 5 x 7 font for printable ASCII (0x20 to 0x7E).
#pragma once

#include <cstdint>

namespace simtarget {

constexpr int kGlyphWidth = 5, kGlyphHeight = 7;
constexpr char kFirstGlyph = ' ', kLastGlyph = '~';

// The glyph's columns, left first; bit 0 of each is the top row. Null outside the font.
const uint8_t *Glyph(char c);

}  // namespace simtarget
