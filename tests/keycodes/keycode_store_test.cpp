// The key code store on real files: descriptions, scrambling, records, the shortcut table.
#include "keycodes.h"
#include "keycodes_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using suptest::LogCapture;
using suptest::ReadText;
using suptest::WriteText;
namespace fs = std::filesystem;

// Scrambles a text into a buffer one byte longer than the text. That is enough because scrambling
// keeps the length, as ScramblingKeepsTheLengthAndComesBack checks. The result is read up to its
// first zero byte.
std::string Scrambled(const std::string &text)
{
    std::vector<char> out(text.size() + 1);
    ScrambleKeycode(text.c_str(), out.data());
    return out.data();
}

// Mirror of Scrambled: the buffer has the text's length plus one, and the result ends at the first
// zero byte.
std::string Unscrambled(const std::string &text)
{
    std::vector<char> out(text.size() + 1);
    UnscrambleKeycode(text.c_str(), out.data());
    return out.data();
}

// Adds no members of its own. Every TEST_F below relies on FreshFiles for the store files it
// writes and reads.
class KeycodeStore : public kctest::FreshFiles {};

// Each row gives ctrl, shift and alt flags, a key and the wanted text. Modifiers appear in the
// order Ctrl, Shift, Alt, joined by '+'. No modifier, a flag of 2 or key 0 gives an empty text.
// Keys 30 and 130 are refused while 31 and 129 are written as raw bytes.
TEST(FormatShortcut, DescribesFlagsAndKey)
{
    struct Case {
        int ctrl, shift, alt, key;
        const char *want;
    } cases[] = {
        {1, 0, 0, 'A', "Ctrl+A"},          {1, 0, 1, 55, "Ctrl+Alt+7"},     {0, 1, 1, 'Q', "Shift+Alt+Q"},
        {1, 1, 1, 'Z', "Ctrl+Shift+Alt+Z"}, {1, 1, 0, '5', "Ctrl+Shift+5"}, {0, 1, 0, 'B', "Shift+B"},
        {0, 0, 1, 'C', "Alt+C"},           {0, 0, 0, 'A', ""},              {1, 0, 1, 30, ""},
        {1, 0, 1, 130, ""},                {1, 0, 0, 31, "Ctrl+\x1f"},      {0, 0, 1, 129, "Alt+\x81"},
        {2, 1, 1, 'A', ""},                {1, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        char out[260];
        // Filling with '#' first proves that an empty result is written as a terminating zero
        // rather than left over from an earlier row.
        memset(out, '#', sizeof out);
        FormatShortcut(c.ctrl, c.shift, c.alt, c.key, out);
        EXPECT_STREQ(c.want, out) << c.ctrl << c.shift << c.alt << " " << c.key;
    }
}

// Pins the exact bytes of a 19-character text, so any change in how the key is stepped through
// over a long text fails here.
TEST_F(KeycodeStore, AKnownScrambledTextLongerThanTheKey)
{
    EXPECT_EQ("\xa8\xd9\x9c\x43\xe7\xc7\x9b\xd0\x8c\x6c\xd2\xab\xaf\xef\xb9\x54\xba\xe0\xaf",
              Scrambled("The quick brown fox"));
}

// A save either keeps a non-ASCII text byte for byte or refuses it. Each row name says which
// scrambled byte makes the text unstorable: a zero, a line feed, a blank at either end or
// enclosing quotes.
TEST_F(KeycodeStore, TextsBeyondAsciiAreKeptExactlyOrRefused)
{
    struct Case {
        const char *name, *text;
        bool kept;
    } cases[] = {
        {"accented", "na\xefve", true},
        {"scrambles to a form feed inside", "caf\xe9", true},
        {"code page 936", "\xd6\xd0\xce\xc4", true},
        {"scrambles to a zero byte", "\xac" "abc", false},
        {"scrambles to a line feed", "\xb6" "abc", false},
        {"scrambles to a leading blank", "\xcc" "abc", false},
        {"scrambles to a trailing blank", "\xe9t\xe9", false},
        {"scrambles to enclosing quotes", "\xce" "abc\xac", false},
    };
    for (const Case &c : cases) {
        // Each row starts from the same count-0 file. A refused row can then be compared against
        // it, and a kept row cannot see the previous row's record.
        const std::string before = "[Keycode]\r\nKeycodeCount=0\r\n";
        WriteText(kctest::StoreFiles::keycodes, before);
        KeycodeRecord record = {};
        strcpy(record.section, "Keycode0");
        strcpy(record.name, c.name);
        strcpy(record.keycode, c.text);
        // SaveKeycodeRecord returns 1 when the record is written and 0 when it is refused.
        EXPECT_EQ(c.kept ? 1 : 0, SaveKeycodeRecord(&record, 1)) << c.name;
        if (!c.kept) {
            EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes)) << c.name;
            continue;
        }
        // The loaded text must equal the original bytes, not merely decode to something.
        KeycodeRecord loaded;
        ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
        EXPECT_STREQ(c.text, loaded.keycode) << c.name;
    }
}

