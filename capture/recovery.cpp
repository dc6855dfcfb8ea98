// Unplugging: the lost video device remembered by its display name and selected again on its return.
#include "capture.h"
#include "capture_internal.h"
#include "dshow_services.h"

#include <vector>

using hv::ComPtr;

namespace {

std::wstring DisplayName(IMoniker *moniker)
{
    std::wstring name;
    if (!moniker || FAILED(MonikerDisplayName(moniker, name)))
        name.clear();
    return name;
}

// The category's device of that display name, or none.
ComPtr<IMoniker> ListedDevice(REFCLSID category, const std::wstring &name)
{
    std::vector<ComPtr<IMoniker>> monikers;
    if (name.empty() || CategoryMonikers(category, monikers) != S_OK)
        return nullptr;
    for (ComPtr<IMoniker> &moniker : monikers)
        if (DisplayName(moniker.Get()) == name)
            return moniker;
    return nullptr;
}

// The Devices menu's entry for the device, so that picking it again from the menu is the same
// pick; the device itself when the menu has no room for it.
IMoniker *MenuEntry(ComPtr<IMoniker> (&listed)[kDeviceMenuEntries], IMoniker *device)
{
    for (ComPtr<IMoniker> &entry : listed)
        if (entry && entry->IsEqual(device) == S_OK)
            return entry.Get();
    return device;
}

}  // namespace

std::string DropLostDevice()
{
    std::wstring video = DisplayName(g_capture.videoDevice.Get());
    std::wstring audio = DisplayName(g_capture.audioDevice.Get());
    std::string lost = EndAndSaveCapture("the video device was removed");
    SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
    g_capture.lostVideoDevice = video;
    g_capture.lostAudioDevice = audio;
    g_capture.lostDeviceGone = 0;
    return lost;
}

bool SelectedDeviceGone()
{
    const std::wstring name = DisplayName(g_capture.videoDevice.Get());
    return !name.empty() && !ListedDevice(CLSID_VideoInputDeviceCategory, name);
}

bool ReselectLostDevice(bool arrived)
{
    if (g_capture.lostVideoDevice.empty())
        return false;
    ComPtr<IMoniker> video = ListedDevice(CLSID_VideoInputDeviceCategory, g_capture.lostVideoDevice);
    if (!video)
        g_capture.lostDeviceGone = 1;
    if (!video || (!arrived && !g_capture.lostDeviceGone))
        return false;
    ComPtr<IMoniker> audio = ListedDevice(CLSID_AudioInputDeviceCategory, g_capture.lostAudioDevice);
    g_capture.deviceMenuBuilt = 0;
    FillDevicesMenu();
    SelectDevices(MenuEntry(g_capture.videoDeviceMenu, video.Get()),
                  audio ? MenuEntry(g_capture.audioDeviceMenu, audio.Get()) : nullptr);
    return true;
}
