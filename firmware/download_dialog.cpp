// The firmware download dialog: language, device search, log pane, device events and the worker.
#include "download_dialog.h"

#include "ch375/ch375.h"
#include "ch375_transport.h"
#include "download_resource.h"
#include "modal_dialog.h"
#include "platform.h"
#include "win32_support.h"

#include <commdlg.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kMaxDevices = 16;
constexpr int kDeviceNameSize = 256;
constexpr UINT kChineseCodePage = 936;
constexpr size_t kLineSize = 512;
// Boot-loader devices: the maker's vendor id, or the boot loader's product id.
constexpr ULONG kVendorId = 0x4348, kProductId = 0x55E0;

struct DeviceEntry {
    uint8_t index;
    char name[kDeviceNameSize];
};

// The tool's state, shared by the dialog and its worker, which may outlive the window. The
// flags are read by the worker and the CH375 library's thread too.
struct DownloadTool {
    std::atomic<HWND> window{nullptr};  // nullptr once the dialog is gone
    std::atomic<int> chineseUi{0};
    std::atomic<int> useSerialPort{0};
    std::atomic<int> downloadBusy{0};
    std::atomic<int> searchPending{0};
    std::atomic<bool> stop{false};  // set when the dialog goes: the run stops
    DeviceEntry deviceTable[kMaxDevices] = {};
    uint8_t deviceCount = 0;
};

// What the dialog's procedures reach through its user data.
struct DownloadDialog {
    HWND window = nullptr;
    std::shared_ptr<DownloadTool> tool = std::make_shared<DownloadTool>();
    hv::Handle worker;  // the last run's thread
};

// The open tool, for the two callers that come without one: the CH375 library's device
// notification, whose routine takes no context, and LogLine.
std::mutex g_openToolLock;
std::shared_ptr<DownloadTool> g_openTool;

void SetOpenTool(std::shared_ptr<DownloadTool> tool)
{
    std::lock_guard<std::mutex> hold(g_openToolLock);
    g_openTool = std::move(tool);
}

std::shared_ptr<DownloadTool> OpenTool()
{
    std::lock_guard<std::mutex> hold(g_openToolLock);
    return g_openTool;
}

// What a run takes from the dialog when it starts.
struct DownloadJob {
    std::shared_ptr<DownloadTool> tool;
    DownloadSettings settings;
    bool chinese;
};

const char *Text(const DownloadTool &tool, Msg message) { return MessageText(message, tool.chineseUi != 0); }

// The tool's Chinese texts are code page 936 whatever the system's ANSI code page; the
// English ones and outside names (paths, ports) are ANSI.
UINT TextCodePage(bool chinese)
{
    return chinese ? kChineseCodePage : CP_ACP;
}

std::wstring Widen(const char *text, bool chinese)
{
    return hv::ToWide(text, TextCodePage(chinese));
}

HWND Control(const DownloadTool &tool, int id) { return GetDlgItem(tool.window.load(), id); }

void SetText(const DownloadTool &tool, int id, Msg message)
{
    SetWindowTextW(Control(tool, id), Widen(Text(tool, message), tool.chineseUi != 0).c_str());
}