#ifndef _WIN32
// A save that runs into a size limit mid-write must return 0 and leave the file unchanged. The
// unlimited save afterwards shows the failed attempt left nothing behind that blocks the next one.
TEST_F(KeycodeStore, ASaveThatFailsMidwayChangesNothing)
{
    const std::string before = "[Keycode]\r\nKeycodeCount=1\r\n[Keycode0]\r\nCtrl=0\r\nShift=0\r\nAlt=0\r\n"
                               "WhichKey=65\r\nName=old\r\nKeycode=\x95\r\n";
    WriteText(kctest::StoreFiles::keycodes, before);
    KeycodeRecord record = {};
    record.ctrl = record.alt = 1;
    record.whichKey = 'B';
    strcpy(record.section, "Keycode0");
    strcpy(record.name, "new");
    // No terminator is written here. record = {} left the rest of the array zero, so the text ends
    // after the 250th byte.
    memset(record.keycode, 'k', 250);
    // The file size limit lets the modifiers in but not the long text, as a full disk would.
    int result = -1;
    // result starts at -1, so a lambda that never ran fails the check against 0.
    suptest::WithFileSizeLimit(before.size() + 40, [&] { result = SaveKeycodeRecord(&record, 1); });

    EXPECT_EQ(0, result);
    EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes));
    EXPECT_EQ(1, SaveKeycodeRecord(&record, 1));
    KeycodeRecord loaded;
    ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
    EXPECT_STREQ("Ctrl+Alt+B", loaded.shortcut);
    EXPECT_EQ(std::string(250, 'k'), loaded.keycode);
}
#endif

TEST_F(KeycodeStore, TextsOfAnotherKeyAreNeverTyped)
{
    KeycodeRecord record = {};
    record.ctrl = 1;
    record.whichKey = 'P';
    strcpy(record.section, "Keycode0");
    strcpy(record.name, "vault");
    strcpy(record.keycode, "s3cret");
    ASSERT_EQ(1, SaveKeycodeRecord(&record, 1));
    const std::string saved = ReadText(kctest::StoreFiles::keycodes);
    EXPECT_EQ(std::string::npos, saved.find("Tq7#vR2m!Lp9@xK4"));

    // The setting changes: the stored text would unscramble to garbage.
    ASSERT_NE(0, g_settings.WriteString("Keycode", "ScrambleKey", "AAAAAAAAAAAAAAAA"));
    // Captures log output so the test can count how often the key mismatch is reported.
    LogCapture log;
    KeycodeRecord loaded;
    // Under a different ScrambleKey the load still succeeds and keeps the name, but empties the
    // text rather than handing back garbage.
    ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
    EXPECT_STREQ("", loaded.keycode);
    EXPECT_STREQ("vault", loaded.name);
    // The main window's own path: the stored text, unscrambled in place.
    char stored[260];
    // Reading straight from g_keycodeFile and unscrambling in place bypasses LoadKeycodeRecord,
    // yet must also yield an empty text.
    g_keycodeFile.GetString("Keycode0", "Keycode", "", stored, sizeof stored);
    UnscrambleKeycode(stored, stored);
    EXPECT_STREQ("", stored);
    // The warning names the ScrambleKey setting and is handed out once. The second call returns
    // null, so taking it consumes it.
    const char *warning = TakeKeycodeWarning();
    ASSERT_NE(nullptr, warning);
    EXPECT_NE(std::string::npos, std::string(warning).find("ScrambleKey")) << warning;
    EXPECT_EQ(nullptr, TakeKeycodeWarning());
    // Nothing is saved next to texts of the other key.
    EXPECT_EQ(0, SaveKeycodeRecord(&record, 1));
    EXPECT_EQ(saved, ReadText(kctest::StoreFiles::keycodes));
    std::string text = log.Text();
    // There were two loads, one unscramble and one save, but the log must hold the mismatch
    // message exactly once. Searching again from first + 1 finds any second copy.
    size_t first = text.find("scrambled with another key");
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find("scrambled with another key", first + 1)) << text;

    // With the setting restored the text comes back.
    ASSERT_NE(0, g_settings.WriteString("Keycode", "ScrambleKey", ""));
    // An empty setting brings back the built-in key, so the stored text reads again.
    ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
    EXPECT_STREQ("s3cret", loaded.keycode);
    // A file without a check value (written before there was one) is read with the key in use.
    WriteText(kctest::StoreFiles::keycodes, "[Keycode0]\r\nKeycode=" + Scrambled("old file") + "\r\n");
    ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
    EXPECT_STREQ("old file", loaded.keycode);
}

