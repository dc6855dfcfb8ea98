// Key tables: virtual keys to USB keyboard usages, the hot keys, and the characters a key code may type.
#include "key_tables.h"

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

// Keys by the place they have on the keyboard: the scan code of the key message, with the
// extended-key bit as 0x100, whatever layout the operator's own system uses. Pause and Num Lock
// share a scan code and the modifiers go into the modifier byte, so they are left to the tables
// of virtual keys.
constexpr uint16_t kExtended = 0x100;
struct ScanRange {
    uint16_t firstScan, lastScan;
    uint8_t firstUsage;
};
constexpr ScanRange kScanRanges[] = {
    {0x01, 0x01, 0x29},  // Escape
    {0x02, 0x0B, 0x1E},  // 1 to 9, 0
    {0x0C, 0x0C, 0x2D},  // - (Japanese: -)
    {0x0D, 0x0D, 0x2E},  // = (Japanese: ^)
    {0x0E, 0x0E, 0x2A},  // Backspace
    {0x0F, 0x0F, 0x2B},  // Tab
    {0x1A, 0x1A, 0x2F},  // [ (Japanese: @)
    {0x1B, 0x1B, 0x30},  // ] (Japanese: [)
    {0x1C, 0x1C, 0x28},  // Enter
    {0x27, 0x27, 0x33},  // ; (Japanese: ;)
    {0x28, 0x28, 0x34},  // ' (Japanese: :)
    {0x29, 0x29, 0x35},  // grave accent (Japanese: Hankaku/Zenkaku)
    {0x2B, 0x2B, 0x31},  // backslash (ISO: #, Japanese: ])
    {0x33, 0x33, 0x36},  // ,
    {0x34, 0x34, 0x37},  // .
    {0x35, 0x35, 0x38},  // /
    {0x37, 0x37, 0x55},  // keypad *
    {0x39, 0x39, 0x2C},  // Space
    {0x3A, 0x3A, 0x39},  // Caps Lock
    {0x3B, 0x44, 0x3A},  // F1 to F10
    {0x46, 0x46, 0x47},  // Scroll Lock
    {0x47, 0x49, 0x5F},  // keypad 7 to 9 (Home, Up, Page Up without Num Lock)
    {0x4A, 0x4A, 0x56},  // keypad -
    {0x4B, 0x4D, 0x5C},  // keypad 4 to 6 (Left, Clear, Right)
    {0x4E, 0x4E, 0x57},  // keypad +
    {0x4F, 0x51, 0x59},  // keypad 1 to 3 (End, Down, Page Down)
    {0x52, 0x52, 0x62},  // keypad 0 (Insert)
    {0x53, 0x53, 0x63},  // keypad . (Delete)
    {0x54, 0x54, 0x46},  // Alt + Print Screen
    {0x56, 0x56, 0x64},  // the ISO key beside left Shift
    {0x57, 0x58, 0x44},  // F11, F12
    {0x64, 0x6E, 0x68},  // F13 to F23
    {0x70, 0x70, 0x88},  // Katakana/Hiragana
    {0x73, 0x73, 0x87},  // Ro
    {0x76, 0x76, 0x73},  // F24
    {0x79, 0x79, 0x8A},  // Henkan
    {0x7B, 0x7B, 0x8B},  // Muhenkan
    {0x7D, 0x7D, 0x89},  // Yen
    {kExtended | 0x1C, kExtended | 0x1C, 0x58},  // keypad Enter
    {kExtended | 0x35, kExtended | 0x35, 0x54},  // keypad /
    {kExtended | 0x37, kExtended | 0x37, 0x46},  // Print Screen
    {kExtended | 0x47, kExtended | 0x47, 0x4A},  // Home
    {kExtended | 0x48, kExtended | 0x48, 0x52},  // Up arrow
    {kExtended | 0x49, kExtended | 0x49, 0x4B},  // Page Up
    {kExtended | 0x4B, kExtended | 0x4B, 0x50},  // Left arrow
    {kExtended | 0x4D, kExtended | 0x4D, 0x4F},  // Right arrow
    {kExtended | 0x4F, kExtended | 0x4F, 0x4D},  // End
    {kExtended | 0x50, kExtended | 0x50, 0x51},  // Down arrow
    {kExtended | 0x51, kExtended | 0x51, 0x4E},  // Page Down
    {kExtended | 0x52, kExtended | 0x52, 0x49},  // Insert
    {kExtended | 0x53, kExtended | 0x53, 0x4C},  // Delete
    {kExtended | 0x5D, kExtended | 0x5D, 0x65},  // Application
};
// The letter keys, row by row from their first scan code.
struct LetterRow {
    uint8_t firstScan;
    const char *letters;
};
constexpr LetterRow kLetterRows[] = {{0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};

constexpr std::array<uint8_t, 0x200> ScanTable()
{
    std::array<uint8_t, 0x200> table{};
    for (const ScanRange &r : kScanRanges)
        for (int scan = r.firstScan; scan <= r.lastScan; ++scan)
            table[size_t(scan)] = uint8_t(r.firstUsage + scan - r.firstScan);
    for (const LetterRow &row : kLetterRows)
        for (size_t i = 0; row.letters[i]; ++i)
            table[row.firstScan + i] = uint8_t(row.letters[i] - 'A' + 0x04);
    return table;
}
constexpr std::array<uint8_t, 0x200> kScanUsages = ScanTable();

// Virtual keys the classic table leaves out, for key messages without a scan code.
constexpr SingleKey kMoreKeys[] = {
    {0x2C, 0x46},  // Print Screen
    {0x5D, 0x65},  // Application
    {0xE2, 0x64},  // the ISO key beside left Shift
    {0x15, 0x88},  // Kana
    {0xF1, 0x88},  // Katakana
    {0xF2, 0x88},  // Hiragana
    {0x1C, 0x8A},  // Henkan (convert)
    {0x1D, 0x8B},  // Muhenkan (non-convert)
    {0xF3, 0x35},  // Hankaku
    {0xF4, 0x35},  // Zenkaku
};
constexpr uint8_t kFirstF13 = 0x7C, kLastF24 = 0x87, kF13Usage = 0x68;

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

uint8_t UsageFromKeyMessage(unsigned virtualKey, intptr_t lparam)
{
    unsigned scan = unsigned(lparam >> 16) & 0xFF;
    if (scan) {
        if (uint8_t usage = kScanUsages[scan | ((lparam >> 24) & 1 ? kExtended : 0u)])
            return usage;
    }
    if (uint8_t usage = UsageFromVirtualKey(virtualKey))
        return usage;
    if (virtualKey >= kFirstF13 && virtualKey <= kLastF24)
        return uint8_t(kF13Usage + virtualKey - kFirstF13);
    for (const SingleKey &k : kMoreKeys)
        if (k.key == virtualKey)
            return k.usage;
    return 0;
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
