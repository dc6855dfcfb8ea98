// The key code dialogs, shown for real and worked through their controls: the file, the list and the table after each step.
#include "dialog_script.h"
#include "keycode_dialogs.h"
#include "keycodes_fixture.h"
#include "keycodes_resource.h"
#include "target_layout.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using suptest::LogCapture;
using suptest::ReadText;
using suptest::WriteText;
using Step = suptest::Script::Step;
using suptest::FindBox;
using suptest::Press;
using suptest::Script;
using suptest::WindowText;

// Captions and messages must equal the dialogs' own text character for character, since FindBox
// and the message checks compare against them.
const char kManage[] = "Manage Keycodes";
const char kAdd[] = "Add KeyCode";
const char kEdit[] = "Edit KeyCode";
const char kMissing[] = "Please Check At Least One Key And Sepcial Key!";
const char kSameKey[] = "The New Key Is Same As An Old One!";

// The messages the dialogs raise, captured in order. SetUp clears the list and routes
// g_keycodeErrorBox to Remember.
std::vector<std::string> g_messages;

void Remember(const char *text)
{
    g_messages.push_back(text);
}

// What an add or edit dialog is given.
struct Entry {
    const char *name;
    // Nonzero means the box is checked. key is one character, which Fill finds by its exact text
    // in the key combo box.
    int ctrl, alt, shift;
    char key;
    const char *text;
};

// The control IDs of one dialog, so Fill and the Show test can drive the add and edit dialogs the
// same way.
struct Controls {
    const char *caption;
    int name, ctrl, alt, shift, key, text, show;
};
const Controls kAddControls = {kAdd,        IDC_ADD_NAME, IDC_ADD_CTRL, IDC_ADD_ALT, IDC_ADD_SHIFT,
                               IDC_ADD_KEY, IDC_ADD_TEXT, IDC_ADD_SHOW};
const Controls kEditControls = {kEdit,        IDC_EDIT_NAME, IDC_EDIT_CTRL, IDC_EDIT_ALT, IDC_EDIT_SHIFT,
                                IDC_EDIT_KEY, IDC_EDIT_TEXT, IDC_EDIT_SHOW};

// Fills the dialog's fields with entry and presses Ok.
Step Fill(const Controls &c, Entry entry)
{
    // c is captured by reference, so the Controls passed in must outlive the step; the two
    // file-level constants do. The step returns false while no dialog has the caption.
    return [&c, entry] {
        HWND dialog = FindBox(c.caption);
        if (!dialog)
            return false;
        SetDlgItemTextA(dialog, c.name, entry.name);
        SetDlgItemTextA(dialog, c.text, entry.text);
        CheckDlgButton(dialog, c.ctrl, entry.ctrl ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, c.alt, entry.alt ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, c.shift, entry.shift ? BST_CHECKED : BST_UNCHECKED);
        const char key[2] = {entry.key, '\0'};
        // CB_FINDSTRINGEXACT with start -1 searches the whole list. A key that is not in the combo
        // box fails the check here, though the selection call still runs with CB_ERR.
        LRESULT item = SendDlgItemMessageA(dialog, c.key, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(key));
        EXPECT_NE(CB_ERR, item) << key;
        SendDlgItemMessageA(dialog, c.key, CB_SETCURSEL, WPARAM(item), 0);
        // Posted rather than sent, so the step returns at once and the dialog handles Ok in its
        // own message loop.
        return PostMessageA(dialog, WM_COMMAND, IDOK, 0) != 0;
    };
}

// Runs any check on the dialog once it is up.
Step Check(const char *caption, std::function<void(HWND)> check)
{
    // [=] copies caption and check into the step. check runs only once the dialog is found.
    return [=] {
        HWND dialog = FindBox(caption);
        if (dialog)
            check(dialog);
        return dialog != nullptr;
    };
}

HWND ListOf(HWND manage)
{
    return GetDlgItem(manage, IDC_KEYCODE_LIST);
}