// The texts are empty, all printable ASCII, and 259 bytes, which is the longest that fits with its
// terminator in the 260-byte buffers used here.
TEST_F(KeycodeStore, ScramblingKeepsTheLengthAndComesBack)
{
    std::string printable;
    // The loop stops at 0x7E, giving the 95 printable characters.
    for (char c = 0x20; c < 0x7F; ++c)
        printable += c;
    for (const std::string &text : {std::string(), std::string("p@ssw0rd!"), printable, std::string(259, '~')}) {
        std::string stored = Scrambled(text);
        ASSERT_EQ(text.size(), stored.size());
        // For ASCII input every stored byte lies in 0x40..0xFC. That range holds no zero, line
        // feed, blank or quote, which is why only non-ASCII texts can be refused.
        for (unsigned char c : stored)
            ASSERT_TRUE(c >= 0x40 && c <= 0xFC) << int(c);
        EXPECT_EQ(text, Unscrambled(stored));
    }
    // In place, as the main window unscrambles its buffer.
    char buffer[] = "in place";
    // Input and output are the same buffer, so scrambling must work in place.
    ScrambleKeycode(buffer, buffer);
    EXPECT_STRNE("in place", buffer);
    UnscrambleKeycode(buffer, buffer);
    EXPECT_STREQ("in place", buffer);
}

// These bytes also appear in the file written by
// SavesInTheFileOrderAndReadsBackWithoutLoggingTheText.
TEST_F(KeycodeStore, TheBuiltInKeyKeepsStoredFilesReadable)
{
    // Files written before the key became a setting hold texts scrambled with this key.
    EXPECT_EQ("\x95\xb3\x6e\x84\xd8", Scrambled("AB7ab"));
}

// Only a setting of exactly 16 accepted bytes is used. Lengths 15 and 17, a byte 0xE9 or 0x7F, and
// a leading blank that trimming cuts to 15 all fall back to the built-in key. Either way the text
// must come back.
TEST_F(KeycodeStore, TheScrambleKeySettingIsUsedOnlyWhenWellFormed)
{
    struct Case {
        const char *setting;
        bool used;
    } cases[] = {
        {"AAAAAAAAAAAAAAAA", true},   {" !\"#$%&'()*+,-./", false /* leading blank is trimmed */},
        {"AAAAAAAAAAAAAAA", false},  {"AAAAAAAAAAAAAAAAA", false},
        {"AAAAAAA\xe9""AAAAAAAA", false}, {"AAAAAAA\x7f""AAAAAAAA", false},
    };
    // Computed before the loop writes any setting, so it holds the built-in key's output.
    const std::string builtIn = Scrambled("Text");
    for (const Case &c : cases) {
        ASSERT_NE(0, g_settings.WriteString("Keycode", "ScrambleKey", c.setting));
        EXPECT_EQ(c.used ? "\x95\xa6\xb9\xb5" : builtIn, Scrambled("Text")) << c.setting;
        EXPECT_EQ("Text", Unscrambled(Scrambled("Text"))) << c.setting;
    }
}

