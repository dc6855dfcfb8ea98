// Key codes: named texts typed on the target by their own shortcut, kept scrambled in "keycode.pd".
#pragma once

#include <cstdint>
#include <vector>

// One key code as the dialogs show and edit it; the text is held unscrambled.
struct KeycodeRecord {
    int32_t ctrl;
    int32_t alt;
    int32_t shift;
    int32_t whichKey;  // the shortcut's virtual key, 0 for none
    char section[260];
    char name[260];
    char keycode[260];
    char shortcut[260];
};

// One entry of the shortcut table; entry i stands for key code i.
struct KeycodeShortcut {
    int32_t ctrlKey;   // 17
    int32_t shiftKey;  // 16
    int32_t altKey;    // 18
    int32_t key;
    int32_t ctrl;
    int32_t shift;
    int32_t alt;
};

extern std::vector<KeycodeShortcut> g_keycodes;

// Counts above this are taken as this: a damaged count must not stall the start-up for hours.
constexpr int kMaxKeycodes = 10000;

// Fills record from section "Keycode<index>"; 1, or 0 without a record.
int LoadKeycodeRecord(KeycodeRecord *record, int index);
// Writes record into its section and sets KeycodeCount to count, all in one replacement of the
// file; 1, or 0 without a record, when the write failed (the file is then unchanged), when the
// scrambled text would not read back as it is, or when the file keeps texts of another key.
int SaveKeycodeRecord(const KeycodeRecord *record, int count);
// Removes record index from list and entry index from g_keycodes, and rewrites the file to hold
// the remaining records as Keycode0 onward with their count, all in one replacement; the
// sections past the new count, and any run of key code sections after them, are removed so
// that no deleted text stays in the file. 1, or 0 with nothing changed when index is outside the list or a save
// would be refused.
int DeleteKeycodeRecord(std::vector<KeycodeRecord> &list, int index);
// "Ctrl+Alt+7" and the like into out (260 characters); empty when there is nothing to show.
void FormatShortcut(int ctrl, int shift, int alt, int key, char *out);
// The stored form of a key code text and back; out may be text itself. The key is the
// setting Keycode/ScrambleKey of the settings file, or the built-in one. When the key code file
// records another key, unscrambling gives an empty text, logs why once and leaves a warning.
void ScrambleKeycode(const char *text, char *out);
void UnscrambleKeycode(const char *text, char *out);
// The message for the operator after an unscrambling met another key, once; nullptr otherwise.
const char *TakeKeycodeWarning();
// Fills g_keycodes from the key code file.
void LoadKeycodeShortcuts();
// Empties list and reads every key code into it.
void ReloadKeycodeRecords(std::vector<KeycodeRecord> &list);