std::string Cell(HWND list, int row, int column)
{
    // Zeroed first, so a failed read yields an empty string. Longer text is cut to 259 characters.
    char text[260] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return text;
}

// The list's rows, each as "name|shortcut|hidden text".
std::vector<std::string> Rows(HWND manage)
{
    HWND list = ListOf(manage);
    std::vector<std::string> rows;
    int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        rows.push_back(Cell(list, i, 0) + "|" + Cell(list, i, 1) + "|" + Cell(list, i, 2));
    return rows;
}

// Selects and focuses one row as a click would, so that Edit and Delete act on it.
Step Select(int row)
{
    return Check(kManage, [row](HWND manage) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        // LVM_SETITEMSTATE returns nonzero on success, so a row past the end fails here.
        ASSERT_TRUE(SendMessageA(ListOf(manage), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item)));
    });
}

Step ReadRows(std::vector<std::string> *rows)
{
    // Copies the rows out while the Manage dialog is still up; the list control belongs to that
    // dialog.
    return Check(kManage, [rows](HWND manage) { *rows = Rows(manage); });
}

// Every window text of the dialog and its controls but the text field.
void ExpectTextNowhere(HWND dialog, int textField, const std::string &text)
{
    // Checks the caption, then each direct child except textField. Passing an ID that no control
    // has, as the list test does with -2, checks every child.
    EXPECT_EQ(std::string::npos, WindowText(dialog).find(text));
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) != textField) {
            EXPECT_EQ(std::string::npos, WindowText(child).find(text)) << GetDlgCtrlID(child);
        }
}

// Each test starts from FreshFiles' files, with no captured messages and an empty record table,
// and error boxes go to Remember.
class KeycodeDialogs : public kctest::FreshFiles {
protected:
    void SetUp() override
    {
        FreshFiles::SetUp();
        g_messages.clear();
        g_keycodeRecords.clear();
        g_keycodeErrorBox = Remember;
    }

    static void Manage(std::vector<Step> steps)
    {
        // Runs the Manage dialog with a null owner while the script works through the steps
        // against it.
        Script(std::move(steps)).Run([] { RunManageKeycodesDialog(nullptr); });
    }

    std::string Section(int i, const char *key)
    {
        char value[260] = {};
        // Reads one value from section KeycodeN of the key code file; a missing value gives "".
        g_keycodeFile.GetString(("Keycode" + std::to_string(i)).c_str(), key, "", value, sizeof value);
        return value;
    }
    // -1 when the file has no count.
    int Count() { return g_keycodeFile.GetInt("Keycode", "KeycodeCount", -1); }
};

