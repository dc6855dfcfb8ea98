// The firmware download dialog: language, device search, log pane, device events and the worker.
#include "download_dialog.h"

#include "ch375/ch375.h"
#include "download_resource.h"
#include "win32_support.h"

#include <commdlg.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

constexpr int kMaxDevices = 16;
constexpr int kDeviceNameSize = 256;
constexpr UINT kChineseCodePage = 936;
constexpr size_t kLineSize = 512;
constexpr int kPathSize = 260;
// Boot-loader devices: the maker's vendor id, or the boot loader's product id.
constexpr ULONG kVendorId = 0x4348, kProductId = 0x55E0;

struct DeviceEntry {
    uint8_t index;
    char name[kDeviceNameSize];
};

// The tool's state. The flags are read by the worker and the CH375 library's thread too.
struct DownloadTool {
    std::atomic<int> chineseUi{0};
    std::atomic<int> useSerialPort{0};
    std::atomic<int> downloadBusy{0};
    std::atomic<int> searchPending{0};
    std::atomic<HWND> dialog{nullptr};
    DeviceEntry deviceTable[kMaxDevices] = {};
    uint8_t deviceCount = 0;
};

DownloadTool g_tool;

// What a run takes from the dialog when it starts.
struct DownloadJob {
    DownloadSettings settings;
    bool chinese;
};

const char *Text(Msg message) { return MessageText(message, g_tool.chineseUi != 0); }

// The tool's Chinese texts are code page 936 whatever the system's ANSI code page; the
// English ones and outside names (paths, ports) are ANSI.
std::wstring Widen(const char *text, bool chinese)
{
    return hv::ToWide(text, chinese ? kChineseCodePage : CP_ACP);
}

HWND Control(int id) { return GetDlgItem(g_tool.dialog.load(), id); }

void SetText(int id, Msg message)
{
    SetWindowTextW(Control(id), Widen(Text(message), g_tool.chineseUi != 0).c_str());
}

void AddEntry(int list, const std::wstring &text)
{
    SendMessageW(Control(list), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ClickSearch()
{
    PostMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
}

// Appends one formatted line to the pane, as LogLine's last steps.
void AppendLine(const char *text, bool chinese)
{
    OutputDebugStringA(text);
    std::string line(text, strnlen(text, kLineSize - 2));
    if (line.size() == kLineSize - 2 && text[kLineSize - 2] != '\0')
        line += '\n';
    if (line.empty() || line.back() != '\n')
        line += "\r\n";
    HWND pane = Control(IDC_LOG);
    if (pane == nullptr)
        return;
    std::wstring wide = Widen(line.c_str(), chinese);
    SendMessageW(pane, EM_SETSEL, WPARAM(-2), LPARAM(-2));
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(pane, EM_SETSEL, WPARAM(-2), LPARAM(-2));
}

void AppendRunLine(void *, const char *text)
{
    AppendLine(text, false);
}

void AppendChineseRunLine(void *, const char *text)
{
    AppendLine(text, true);
}

// The USB devices among the CH375 library's first 16 indexes, into the device table.
void SearchUsb()
{
    for (ULONG index = 0; index < kMaxDevices; ++index) {
        if (CH375OpenDevice(index) == INVALID_HANDLE_VALUE)
            continue;
        ULONG ids = CH375GetUsbID(index);
        if ((ids & 0xFFFF) == kVendorId || (ids >> 16) == kProductId) {
            const char *name = static_cast<const char *>(CH375GetDeviceName(index));
            if (name && name[0] && g_tool.deviceCount < kMaxDevices) {
                DeviceEntry &entry = g_tool.deviceTable[g_tool.deviceCount];
                entry.index = g_tool.deviceCount++;
                snprintf(entry.name, sizeof entry.name, "%s", name);
            }
        }
        CH375CloseDevice(index);
    }
    if (g_tool.deviceCount > 0)
        LogLine(Text(Msg::UsbDevicesFound), int(g_tool.deviceCount));
    else
        LogLine(Text(Msg::NoUsbDevice));
}

// The serial ports the system lists; false when it lists none at all.
bool SearchPorts()
{
    HWND bauds = Control(IDC_BAUD_LIST);
    SendMessageW(bauds, CB_RESETCONTENT, 0, 0);
    for (const wchar_t *baud : {L"9600", L"19200", L"57600", L"115200", L"460800"})
        SendMessageW(bauds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(baud));
    SendMessageW(bauds, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"115200"));
    hv::RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM\\", 0, KEY_READ, key.receive()) !=
        ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        char name[32];
        BYTE data[32];
        DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type = 0;
        LONG result = RegEnumValueA(key.get(), i, name, &nameLength, nullptr, &type, data, &dataLength);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        // A value too long for the buffers is no port name the tool could open.
        if (result != ERROR_SUCCESS || type != REG_SZ || g_tool.deviceCount >= kMaxDevices)
            continue;
        data[dataLength] = '\0';
        DeviceEntry &entry = g_tool.deviceTable[g_tool.deviceCount];
        entry.index = g_tool.deviceCount++;
        snprintf(entry.name, sizeof entry.name, "%s", reinterpret_cast<const char *>(data));
    }
    LogLine(Text(Msg::PortsFound), int(g_tool.deviceCount));
    return true;
}

