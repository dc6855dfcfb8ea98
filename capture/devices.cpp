// Capture devices: the Devices menu, the selected pair, and the capture filters opened for it.
#include "capture.h"
#include "capture_internal.h"
#include "com_holders.h"
#include "dshow_services.h"
#include "resource_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

HMENU DevicesMenu()
{
    return CaptureShellMenu(CaptureMenu::Devices);
}

// Null on either side never matches; otherwise the monikers' IsEqual decides.
bool SameDevice(IMoniker *listed, IMoniker *selected)
{
    return listed && selected && listed->IsEqual(selected) == S_OK;
}

// Appends an item per device with a readable name, id first + position; a device without one
// still takes its position. Devices past the id range are left out.
void ListDevices(HMENU menu, IEnumMoniker *devices, IdRange ids, ComPtr<IMoniker> (&listed)[kDeviceMenuEntries],
                 IMoniker *selected)
{
    // The enumerator is reused between calls, so it is rewound first.
    devices->Reset();
    ComPtr<IMoniker> moniker;
    for (int i = 0; i < kDeviceMenuEntries && devices->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK;
         ++i) {
        std::wstring name;
        // A nameless device gets no item and leaves listed[i] empty, but i still advances, so
        // later devices keep ids that match their positions.
        if (MonikerFriendlyName(moniker.Get(), name) != S_OK)
            continue;
        UINT flags = MF_STRING | (SameDevice(selected, moniker.Get()) ? MF_CHECKED : MF_UNCHECKED) |
                     (g_capture.capturing ? MF_DISABLED : MF_ENABLED);
        AppendMenuA(menu, flags, UINT(ids.first + i), hv::FromWide(name, CP_ACP).c_str());
        listed[i] = moniker;
    }
}

// Only refreshes the check marks, walking the slots until the first empty one.
void CheckDevices(HMENU menu, IdRange ids, ComPtr<IMoniker> (&listed)[kDeviceMenuEntries], IMoniker *selected)
{
    for (int i = 0; i < kDeviceMenuEntries && listed[i]; ++i)
        CheckMenuItem(menu, UINT(ids.first + i),
                      MF_BYCOMMAND | (SameDevice(listed[i].Get(), selected) ? MF_CHECKED : MF_UNCHECKED));
}

// "description - version" of the capture driver, or the device's name.
void ShowSelection()
{
    if (g_capture.videoCompression) {
        wchar_t version[40] = {}, description[80] = {};
        // GetInfo is given the buffer sizes in bytes.
        int versionSize = sizeof version, descriptionSize = sizeof description;
        if (g_capture.videoCompression->GetInfo(version, &versionSize, description, &descriptionSize, nullptr,
                                                nullptr, nullptr, nullptr) == S_OK &&
            version[0] && description[0]) {
            char text[125];
            snprintf(text, sizeof text, "%s - %s", hv::FromWide(description, CP_ACP).c_str(),
                     hv::FromWide(version, CP_ACP).c_str());
            ShowCaptureStatus(text);
            return;
        }
    }
    // Used when there is no compression interface, or when the driver gives an empty version or
    // description.
    ShowCaptureStatus(g_capture.friendlyName);
}

// Shows the error with hr as its argument and releases every filter. It returns false, so openers
// can return its result directly.
bool FailOpening(const char *format, HRESULT hr)
{
    ShowCaptureError(format, unsigned(hr));
    ReleaseCaptureFilters();
    return false;
}

// The capture filter's analog video input, when its crossbars route several connectors to it.
void FindCrossbars()
{
    // The old list is dropped first, so a device without an analog video input ends with none.
    g_capture.crossbars.reset();
    std::vector<ComPtr<IPin>> pins;
    ListPins(g_capture.videoCapture.Get(), pins);
    for (auto &pin : pins) {
        hv::PinInfo info;
        if (pin->QueryPinInfo(info.Receive()) != S_OK)
            continue;
        ComPtr<IKsPropertySet> properties;
        GUID category{};
        DWORD returned = 0;
        // Only input pins whose property set reports the analog video category qualify.
        if (info->dir != PINDIR_INPUT || FAILED(pin.As(&properties)) ||
            properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                            &returned) != S_OK ||
            category != PIN_CATEGORY_ANALOGVIDEOIN)
            continue;
        HRESULT hr = E_OUTOFMEMORY;
        std::unique_ptr<CrossbarList> list(new (std::nothrow) CrossbarList(pin.Get(), &hr));
        if (list && SUCCEEDED(hr)) {
            LONG count = 0;
            list->InputCount(&count);
            g_capture.videoInputCount = count;
            g_capture.crossbars = std::move(list);
        }
        // Only the first analog video input is used, whether or not its list could be built.
        // videoInputCount changes only when the list was built.
        return;
    }
}