// With three stored records, checks the columns, styles, focus, and that no "secretN" text appears
// in any control. The dialog is opened twice to show that loading again gives the same rows.
TEST_F(KeycodeDialogs, TheListShowsEveryKeycodeButNeverItsText)
{
    kctest::SaveKeycodes(3);
    LogCapture log;
    std::vector<std::string> first, second;
    Manage({Check(kManage,
                  [](HWND manage) {
                      HWND header = HWND(SendMessageA(ListOf(manage), LVM_GETHEADER, 0, 0));
                      EXPECT_EQ(3, SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
                      const char *titles[] = {"Name", "Shorcut", "Keycode"};
                      for (int i = 0; i < 3; ++i) {
                          char title[32] = {};
                          LVCOLUMNA column = {};
                          column.mask = LVCF_TEXT | LVCF_WIDTH;
                          column.pszText = title;
                          column.cchTextMax = sizeof title;
                          SendMessageA(ListOf(manage), LVM_GETCOLUMNA, WPARAM(i), LPARAM(&column));
                          EXPECT_STREQ(titles[i], title);
                          // 100 pixels at 96 DPI, as wide at any other.
                          HDC screen = GetDC(nullptr);
                          EXPECT_EQ(100 * GetDeviceCaps(screen, LOGPIXELSX) / 96, column.cx) << titles[i];
                          ReleaseDC(nullptr, screen);
                      }
                      LONG_PTR style = GetWindowLongPtrA(ListOf(manage), GWL_STYLE);
                      EXPECT_EQ(LVS_REPORT, style & LVS_TYPEMASK);
                      EXPECT_TRUE(style & LVS_SINGLESEL);
                      DWORD extended = DWORD(SendMessageA(ListOf(manage), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
                      EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
                      EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
                      EXPECT_EQ(ListOf(manage), GetFocus());
                      // The texts SaveKeycodes stores are "secret0" to "secret2", as
                      // g_keycodeRecords[2] confirms below.
                      for (int i = 0; i < 3; ++i)
                          ExpectTextNowhere(manage, -2, "secret" + std::to_string(i));
                  }),
            ReadRows(&first), Press(kManage, IDCANCEL)});
    // A second opening must neither duplicate nor drop rows.
    Manage({ReadRows(&second), Press(kManage, IDCANCEL)});

    const std::vector<std::string> want = {"k0|Ctrl+A|**********", "k1|Ctrl+B|**********", "k2|Ctrl+C|**********"};
    EXPECT_EQ(want, first);
    EXPECT_EQ(want, second);
    // The records in memory keep the plain text; the list shows only ten asterisks, and the log
    // must have none of it.
    ASSERT_EQ(3u, g_keycodeRecords.size());
    EXPECT_STREQ("secret2", g_keycodeRecords[2].keycode);
    EXPECT_EQ(std::string::npos, log.Text().find("secret"));
}

// After one opening is cancelled, an added record must still take index 2, the former count, in
// the file, the list and g_keycodes.
TEST_F(KeycodeDialogs, AddingAfterASecondOpeningLandsAfterTheFormerCount)
{
    kctest::SaveKeycodes(2);
    Manage({Press(kManage, IDCANCEL)});
    std::vector<std::string> rows;
    Manage({Press(kManage, IDC_KEYCODE_ADD), Fill(kAddControls, {"new", 1, 1, 0, '7', "typed text"}),
            ReadRows(&rows), Press(kManage, IDCANCEL)});

    EXPECT_EQ(3, Count());
    EXPECT_EQ("new", Section(2, "Name"));
    // WhichKey is stored as the key's character code: '7' is 55.
    EXPECT_EQ("55", Section(2, "WhichKey"));
    KeycodeRecord loaded;
    LoadKeycodeRecord(&loaded, 2);
    // The text loaded back from the file must equal what was typed.
    EXPECT_STREQ("typed text", loaded.keycode);
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("new|Ctrl+Alt+7|**********", rows[2]);
    ASSERT_EQ(3u, g_keycodes.size());
    EXPECT_EQ('7', g_keycodes[2].key);
    EXPECT_EQ(1, g_keycodes[2].ctrl);
    EXPECT_EQ(1, g_keycodes[2].alt);
    EXPECT_EQ(0, g_keycodes[2].shift);
    EXPECT_TRUE(g_messages.empty());
}

// Deleting row r of n moves the later records down. The file keeps sections Keycode0 to
// Keycode(n-2), and the list, the records and g_keycodes all shrink together.
TEST_F(KeycodeDialogs, DeletingKeepsFileListAndTableInStep)
{
    struct Case {
        int count, row;
        std::vector<std::string> rows;
    } cases[] = {
        {3, 0, {"k1|Ctrl+B|**********", "k2|Ctrl+C|**********"}},
        {3, 2, {"k0|Ctrl+A|**********", "k1|Ctrl+B|**********"}},
        {1, 0, {}},
    };
    for (const Case &c : cases) {
        // The key code file is emptied each round, so each case starts from exactly c.count
        // records.
        WriteText(kctest::StoreFiles::keycodes, "");
        kctest::SaveKeycodes(c.count);
        std::vector<std::string> rows;
        Manage({Select(c.row), Press(kManage, IDC_KEYCODE_DELETE), ReadRows(&rows), Press(kManage, IDCANCEL)});

        EXPECT_EQ(c.rows, rows) << c.count << " " << c.row;
        EXPECT_EQ(int(c.rows.size()), Count());
        ASSERT_EQ(c.rows.size(), g_keycodes.size());
        ASSERT_EQ(c.rows.size(), g_keycodeRecords.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // A row's first two characters are its name (k0, k1 and so on), and character 8 of
            // "kN|Ctrl+X|..." is its key.
            EXPECT_EQ(c.rows[i].substr(0, 2), Section(int(i), "Name"));
            EXPECT_EQ(c.rows[i][8], g_keycodes[i].key);
        }
        const std::string file = ReadText(kctest::StoreFiles::keycodes);
        // After one deletion, the highest former section must be gone from the file text.
        EXPECT_EQ(std::string::npos, file.find("[Keycode" + std::to_string(c.count - 1) + "]")) << file;
        EXPECT_TRUE(g_messages.empty());
    }
}

TEST_F(KeycodeDialogs, EditAndDeleteWithoutASelectionDoNothing)
{
    kctest::SaveKeycodes(2);
    const std::string before = ReadText(kctest::StoreFiles::keycodes);
    std::vector<std::string> rows;
    // An edit dialog coming up would hold the next step back until the driver gives up.
    Manage({Press(kManage, IDC_KEYCODE_EDIT), Press(kManage, IDC_KEYCODE_DELETE),
            Check(kManage, [](HWND) { EXPECT_EQ(nullptr, FindBox(kEdit)); }), ReadRows(&rows),
            Press(kManage, IDCANCEL)});
    // Neither button acted: the row count, the file text and g_keycodes are all unchanged.
    EXPECT_EQ(2u, rows.size());
    EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes));
    EXPECT_EQ(2u, g_keycodes.size());
}

// A text the store refuses: a single character that scrambles to a line break.
std::string UnstorableText()
{
    // Tries each nonzero byte through ScrambleKeycode and returns the first one whose scrambled
    // form is a line break, which the key code file cannot keep.
    for (int c = 1; c < 256; ++c) {
        char text[2] = {char(c), '\0'}, out[2];
        ScrambleKeycode(text, out);
        if (out[0] == '\n')
            return text;
    }
    ADD_FAILURE() << "no character scrambles to a line break";
    return "";
}

// Each case starts from one stored record on Ctrl+A. Entries missing a name, a modifier or text
// get kMissing and stay open. A shortcut shared with Ctrl+A warns but still adds, and the
// unstorable text is reported and adds nothing.
TEST_F(KeycodeDialogs, AddChecksItsFieldsAndWarnsOfASharedShortcut)
{
    const std::string unstorable = UnstorableText();
    struct Case {
        Entry entry;
        const char *message;
        bool added;
    } cases[] = {
        {{"only a name", 0, 0, 0, '0', ""}, kMissing, false},
        {{"no modifier", 0, 0, 0, 'Q', "text"}, kMissing, false},
        {{"", 1, 0, 0, 'Q', "text"}, kMissing, false},
        {{"no text", 0, 1, 0, 'Q', ""}, kMissing, false},
        {{"fresh", 0, 0, 1, 'Q', "text"}, nullptr, true},
        {{"shared", 1, 0, 0, 'A', "text"}, kSameKey, true},
        {{"unstorable", 1, 0, 0, 'U', unstorable.c_str()}, "The KeyCode was not saved", false},
    };
    for (const Case &c : cases) {
        WriteText(kctest::StoreFiles::keycodes, "");
        std::vector<KeycodeRecord> list = kctest::SaveKeycodes(1);
        const std::string before = ReadText(kctest::StoreFiles::keycodes);
        g_messages.clear();
        INT_PTR result = 0;
        std::vector<Step> steps = {Fill(kAddControls, c.entry)};
        // A refused entry leaves the dialog open, so the script cancels it; an accepted entry
        // closes the dialog through Ok.
        if (!c.added)
            steps.push_back(Press(kAdd, IDCANCEL));
        Script(steps).Run([&] { result = RunAddKeycodeDialog(nullptr, list); });

        const char *name = c.entry.name;
        if (c.message) {
            ASSERT_EQ(1u, g_messages.size()) << name;
            // find returning 0 means the message starts with the expected text; more text may
            // follow.
            EXPECT_EQ(0u, g_messages[0].find(c.message)) << name << ": " << g_messages[0];
        } else {
            EXPECT_TRUE(g_messages.empty()) << name;
        }
        EXPECT_EQ(c.added ? IDOK : IDCANCEL, result) << name;
        // A refused entry leaves the file, the passed list and g_keycodes all unchanged.
        if (!c.added) {
            EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes)) << name;
            EXPECT_EQ(1u, list.size()) << name;
            EXPECT_EQ(1u, g_keycodes.size()) << name;
            continue;
        }
        EXPECT_EQ(2, Count()) << name;
        EXPECT_EQ(name, Section(1, "Name"));
        ASSERT_EQ(2u, list.size()) << name;
        // The new record's section name follows the count, so the second record is Keycode1.
        EXPECT_STREQ("Keycode1", list[1].section);
        ASSERT_EQ(2u, g_keycodes.size()) << name;
        EXPECT_EQ(c.entry.key, g_keycodes[1].key);
    }
}

