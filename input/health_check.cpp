// The Health Check dialog: the TEV's counters, registers and firmware version, appended to "save.log" on request.
#include "device_tools.h"
#include "input.h"
#include "input_dialogs.h"
#include "input_resource.h"
#include "modal_dialog.h"
#include "support.h"
#include "win32_support.h"

#include <cstdio>
#include <iterator>
#include <memory>

namespace {

const uint32_t kSelector = 260;  // its low byte, 0x04, is what the device sees
const uint32_t kLastRegister = 8;
const uint32_t kLastRefreshedRegister = 7;  // "Query" leaves the last register as it was
const char kError[] = "error";
const char kSaveFile[] = "save.log";

struct HealthCheck {
    HWND window;
    uint8_t result[kQueryOutSize];  // reused by every query
};

// Address 0's little-endian 32-bit counters, one a field from the first on.
void ShowCounters(HWND dialog, HealthCheck &check)
{
    // Query gives 0 on a failed read and also without a session; only the first counter's control
    // then shows "error", and the other counters keep their previous text.
    if (!g_deviceController.Query(0, check.result, kSelector)) {
        SetDlgItemTextA(dialog, IDC_HEALTH_FIRST, kError);
        return;
    }
    // The counters come from result[0], the data length, divided by 4, so trailing bytes short of
    // a whole counter are dropped. For example, 56 bytes give 14 counters, and only kHealthFields
    // (14) controls are ever filled.
    int count = check.result[0] / 4;
    for (int i = 0; i < count && i < kHealthFields; ++i) {
        const uint8_t *b = check.result + 1 + 4 * i;
        // The counter is assembled little-endian and read as signed: bytes 01 00 00 80 become
        // 0x80000001, which is shown as -2147483647.
        int32_t value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        SetDlgItemTextA(dialog, IDC_HEALTH_FIRST + i, text);
    }
}

void ShowRegisters(HWND dialog, HealthCheck &check, uint32_t last)
{
    for (uint32_t address = 1; address <= last; ++address) {
        // Register addresses start at 1, so address 1 goes to IDC_HEALTH_REGISTERS and address 8
        // goes to the control seven IDs after it.
        int control = int(IDC_HEALTH_REGISTERS - 1 + address);
        bool read = g_deviceController.Query(address, check.result, kSelector);
        // Query ends the register text with a zero after its "%02x " pairs, so result + 1 is a C
        // string.
        SetDlgItemTextA(dialog, control, read ? reinterpret_cast<const char *>(check.result + 1) : kError);
    }
}

void ShowVersion(HWND dialog)
{
    char version[TEV_VERSION_TEXT_MAX + 1] = {};
    // GetVersion succeeds only on 0; it gives -1 without a session.
    bool read = g_deviceController.GetVersion(version) == 0;
    SetDlgItemTextA(dialog, IDC_HEALTH_VERSION, read ? version : kError);
}

void Save(HealthCheck &check, int)
{
    HWND dialog = check.window;
    // Save writes the texts the controls show, "error" included, cut to 255 characters each.
    char texts[kHealthFields][256];
    const char *lines[kHealthFields];
    for (int i = 0; i < kHealthFields; ++i) {
        GetDlgItemTextA(dialog, IDC_HEALTH_FIRST + i, texts[i], sizeof texts[i]);
        lines[i] = texts[i];
    }
    char program[kHvPathSize];
    // The buffer has room for the directory, the backslash and the file name with its terminating
    // zero.
    char path[kHvPathSize + sizeof kSaveFile + 1];
    snprintf(path, sizeof path, "%s\\%s", GetProgramDirectory(program), kSaveFile);
    // Success is claimed only when every line reached the file.
    if (!AppendHealthCheck(path, lines)) {
        MessageBoxA(dialog, "Error in saving", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    char text[sizeof path + 32];
    snprintf(text, sizeof text, "Save successfully in %s", hv::AnsiFromUtf8(path).c_str());
    MessageBoxA(dialog, text, "Success", MB_OK | MB_ICONINFORMATION);
}

// Opening the dialog reads every register and the version; a refresh reads neither the last
// register nor the version.
BOOL Init(HealthCheck &check)
{
    ShowCounters(check.window, check);
    ShowRegisters(check.window, check, kLastRegister);
    ShowVersion(check.window);
    return TRUE;
}

void Query(HealthCheck &check, int)
{
    ShowCounters(check.window, check);
    ShowRegisters(check.window, check, kLastRefreshedRegister);
}

void Quit(HealthCheck &check, int)
{
    EndDialog(check.window, IDCANCEL);
}

const hv::DialogCommand<HealthCheck> kCommands[] = {{IDOK, Query}, {IDC_HEALTH_SAVE, Save}, {IDCANCEL, Quit}};
const hv::DialogProcedures<HealthCheck> kProcedures = {Init, kCommands, std::size(kCommands), nullptr};

}  // namespace

void RunHealthCheckDialog(HWND owner)
{
    // The modal dialog's state lives on this stack for the whole dialog, while the modeless one is
    // handed over as a unique_ptr.
    HealthCheck check = {};
    hv::RunModalDialog(GetModuleHandleA(nullptr), IDD_HEALTH_CHECK, owner, kProcedures, check);
}

HWND CreateHealthCheckDialog(HWND owner)
{
    return hv::CreateModelessDialog(GetModuleHandleA(nullptr), IDD_HEALTH_CHECK, owner, kProcedures,
                                    std::make_unique<HealthCheck>());
}
