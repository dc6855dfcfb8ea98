// The key code store: records in "keycode.pd" through g_keycodeFile, and the shortcut table.
#include "keycodes.h"
#include "support.h"

#include <cstdio>
#include <cstring>

namespace {

const char kKeycodeSection[] = "Keycode";
const char kDefaultScrambleKey[] = "Tq7#vR2m!Lp9@xK4";
const size_t kScrambleKeyLength = 16;
const size_t kTextSize = 260;

// The scrambling key: the setting when it is 16 printable ASCII characters, else the built-in one.
void ScrambleKey(char (&key)[kScrambleKeyLength + 2])
{
    size_t length = g_settings.GetString(kKeycodeSection, "ScrambleKey", "", key, sizeof key);
    bool printable = length == kScrambleKeyLength;
    for (size_t i = 0; printable && i < length; ++i)
        printable = key[i] >= 0x20 && key[i] <= 0x7E;
    if (!printable)
        memcpy(key, kDefaultScrambleKey, sizeof kDefaultScrambleKey);
}

template <int Sign>
void Shift(const char *text, char *out)
{
    char key[kScrambleKeyLength + 2];
    ScrambleKey(key);
    size_t i = 0;
    for (; text[i]; ++i)
        out[i] = char(uint8_t(uint8_t(text[i]) + Sign * uint8_t(key[i % kScrambleKeyLength])));
    out[i] = '\0';
}

int KeycodeCount()
{
    int count = g_keycodeFile.GetInt(kKeycodeSection, "KeycodeCount", 0);
    return count < 0 ? 0 : count > kMaxKeycodes ? kMaxKeycodes : count;
}

bool WriteNumber(const char *section, const char *key, int value)
{
    char text[50];
    snprintf(text, sizeof text, "%d", value);
    return g_keycodeFile.WriteString(section, key, text) != 0;
}

}  // namespace

void ScrambleKeycode(const char *text, char *out)
{
    Shift<1>(text, out);
}

void UnscrambleKeycode(const char *text, char *out)
{
    Shift<-1>(text, out);
}

void FormatShortcut(int ctrl, int shift, int alt, int key, char *out)
{
    out[0] = '\0';
    if (int64_t(ctrl) + shift + alt > 3 || key < 31 || key > 129)
        return;
    char *end = out;
    auto put = [&end](const char *text) {
        size_t length = strlen(text);
        memcpy(end, text, length);
        end += length;
    };
    if (ctrl)
        put("Ctrl");
    if (ctrl && (shift || alt))
        put("+");
    if (shift)
        put("Shift");
    if (shift && alt)
        put("+");
    if (alt)
        put("Alt");
    if (ctrl || shift || alt) {
        *end++ = '+';
        *end++ = char(key);
    }
    *end = '\0';
}

int LoadKeycodeRecord(KeycodeRecord *record, int index)
{
    if (!record)
        return 0;
    memset(record, 0, sizeof *record);
    snprintf(record->section, sizeof record->section, "Keycode%d", index);
    const char *section = record->section;
    record->ctrl = g_keycodeFile.GetInt(section, "Ctrl", 0);
    record->alt = g_keycodeFile.GetInt(section, "Alt", 0);
    record->shift = g_keycodeFile.GetInt(section, "Shift", 0);
    record->whichKey = g_keycodeFile.GetInt(section, "WhichKey", 0);
    g_keycodeFile.GetString(section, "Name", "", record->name, sizeof record->name);
    char stored[kTextSize];
    g_keycodeFile.GetString(section, "Keycode", "", stored, sizeof stored);
    UnscrambleKeycode(stored, stored);
    memcpy(record->keycode, stored, sizeof stored);
    FormatShortcut(record->ctrl, record->shift, record->alt, record->whichKey, record->shortcut);
    return 1;
}

int SaveKeycodeRecord(const KeycodeRecord *record, int count)
{
    if (!record)
        return 0;
    char text[kTextSize];
    memcpy(text, record->keycode, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    ScrambleKeycode(text, text);
    const char *section = record->section;
    bool saved = WriteNumber(section, "Ctrl", record->ctrl) && WriteNumber(section, "Shift", record->shift) &&
                 WriteNumber(section, "Alt", record->alt) && WriteNumber(section, "WhichKey", record->whichKey) &&
                 g_keycodeFile.WriteString(section, "Name", record->name) &&
                 g_keycodeFile.WriteString(section, "Keycode", text) &&
                 WriteNumber(kKeycodeSection, "KeycodeCount", count);
    return saved ? 1 : 0;
}

void LoadKeycodeShortcuts()
{
    int count = KeycodeCount();
    if (count == int(g_keycodes.size()))
        return;
    // Entry i must stand for key code i, so the table is filled afresh.
    g_keycodes.clear();
    KeycodeRecord record;
    for (int i = 0; i < count; ++i) {
        LoadKeycodeRecord(&record, i);
        g_keycodes.push_back({17, 16, 18, record.whichKey, record.ctrl, record.shift, record.alt});
    }
}

void ReloadKeycodeRecords(std::vector<KeycodeRecord> &list)
{
    list.clear();
    int count = KeycodeCount();
    KeycodeRecord record;
    for (int i = 0; i < count; ++i) {
        LoadKeycodeRecord(&record, i);
        list.push_back(record);
    }
}
