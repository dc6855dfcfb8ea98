// The key code dialogs: the list of key codes with add, edit and delete, kept in step with the file and g_keycodes.
#include "keycode_dialogs.h"
#include "keycodes_resource.h"
#include "modal_dialog.h"
#include "target_layout.h"
#include "win32_support.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Shown by Add when ReadFields fails: a modifier, the name or the text is empty.
const char kMissing[] = "Please Check At Least One Key And Sepcial Key!";
const char kSameKey[] = "The New Key Is Same As An Old One!";
const char kNotSaved[] = "The KeyCode was not saved: its text holds characters that the key code file cannot keep, "
                         "or the file cannot be written.";
const char kNotDeleted[] = "The KeyCode was not deleted: the key code file cannot be written.";
// The arguments are the layout name, the count of untypeable characters and their place list;
// WarnUntypeable writes the message into a 300-byte buffer, so snprintf cuts anything longer.
const char kUntypeable[] = "The %s target layout cannot type %u of this key code's characters (places %s). The key "
                          "code is saved, but it is refused, with nothing typed, while that layout is chosen.";
const char kHiddenText[] = "**********";
// The buffer size for name and text reads from the controls. The chosen key's item text is copied
// only when its length is below it; otherwise the key stays zero.
const int kTextSize = 260;
// Scaled to the list view's DPI in InitManage, so at 144 DPI each column is 150 pixels.
const int kColumnWidth = 100;  // pixels at 96 DPI