// Record 0 has no modifiers and a one-byte text. Record 1 has no Keycode line at all.
const char kTwoKeycodes[] =
    "[Keycode]\r\nKeycodeCount=2\r\n"
    "[Keycode0]\r\nCtrl=0\r\nShift=0\r\nAlt=0\r\nWhichKey=65\r\nName=no modifier\r\nKeycode=\x95\r\n"
    "[Keycode1]\r\nCtrl=1\r\nShift=0\r\nAlt=1\r\nWhichKey=55\r\nName=second\r\n";

TEST_F(KeycodeStore, LoadsARecordAndItsDescription)
{
    WriteText(kctest::StoreFiles::keycodes, kTwoKeycodes);
    KeycodeRecord record;
    // Filling with 0x55 makes any field the load forgets to set show up as a mismatch.
    memset(&record, 0x55, sizeof record);
    ASSERT_EQ(1, LoadKeycodeRecord(&record, 1));
    EXPECT_STREQ("Keycode1", record.section);
    EXPECT_EQ(1, record.ctrl);
    EXPECT_EQ(0, record.shift);
    EXPECT_EQ(1, record.alt);
    EXPECT_EQ(55, record.whichKey);
    EXPECT_STREQ("second", record.name);
    EXPECT_STREQ("", record.keycode);  // no Keycode key
    EXPECT_STREQ("Ctrl+Alt+7", record.shortcut);

    ASSERT_EQ(1, LoadKeycodeRecord(&record, 0));
    EXPECT_STREQ("A", record.keycode);
    // No modifier, so the description is empty, as in the FormatShortcut rows.
    EXPECT_STREQ("", record.shortcut);
    // An index past the count still loads and returns 1, naming section Keycode7 with empty
    // fields. Only a null record returns 0.
    ASSERT_EQ(1, LoadKeycodeRecord(&record, 7));
    EXPECT_STREQ("Keycode7", record.section);
    EXPECT_STREQ("", record.name);
    EXPECT_EQ(0, LoadKeycodeRecord(nullptr, 0));
}

// The record's section is written first, then [Keycode] with the count and check value. The stored
// bytes equal the built-in key's output for "AB7ab".
TEST_F(KeycodeStore, SavesInTheFileOrderAndReadsBackWithoutLoggingTheText)
{
    KeycodeRecord saved = {};
    saved.ctrl = 1;
    saved.shift = 1;
    saved.whichKey = 'P';
    strcpy(saved.section, "Keycode0");
    strcpy(saved.name, "vault");
    strcpy(saved.keycode, "AB7ab");
    LogCapture log;
    ASSERT_EQ(1, SaveKeycodeRecord(&saved, 1));
    // The check value of the built-in key follows the count.
    EXPECT_EQ("[Keycode0]\r\nCtrl=1\r\nShift=1\r\nAlt=0\r\nWhichKey=80\r\nName=vault\r\nKeycode=\x95\xb3\x6e\x84\xd8\r\n"
              "[Keycode]\r\nKeycodeCount=1\r\nScrambleCheck=24AECC68\r\n",
              ReadText(kctest::StoreFiles::keycodes));

    KeycodeRecord loaded;
    ASSERT_EQ(1, LoadKeycodeRecord(&loaded, 0));
    EXPECT_STREQ("AB7ab", loaded.keycode);
    EXPECT_STREQ("Ctrl+Shift+P", loaded.shortcut);
    // Neither the save nor the load may write the plain text to the log.
    EXPECT_EQ(std::string::npos, log.Text().find("AB7ab"));
}

// A directory at the store's ".new" path makes the save return 0, and the original file is kept as
// it was.
TEST_F(KeycodeStore, AFailedSaveSaysSo)
{
    WriteText(kctest::StoreFiles::keycodes, kTwoKeycodes);
    fs::create_directory(kctest::StoreFiles::keycodes + ".new");
    KeycodeRecord record = {};
    strcpy(record.section, "Keycode2");
    EXPECT_EQ(0, SaveKeycodeRecord(&record, 3));
    fs::remove(kctest::StoreFiles::keycodes + ".new");
    EXPECT_EQ(kTwoKeycodes, ReadText(kctest::StoreFiles::keycodes));
}

