// Capture-device arrival and removal: the main window's registration and the matching test.
#include "shell.h"

#include <dbt.h>

namespace {

// KSCATEGORY_CAPTURE: the interface class of capture devices.
const GUID kCaptureCategory = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Looked up at run time: older systems lack device-interface notifications.
template <typename Function>
Function User32Function(const char *name)
{
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

void RegisterCaptureNotifications(HWND window)
{
    auto registerNotification =
        User32Function<HDEVNOTIFY(WINAPI *)(HANDLE, LPVOID, DWORD)>("RegisterDeviceNotificationW");
    if (!registerNotification)
        return;
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kCaptureCategory;
    g_deviceNotification = registerNotification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void UnregisterCaptureNotifications()
{
    if (!g_deviceNotification)
        return;
    auto unregisterNotification = User32Function<BOOL(WINAPI *)(HDEVNOTIFY)>("UnregisterDeviceNotification");
    if (unregisterNotification)
        unregisterNotification(g_deviceNotification);
    g_deviceNotification = nullptr;
}

bool IsCaptureDeviceChange(WPARAM event, LPARAM data)
{
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
        return false;
    auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return false;
    auto *device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header);
    return IsEqualGUID(device->dbcc_classguid, kCaptureCategory) != 0;
}