void ShowControl(int id, bool shown) { ShowWindow(Control(id), shown ? SW_SHOW : SW_HIDE); }

LRESULT SelectedEntry(bool serial)
{
    return SendMessageW(Control(serial ? IDC_PORT_LIST : IDC_USB_LIST), CB_GETCURSEL, 0, 0);
}

// Takes the chosen device, file, baud and language for a run; false when a choice is missing.
bool TakeJob(DownloadJob *job)
{
    // The list checked is the one the interface list names; any entry but the first is serial.
    const bool listedSerial = SendMessageW(Control(IDC_INTERFACE_LIST), CB_GETCURSEL, 0, 0) != 0;
    if (SelectedEntry(listedSerial) == CB_ERR) {
        LogLine(Text(Msg::NoDeviceToProgram));
        return false;
    }
    DownloadSettings &s = job->settings;
    GetWindowTextA(Control(IDC_FILE), s.filePath, kPathSize);
    if (s.filePath[0] == '\0') {
        LogLine(Text(Msg::NoFileNamed));
        return false;
    }
    job->chinese = g_tool.chineseUi != 0;
    const bool serial = g_tool.useSerialPort != 0;
    s.transport = serial ? &kSerialPortTransport : &kCh375Transport;
    const LRESULT entry = SelectedEntry(serial);
    s.deviceSelected = entry != CB_ERR && entry < g_tool.deviceCount;
    if (s.deviceSelected)
        snprintf(s.deviceName, sizeof s.deviceName, "%s", g_tool.deviceTable[entry].name);
    // Text that is not a number is baud 0, which the port then refuses.
    char baud[10] = "";
    GetWindowTextA(Control(IDC_BAUD_LIST), baud, sizeof baud);
    s.baud = uint32_t(strtoul(baud, nullptr, 10));
    return true;
}

void StartDownload()
{
    std::unique_ptr<DownloadJob> job(new DownloadJob());
    if (!TakeJob(job.get()))
        return;
    // Busy and the disabled button are set here, before the thread exists, so that a
    // second click can never start a second run.
    g_tool.downloadBusy = 1;
    EnableWindow(Control(IDC_PROGRAM), FALSE);
    hv::Handle thread(CreateThread(nullptr, 0, RunDownload, job.get(), 0, nullptr));
    if (!thread.valid()) {
        EnableWindow(Control(IDC_PROGRAM), TRUE);
        g_tool.downloadBusy = 0;
        return;
    }
    job.release();
}

void SelectFile()
{
    wchar_t path[512] = L"";
    std::wstring title = Widen(Text(Msg::FileDialogTitle), g_tool.chineseUi != 0);
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof open;
    open.hwndOwner = g_tool.dialog;
    open.lpstrFilter = L"*.HEX\0*.HEX\0*.BIN\0*.BIN\0";
    open.lpstrFile = path;
    open.nMaxFile = 512;
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_SHOWHELP | OFN_READONLY;
    if (!GetOpenFileNameW(&open)) {
        LogLine(Text(Msg::FileDialogCancelled));
        return;
    }
    HWND field = Control(IDC_FILE);
    SetWindowTextW(field, path);
    SendMessageW(field, EM_SETSEL, WPARAM(-2), LPARAM(-2));
}

void InitDialog(HWND dialog)
{
    g_tool.dialog = dialog;
    HWND languages = Control(IDC_LANGUAGE_LIST);
    AddEntry(IDC_LANGUAGE_LIST, Widen(MessageText(Msg::LanguageChinese, true), true));
    AddEntry(IDC_LANGUAGE_LIST, Widen(MessageText(Msg::LanguageEnglish, false), false));
    SendMessageW(languages, CB_SETCURSEL, 0, 0);
    g_tool.chineseUi = GetSystemDefaultLangID() == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    SendMessageW(languages, CB_SETCURSEL, g_tool.chineseUi ? 0 : 1, 0);
    ApplyLanguage();
    SendMessageW(Control(IDC_INTERFACE_LIST), CB_SETCURSEL, 0, 0);
    g_tool.useSerialPort = 0;
    CH375SetDeviceNotify(0, nullptr, OnDeviceEvent);
    g_tool.searchPending = 0;
    g_tool.downloadBusy = 0;
    ClickSearch();
}

void OnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDCANCEL:
        CH375SetDeviceNotify(0, nullptr, nullptr);
        DestroyWindow(dialog);
        break;
    case IDC_PROGRAM:
        StartDownload();
        break;
    case IDC_CLEAR:
        SetWindowTextW(Control(IDC_LOG), L"");
        break;
    case IDC_SELECT_FILE:
        SelectFile();
        break;
    case IDC_INTERFACE_LIST:
        if (code == CBN_SELCHANGE) {
            g_tool.useSerialPort = SendMessageW(Control(IDC_INTERFACE_LIST), CB_GETCURSEL, 0, 0) == 1;
            SearchDevices();
        }
        break;
    case IDC_SEARCH:
        SearchDevices();
        break;
    case IDC_LANGUAGE_LIST:
        if (code == CBN_SELCHANGE) {
            g_tool.chineseUi = SendMessageW(Control(IDC_LANGUAGE_LIST), CB_GETCURSEL, 0, 0) == 0;
            ApplyLanguage();
        }
        break;
    }
}

}  // namespace