// Each entry takes its flags and key from its record. The three modifier-key fields are filled
// even when every flag is 0.
TEST_F(KeycodeStore, ShortcutTableHoldsEveryKeycodeInFileOrder)
{
    WriteText(kctest::StoreFiles::keycodes, kTwoKeycodes);
    LoadKeycodeShortcuts();
    ASSERT_EQ(2u, g_keycodes.size());
    const KeycodeShortcut &first = g_keycodes[0], &second = g_keycodes[1];
    EXPECT_EQ(17, first.ctrlKey);
    EXPECT_EQ(16, first.shiftKey);
    EXPECT_EQ(18, first.altKey);
    EXPECT_EQ(65, first.key);
    EXPECT_EQ(0, first.ctrl | first.shift | first.alt);
    EXPECT_EQ(55, second.key);
    EXPECT_EQ(1, second.ctrl);
    EXPECT_EQ(0, second.shift);
    EXPECT_EQ(1, second.alt);
    EXPECT_EQ(18, second.altKey);

    // Loaded again with another count, entry i still stands for key code i.
    WriteText(kctest::StoreFiles::keycodes, std::string(kTwoKeycodes) + "[Keycode]\r\n");
    ASSERT_NE(0, g_keycodeFile.WriteString("Keycode", "KeycodeCount", "3"));
    LoadKeycodeShortcuts();
    ASSERT_EQ(3u, g_keycodes.size());
    EXPECT_EQ(65, g_keycodes[0].key);
    EXPECT_EQ(0, g_keycodes[2].key);
}

// An empty, negative or zero count gives an empty table. The largest int is cut down to
// kMaxKeycodes.
TEST_F(KeycodeStore, CountsOutOfRangeAreBounded)
{
    struct Case {
        const char *count;
        size_t want;
    } cases[] = {
        {"", 0}, {"-5", 0}, {"0", 0},
#ifndef _WIN32
        // Reading ten thousand empty records takes seconds under Wine; the bound is portable code.
        {"2147483647", size_t(kMaxKeycodes)},
#endif
    };
    for (const Case &c : cases) {
        WriteText(kctest::StoreFiles::keycodes, std::string("[Keycode]\r\nKeycodeCount=") + c.count + "\r\n");
        // Clearing first keeps a table left by an earlier row from passing the size check.
        g_keycodes.clear();
        LoadKeycodeShortcuts();
        EXPECT_EQ(c.want, g_keycodes.size()) << c.count;
    }
    // The list shares the bound; a negative count empties it.
    WriteText(kctest::StoreFiles::keycodes, "[Keycode]\r\nKeycodeCount=-5\r\n");
    // The list starts with one element and ends empty, so the reload replaces it rather than
    // appending to it.
    std::vector<KeycodeRecord> records(1);
    ReloadKeycodeRecords(records);
    EXPECT_EQ(0u, records.size());
}

TEST_F(KeycodeStore, ReloadReplacesTheListWithEveryRecord)
{
    WriteText(kctest::StoreFiles::keycodes, kTwoKeycodes);
    // Five entries shrink to the file's two, so stale extra entries are dropped.
    std::vector<KeycodeRecord> records(5);
    ReloadKeycodeRecords(records);
    ASSERT_EQ(2u, records.size());
    EXPECT_STREQ("no modifier", records[0].name);
    EXPECT_STREQ("Keycode1", records[1].section);
    EXPECT_STREQ("Ctrl+Alt+7", records[1].shortcut);
}

