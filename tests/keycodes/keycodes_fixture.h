// What the key code tests share: the key code and settings files in one scratch folder for the whole program.
#pragma once

#include "keycodes.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kctest {

// Both stores point into one scratch folder for the whole program; each test writes the files it needs.
class StoreFiles : public testing::Environment {
public:
    void SetUp() override
    {
        folder = new suptest::TempFolder;
        keycodes = folder->File("keycode.pd");
        settings = folder->File("vistrel.cfg");
        suptest::WriteText(keycodes, "");
        suptest::WriteText(settings, "");
        ASSERT_EQ(1, g_keycodeFile.Init(keycodes.c_str(), 1));
        ASSERT_EQ(1, g_settings.Init(settings.c_str(), 1));
    }
    void TearDown() override { delete folder; }

    static inline suptest::TempFolder *folder;
    static inline std::string keycodes, settings;
};
inline testing::Environment *const kStoreFiles = testing::AddGlobalTestEnvironment(new StoreFiles);

// Each test starts from empty files and an empty shortcut table.
class FreshFiles : public testing::Test {
protected:
    void SetUp() override
    {
        suptest::WriteText(StoreFiles::keycodes, "");
        suptest::WriteText(StoreFiles::settings, "");
        g_keycodes.clear();
    }
};

// Saves count key codes "k<i>" with text "secret<i>" on Ctrl+<'A' + i>, then loads them as the program does.
inline std::vector<KeycodeRecord> SaveKeycodes(int count)
{
    for (int i = 0; i < count; ++i) {
        KeycodeRecord record = {};
        record.ctrl = 1;
        record.whichKey = 'A' + i;
        snprintf(record.section, sizeof record.section, "Keycode%d", i);
        snprintf(record.name, sizeof record.name, "k%d", i);
        snprintf(record.keycode, sizeof record.keycode, "secret%d", i);
        EXPECT_EQ(1, SaveKeycodeRecord(&record, i + 1));
    }
    std::vector<KeycodeRecord> list;
    ReloadKeycodeRecords(list);
    g_keycodes.clear();
    LoadKeycodeShortcuts();
    return list;
}

}  // namespace kctest
