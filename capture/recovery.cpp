// Devices selected again by display name: the lost video device on its return, and the pair last
// picked at start-up.
#include "capture.h"
#include "capture_internal.h"
#include "dshow_services.h"

#include <vector>

using hv::ComPtr;

namespace {

// The category's device of that display name, or none.
ComPtr<IMoniker> ListedDevice(REFCLSID category, const std::wstring &name)
{
    std::vector<ComPtr<IMoniker>> monikers;
    if (name.empty() || CategoryMonikers(category, monikers) != S_OK)
        return nullptr;
    for (ComPtr<IMoniker> &moniker : monikers)
        if (DeviceDisplayName(moniker.Get()) == name)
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

// The Devices menu filled afresh and the listed video device selected from it, with the audio
// device of that name when it is listed too.
void SelectListed(IMoniker *video, const std::wstring &audioName)
{
    ComPtr<IMoniker> audio = ListedDevice(CLSID_AudioInputDeviceCategory, audioName);
    g_capture.deviceMenuBuilt = 0;
    FillDevicesMenu();
    SelectDevices(MenuEntry(g_capture.videoDeviceMenu, video),
                  audio ? MenuEntry(g_capture.audioDeviceMenu, audio.Get()) : nullptr);
}

}  // namespace

std::wstring DeviceDisplayName(IMoniker *moniker)
{
    std::wstring name;
    if (!moniker || FAILED(MonikerDisplayName(moniker, name)))
        name.clear();
    return name;
}

std::string DropLostDevice()
{
    std::wstring video = DeviceDisplayName(g_capture.videoDevice.Get());
    std::wstring audio = DeviceDisplayName(g_capture.audioDevice.Get());
    std::string lost = EndAndSaveCapture("the video device was removed");
    SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
    g_capture.lostVideoDevice = video;
    g_capture.lostAudioDevice = audio;
    g_capture.lostDeviceGone = 0;
    return lost;
}

bool SelectedDeviceGone()
{
    const std::wstring name = DeviceDisplayName(g_capture.videoDevice.Get());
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
    SelectListed(video.Get(), g_capture.lostAudioDevice);
    return true;
}

void ReselectDevices(const std::wstring &video, const std::wstring &audio)
{
    if (ComPtr<IMoniker> listed = ListedDevice(CLSID_VideoInputDeviceCategory, video))
        SelectListed(listed.Get(), audio);
}
