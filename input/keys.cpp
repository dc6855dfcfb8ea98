// Key tables: virtual keys to USB keyboard usages, the hot keys, and the characters a key code may type.
#include "input.h"

#include <array>

namespace {

struct KeyRange {
    uint8_t firstKey, lastKey, firstUsage;
};
constexpr KeyRange kKeyRanges[] = {
    {0x41, 0x5A, 0x04},  // A to Z
    {0x31, 0x39, 0x1E},  // 1 to 9
    {0x30, 0x30, 0x27},  // 0
    {0x70, 0x7B, 0x3A},  // F1 to F12
    {0x61, 0x69, 0x59},  // keypad 1 to 9
    {0x60, 0x60, 0x62},  // keypad 0
};

struct SingleKey {
    uint8_t key, usage;
};
constexpr SingleKey kSingleKeys[] = {
    {0x08, 0x2A},  // Backspace
    {0x09, 0x2B},  // Tab
    {0x0D, 0x28},  // Enter
    {0x13, 0x48},  // Pause
    {0x14, 0x39},  // Caps Lock
    {0x1B, 0x29},  // Escape
    {0x20, 0x2C},  // Space
    {0x21, 0x4B},  // Page Up
    {0x22, 0x4E},  // Page Down
    {0x23, 0x4D},  // End
    {0x24, 0x4A},  // Home
    {0x25, 0x50},  // Left arrow
    {0x26, 0x52},  // Up arrow
    {0x27, 0x4F},  // Right arrow
    {0x28, 0x51},  // Down arrow
    {0x2D, 0x49},  // Insert
    {0x2E, 0x4C},  // Delete
    {0x6A, 0x55},  // keypad *
    {0x6B, 0x57},  // keypad +
    {0x6D, 0x56},  // keypad -
    {0x6E, 0x63},  // keypad .
    {0x6F, 0x54},  // keypad /
    {0x90, 0x53},  // Num Lock
    {0x91, 0x47},  // Scroll Lock
    {0xBA, 0x33},  // ; :
    {0xBB, 0x2E},  // = +
    {0xBC, 0x36},  // , <
    {0xBD, 0x2D},  // - _
    {0xBE, 0x37},  // . >
    {0xBF, 0x38},  // / ?
    {0xC0, 0x35},  // ` ~
    {0xDB, 0x2F},  // [ {
    {0xDC, 0x31},  // \ |
    {0xDD, 0x30},  // ] }
    {0xDE, 0x34},  // ' "
};

constexpr std::array<uint8_t, 256> UsageTable()
{
    std::array<uint8_t, 256> table{};
    for (const KeyRange &r : kKeyRanges)
        for (int key = r.firstKey; key <= r.lastKey; ++key)
            table[size_t(key)] = uint8_t(r.firstUsage + key - r.firstKey);
    for (const SingleKey &k : kSingleKeys)
        table[k.key] = k.usage;
    return table;
}
constexpr std::array<uint8_t, 256> kUsages = UsageTable();

const HotKey kHotKeys[] = {
    {40010, "Host Delete (Ctrl + Alt + Del)", kModLeftCtrl | kModLeftAlt, 0x4C},
    {40016, "Win", kModLeftWin, 0x00},
    {40017, "Win + D", kModLeftWin, 0x07},
    {40018, "Win + E", kModLeftWin, 0x08},
    {40019, "Win + I", kModLeftWin, 0x0C},
    {40020, "Win + L", kModLeftWin, 0x0F},
    {40021, "Win + M", kModLeftWin, 0x10},
    {40022, "Win + P", kModLeftWin, 0x13},
    {40023, "Win + R", kModLeftWin, 0x15},
    {40024, "Win + Tab", kModLeftWin, 0x2B},
    {40025, "Win + X", kModLeftWin, 0x1B},
    {40026, "Alt + Tab", kModLeftAlt, 0x2B},
};

// Characters typed with one modifier; usages[i] goes with chars[i], or counts on from
// usages[0] when usages is empty.
struct TypedRow {
    const char *chars;
    uint8_t modifier;
    std::array<uint8_t, 11> usages;
};
constexpr TypedRow kTypedRows[] = {
    {"abcdefghijklmnopqrstuvwxyz", 0, {0x04}},
    {"1234567890", 0, {0x1E}},
    {"\t", 0, {0x2B}},
    {" ", 0, {0x2C}},
    {"-=[]\\;',./", 0, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x36, 0x37, 0x38}},
    {"`", 0, {0x35}},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", kModLeftShift, {0x04}},
    {"!@#$%^&*()", kModLeftShift, {0x1E}},
    {"_+{}|:\"<>?~", kModLeftShift, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x36, 0x37, 0x38, 0x35}},
};

constexpr std::array<TypedKey, 128> TypedTable()
{
    std::array<TypedKey, 128> table{};
    for (const TypedRow &row : kTypedRows) {
        bool counted = row.usages[1] == 0;
        for (size_t i = 0; row.chars[i]; ++i) {
            uint8_t usage = counted ? uint8_t(row.usages[0] + i) : row.usages[i];
            table[size_t(row.chars[i])] = TypedKey{row.modifier, usage};
        }
    }
    return table;
}
constexpr std::array<TypedKey, 128> kTypedKeys = TypedTable();

}  // namespace

uint8_t UsageFromVirtualKey(unsigned virtualKey)
{
    return virtualKey < kUsages.size() ? kUsages[virtualKey] : 0;
}

const HotKey *FindHotKey(uint32_t command)
{
    for (const HotKey &k : kHotKeys)
        if (k.command == command)
            return &k;
    return nullptr;
}

TypedKey TypedKeyOf(char c)
{
    unsigned char code = static_cast<unsigned char>(c);
    return code < kTypedKeys.size() ? kTypedKeys[code] : TypedKey{};
}
