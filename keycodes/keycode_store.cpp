// The key code store: records in "keycode.pd" through g_keycodeFile, and the shortcut table.
#include "keycodes.h"
#include "support.h"

#include <cstdio>
#include <cstring>
#include <string>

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

// Returns the text's length; the shifted bytes may hold a zero before it.
template <int Sign>
size_t Shift(const char *text, char *out, const char *key)
{
    size_t i = 0;
    for (; text[i]; ++i)
        out[i] = char(uint8_t(uint8_t(text[i]) + Sign * uint8_t(key[i % kScrambleKeyLength])));
    out[i] = '\0';
    return i;
}

// A check value of the key, kept in the key code file so that texts scrambled with another key
// are recognised; it does not give the key away.
void KeyCheck(const char *key, char (&check)[9])
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < kScrambleKeyLength; ++i)
        hash = (hash ^ uint8_t(key[i])) * 16777619u;
    snprintf(check, sizeof check, "%08X", unsigned(hash));
}

const char kKeyCheck[] = "ScrambleCheck";

// True when the key code file records a key other than the one in use.
bool OtherKey(const char *key)
{
    char stored[10], check[9];
    if (g_keycodeFile.GetString(kKeycodeSection, kKeyCheck, "", stored, sizeof stored) == 0)
        return false;
    KeyCheck(key, check);
    return strcmp(stored, check) != 0;
}

bool g_warningPending = false, g_warned = false;

// Logged and kept for the operator once: from now on no text is typed.
void WarnOtherKey()
{
    if (g_warned)
        return;
    g_warned = g_warningPending = true;
    g_log.Log(4, "The key codes in %s were scrambled with another key than the setting Keycode/ScrambleKey "
                 "of %s gives; no key code is typed", g_keycodeFile.path, g_settings.path);
}

// Whether section "Keycode<index>" has a name or a text.
bool HoldsKeycode(int index)
{
    const std::string section = "Keycode" + std::to_string(index);
    char value[2];
    const char kMissing[] = "\x01";
    return g_keycodeFile.GetString(section.c_str(), "Name", kMissing, value, sizeof value) != 1 ||
           value[0] != kMissing[0] ||
           g_keycodeFile.GetString(section.c_str(), "Keycode", kMissing, value, sizeof value) != 1 ||
           value[0] != kMissing[0];
}

int KeycodeCount()
{
    int count = g_keycodeFile.GetInt(kKeycodeSection, "KeycodeCount", 0);
    return count < 0 ? 0 : count > kMaxKeycodes ? kMaxKeycodes : count;
}

}  // namespace

void ScrambleKeycode(const char *text, char *out)
{
    char key[kScrambleKeyLength + 2];
    ScrambleKey(key);
    Shift<1>(text, out, key);
}

void UnscrambleKeycode(const char *text, char *out)
{
    char key[kScrambleKeyLength + 2];
    ScrambleKey(key);
    if (OtherKey(key)) {
        WarnOtherKey();
        out[0] = '\0';
        return;
    }
    Shift<-1>(text, out, key);
}