// The default of g_keycodeErrorBox. It has no owner window and is task modal, so it blocks the
// thread's windows whichever dialog is open.
void ShowWarning(const char *text)
{
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

// The executable's own module, where the dialog templates are looked up.
HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// The controls of the add or the edit dialog.
struct Fields {
    // Control ids, so that one set of functions serves both the add and the edit dialog.
    int name, ctrl, alt, shift, key, text, show;
};
const Fields kAddFields = {IDC_ADD_NAME, IDC_ADD_CTRL, IDC_ADD_ALT, IDC_ADD_SHIFT, IDC_ADD_KEY, IDC_ADD_TEXT, IDC_ADD_SHOW};
const Fields kEditFields = {IDC_EDIT_NAME, IDC_EDIT_CTRL, IDC_EDIT_ALT, IDC_EDIT_SHIFT, IDC_EDIT_KEY, IDC_EDIT_TEXT,
                            IDC_EDIT_SHOW};

// The state of one run of the add or edit dialog. It is handed to every init and command handler.
struct RecordDialog {
    HWND window;
    const Fields *fields;
    std::vector<KeycodeRecord> *list;
    int row;  // the edited record; the list's size when adding
    // True while the text field shows plain characters; Mask keeps it in step with the field.
    bool shown;
};

// Fills 36 single-character items, A to Z then 0 to 9, and selects the first, so a key is chosen
// even if the user picks none.
void FillKeyList(const RecordDialog &dialog)
{
    HWND keys = GetDlgItem(dialog.window, dialog.fields->key);
    char item[2] = {};
    for (char c = 'A'; c <= 'Z'; ++c) {
        item[0] = c;
        SendMessageA(keys, CB_ADDSTRING, 0, LPARAM(item));
    }
    for (char c = '0'; c <= '9'; ++c) {
        item[0] = c;
        SendMessageA(keys, CB_ADDSTRING, 0, LPARAM(item));
    }
    SendMessageA(keys, CB_SETMINVISIBLE, 4, 0);
    SendMessageA(keys, CB_SETCURSEL, 0, 0);
}

// A password character of zero shows the text plainly, '*' hides it. The field is repainted so the
// change shows at once, and the button is relabelled with the action it will now take.
void Mask(RecordDialog &dialog, bool shown)
{
    dialog.shown = shown;
    HWND text = GetDlgItem(dialog.window, dialog.fields->text);
    SendMessageA(text, EM_SETPASSWORDCHAR, shown ? 0 : '*', 0);
    InvalidateRect(text, nullptr, TRUE);
    SetDlgItemTextA(dialog.window, dialog.fields->show, shown ? "Hide" : "Show");
}

void ToggleShow(RecordDialog &dialog, int)
{
    Mask(dialog, !dialog.shown);
}

// The record as the fields describe it, in section "Keycode<row>"; false when a modifier, the
// name or the text is missing.
bool ReadFields(RecordDialog &dialog, KeycodeRecord &record)
{
    HWND window = dialog.window;
    const Fields &f = *dialog.fields;
    // Cleared first, so anything not read below, such as the key when nothing is selected, stays
    // zero.
    record = {};
    char key[kTextSize] = {};
    HWND keys = GetDlgItem(window, f.key);
    LRESULT selected = SendMessageA(keys, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR && SendMessageA(keys, CB_GETLBTEXTLEN, WPARAM(selected), 0) < kTextSize)
        SendMessageA(keys, CB_GETLBTEXT, WPARAM(selected), LPARAM(key));
    record.whichKey = uint8_t(key[0]);
    record.ctrl = IsDlgButtonChecked(window, f.ctrl) == BST_CHECKED;
    record.alt = IsDlgButtonChecked(window, f.alt) == BST_CHECKED;
    record.shift = IsDlgButtonChecked(window, f.shift) == BST_CHECKED;
    GetDlgItemTextA(window, f.name, record.name, kTextSize);
    GetDlgItemTextA(window, f.text, record.keycode, kTextSize);
    // The text is hidden again once it has been read, whatever the outcome.
    if (dialog.shown)
        Mask(dialog, false);
    // The section comes from the row: adding to three records gives row 3, so "Keycode3".
    snprintf(record.section, sizeof record.section, "Keycode%d", dialog.row);
    FormatShortcut(record.ctrl, record.shift, record.alt, record.whichKey, record.shortcut);
    return (record.ctrl || record.alt || record.shift) && record.name[0] && record.keycode[0];
}

// Only the modifiers and the key count; name and text do not.
bool SameShortcut(const KeycodeRecord &a, const KeycodeRecord &b)
{
    return a.ctrl == b.ctrl && a.alt == b.alt && a.shift == b.shift && a.whichKey == b.whichKey;
}

// Warns when another key code has the shortcut already; the change is made all the same.
void WarnSameShortcut(const RecordDialog &dialog, const KeycodeRecord &record, int self)
{
    const std::vector<KeycodeRecord> &list = *dialog.list;
    for (size_t i = 0; i < list.size(); ++i) {
        // Passing -1, as Add does, skips no record, since no index equals it.
        if (int(i) != self && SameShortcut(list[i], record)) {
            g_keycodeErrorBox(kSameKey);
            return;
        }
    }
}

// Warns, once the key code is saved, when the target layout cannot type every character of its
// text: it is kept all the same, as the layout may change before the key code is used.
void WarnUntypeable(const KeycodeRecord &record)
{
    // The places of the characters the current target layout cannot type; an empty result means no
    // warning.
    const std::vector<size_t> untypeable = UntypeableKeycodePlaces(record.keycode);
    if (untypeable.empty())
        return;
    char text[300];
    snprintf(text, sizeof text, kUntypeable, CurrentTargetLayout(), unsigned(untypeable.size()),
             PlaceList(untypeable).c_str());
    g_keycodeErrorBox(text);
}

// Built from the same fixed values as LoadKeycodeShortcuts uses, so entries added here match those
// loaded from the file.
KeycodeShortcut Entry(const KeycodeRecord &record)
{
    return {17, 16, 18, record.whichKey, record.ctrl, record.shift, record.alt};
}

void Cancel(RecordDialog &dialog, int)
{
    EndDialog(dialog.window, IDCANCEL);
}

BOOL InitAdd(RecordDialog &dialog)
{
    FillKeyList(dialog);
    // The text starts masked, which matches shown being false at creation.
    SendDlgItemMessageA(dialog.window, IDC_ADD_TEXT, EM_SETPASSWORDCHAR, '*', 0);
    return TRUE;
}

void Add(RecordDialog &dialog, int)
{
    KeycodeRecord record;
    if (!ReadFields(dialog, record)) {
        g_keycodeErrorBox(kMissing);
        return;
    }
    WarnSameShortcut(dialog, record, -1);
    // The count includes the new record: with three records it becomes 4 and the record goes to
    // Keycode3.
    int count = int(dialog.list->size()) + 1;
    // Saved first: a key code the file refuses must not appear in the list or the table.
    if (!SaveKeycodeRecord(&record, count)) {
        g_keycodeErrorBox(kNotSaved);
        return;
    }
    // Warned only after a successful save, as the key code is kept either way.
    WarnUntypeable(record);
    // The list and g_keycodes grow together, keeping entry r tied to record r.
    dialog.list->push_back(record);
    g_keycodes.push_back(Entry(record));
    EndDialog(dialog.window, IDOK);
}

BOOL InitEdit(RecordDialog &dialog)
{
    FillKeyList(dialog);
    KeycodeRecord record;
    // Read from the file by row rather than from the list, so the dialog shows what is saved.
    LoadKeycodeRecord(&record, dialog.row);
    HWND window = dialog.window;
    const Fields &f = *dialog.fields;
    SetDlgItemTextA(window, f.name, record.name);
    SendDlgItemMessageA(window, f.text, EM_SETPASSWORDCHAR, '*', 0);
    SetDlgItemTextA(window, f.text, record.keycode);
    // The plain text copy is wiped once it sits in the masked control.
    SecureZeroMemory(record.keycode, sizeof record.keycode);
    CheckDlgButton(window, f.ctrl, record.ctrl ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, f.alt, record.alt ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, f.shift, record.shift ? BST_CHECKED : BST_UNCHECKED);
    const char key[2] = {char(record.whichKey), '\0'};
    // If the stored key is not among the items, the first item chosen by FillKeyList stays
    // selected.
    LRESULT item = SendDlgItemMessageA(window, f.key, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(key));
    if (item != CB_ERR)
        SendDlgItemMessageA(window, f.key, CB_SETCURSEL, WPARAM(item), 0);
    return TRUE;
}

void Edit(RecordDialog &dialog, int)
{
    KeycodeRecord record;
    // Returns without a message and leaves the dialog open.
    if (!ReadFields(dialog, record))
        return;
    // Keeping a key code's own shortcut is no clash.
    WarnSameShortcut(dialog, record, dialog.row);
    // The count stays the list's size, as editing adds no record.
    if (!SaveKeycodeRecord(&record, int(dialog.list->size()))) {
        g_keycodeErrorBox(kNotSaved);
        return;
    }
    // Entry r stands for key code r, even when another key code has the same shortcut.
    if (size_t(dialog.row) < g_keycodes.size())
        g_keycodes[size_t(dialog.row)] = Entry(record);
    WarnUntypeable(record);
    EndDialog(dialog.window, IDOK);
}

// Each table maps a control id to its handler: OK saves, Cancel ends, the Show button toggles the
// mask.
const hv::DialogCommand<RecordDialog> kAddCommands[] = {{IDOK, Add}, {IDCANCEL, Cancel}, {IDC_ADD_SHOW, ToggleShow}};
const hv::DialogProcedures<RecordDialog> kAdd = {InitAdd, kAddCommands, std::size(kAddCommands), nullptr};
const hv::DialogCommand<RecordDialog> kEditCommands[] = {
    {IDOK, Edit}, {IDCANCEL, Cancel}, {IDC_EDIT_SHOW, ToggleShow}};
const hv::DialogProcedures<RecordDialog> kEdit = {InitEdit, kEditCommands, std::size(kEditCommands), nullptr};

struct ManageDialog {
    HWND window;
};

HWND List(const ManageDialog &dialog)
{
    return GetDlgItem(dialog.window, IDC_KEYCODE_LIST);
}

// A start of -1 searches from the first row; the result is -1 when no row is selected, which both
// callers check.
int SelectedRow(const ManageDialog &dialog)
{
    return int(SendMessageA(List(dialog), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// Sets the text of one subitem (column) of an existing row. Column 0 is set when the row is
// inserted.
void SetCell(HWND list, int row, int column, const char *text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&item));
}

// The rows afresh from g_keycodeRecords; the text itself is never shown.
void ShowRows(const ManageDialog &dialog)
{
    HWND list = List(dialog);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < g_keycodeRecords.size(); ++i) {
        const KeycodeRecord &record = g_keycodeRecords[i];
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = int(i);
        item.pszText = const_cast<char *>(record.name);
        // The index the list view returns is used for the cells, not i.
        int row = int(SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&item)));
        SetCell(list, row, 1, record.shortcut);
        SetCell(list, row, 2, kHiddenText);
    }
}

