// Device arrival and removal: the main window's registrations and the tests that tell them apart.
#include "shell.h"
#include "win32_support.h"

#include <dbt.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

namespace {

// KSCATEGORY_CAPTURE: the interface class of capture devices.
const GUID kCaptureCategory = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// GUID_DEVINTERFACE_HID: the interface class of HID devices, the TEV among them.
const GUID kHidCategory = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// What a TEV's interface path holds, in lower case: its vendor and product ids.
const char kTevPathPart[] = "vid_e588&pid_2212";

HDEVNOTIFY g_hidNotification;

HDEVNOTIFY Register(HWND window, const GUID &category)
{
    // Looked up at run time: older systems lack device-interface notifications.
    auto registerNotification = hv::SystemFunction<decltype(&::RegisterDeviceNotificationW)>(
        "user32.dll", "RegisterDeviceNotificationW");
    if (!registerNotification)
        return nullptr;
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = category;
    return registerNotification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void Unregister(HDEVNOTIFY &notification)
{
    if (!notification)
        return;
    auto unregisterNotification =
        hv::SystemFunction<decltype(&::UnregisterDeviceNotification)>("user32.dll", "UnregisterDeviceNotification");
    if (unregisterNotification)
        unregisterNotification(notification);
    notification = nullptr;
}

// The interface broadcast of an arrival or removal, or nullptr for other events.
const DEV_BROADCAST_DEVICEINTERFACE_W *InterfaceChange(WPARAM event, LPARAM data)
{
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
        return nullptr;
    auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return nullptr;
    return reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header);
}

// The interface path in lower case. A registration through the wide function gets wide names;
// the narrow form is read too: its second byte is a character, a wide name's is zero.
std::string LowerPath(const DEV_BROADCAST_DEVICEINTERFACE_W &device)
{
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (device.dbcc_size <= offset)
        return "";
    const size_t bytes = device.dbcc_size - offset;
    const auto *name = reinterpret_cast<const unsigned char *>(device.dbcc_name);
    const bool wide = bytes >= 2 && name[0] && !name[1];
    std::string path;
    for (size_t i = 0; i + (wide ? 1 : 0) < bytes; i += wide ? 2 : 1) {
        unsigned c = wide ? unsigned(name[i] | name[i + 1] << 8) : name[i];
        if (!c)
            break;
        path += char(c < 0x80 ? std::tolower(int(c)) : '?');
    }
    return path;
}

}  // namespace

void RegisterDeviceNotifications(HWND window)
{
    g_deviceNotification = Register(window, kCaptureCategory);
    g_hidNotification = Register(window, kHidCategory);
}

void UnregisterDeviceNotifications()
{
    Unregister(g_deviceNotification);
    Unregister(g_hidNotification);
}

bool IsCaptureDeviceChange(WPARAM event, LPARAM data)
{
    const DEV_BROADCAST_DEVICEINTERFACE_W *device = InterfaceChange(event, data);
    return device && IsEqualGUID(device->dbcc_classguid, kCaptureCategory) != 0;
}

bool IsTevChange(WPARAM event, LPARAM data)
{
    const DEV_BROADCAST_DEVICEINTERFACE_W *device = InterfaceChange(event, data);
    return device && IsEqualGUID(device->dbcc_classguid, kHidCategory) &&
           LowerPath(*device).find(kTevPathPart) != std::string::npos;
}
