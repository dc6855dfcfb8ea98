// Video capture as the main window sees it: the capture state and the operations it calls.
#pragma once

#include "win32_support.h"

#include <dshow.h>

#include <cstdint>

// Devices listed in the Devices menu, of each kind.
constexpr int kDeviceMenuEntries = 10;

// All video-capture state; one instance, g_capture, zero-filled at start.
struct CaptureState {
    char captureFile[260];  // the temporary capture file
    hv::ComPtr<IMediaEventEx> mediaEvent;
    hv::ComPtr<IBaseFilter> videoCapture;
    int32_t masterStream;  // AVI master stream: -1 none, 0 video, 1 audio
    int32_t capturing;
    int32_t captureAudio;
    int32_t captureCC;
    hv::ComPtr<IMoniker> videoDeviceMenu[kDeviceMenuEntries];  // index = command - 16
    hv::ComPtr<IMoniker> audioDeviceMenu[kDeviceMenuEntries];  // index = command - 26
    hv::ComPtr<IMoniker> videoDevice;
    hv::ComPtr<IMoniker> audioDevice;
    uint8_t deviceMenuBuilt;  // the Devices menu reflects the current device set
    double frameRate;         // wanted frames per second
    uint32_t captureStartTime;  // timeGetTime() when the capture started
    char captureFolder[120];
    int32_t useTimeLimit;
    int32_t useFrameRate;
    uint32_t timeLimit;  // seconds
};

extern CaptureState g_capture;

// Devices menu and selection.
void FillDevicesMenu();
void SelectDevices(IMoniker *video, IMoniker *audio);
void ReleaseCaptureFilters();

// Graphs.
bool MakePreviewGraph();
bool RunPreview();
bool HaltPreview();
bool EndCapture();
void DismantleGraph();
void PlaceVideoWindow();
// The Capture menu's "Start Capture" and "Stop Capture".
void StartCapture();
void StopCapture();

// Capture statistics in the status bar; final once a capture has ended.
void ShowCaptureStatistics(bool final);

// Device property items of the Capture menu, and window sizing.
void FillPropertyMenu();
void OpenPropertyItem(int command);
void FitWindowToVideo(int width, int height);