BOOL InitManage(ManageDialog &dialog)
{
    HWND list = List(dialog);
    // Full-row selection and grid lines; the same value serves as mask and style, so exactly these
    // four are set.
    const DWORD extended = LVS_EX_AUTOSIZECOLUMNS | LVS_EX_AUTOCHECKSELECT | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    const char *const titles[] = {"Name", "Shorcut", "Keycode"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = hv::ScaleToDpi(kColumnWidth, hv::WindowDpi(list));
        column.pszText = const_cast<char *>(titles[i]);
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&column));
    }
    SetFocus(list);
    // The records are read from the file each time the dialog opens, so the rows show the file's
    // current state.
    ReloadKeycodeRecords(g_keycodeRecords);
    ShowRows(dialog);
    // FALSE, as the focus was already set to the list.
    return FALSE;
}

void AddKeycode(ManageDialog &dialog, int)
{
    // No reload: a successful Add has already appended to g_keycodeRecords and g_keycodes.
    RunAddKeycodeDialog(dialog.window, g_keycodeRecords);
    ShowRows(dialog);
}

void EditKeycode(ManageDialog &dialog, int)
{
    int row = SelectedRow(dialog);
    if (row < 0)
        return;
    RunEditKeycodeDialog(dialog.window, g_keycodeRecords, row);
    // Edit saves to the file but does not change the list, so the records are read back before the
    // rows are redrawn.
    ReloadKeycodeRecords(g_keycodeRecords);
    ShowRows(dialog);
}