// In both dialogs, Show unmasks the text field (password character 0) and relabels the button
// Hide; pressing it again masks with '*'. Add first labels the button "SHOW", and Edit labels it
// "Show".
TEST_F(KeycodeDialogs, ShowTogglesTheMask)
{
    for (const Controls *c : {&kAddControls, &kEditControls}) {
        kctest::SaveKeycodes(1);
        std::vector<KeycodeRecord> list;
        ReloadKeycodeRecords(list);
        auto expect = [c](const char *caption, char mask) {
            return Check(c->caption, [=](HWND dialog) {
                EXPECT_EQ(caption, WindowText(GetDlgItem(dialog, c->show))) << c->caption;
                EXPECT_EQ(mask, char(SendDlgItemMessageA(dialog, c->text, EM_GETPASSWORDCHAR, 0, 0))) << c->caption;
            });
        };
        std::vector<Step> steps = {expect(c == &kAddControls ? "SHOW" : "Show", '*'), Press(c->caption, c->show),
                                   expect("Hide", '\0'), Press(c->caption, c->show), expect("Show", '*'),
                                   Press(c->caption, c->show),
                                   // Ok with a field missing keeps the dialog open, masked again.
                                   [c] {
                                       HWND dialog = FindBox(c->caption);
                                       SetDlgItemTextA(dialog, c->name, "");
                                       return PostMessageA(dialog, WM_COMMAND, IDOK, 0) != 0;
                                   },
                                   expect("Show", '*'), Press(c->caption, IDCANCEL)};
        // The edit dialog works on row 0 of the reloaded list.
        Script(steps).Run([&] {
            if (c == &kAddControls)
                RunAddKeycodeDialog(nullptr, list);
            else
                RunEditKeycodeDialog(nullptr, list, 0);
        });
    }
}