// False when the audio filter could not join the graph, and everything is released.
bool OpenAudioCapture()
{
    // Having no audio device means no audio capture, which is not an error.
    if (!g_capture.audioDevice) {
        g_capture.captureAudio = 0;
        return true;
    }
    g_capture.audioDevice->BindToObject(nullptr, nullptr, IID_PPV_ARGS(g_capture.audioCapture.ReleaseAndGetAddressOf()));
    // A failed bind is reported, but opening goes on without audio and still succeeds.
    if (!g_capture.audioCapture) {
        g_capture.captureAudio = 0;
        ShowCaptureError("Cannot create audio capture filter");
        return true;
    }
    std::wstring name;
    if (MonikerFriendlyName(g_capture.audioDevice.Get(), name) != S_OK)
        name.clear();
    // The filter's name is cut to 255 characters.
    name.resize(std::min<size_t>(name.size(), 255));
    HRESULT hr = g_capture.filterGraph->AddFilter(g_capture.audioCapture.Get(), name.c_str());
    if (FAILED(hr))
        return FailOpening("Error %x: Cannot add audio capture filter to filtergraph", hr);
    if (FAILED(g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, g_capture.audioCapture.Get(),
                                                IID_PPV_ARGS(g_capture.audioStreamConfig.ReleaseAndGetAddressOf()))))
        ShowCaptureError("Cannot find ACapture:IAMStreamConfig");
    return true;
}

}  // namespace

void FillDevicesMenu()
{
    // The menu is rebuilt only while deviceMenuBuilt is zero. Setting the flag first means a
    // failure below is not retried on the next call.
    if (g_capture.deviceMenuBuilt)
        return;
    g_capture.deviceMenuBuilt = 1;
    HMENU menu = DevicesMenu();
    const int count = GetMenuItemCount(menu);
    if (count == -1) {
        ShowCaptureError("Error Cleaning Devices Menu");
        return;
    }
    // Removing position 0 count times empties the menu.
    for (int i = 0; i < count; ++i)
        RemoveMenu(menu, 0, MF_BYPOSITION);
    // The old monikers are released so both arrays match the menu about to be built.
    for (int i = 0; i < kDeviceMenuEntries; ++i) {
        g_capture.videoDeviceMenu[i].Reset();
        g_capture.audioDeviceMenu[i].Reset();
    }

    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(enumerator.ReleaseAndGetAddressOf())))) {
        ShowCaptureError("Error Creating Device Enumerator");
        return;
    }
    ComPtr<IEnumMoniker> devices;
    // CreateClassEnumerator answers S_FALSE for an empty category, which is treated here like
    // failure.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.ReleaseAndGetAddressOf(), 0) !=
        S_OK) {
        ShowCaptureError("No video capture device was found. Video preview is not available.");
    } else {
        ListDevices(menu, devices.Get(), kVideoDeviceCommands, g_capture.videoDeviceMenu, g_capture.videoDevice.Get());
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    // Reuses devices for the audio category; the video enumerator is released by
    // ReleaseAndGetAddressOf.
    HRESULT hr = enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, devices.ReleaseAndGetAddressOf(), 0);
    enumerator.Reset();
    if (hr != S_OK)
        return;
    ListDevices(menu, devices.Get(), kAudioDeviceCommands, g_capture.audioDeviceMenu, g_capture.audioDevice.Get());
}

// Choosing the pair already selected deselects it: preview halted, graphs dismantled, filters
// released and both monikers dropped. Any other pair is stored, torn down the same way, then
// opened with a running preview. Those results are not checked here. The order matters: halt
// before dismantling, dismantle before releasing the filters.
void SelectDevices(IMoniker *video, IMoniker *audio)
{
    // Any explicit choice ends the wait for a lost device.
    g_capture.lostVideoDevice.clear();
    if (video == g_capture.videoDevice.Get() && audio == g_capture.audioDevice.Get()) {
        if (g_capture.previewing)
            HaltPreview();
        if (g_capture.captureGraphReady || g_capture.previewGraphReady)
            DismantleGraph();
        ReleaseCaptureFilters();
        g_capture.audioDevice.Reset();
        g_capture.videoDevice.Reset();
    } else {
        g_capture.videoDevice = video;
        g_capture.audioDevice = audio;
        if (g_capture.previewing)
            HaltPreview();
        if (g_capture.captureGraphReady || g_capture.previewGraphReady)
            DismantleGraph();
        ReleaseCaptureFilters();
        OpenCaptureFilters();
        MakePreviewGraph();
        RunPreview();
    }
    // The property and format menus are refilled in both cases, so they always reflect the current
    // filters or their absence.
    FillPropertyMenu();
    FillFormatMenu();

    HMENU menu = DevicesMenu();
    CheckDevices(menu, kVideoDeviceCommands, g_capture.videoDeviceMenu, g_capture.videoDevice.Get());
    // With no audio device selected the audio items keep their marks.
    if (g_capture.audioDevice)
        CheckDevices(menu, kAudioDeviceCommands, g_capture.audioDeviceMenu, g_capture.audioDevice.Get());
    ShowSelection();
}

