// The key tables: which USB keyboard usage a key or a character of typed text becomes, and the hot keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Modifier bits of a keyboard report and button bits of a mouse report.
enum : uint8_t {
    kModLeftCtrl = 0x01,
    kModLeftShift = 0x02,
    kModLeftAlt = 0x04,
    kModLeftWin = 0x08,
    kModRightCtrl = 0x10,
    kModRightShift = 0x20,
    kModRightAlt = 0x40,
    kModRightWin = 0x80,
};
enum : uint8_t { kButtonLeft = 0x01, kButtonRight = 0x02, kButtonMiddle = 0x04 };

// The USB keyboard usage of a virtual key, 0 for keys the target is not sent.
uint8_t UsageFromVirtualKey(unsigned virtualKey);
// The usage of a key message's key, lparam as delivered with it: by the key's place on the
// keyboard (scan code and extended-key bit), so that every key of an ISO or Japanese keyboard,
// keypad Enter and the keypad's cursor keys reach the target as their own keys; by
// UsageFromVirtualKey and a few more virtual keys (Print Screen, Application, F13 to F24, the
// ISO and Japanese keys) when lparam has no scan code the table knows.
uint8_t UsageFromKeyMessage(unsigned virtualKey, intptr_t lparam);

// One item of the "Hot Key" menu: a combination the operator's own system would keep.
struct HotKey {
    uint32_t command;
    const char *text;
    uint8_t modifier;
    uint8_t usage;  // 0: the modifier alone
};
// The hot key of a menu command, or nullptr.
const HotKey *FindHotKey(uint32_t command);

// How a character of a key code text is typed: left Shift or not, and its usage.
struct TypedKey {
    uint8_t modifier;
    uint8_t usage;  // 0: the character cannot be typed
    // A dead key: this stroke and the next type one character.
    bool leads = false;
};
TypedKey TypedKeyOf(char c);

// The keystrokes that type text, in the system's 8-bit encoding, on the current target layout:
// one per character, two where a dead key (marked leads) comes first, and one without a key for
// the terminating zero.
// A character the layout cannot type gives one stroke without a key. On layouts other than "us"
// a line break (CR, LF or CR LF) is Enter.
std::vector<TypedKey> TypedStrokes(const char *text);
// The keystrokes that type text given as code points on the current layout: as TypedStrokes
// gives them, line breaks as Enter on every layout, no terminating stroke. A character the
// layout cannot type is left out and counted in *skipped.
std::vector<TypedKey> TypedStrokesOfCodePoints(const std::u32string &text, uint32_t *skipped);