// Edits row 1 four times. A clash with another row's shortcut warns but still saves, and row 0
// stays on Ctrl+A throughout.
TEST_F(KeycodeDialogs, EditShowsTheRecordAndSavesIt)
{
    // Two key codes on Ctrl+A and one on Ctrl+C; row 1 is edited.
    std::vector<KeycodeRecord> list = kctest::SaveKeycodes(3);
    list[1].whichKey = 'A';
    ASSERT_EQ(1, SaveKeycodeRecord(&list[1], 3));
    g_keycodes[1].key = 'A';
    struct Case {
        Entry entry;
        const char *message;
    } cases[] = {
        {{"k1", 1, 0, 0, 'A', "secret1"}, kSameKey},  // still shares Ctrl+A with row 0
        {{"k1 again", 1, 0, 0, 'C', "changed"}, kSameKey},  // row 2's
        {{"own", 1, 0, 0, 'C', "changed"}, nullptr},  // its own shortcut alone now: no clash
        {{"moved", 0, 1, 1, 'Z', "moved text"}, nullptr},
    };
    for (const Case &c : cases) {
        g_messages.clear();
        if (std::string(c.entry.name) == "own") {
            // Row 2 moves away from Ctrl+C first, so that only row 1 holds it.
            list[2].whichKey = 'M';
            ASSERT_EQ(1, SaveKeycodeRecord(&list[2], 3));
        }
        // Reloaded each round, so the dialog opens on what the previous case saved.
        ReloadKeycodeRecords(list);
        // Copied before the dialog runs, so the check compares against the record as it was
        // opened.
        const KeycodeRecord shown = list[1];
        INT_PTR result = 0;
        Script({Check(kEdit,
                           [&shown](HWND dialog) {
                               char key[4] = {};
                               GetDlgItemTextA(dialog, IDC_EDIT_KEY, key, sizeof key);
                               EXPECT_EQ(std::string(1, char(shown.whichKey)), key);
                               EXPECT_EQ(shown.name, WindowText(GetDlgItem(dialog, IDC_EDIT_NAME)));
                               EXPECT_EQ(shown.keycode, WindowText(GetDlgItem(dialog, IDC_EDIT_TEXT)));
                               EXPECT_EQ(unsigned(shown.ctrl), IsDlgButtonChecked(dialog, IDC_EDIT_CTRL));
                               EXPECT_EQ(unsigned(shown.alt), IsDlgButtonChecked(dialog, IDC_EDIT_ALT));
                               EXPECT_EQ(unsigned(shown.shift), IsDlgButtonChecked(dialog, IDC_EDIT_SHIFT));
                               // The text field is excluded, since only there may the key code
                               // appear.
                               ExpectTextNowhere(dialog, IDC_EDIT_TEXT, shown.keycode);
                           }),
                     Fill(kEditControls, c.entry)}).Run(
                    [&] { result = RunEditKeycodeDialog(nullptr, list, 1); });

        const char *name = c.entry.name;
        // Every case ends in IDOK with the new values in the file and in g_keycodes, warning or
        // not.
        EXPECT_EQ(IDOK, result) << name;
        if (c.message) {
            ASSERT_EQ(1u, g_messages.size()) << name;
            EXPECT_EQ(c.message, g_messages[0]) << name;
        } else {
            EXPECT_TRUE(g_messages.empty()) << name;
        }
        EXPECT_EQ(3, Count());
        KeycodeRecord loaded;
        LoadKeycodeRecord(&loaded, 1);
        EXPECT_STREQ(name, loaded.name);
        EXPECT_STREQ(c.entry.text, loaded.keycode) << name;
        EXPECT_EQ(c.entry.key, loaded.whichKey) << name;
        // Entry 1 follows its key code; entry 0, on the same shortcut at first, stays.
        ASSERT_EQ(3u, g_keycodes.size());
        EXPECT_EQ(c.entry.key, g_keycodes[1].key) << name;
        EXPECT_EQ(c.entry.alt, g_keycodes[1].alt) << name;
        EXPECT_EQ('A', g_keycodes[0].key) << name;
        EXPECT_EQ(1, g_keycodes[0].ctrl) << name;
    }
}