void LogLine(const char *format, ...)
{
    char line[kLogFormatSize];
    va_list arguments;
    va_start(arguments, format);
    FormatLogLine(line, format, arguments);
    va_end(arguments);
    AppendLine(line, g_tool.chineseUi != 0);
}

void ApplyLanguage()
{
    HWND interfaces = Control(IDC_INTERFACE_LIST);
    LRESULT selected = SendMessageW(interfaces, CB_GETCURSEL, 0, 0);
    SendMessageW(interfaces, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(Control(IDC_LOG), L"");
    static const struct {
        int id;
        Msg text;
    } kLabels[] = {
        {IDC_LABEL_INTERFACE, Msg::LabelInterface}, {IDC_LABEL_FILE, Msg::LabelFile},
        {IDC_LABEL_LANGUAGE, Msg::LabelLanguage},   {IDC_LABEL_DEVICES, Msg::LabelDevices},
        {IDC_LABEL_BAUD, Msg::LabelBaud},           {IDC_SEARCH, Msg::ButtonSearch},
        {IDC_SELECT_FILE, Msg::ButtonSelectFile},   {IDC_PROGRAM, Msg::ButtonProgram},
        {IDC_CLEAR, Msg::ButtonClear},
    };
    for (const auto &label : kLabels)
        SetText(label.id, label.text);
    SetWindowTextW(g_tool.dialog, Widen(Text(Msg::Caption), g_tool.chineseUi != 0).c_str());
    AddEntry(IDC_INTERFACE_LIST, Widen(Text(Msg::InterfaceUsb), g_tool.chineseUi != 0));
    AddEntry(IDC_INTERFACE_LIST, Widen(Text(Msg::InterfaceSerial), g_tool.chineseUi != 0));
    SendMessageW(interfaces, CB_SETCURSEL, WPARAM(selected), 0);
}

int SearchDevices()
{
    g_tool.deviceCount = 0;
    const bool serial = g_tool.useSerialPort != 0;
    ShowControl(IDC_USB_LIST, !serial);
    ShowControl(IDC_PORT_LIST, serial);
    ShowControl(IDC_BAUD_LIST, serial);
    ShowControl(IDC_LABEL_BAUD, serial);
    if (serial) {
        if (!SearchPorts())
            return g_tool.deviceCount;
    } else {
        SearchUsb();
    }
    const int list = serial ? IDC_PORT_LIST : IDC_USB_LIST;
    SendMessageW(Control(IDC_PORT_LIST), CB_RESETCONTENT, 0, 0);
    SendMessageW(Control(IDC_USB_LIST), CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < g_tool.deviceCount; ++i) {
        if (serial) {
            SendMessageA(Control(list), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_tool.deviceTable[i].name));
        } else {
            char entry[64];
            snprintf(entry, sizeof entry, Text(Msg::UsbDeviceEntry), i);
            AddEntry(list, Widen(entry, g_tool.chineseUi != 0));
        }
    }
    SendMessageW(Control(list), CB_SETCURSEL, 0, 0);
    return g_tool.deviceCount;
}

VOID CALLBACK OnDeviceEvent(ULONG eventStatus)
{
    if (g_tool.useSerialPort || (eventStatus != CH375_DEVICE_ARRIVAL && eventStatus != CH375_DEVICE_REMOVE))
        return;
    if (g_tool.downloadBusy) {
        g_tool.searchPending = 1;
        // The run may have ended between the two looks; then the search is ours to start.
        if (!g_tool.downloadBusy && g_tool.searchPending.exchange(0))
            ClickSearch();
        return;
    }
    g_tool.searchPending = 0;
    ClickSearch();
}

DWORD WINAPI RunDownload(LPVOID opaque)
{
    std::unique_ptr<DownloadJob> job(static_cast<DownloadJob *>(opaque));
    IapLog log = {job->chinese ? AppendChineseRunLine : AppendRunLine, nullptr, job->chinese};
    RunIapDownload(job->settings, log);
    g_tool.downloadBusy = 0;
    if (g_tool.searchPending.exchange(0))
        ClickSearch();
    // The button comes back last: once it can be clicked, the run has let go of everything.
    EnableWindow(Control(IDC_PROGRAM), TRUE);
    return 0;
}

INT_PTR CALLBACK DownloadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog);
        return 0;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DESTROY:
        // A run still going finds no window from here on and logs nowhere.
        g_tool.dialog = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return FALSE;
}

INT_PTR RunDownloadDialog(HINSTANCE instance, HWND owner)
{
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_DOWNLOAD), owner, DownloadDialogProc, 0);
}