// From SaveKeycodes, record n is named "k<n>", holds text "secret<n>", has key 'A'+n and has ctrl
// set. The deleted record's successors move down one number.
TEST_F(KeycodeStore, DeleteRenumbersTheRestAndLeavesNoDeletedText)
{
    struct Case {
        int count, index;
        std::vector<int> kept;  // the former numbers, in their new order
    } cases[] = {
        {3, 0, {1, 2}},
        {3, 1, {0, 2}},
        {3, 2, {0, 1}},
        {1, 0, {}},
    };
    for (const Case &c : cases) {
        // An empty file lets each row start with no records.
        WriteText(kctest::StoreFiles::keycodes, "");
        std::vector<KeycodeRecord> list = kctest::SaveKeycodes(c.count);
        // The file count, the caller's list and g_keycodes must all shrink together.
        ASSERT_EQ(1, DeleteKeycodeRecord(list, c.index)) << c.count << " " << c.index;

        const std::string file = ReadText(kctest::StoreFiles::keycodes);
        EXPECT_EQ(int(c.kept.size()), g_keycodeFile.GetInt("Keycode", "KeycodeCount", -1));
        ASSERT_EQ(c.kept.size(), list.size());
        ASSERT_EQ(c.kept.size(), g_keycodes.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            KeycodeRecord loaded;
            LoadKeycodeRecord(&loaded, int(i));
            std::string former = std::to_string(c.kept[i]);
            EXPECT_EQ("k" + former, loaded.name) << i;
            EXPECT_EQ("secret" + former, loaded.keycode) << i;
            EXPECT_EQ('A' + c.kept[i], loaded.whichKey) << i;
            EXPECT_STREQ(loaded.section, list[i].section);
            EXPECT_EQ(loaded.name, std::string(list[i].name));
            EXPECT_EQ('A' + c.kept[i], g_keycodes[i].key) << i;
            EXPECT_EQ(1, g_keycodes[i].ctrl) << i;
        }
        // The sections from the new count on are gone, and with them the deleted text.
        for (int i = int(c.kept.size()); i < c.count; ++i)
            EXPECT_EQ(std::string::npos, file.find("[Keycode" + std::to_string(i) + "]")) << file;
        // The deleted text must not survive anywhere in the file, not even in a section past the
        // count.
        EXPECT_EQ(std::string::npos, file.find(Scrambled("secret" + std::to_string(c.index)))) << file;
    }
}

// Section Keycode2 lies past the count of 2 and still holds a text. Deleting must remove it as
// well as the emptied Keycode1.
TEST_F(KeycodeStore, DeleteRemovesStaleSectionsPastTheCount)
{
    kctest::SaveKeycodes(2);
    // Left by an earlier program that kept deleted key codes past the count.
    ASSERT_NE(0, g_keycodeFile.WriteString("Keycode2", "Keycode", Scrambled("stale").c_str()));
    std::vector<KeycodeRecord> list;
    ReloadKeycodeRecords(list);
    ASSERT_EQ(1, DeleteKeycodeRecord(list, 1));
    const std::string file = ReadText(kctest::StoreFiles::keycodes);
    EXPECT_EQ(std::string::npos, file.find("[Keycode1]")) << file;
    EXPECT_EQ(std::string::npos, file.find("[Keycode2]")) << file;
}

// Out-of-range indexes, a blocked ".new" path and a write cut off halfway must each return 0. The
// file, the list and g_keycodes must all stay exactly as before.
TEST_F(KeycodeStore, ARefusedDeleteChangesNothing)
{
    std::vector<KeycodeRecord> list = kctest::SaveKeycodes(3);
    const std::string before = ReadText(kctest::StoreFiles::keycodes);
    EXPECT_EQ(0, DeleteKeycodeRecord(list, 3));
    EXPECT_EQ(0, DeleteKeycodeRecord(list, -1));
    // The file cannot be replaced.
    fs::create_directory(kctest::StoreFiles::keycodes + ".new");
    EXPECT_EQ(0, DeleteKeycodeRecord(list, 0));
    fs::remove(kctest::StoreFiles::keycodes + ".new");
#ifndef _WIN32
    // Interrupted half-way through writing, as on a full disk.
    int result = -1;
    // The limit is half the file's size, so the replacement cannot be completed.
    suptest::WithFileSizeLimit(before.size() / 2, [&] { result = DeleteKeycodeRecord(list, 0); });
    EXPECT_EQ(0, result);
#endif
    EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes));
    ASSERT_EQ(3u, list.size());
    EXPECT_STREQ("k0", list[0].name);
    ASSERT_EQ(3u, g_keycodes.size());
    EXPECT_EQ('A', g_keycodes[0].key);
}

}  // namespace