const char *TakeKeycodeWarning()
{
    if (!g_warningPending)
        return nullptr;
    g_warningPending = false;
    return "The key codes were scrambled with another key than the one now set (Keycode/ScrambleKey in "
           "vistrel.cfg). No key code is typed until that setting is restored.";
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

namespace {

// The texts of one record's changes, which must outlive the batch that points at them.
struct RecordTexts {
    char numbers[4][12];
    char text[kTextSize];
};

// Appends the record's keys, in the order a save writes them; false when the scrambled text
// would not read back as it is.
bool AddRecordChanges(const KeycodeRecord &record, const char *key, RecordTexts &texts,
                      std::vector<HvConfigChange> &changes)
{
    memcpy(texts.text, record.keycode, sizeof texts.text - 1);
    texts.text[sizeof texts.text - 1] = '\0';
    size_t length = Shift<1>(texts.text, texts.text, key);
    // A text the file would give back changed is refused rather than saved damaged.
    if (!HvConfig::KeepsValue(texts.text, length))
        return false;
    const int32_t values[4] = {record.ctrl, record.shift, record.alt, record.whichKey};
    for (int i = 0; i < 4; ++i)
        snprintf(texts.numbers[i], sizeof texts.numbers[i], "%d", int(values[i]));
    const char *section = record.section;
    changes.insert(changes.end(), {{section, "Ctrl", texts.numbers[0]},
                                   {section, "Shift", texts.numbers[1]},
                                   {section, "Alt", texts.numbers[2]},
                                   {section, "WhichKey", texts.numbers[3]},
                                   {section, "Name", record.name},
                                   {section, "Keycode", texts.text}});
    return true;
}

// Writes the changes with the count and the key's check value in one replacement of the file;
// refused while the file keeps texts of another key, which would turn to garbage next to these.
int WriteRecordChanges(std::vector<HvConfigChange> &changes, const char *key, int count)
{
    if (OtherKey(key) && KeycodeCount() > 0)
        return 0;
    char check[9], number[12];
    KeyCheck(key, check);
    snprintf(number, sizeof number, "%d", count);
    changes.insert(changes.end(), {{kKeycodeSection, "KeycodeCount", number}, {kKeycodeSection, kKeyCheck, check}});
    return g_keycodeFile.WriteChanges(changes.data(), changes.size()) ? 1 : 0;
}

}  // namespace

int SaveKeycodeRecord(const KeycodeRecord *record, int count)
{
    if (!record)
        return 0;
    char key[kScrambleKeyLength + 2];
    ScrambleKey(key);
    RecordTexts texts;
    std::vector<HvConfigChange> changes;
    if (!AddRecordChanges(*record, key, texts, changes))
        return 0;
    return WriteRecordChanges(changes, key, count);
}

int DeleteKeycodeRecord(std::vector<KeycodeRecord> &list, int index)
{
    if (index < 0 || size_t(index) >= list.size())
        return 0;
    char key[kScrambleKeyLength + 2];
    ScrambleKey(key);
    std::vector<KeycodeRecord> kept(list);
    kept.erase(kept.begin() + index);
    std::vector<RecordTexts> texts(kept.size());
    std::vector<HvConfigChange> changes;
    for (size_t i = 0; i < kept.size(); ++i) {
        snprintf(kept[i].section, sizeof kept[i].section, "Keycode%d", int(i));
        if (!AddRecordChanges(kept[i], key, texts[i], changes))
            return 0;
    }
    // The sections past the new count would still hold deleted texts, and so may a run of
    // sections past the old count that earlier deletes left behind.
    int stale = KeycodeCount() > int(list.size()) ? KeycodeCount() : int(list.size());
    while (stale < kMaxKeycodes && HoldsKeycode(stale))
        ++stale;
    std::vector<std::string> removed;
    for (int i = int(kept.size()); i < stale; ++i)
        removed.push_back("Keycode" + std::to_string(i));
    for (const std::string &section : removed)
        changes.push_back({section.c_str(), nullptr, nullptr});
    if (!WriteRecordChanges(changes, key, int(kept.size())))
        return 0;
    list.swap(kept);
    if (size_t(index) < g_keycodes.size())
        g_keycodes.erase(g_keycodes.begin() + index);
    return 1;
}

void LoadKeycodeShortcuts()
{
    // Each key code reads several keys of both files: read each file once for the whole load.
    HvConfigHold keycodes(g_keycodeFile), settings(g_settings);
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
    HvConfigHold keycodes(g_keycodeFile), settings(g_settings);
    list.clear();
    int count = KeycodeCount();
    KeycodeRecord record;
    for (int i = 0; i < count; ++i) {
        LoadKeycodeRecord(&record, i);
        list.push_back(record);
    }
}