void DeleteKeycode(ManageDialog &dialog, int)
{
    int row = SelectedRow(dialog);
    if (row < 0)
        return;
    // DeleteKeycodeRecord changes the list and g_keycodes only when the file write succeeds. The
    // rows are redrawn either way.
    if (!DeleteKeycodeRecord(g_keycodeRecords, row))
        g_keycodeErrorBox(kNotDeleted);
    ShowRows(dialog);
}

void CloseManage(ManageDialog &dialog, int)
{
    EndDialog(dialog.window, IDCANCEL);
}

const hv::DialogCommand<ManageDialog> kManageCommands[] = {{IDC_KEYCODE_ADD, AddKeycode},
                                                           {IDC_KEYCODE_EDIT, EditKeycode},
                                                           {IDC_KEYCODE_DELETE, DeleteKeycode},
                                                           {IDCANCEL, CloseManage}};
const hv::DialogProcedures<ManageDialog> kManage = {InitManage, kManageCommands, std::size(kManageCommands), nullptr};

}  // namespace

std::vector<KeycodeRecord> g_keycodeRecords;
// Every warning of these dialogs goes through this pointer, so it can be replaced.
void (*g_keycodeErrorBox)(const char *text) = ShowWarning;

void RunManageKeycodesDialog(HWND owner)
{
    // The list view class is registered before the dialog creates its list control.
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ManageDialog dialog = {};
    hv::RunModalDialog(Instance(), IDD_MANAGE_KEYCODES, owner, kManage, dialog);
}

INT_PTR RunAddKeycodeDialog(HWND owner, std::vector<KeycodeRecord> &list)
{
    // The row is the list's size, the index a new record will take.
    RecordDialog dialog = {nullptr, &kAddFields, &list, int(list.size()), false};
    return hv::RunModalDialog(Instance(), IDD_ADD_KEYCODE, owner, kAdd, dialog);
}

INT_PTR RunEditKeycodeDialog(HWND owner, std::vector<KeycodeRecord> &list, int row)
{
    // The row is the selected list index, which is also the record's index in the file.
    RecordDialog dialog = {nullptr, &kEditFields, &list, row, false};
    return hv::RunModalDialog(Instance(), IDD_EDIT_KEYCODE, owner, kEdit, dialog);
}