// Opens the selected pair's filters into one graph and finds the interfaces the rest of capture
// uses. Only a missing builder, video filter or graph, or a filter the graph refuses, makes it
// return false; a missing stream config or audio interface is only reported.
bool OpenCaptureFilters()
{
    g_capture.ccAvailable = 0;
    // The builder and graph are kept across calls and made only when absent.
    if (!g_capture.builder) {
        g_capture.builder = MakeSampleCaptureGraphBuilder(nullptr);
        if (!g_capture.builder) {
            ShowCaptureError("Cannot instantiate graph builder");
            return false;
        }
    }

    g_capture.videoCapture.Reset();
    HRESULT hr = S_OK;
    if (g_capture.videoDevice) {
        // Cleared first so a device without a friendly name shows no stale name.
        g_capture.friendlyName[0] = '\0';
        std::wstring name;
        if (MonikerFriendlyName(g_capture.videoDevice.Get(), name) == S_OK) {
            std::string text = hv::FromWide(name, CP_ACP);
            g_log.Log(4, "%s", text.c_str());
            snprintf(g_capture.friendlyName, sizeof g_capture.friendlyName, "%s", text.c_str());
        }
        hr = g_capture.videoDevice->BindToObject(nullptr, nullptr,
                                                 IID_PPV_ARGS(g_capture.videoCapture.ReleaseAndGetAddressOf()));
    }
    // hr is the bind's result, or S_OK when no video device is selected.
    if (!g_capture.videoCapture)
        return FailOpening("Error %x: Cannot create video capture filter", hr);

    if (!g_capture.filterGraph &&
        FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(g_capture.filterGraph.ReleaseAndGetAddressOf())))) {
        ShowCaptureError("Cannot instantiate filtergraph");
        ReleaseCaptureFilters();
        return false;
    }
    if (FAILED(g_capture.builder->SetFiltergraph(g_capture.filterGraph.Get()))) {
        ShowCaptureError("Cannot give graph to builder");
        ReleaseCaptureFilters();
        return false;
    }
    hr = g_capture.filterGraph->AddFilter(g_capture.videoCapture.Get(),
                                          hv::ToWide(g_capture.friendlyName, CP_ACP).c_str());
    if (FAILED(hr))
        return FailOpening("Error %x: Cannot add vidcap to filtergraph", hr);

    FindOnCapturePin(IID_PPV_ARGS(g_capture.videoCompression.ReleaseAndGetAddressOf()));
    hr = FindOnCapturePin(IID_PPV_ARGS(g_capture.videoStreamConfig.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        ShowCaptureError("Error %x: Cannot find VCapture:IAMStreamConfig", unsigned(hr));
    // The saved format is applied before the current one is read, so the window fits the saved
    // format.
    ApplySavedFormat();

    g_capture.audioRelevant = 1;
    AM_MEDIA_TYPE *format = nullptr;
    if (g_capture.videoStreamConfig && g_capture.videoStreamConfig->GetFormat(&format) == S_OK) {
        // Full screen keeps the monitor's size, as a format chosen there does.
        if (format->formattype == FORMAT_VideoInfo && format->pbFormat && !g_captureShell.fullScreen()) {
            const BITMAPINFOHEADER &bitmap = reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat)->bmiHeader;
            // biHeight is negative for top-down bitmaps, so its magnitude is the height.
            FitWindowToVideo(bitmap.biWidth, std::abs(bitmap.biHeight));
        }
        // An interleaved or other combined stream carries its own audio.
        if (format->majortype != MEDIATYPE_Video) {
            g_capture.audioRelevant = 0;
            g_capture.captureAudio = 0;
        }
        // GetFormat allocates the type, and this frees it.
        DeleteMediaType(format);
    }
    g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g_capture.videoCapture.Get(),
                                     IID_PPV_ARGS(g_capture.vfwDialogs.ReleaseAndGetAddressOf()));
    FindCrossbars();

    if (g_capture.audioRelevant && !OpenAudioCapture())
        return false;

    // A VBI output pin is preferred and a closed-caption pin tried after it. With neither,
    // closed-caption capture is switched off.
    ComPtr<IPin> ccPin;
    if (FAILED(g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr,
                                          FALSE, 0, ccPin.ReleaseAndGetAddressOf())))
        g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, FALSE, 0,
                                   ccPin.ReleaseAndGetAddressOf());
    if (ccPin)
        g_capture.ccAvailable = 1;
    else
        g_capture.captureCC = 0;
    return true;
}

// Drops the selected pair and every menu moniker without touching the graph or the filters.
void ForgetDevices()
{
    g_capture.videoDevice.Reset();
    g_capture.audioDevice.Reset();
    for (int i = 0; i < kDeviceMenuEntries; ++i) {
        g_capture.videoDeviceMenu[i].Reset();
        g_capture.audioDeviceMenu[i].Reset();
    }
}

// The graph goes first, then the builder and the filters. The device monikers stay, so the same
// pair can be opened again.
void ReleaseCaptureFilters()
{
    g_capture.filterGraph.Reset();
    g_capture.builder.reset();
    g_capture.videoCapture.Reset();
    g_capture.audioCapture.Reset();
    g_capture.audioStreamConfig.Reset();
    g_capture.videoStreamConfig.Reset();
    g_capture.videoCompression.Reset();
    g_capture.vfwDialogs.Reset();
    g_capture.crossbars.reset();
}
