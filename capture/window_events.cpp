// The main window's messages and commands for video capture: graph events, the statistics timer,
// device commands and arrivals, and what the window asks of capture's state.
#include "capture.h"
#include "capture_internal.h"
#include "resource_ids.h"

#include <mmsystem.h>

#include <cstdio>
#include <string>

namespace {

// True when the lost device is the current video capture filter.
bool LostCurrentDevice(LONG_PTR device)
{
    hv::ComPtr<IBaseFilter> filter;
    auto *unknown = reinterpret_cast<IUnknown *>(device);
    if (!unknown || FAILED(unknown->QueryInterface(IID_PPV_ARGS(&filter))))
        return false;
    hv::ComPtr<IUnknown> lost, current;
    filter.As(&lost);
    if (g_capture.videoCapture)
        g_capture.videoCapture.As(&current);
    return current && lost == current;
}

// A device picked in the Devices menu, kept at once for the next start.
void PickDevice(int command)
{
    if (kVideoDeviceCommands.Contains(command))
        SelectDevices(g_capture.videoDeviceMenu[command - kVideoDeviceCommands.first].Get(),
                      g_capture.audioDevice.Get());
    else
        SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDeviceMenu[command - kAudioDeviceCommands.first].Get());
    SavePickedDevices();
}

}  // namespace

void OnCaptureTimer()
{
    if (g_capture.capturing)
        ShowCaptureStatistics(false);
    // Unsigned, so that the tick counter's wrap does not stop a capture early.
    if (g_capture.capturing && g_capture.useTimeLimit &&
        (timeGetTime() - g_capture.captureStartTime) / 1000 >= g_capture.timeLimit)
        StopCapture();
}

void OnGraphEvents()
{
    if (!g_capture.mediaEvent)
        return;
    bool aborted = false;
    HRESULT code = S_OK;
    std::string lost;
    long event;
    LONG_PTR first, second;
    while (g_capture.mediaEvent && g_capture.mediaEvent->GetEvent(&event, &first, &second, 0) == S_OK) {
        bool lostCurrent = event == EC_DEVICE_LOST && second == 0 && LostCurrentDevice(first);
        if (event == EC_ERRORABORT) {
            code = HRESULT(first);
            aborted = true;
        }
        g_capture.mediaEvent->FreeEventParams(event, first, second);
        if (event == EC_ERRORABORT && g_capture.capturing)
            lost = EndAndSaveCapture("the capture failed");
        if (lostCurrent) {
            g_captureShell.videoDeviceLost();
            return;
        }
    }
    if (aborted) {
        // A new preview graph: the one that aborted may be the capture graph, file writer and all.
        ReopenPreview();
        char text[100];
        snprintf(text, sizeof text, "ERROR during capture, error code=%08x", unsigned(code));
        ShowCaptureError("%s%s%s", text, lost.empty() ? "" : "\n", lost.c_str());
    }
}

bool OnCaptureCommand(int command)
{
    if (kVideoDeviceCommands.Contains(command) || kAudioDeviceCommands.Contains(command))
        PickDevice(command);
    else if (kPropertyCommands.Contains(command))
        OpenPropertyItem(command);
    else if (kFormatCommands.Contains(command))
        ChooseFormat(command);
    else
        return false;
    return true;
}

void ListDevicesAfresh()
{
    ForgetDevices();
    g_capture.deviceMenuBuilt = 0;
    FillDevicesMenu();
}

void OnCaptureDeviceChange(bool arrived)
{
    g_capture.deviceMenuBuilt = 0;
    if (arrived)
        ReselectLostDevice(true);
    else if (SelectedDeviceGone())
        PostMessageA(CaptureMainWindow(), kVideoGoneMessage, 0, 0);
}

bool AwaitingVideoDevice()
{
    return !g_capture.lostVideoDevice.empty();
}

bool IsCapturing()
{
    return g_capture.capturing != 0;
}

bool VideoLeavesBars()
{
    return g_capture.videoWindow && g_capture.keepAspect;
}

bool DeleteCaptureFile()
{
    const std::wstring file = hv::ToWide(g_capture.captureFile, CP_UTF8);
    return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES || DeleteFileW(file.c_str());
}