void AddEntry(const DownloadTool &tool, int list, const std::wstring &text)
{
    SendMessageW(Control(tool, list), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ClickSearch(const DownloadTool &tool)
{
    PostMessageW(Control(tool, IDC_SEARCH), BM_CLICK, 0, 0);
}

// Appends one formatted line in the given code page to the pane, as LogLine's last steps.
void AppendLine(const DownloadTool &tool, const char *text, UINT codePage)
{
    hv::DebugOutput(text);
    std::string line(text, strnlen(text, kLineSize - 2));
    if (line.size() == kLineSize - 2 && text[kLineSize - 2] != '\0')
        line += '\n';
    if (line.empty() || line.back() != '\n')
        line += "\r\n";
    HWND pane = Control(tool, IDC_LOG);
    if (pane == nullptr)
        return;
    std::wstring wide = hv::ToWide(line, codePage);
    SendMessageW(pane, EM_SETSEL, WPARAM(-2), LPARAM(-2));
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(pane, EM_SETSEL, WPARAM(-2), LPARAM(-2));
}

void FormatAndAppend(const DownloadTool &tool, const char *format, va_list arguments)
{
    char line[kLogFormatSize];
    FormatTranscriptLine(line, format, arguments);
    AppendLine(tool, line, TextCodePage(tool.chineseUi != 0));
}

// LogLine for a tool at hand.
void ToolLog(const DownloadTool &tool, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatAndAppend(tool, format, arguments);
    va_end(arguments);
}

// A run's lines are UTF-8 in either language.
void AppendRunLine(void *tool, const char *text)
{
    AppendLine(*static_cast<const DownloadTool *>(tool), text, CP_UTF8);
}

// The USB devices among the CH375 library's first 16 indexes, into the device table.
void SearchUsb(DownloadTool &tool)
{
    for (ULONG index = 0; index < kMaxDevices; ++index) {
        if (CH375OpenDevice(index) == INVALID_HANDLE_VALUE)
            continue;
        ULONG ids = CH375GetUsbID(index);
        if ((ids & 0xFFFF) == kVendorId || (ids >> 16) == kProductId) {
            const char *name = static_cast<const char *>(CH375GetDeviceName(index));
            if (name && name[0] && tool.deviceCount < kMaxDevices) {
                DeviceEntry &entry = tool.deviceTable[tool.deviceCount];
                entry.index = tool.deviceCount++;
                snprintf(entry.name, sizeof entry.name, "%s", name);
            }
        }
        CH375CloseDevice(index);
    }
    if (tool.deviceCount > 0)
        ToolLog(tool, Text(tool, Msg::UsbDevicesFound), int(tool.deviceCount));
    else
        ToolLog(tool, Text(tool, Msg::NoUsbDevice));
}

// The serial ports the system lists; false when it lists none at all.
bool SearchPorts(DownloadTool &tool)
{
    HWND bauds = Control(tool, IDC_BAUD_LIST);
    SendMessageW(bauds, CB_RESETCONTENT, 0, 0);
    for (const wchar_t *baud : {L"9600", L"19200", L"57600", L"115200", L"460800"})
        SendMessageW(bauds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(baud));
    SendMessageW(bauds, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(L"115200"));
    hv::RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM\\", 0, KEY_READ, key.receive()) !=
        ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[32], data[32] = {};
        DWORD nameLength = 32, dataLength = sizeof data - sizeof data[0], type = 0;
        LONG result = RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data),
                                    &dataLength);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        // A value too long for the buffers is no port name the tool could open.
        if (result != ERROR_SUCCESS || type != REG_SZ || tool.deviceCount >= kMaxDevices)
            continue;
        data[dataLength / sizeof data[0]] = L'\0';
        DeviceEntry &entry = tool.deviceTable[tool.deviceCount];
        entry.index = tool.deviceCount++;
        snprintf(entry.name, sizeof entry.name, "%s", hv::FromWide(data, CP_UTF8).c_str());
    }
    ToolLog(tool, Text(tool, Msg::PortsFound), int(tool.deviceCount));
    return true;
}

void ShowControl(const DownloadTool &tool, int id, bool shown)
{
    ShowWindow(Control(tool, id), shown ? SW_SHOW : SW_HIDE);
}

LRESULT SelectedEntry(const DownloadTool &tool, bool serial)
{
    return SendMessageW(Control(tool, serial ? IDC_PORT_LIST : IDC_USB_LIST), CB_GETCURSEL, 0, 0);
}

// Refills the device table and the active device list; returns the number of entries.
int SearchDevices(DownloadTool &tool)
{
    tool.deviceCount = 0;
    const bool serial = tool.useSerialPort != 0;
    ShowControl(tool, IDC_USB_LIST, !serial);
    ShowControl(tool, IDC_PORT_LIST, serial);
    ShowControl(tool, IDC_BAUD_LIST, serial);
    ShowControl(tool, IDC_LABEL_BAUD, serial);
    if (serial) {
        if (!SearchPorts(tool))
            return tool.deviceCount;
    } else {
        SearchUsb(tool);
    }
    const int list = serial ? IDC_PORT_LIST : IDC_USB_LIST;
    SendMessageW(Control(tool, IDC_PORT_LIST), CB_RESETCONTENT, 0, 0);
    SendMessageW(Control(tool, IDC_USB_LIST), CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < tool.deviceCount; ++i) {
        if (serial) {
            AddEntry(tool, list, hv::ToWide(tool.deviceTable[i].name, CP_UTF8));
        } else {
            char entry[64];
            snprintf(entry, sizeof entry, Text(tool, Msg::UsbDeviceEntry), i);
            AddEntry(tool, list, Widen(entry, tool.chineseUi != 0));
        }
    }
    SendMessageW(Control(tool, list), CB_SETCURSEL, 0, 0);
    return tool.deviceCount;
}