// Each of the three Oks lacks one field: the name, a modifier, or the text. None raises a message
// or saves; only the final Cancel closes the dialog.
TEST_F(KeycodeDialogs, EditWithAFieldMissingStaysOpenSilently)
{
    kctest::SaveKeycodes(2);
    const std::string before = ReadText(kctest::StoreFiles::keycodes);
    std::vector<KeycodeRecord> list;
    ReloadKeycodeRecords(list);
    INT_PTR result = 0;
    Script({Fill(kEditControls, {"", 1, 0, 0, 'A', "text"}), Fill(kEditControls, {"name", 0, 0, 0, 'A', "text"}),
                 Fill(kEditControls, {"name", 1, 0, 0, 'A', ""}), Press(kEdit, IDCANCEL)}).Run(
                [&] { result = RunEditKeycodeDialog(nullptr, list, 1); });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(before, ReadText(kctest::StoreFiles::keycodes));
}

// Once the edit dialog closes, the Manage list shows the renamed row, and the record table holds
// the new text.
TEST_F(KeycodeDialogs, EditFromTheListReloadsIt)
{
    kctest::SaveKeycodes(2);
    std::vector<std::string> rows;
    Manage({Select(1), Press(kManage, IDC_KEYCODE_EDIT), Fill(kEditControls, {"renamed", 0, 0, 1, '9', "t"}),
            ReadRows(&rows), Press(kManage, IDCANCEL)});
    const std::vector<std::string> want = {"k0|Ctrl+A|**********", "renamed|Shift+9|**********"};
    EXPECT_EQ(want, rows);
    ASSERT_EQ(2u, g_keycodeRecords.size());
    EXPECT_STREQ("t", g_keycodeRecords[1].keycode);
}

