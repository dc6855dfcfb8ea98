// The key-pack dialog: four hand-written keyboard reports, typed in hexadecimal and sent in order.
#include "device_tools.h"
#include "input.h"
#include "input_dialogs.h"
#include "input_resource.h"
#include "modal_dialog.h"
#include "support.h"

#include <iterator>
#include <memory>

namespace {

const int kRows = 4;
const int kColumns = 8;
// Send skips this column, so byte 1 of every report stays 0 whatever its field holds; Reset still
// writes "0" into it.
const int kReservedColumn = 1;
const int kFieldRead = 4;  // three characters and the terminator: a third character is an error
const uint32_t kRowPauseMs = 100;
const char kWrongInput[] = "Input Data Is Wrong, Please Use Hex Number Such As 0f/0F Which Presents L In Scancode";
const char kNoTev[] = "TEV IS NULL";
const char kHelpTitle[] = "Scancode Set";
const char kHelpText[] = "The bytes are keyboard scan codes in hexadecimal, as listed in section 9.6 of the "
                         "published table of PC keyboard scan codes (USB HID usages, keyboard page).";

void ShowWarning(const char *text)
{
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

struct KeyPack {
    HWND window;
};

// Fields run row by row: row 2, column 3 is 1012 + 16 + 3 = 1031, and row 3, column 7 is 1043,
// IDC_KEYPACK_LAST.
int Field(int row, int column)
{
    return IDC_KEYPACK_FIRST + kColumns * row + column;
}

// The unused int lets Reset serve as a dialog command, and its default lets Init and Cancel call
// it directly.
void Reset(KeyPack &pack, int = 0)
{
    HWND dialog = pack.window;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            SetDlgItemTextA(dialog, Field(row, column), "0");
}

// Every field is parsed before any report goes, so one bad field sends nothing.
void Send(KeyPack &pack, int)
{
    HWND dialog = pack.window;
    // Zero-initialised, so the reserved column's byte is 0 in each report.
    uint8_t reports[kRows][kReportSize] = {};
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            if (column == kReservedColumn)
                continue;
            char text[kFieldRead];
            GetDlgItemTextA(dialog, Field(row, column), text, sizeof text);
            if (!ParseKeyPackField(text, &reports[row][column])) {
                g_inputErrorBox(kWrongInput);
                return;
            }
        }
    // Rows go in order, 0 to 3, with a 100 ms pause after each. A failure stops the loop, but the
    // rows before it have already been sent.
    for (const uint8_t *r : reports) {
        if (g_deviceController.SendKeyboardReport(r) == -1) {
            g_inputErrorBox(kNoTev);
            return;
        }
        g_inputPlatform.pause(kRowPauseMs);
        g_log.Log(4, "pack is %d, %d, %d, %d, %d, %d, %d, %d", r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    }
}

BOOL Init(KeyPack &pack)
{
    Reset(pack);
    return TRUE;
}

void Help(KeyPack &pack, int)
{
    MessageBoxA(pack.window, kHelpText, kHelpTitle, MB_OK | MB_ICONINFORMATION);
}

// The fields are set back to zero before the dialog ends.
void Cancel(KeyPack &pack, int)
{
    Reset(pack);
    EndDialog(pack.window, IDCANCEL);
}

const hv::DialogCommand<KeyPack> kCommands[] = {
    {IDOK, Send}, {IDC_KEYPACK_RESET, Reset}, {IDC_KEYPACK_HELP, Help}, {IDCANCEL, Cancel}};
const hv::DialogProcedures<KeyPack> kProcedures = {Init, kCommands, std::size(kCommands), nullptr};

}  // namespace

void (*g_inputErrorBox)(const char *text) = ShowWarning;

void RunKeyPackDialog(HWND owner)
{
    KeyPack pack = {};
    hv::RunModalDialog(GetModuleHandleA(nullptr), IDD_KEYPACK, owner, kProcedures, pack);
}

HWND CreateKeyPackDialog(HWND owner)
{
    // The modeless dialog's state is allocated on the heap and handed to the dialog framework as a
    // unique_ptr.
    return hv::CreateModelessDialog(GetModuleHandleA(nullptr), IDD_KEYPACK, owner, kProcedures,
                                    std::make_unique<KeyPack>());
}
