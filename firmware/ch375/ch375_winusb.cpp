// Our CH375 library for real devices: present USB devices through SetupAPI, transfers through WinUSB.
#include "ch375.h"
#include "usb_ids.h"

#include "win32_support.h"

#include <dbt.h>
#include <initguid.h>
#include <setupapi.h>
#include <usbiodef.h>
#include <winusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Matches the 0 to 15 index range of the header; Enumerate stops at 16 boot loaders.
constexpr ULONG kMaxDevices = 16;
constexpr size_t kPathSize = 256;

// One boot loader from the last Enumerate; its slot number is its device index.
struct Present {
    char path[kPathSize];
    ULONG ids;  // vendor low, product high
};

// Guards g_devices, g_deviceCount, g_opened and g_timeouts; g_notifier is outside it.
std::mutex g_lock;
Present g_devices[kMaxDevices];
ULONG g_deviceCount = 0;
// Handles CH375OpenDevice made, by index; nullptr marks an empty slot.
HANDLE g_opened[kMaxDevices];
// Time-outs asked for per handle value: {write, read} in milliseconds.
std::map<ULONG, std::pair<ULONG, ULONG>> g_timeouts;

// Lists the present boot loaders again; index i names the i-th of them.
void Enumerate()
{
    // Runs under g_lock, which its callers hold. The count is cleared first, so a failed device
    // query leaves an empty list, not the old one.
    g_deviceCount = 0;
    hv::DeviceInfoSet set(SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                               DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid())
        return;
    SP_DEVICE_INTERFACE_DATA item = {};
    item.cbSize = sizeof item;
    for (DWORD i = 0; g_deviceCount < kMaxDevices &&
                      SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_USB_DEVICE, i, &item);
         ++i) {
        // The detail header with room for kPathSize more bytes; a longer path makes the detail
        // call fail and the device is skipped. cbSize is the header's size, as SetupAPI requires,
        // not the buffer's.
        union {
            SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
            char bytes[sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + kPathSize];
        } buffer = {};
        buffer.detail.cbSize = sizeof buffer.detail;
        if (!SetupDiGetDeviceInterfaceDetailA(set.get(), &item, &buffer.detail, sizeof buffer, nullptr, nullptr))
            continue;
        // Only boot loaders get an index: a busy PC has more than 16 USB devices of other kinds.
        const ULONG ids = UsbIdsFromPath(buffer.detail.DevicePath);
        if (!IsBootLoader(ids))
            continue;
        Present &device = g_devices[g_deviceCount++];
        snprintf(device.path, sizeof device.path, "%s", buffer.detail.DevicePath);
        device.ids = ids;
    }
}

// The index is a handle value from the caller; the ULONG(-1) the transport passes for a null port
// becomes INVALID_HANDLE_VALUE, so WinUsb_Initialize fails and the transfer returns FALSE.
HANDLE HandleOf(ULONG index)
{
    // Kernel handles fit in 32 bits; sign extension keeps INVALID_HANDLE_VALUE as it is.
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(index)));
}

