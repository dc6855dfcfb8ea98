// Key codes in a real store for the tests of input through the main window.
#pragma once

#include "keycodes.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace inputtest {

// Empties the key code and settings files, which live in one scratch folder for the whole
// program: the stores take their files once, as the program's do.
inline void FreshKeycodeStore()
{
    static suptest::TempFolder folder;
    suptest::WriteText(folder.File("keycode.pd"), "");
    suptest::WriteText(folder.File("vistrel.cfg"), "");
    ASSERT_EQ(1, g_keycodeFile.Init(folder.File("keycode.pd").c_str(), 1));
    ASSERT_EQ(1, g_settings.Init(folder.File("vistrel.cfg").c_str(), 1));
}

// One key code on a shortcut (ctrl and alt 0 or 1, key its virtual key).
struct TestKeycode {
    int ctrl, alt, key;
    const char *text;
};

// A fresh store holding the key codes in order, and the shortcut table filled from it.
inline void StoreKeycodes(std::initializer_list<TestKeycode> codes)
{
    FreshKeycodeStore();
    int count = 0;
    for (const TestKeycode &c : codes) {
        KeycodeRecord record = {};
        record.ctrl = c.ctrl;
        record.alt = c.alt;
        record.whichKey = c.key;
        snprintf(record.section, sizeof record.section, "Keycode%d", count);
        snprintf(record.name, sizeof record.name, "code %d", count);
        snprintf(record.keycode, sizeof record.keycode, "%s", c.text);
        FormatShortcut(c.ctrl, 0, c.alt, c.key, record.shortcut);
        ASSERT_EQ(1, SaveKeycodeRecord(&record, ++count));
    }
    LoadKeycodeShortcuts();
}

}  // namespace inputtest