// Sets every text for the chosen language.
void ApplyLanguage(DownloadTool &tool)
{
    HWND interfaces = Control(tool, IDC_INTERFACE_LIST);
    LRESULT selected = SendMessageW(interfaces, CB_GETCURSEL, 0, 0);
    SendMessageW(interfaces, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(Control(tool, IDC_LOG), L"");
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
        SetText(tool, label.id, label.text);
    SetWindowTextW(tool.window, Widen(Text(tool, Msg::Caption), tool.chineseUi != 0).c_str());
    AddEntry(tool, IDC_INTERFACE_LIST, Widen(Text(tool, Msg::InterfaceUsb), tool.chineseUi != 0));
    AddEntry(tool, IDC_INTERFACE_LIST, Widen(Text(tool, Msg::InterfaceSerial), tool.chineseUi != 0));
    SendMessageW(interfaces, CB_SETCURSEL, WPARAM(selected), 0);
}

// The CH375 notification routine: device arrival (3) and removal (0) start a search.
VOID CALLBACK OnDeviceEvent(ULONG eventStatus)
{
    std::shared_ptr<DownloadTool> tool = OpenTool();
    if (!tool || tool->useSerialPort || (eventStatus != CH375_DEVICE_ARRIVAL && eventStatus != CH375_DEVICE_REMOVE))
        return;
    if (tool->downloadBusy) {
        tool->searchPending = 1;
        // The run may have ended between the two looks; then the search is ours to start.
        if (!tool->downloadBusy && tool->searchPending.exchange(0))
            ClickSearch(*tool);
        return;
    }
    tool->searchPending = 0;
    ClickSearch(*tool);
}

// The worker thread's body: one download run with the settings it was started with.
DWORD WINAPI RunDownload(LPVOID opaque)
{
    std::unique_ptr<DownloadJob> job(static_cast<DownloadJob *>(opaque));
    DownloadTool &tool = *job->tool;
    IapLog log = {AppendRunLine, &tool, job->chinese};
    RunIapDownload(job->settings, log);
    tool.downloadBusy = 0;
    if (tool.searchPending.exchange(0))
        ClickSearch(tool);
    // The button comes back last: once it can be clicked, the run has let go of everything.
    EnableWindow(Control(tool, IDC_PROGRAM), TRUE);
    return 0;
}

// Takes the chosen device, file, baud and language for a run; false when a choice is missing.
bool TakeJob(DownloadJob *job)
{
    const DownloadTool &tool = *job->tool;
    // The list checked is the one the interface list names; any entry but the first is serial.
    const bool listedSerial = SendMessageW(Control(tool, IDC_INTERFACE_LIST), CB_GETCURSEL, 0, 0) != 0;
    if (SelectedEntry(tool, listedSerial) == CB_ERR) {
        ToolLog(tool, Text(tool, Msg::NoDeviceToProgram));
        return false;
    }
    DownloadSettings &s = job->settings;
    // Read wide, so that a name outside the ANSI code page still opens.
    HWND field = Control(tool, IDC_FILE);
    std::wstring path(size_t(GetWindowTextLengthW(field)) + 1, L'\0');
    path.resize(size_t(GetWindowTextW(field, &path[0], int(path.size()))));
    s.filePath = path;
    if (path.empty()) {
        ToolLog(tool, Text(tool, Msg::NoFileNamed));
        return false;
    }
    job->chinese = tool.chineseUi != 0;
    const bool serial = tool.useSerialPort != 0;
    s.transport = serial ? &kSerialPortTransport : &kCh375Transport;
    const LRESULT entry = SelectedEntry(tool, serial);
    s.deviceSelected = entry != CB_ERR && entry < tool.deviceCount;
    if (s.deviceSelected)
        snprintf(s.deviceName, sizeof s.deviceName, "%s", tool.deviceTable[entry].name);
    // Text that is not a number is baud 0, which the port then refuses.
    char baud[10] = "";
    GetWindowTextA(Control(tool, IDC_BAUD_LIST), baud, sizeof baud);
    s.baud = uint32_t(strtoul(baud, nullptr, 10));
    s.stop = &job->tool->stop;
    return true;
}

void StartDownload(DownloadDialog &dialog, int)
{
    DownloadTool &tool = *dialog.tool;
    std::unique_ptr<DownloadJob> job(new DownloadJob());
    job->tool = dialog.tool;
    if (!TakeJob(job.get()))
        return;
    // Busy and the disabled button are set here, before the thread exists, so that a
    // second click can never start a second run.
    tool.downloadBusy = 1;
    EnableWindow(Control(tool, IDC_PROGRAM), FALSE);
    hv::Handle thread(CreateThread(nullptr, 0, RunDownload, job.get(), 0, nullptr));
    if (!thread.valid()) {
        EnableWindow(Control(tool, IDC_PROGRAM), TRUE);
        tool.downloadBusy = 0;
        return;
    }
    job.release();
    // The earlier run has ended: its button came back only then.
    dialog.worker = std::move(thread);
}

void SelectFile(DownloadDialog &dialog, int)
{
    const DownloadTool &tool = *dialog.tool;
    wchar_t path[512] = L"";
    std::wstring title = Widen(Text(tool, Msg::FileDialogTitle), tool.chineseUi != 0);
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog.window;
    open.lpstrFilter = L"*.HEX\0*.HEX\0*.BIN\0*.BIN\0";
    open.lpstrFile = path;
    open.nMaxFile = 512;
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_SHOWHELP | OFN_READONLY;
    if (!GetOpenFileNameW(&open)) {
        ToolLog(tool, Text(tool, Msg::FileDialogCancelled));
        return;
    }
    HWND field = Control(tool, IDC_FILE);
    SetWindowTextW(field, path);
    SendMessageW(field, EM_SETSEL, WPARAM(-2), LPARAM(-2));
}

BOOL InitDialog(DownloadDialog &dialog)
{
    DownloadTool &tool = *dialog.tool;
    tool.window = dialog.window;
    SetOpenTool(dialog.tool);
    HWND languages = Control(tool, IDC_LANGUAGE_LIST);
    AddEntry(tool, IDC_LANGUAGE_LIST, Widen(MessageText(Msg::LanguageChinese, true), true));
    AddEntry(tool, IDC_LANGUAGE_LIST, Widen(MessageText(Msg::LanguageEnglish, false), false));
    SendMessageW(languages, CB_SETCURSEL, 0, 0);
    tool.chineseUi = GetSystemDefaultLangID() == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    SendMessageW(languages, CB_SETCURSEL, tool.chineseUi ? 0 : 1, 0);
    ApplyLanguage(tool);
    SendMessageW(Control(tool, IDC_INTERFACE_LIST), CB_SETCURSEL, 0, 0);
    tool.useSerialPort = 0;
    CH375SetDeviceNotify(0, nullptr, OnDeviceEvent);
    tool.searchPending = 0;
    tool.downloadBusy = 0;
    ClickSearch(tool);
    return FALSE;
}

void Close(DownloadDialog &dialog, int)
{
    CH375SetDeviceNotify(0, nullptr, nullptr);
    DestroyWindow(dialog.window);
}

void ClearLog(DownloadDialog &dialog, int)
{
    SetWindowTextW(Control(*dialog.tool, IDC_LOG), L"");
}

void ChooseInterface(DownloadDialog &dialog, int code)
{
    if (code != CBN_SELCHANGE)
        return;
    DownloadTool &tool = *dialog.tool;
    tool.useSerialPort = SendMessageW(Control(tool, IDC_INTERFACE_LIST), CB_GETCURSEL, 0, 0) == 1;
    SearchDevices(tool);
}

void Search(DownloadDialog &dialog, int)
{
    SearchDevices(*dialog.tool);
}

void ChooseLanguage(DownloadDialog &dialog, int code)
{
    if (code != CBN_SELCHANGE)
        return;
    DownloadTool &tool = *dialog.tool;
    tool.chineseUi = SendMessageW(Control(tool, IDC_LANGUAGE_LIST), CB_GETCURSEL, 0, 0) == 0;
    ApplyLanguage(tool);
}

// Waits for handle while answering what other threads send to this one, so that a worker in the
// middle of a SendMessage to the dialog can finish.
void WaitAnsweringSentMessages(HANDLE handle)
{
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void Destroyed(DownloadDialog &dialog)
{
    // Nothing the dialog started outlives it, however it is destroyed: the device
    // notification stops, and a run still going finds no window, stops after the packet in
    // flight and is waited for, so that no thread is left for static destruction.
    CH375SetDeviceNotify(0, nullptr, nullptr);
    dialog.tool->window = nullptr;
    dialog.tool->stop = true;
    if (dialog.worker.valid())
        WaitAnsweringSentMessages(dialog.worker.get());
    SetOpenTool(nullptr);
    // Closing the tool ends the program, as it always has.
    PostQuitMessage(0);
}

const hv::DialogCommand<DownloadDialog> kCommands[] = {
    {IDCANCEL, Close},
    {IDC_PROGRAM, StartDownload},
    {IDC_CLEAR, ClearLog},
    {IDC_SELECT_FILE, SelectFile},
    {IDC_INTERFACE_LIST, ChooseInterface},
    {IDC_SEARCH, Search},
    {IDC_LANGUAGE_LIST, ChooseLanguage},
};

const hv::DialogProcedures<DownloadDialog> kDownloadDialog = {InitDialog, kCommands, std::size(kCommands), Destroyed};

}  // namespace

void LogLine(const char *format, ...)
{
    std::shared_ptr<DownloadTool> tool = OpenTool();
    if (!tool)
        return;
    va_list arguments;
    va_start(arguments, format);
    FormatAndAppend(*tool, format, arguments);
    va_end(arguments);
}

INT_PTR RunDownloadDialog(HINSTANCE instance, HWND owner)
{
    DownloadDialog dialog;
    return hv::RunModalDialog(instance, IDD_DOWNLOAD, owner, kDownloadDialog, dialog);
}

HWND CreateDownloadDialog(HINSTANCE instance, HWND owner)
{
    return hv::CreateModelessDialog(instance, IDD_DOWNLOAD, owner, kDownloadDialog,
                                    std::make_unique<DownloadDialog>());
}