// A key code saved with characters the current target layout cannot type is saved with a
// warning that says where they stand (never what they are: the text is secret); the text is in the ANSI code page (1252 here).
TEST_F(KeycodeDialogs, SavingWarnsOfCharactersTheTargetLayoutCannotType)
{
    // The case texts are read as bytes of the ANSI code page, so the test requires 1252.
    ASSERT_EQ(1252u, GetACP());
    // Places are 1-based positions in the text: in the first case, the three bytes above 0x7F
    // stand at 4, 6 and 8. PlaceList lists at most five places, then says how many more.
    const char kWarning[] = "The %s target layout cannot type %s of this key code's characters (places %s). The key "
                            "code is saved, but it is refused, with nothing typed, while that layout is chosen.";
    struct Case {
        bool edit;
        const char *layout, *text;
        const char *count, *list;  // nullptr: no warning
    } cases[] = {
        {false, "us", "caf\xe9 \xe9t\xe9", "3", "4, 6, 8"},
        {false, "de", "caf\xe9s", nullptr, nullptr},  // a dead key types it there
        {true, "jp", "\xa5x\xa3\xa5", "3", "1, 3, 4"},
        {true, "us", "plain `text`", nullptr, nullptr},
        {true, "jp", "\xb4\xd7\xf7\xa6\xbc\xbd\xbe", "7", "1, 2, 3, 4, 5 and 2 more"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTargetLayout(c.layout));
        std::vector<KeycodeRecord> list = kctest::SaveKeycodes(1);
        g_messages.clear();
        INT_PTR result = 0;
        Entry entry = {"mail", 1, 1, 0, 'M', c.text};
        char scrambled[260];
        ScrambleKeycode(c.text, scrambled);
        // A case whose scrambled text held a line break would fail to save instead, so such cases
        // are stopped here.
        ASSERT_EQ(nullptr, strchr(scrambled, '\n')) << "the key code file cannot keep " << c.text;
        const Controls &dialog = c.edit ? kEditControls : kAddControls;
        Script({Fill(dialog, entry)}).Run([&] {
            result = c.edit ? RunEditKeycodeDialog(nullptr, list, 0) : RunAddKeycodeDialog(nullptr, list);
        });
        // Put back to us before the checks; the fixture does not reset the layout itself.
        SelectTargetLayout("us");
        EXPECT_EQ(IDOK, result) << c.text;
        if (c.list) {
            char want[512];
            snprintf(want, sizeof want, kWarning, c.layout, c.count, c.list);
            EXPECT_EQ(std::vector<std::string>{want}, g_messages) << c.text;
        } else {
            EXPECT_TRUE(g_messages.empty()) << c.text;
        }
        KeycodeRecord saved;
        // Edit rewrites record 0, and Add appends record 1 after the one SaveKeycodes stored. The
        // text must be saved whether or not a warning was shown.
        LoadKeycodeRecord(&saved, c.edit ? 0 : 1);
        EXPECT_STREQ(c.text, saved.keycode);
    }
}

}  // namespace