// A WinUSB session on the handle for one transfer, with the handle's time-outs.
class Session {
public:
    // Takes the bulk pipes of interface 0; with several in one direction, the last listed wins. A
    // failed step leaves usb_ or a pipe id at 0, which Transfer turns into FALSE.
    explicit Session(ULONG index)
    {
        if (!WinUsb_Initialize(HandleOf(index), &usb_))
            return;
        USB_INTERFACE_DESCRIPTOR described = {};
        if (WinUsb_QueryInterfaceSettings(usb_, 0, &described)) {
            for (UCHAR i = 0; i < described.bNumEndpoints; ++i) {
                WINUSB_PIPE_INFORMATION pipe = {};
                if (!WinUsb_QueryPipe(usb_, 0, i, &pipe) || pipe.PipeType != UsbdPipeTypeBulk)
                    continue;
                (USB_ENDPOINT_DIRECTION_IN(pipe.PipeId) ? in_ : out_) = pipe.PipeId;
            }
        }
        // Time-outs are found by the handle value CH375SetTimeout stored; without an entry the
        // pipes keep WinUSB's defaults.
        std::lock_guard<std::mutex> hold(g_lock);
        auto found = g_timeouts.find(index);
        if (found != g_timeouts.end()) {
            ULONG write = found->second.first, read = found->second.second;
            WinUsb_SetPipePolicy(usb_, out_, PIPE_TRANSFER_TIMEOUT, sizeof write, &write);
            WinUsb_SetPipePolicy(usb_, in_, PIPE_TRANSFER_TIMEOUT, sizeof read, &read);
        }
    }
    ~Session()
    {
        if (usb_)
            WinUsb_Free(usb_);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // *length is the size asked for on entry and is replaced by the bytes moved only on success;
    // the call waits for the transfer.
    BOOL Transfer(bool write, PVOID buffer, PULONG length)
    {
        UCHAR pipe = write ? out_ : in_;
        if (!usb_ || !pipe)
            return FALSE;
        ULONG moved = 0;
        BOOL done = write ? WinUsb_WritePipe(usb_, pipe, static_cast<PUCHAR>(buffer), *length, &moved, nullptr)
                          : WinUsb_ReadPipe(usb_, pipe, static_cast<PUCHAR>(buffer), *length, &moved, nullptr);
        if (done)
            *length = moved;
        return done;
    }

private:
    WINUSB_INTERFACE_HANDLE usb_ = nullptr;
    UCHAR out_ = 0, in_ = 0;
};

// Device arrival and removal reach a message-only window on a thread of the library.
struct Notifier {
    std::thread thread;
    // Set by the thread before it signals ready, so StopNotifier can post WM_QUIT to it.
    DWORD threadId = 0;
    PCH375_NOTIFY_ROUTINE routine = nullptr;
};
Notifier g_notifier;

// Only arrival and removal-complete reach routine; other device-change messages are still answered
// TRUE.
LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE && g_notifier.routine) {
        if (wParam == DBT_DEVICEARRIVAL)
            g_notifier.routine(CH375_DEVICE_ARRIVAL);
        else if (wParam == DBT_DEVICEREMOVECOMPLETE)
            g_notifier.routine(CH375_DEVICE_REMOVE);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void NotifyLoop(HANDLE ready)
{
    WNDCLASSA type = {};
    type.lpfnWndProc = NotifyProc;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "VistrelCh375Notify";
    // Its result is unchecked: on a later start the class exists from the first, and CreateWindowA
    // still finds it.
    RegisterClassA(&type);
    HWND window = CreateWindowA(type.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    HDEVNOTIFY registration = window ? RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) : nullptr;
    // Set, with the window and its message queue in place, before ready is signalled;
    // CH375SetDeviceNotify returns only then, so a StopNotifier after it reaches a thread that
    // takes WM_QUIT.
    g_notifier.threadId = GetCurrentThreadId();
    SetEvent(ready);
    MSG message;
    // GetMessageA gives 0 on WM_QUIT and -1 on error; both end the loop and the cleanup below
    // runs.
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    if (registration)
        UnregisterDeviceNotification(registration);
    if (window)
        DestroyWindow(window);
}

void StopNotifier()
{
    if (!g_notifier.thread.joinable())
        return;
    PostThreadMessageA(g_notifier.threadId, WM_QUIT, 0, 0);
    g_notifier.thread.join();
}

// The hex number after key ("vid_", "pid_") in a device path; 0 when absent.
ULONG IdAfter(const char *path, const char *key)
{
    char lower[kPathSize];
    size_t i = 0;
    // Copies at most kPathSize - 1 characters, folding ASCII capitals, so "VID_" and "vid_" match
    // alike.
    for (; path[i] && i < kPathSize - 1; ++i)
        lower[i] = char(path[i] >= 'A' && path[i] <= 'Z' ? path[i] + 32 : path[i]);
    lower[i] = '\0';
    const char *at = strstr(lower, key);
    // strtoul reads hex up to a non-hex character such as '&': "vid_1a2b&pid_3c4d" gives 0x1A2B
    // here, and UsbIdsFromPath gives 0x3C4D1A2B.
    return at ? ULONG(strtoul(at + strlen(key), nullptr, 16) & 0xFFFF) : 0;
}

}  // namespace

ULONG UsbIdsFromPath(const char *path)
{
    return IdAfter(path, "vid_") | IdAfter(path, "pid_") << 16;
}

bool IsBootLoader(ULONG ids)
{
    // A path without ids gives 0, which matches neither constant.
    return (ids & 0xFFFF) == kBootLoaderVendor || ids >> 16 == kBootLoaderProduct;
}

extern "C" {

HANDLE WINAPI CH375OpenDevice(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Index 0 or an empty list starts a fresh Enumerate, so a scan from 0 to 15 sees one list;
    // higher indexes reuse it.
    if (index == 0 || g_deviceCount == 0)
        Enumerate();
    if (index >= g_deviceCount)
        return INVALID_HANDLE_VALUE;
    // Overlapped, as WinUSB requires; the handle's value, not the index, is what the transfer
    // calls later take.
    HANDLE device = CreateFileA(g_devices[index].path, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (device != INVALID_HANDLE_VALUE)
        g_opened[index] = device;
    return device;
}

VOID WINAPI CH375CloseDevice(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A second close of the same index finds nullptr and does nothing.
    if (index < kMaxDevices && g_opened[index]) {
        CloseHandle(g_opened[index]);
        g_opened[index] = nullptr;
    }
}

ULONG WINAPI CH375GetUsbID(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return index < g_deviceCount ? g_devices[index].ids : 0;
}

PVOID WINAPI CH375GetDeviceName(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Points into g_devices, so the next Enumerate rewrites the text it shows.
    return index < g_deviceCount ? g_devices[index].path : nullptr;
}

BOOL WINAPI CH375SetExclusive(ULONG, ULONG)
{
    // A WinUSB device has one user at a time already.
    return TRUE;
}

BOOL WINAPI CH375SetTimeout(ULONG index, ULONG writeTimeout, ULONG readTimeout)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Kept per handle value and applied by every later Session on that value; a repeat call
    // replaces the pair.
    g_timeouts[index] = {writeTimeout, readTimeout};
    return TRUE;
}

BOOL WINAPI CH375WriteData(ULONG index, PVOID buffer, PULONG length)
{
    // Each transfer opens and frees its own WinUSB session, so a time-out set between transfers
    // applies to the next one.
    return Session(index).Transfer(true, buffer, length);
}

BOOL WINAPI CH375ReadData(ULONG index, PVOID buffer, PULONG length)
{
    return Session(index).Transfer(false, buffer, length);
}

BOOL WINAPI CH375SetDeviceNotify(ULONG, PCHAR, PCH375_NOTIFY_ROUTINE routine)
{
    // The old thread is joined before routine changes, so it never calls the new routine; a null
    // routine only stops.
    StopNotifier();
    g_notifier.routine = routine;
    if (!routine)
        return TRUE;
    hv::Handle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE signal = ready.get();
    g_notifier.thread = std::thread(NotifyLoop, signal);
    WaitForSingleObject(signal, INFINITE);
    return TRUE;
}

}  // extern "C"
