// Video capture's own state for tests: the steps that arrange it, the one place a test changes
// it other than through capture's functions, and its fields to read back. The program reaches
// capture only through capture.h.
#pragma once

#include "../../capture/capture_internal.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Capture as the program starts it: nothing held, nothing selected, every option 0.
inline void ArrangeFreshCapture() { g_capture = CaptureState(); }

// An open device: the builder (wrapped as capture wraps the platform's), the filter graph and
// the video capture filter; a null one is absent.
inline void ArrangeGraph(ICaptureGraphBuilder2 *builder, IGraphBuilder *graph, IBaseFilter *video)
{
    g_capture.builder = builder ? std::make_unique<ISampleCaptureGraphBuilder>(builder) : nullptr;
    g_capture.filterGraph = graph;
    g_capture.videoCapture = video;
}
inline void ArrangeVideoFilter(IBaseFilter *video) { g_capture.videoCapture = video; }
inline void ArrangeAudioFilter(IBaseFilter *audio) { g_capture.audioCapture = audio; }
inline void ArrangeDriverDialogs(IAMVfwCaptureDialogs *dialogs) { g_capture.vfwDialogs = dialogs; }
// The crossbars upstream of the video filter's input pin, with the video inputs they route, as
// opening the device finds them; the list's result.
inline HRESULT ArrangeCrossbars(IPin *videoInput)
{
    HRESULT hr = E_UNEXPECTED;
    g_capture.crossbars = std::make_unique<CrossbarList>(videoInput, &hr);
    LONG count = 0;
    if (SUCCEEDED(hr))
        g_capture.crossbars->InputCount(&count);
    g_capture.videoInputCount = count;
    return hr;
}
// The frame counters found at the capture's start are looked for again.
inline void ForgetDroppedFrames() { g_capture.droppedFrames.Reset(); }
inline void ArrangeFrameTap(IBaseFilter *tap) { g_capture.frameTap = tap; }

inline void ArrangeCapturing(bool capturing) { g_capture.capturing = capturing; }
inline void ArrangePreviewing(bool previewing) { g_capture.previewing = previewing; }

inline void ArrangeSelectedDevices(IMoniker *video, IMoniker *audio)
{
    g_capture.videoDevice = video;
    g_capture.audioDevice = audio;
}
// The Devices menu's entry at this index (command - first video command) holds the moniker.
inline void ArrangeVideoMenuEntry(int index, IMoniker *device) { g_capture.videoDeviceMenu[index] = device; }
// The Devices menu no longer reflects the device set: its next filling lists it afresh, the
// selection kept.
inline void ForgetDevicesMenu() { g_capture.deviceMenuBuilt = 0; }
// No lost video device is awaited.
inline void ForgetLostDevice() { g_capture.lostVideoDevice.clear(); }

inline void ArrangeCaptureFile(const std::string &path)
{
    snprintf(g_capture.captureFile, sizeof g_capture.captureFile, "%s", path.c_str());
}
inline void ArrangeCaptureFolder(const std::string &path)
{
    snprintf(g_capture.captureFolder, sizeof g_capture.captureFolder, "%s", path.c_str());
}

// What a recording is made with, as the settings file and the dialogs set it.
struct RecordingOptions {
    int32_t useFrameRate;
    double frameRate;
    int32_t useTimeLimit;
    uint32_t timeLimit;  // seconds
    int32_t captureAudio;
    int32_t captureCC;
    int32_t keepAspect;
};

inline RecordingOptions CurrentRecordingOptions()
{
    return {g_capture.useFrameRate, g_capture.frameRate, g_capture.useTimeLimit, g_capture.timeLimit,
            g_capture.captureAudio, g_capture.captureCC,  g_capture.keepAspect};
}
inline void ArrangeRecordingOptions(const RecordingOptions &options)
{
    g_capture.useFrameRate = options.useFrameRate;
    g_capture.frameRate = options.frameRate;
    g_capture.useTimeLimit = options.useTimeLimit;
    g_capture.timeLimit = options.timeLimit;
    g_capture.captureAudio = options.captureAudio;
    g_capture.captureCC = options.captureCC;
    g_capture.keepAspect = options.keepAspect;
}
// Changes some options, the others kept: ChangeRecordingOptions([](RecordingOptions &o) { ... }).
template <class Change>
void ChangeRecordingOptions(Change change)
{
    RecordingOptions options = CurrentRecordingOptions();
    change(options);
    ArrangeRecordingOptions(options);
}

// Puts the recording options back at its end as they were at its start.
class KeptRecordingOptions {
public:
    KeptRecordingOptions() = default;
    ~KeptRecordingOptions() { ArrangeRecordingOptions(saved); }
    KeptRecordingOptions(const KeptRecordingOptions &) = delete;
    KeptRecordingOptions &operator=(const KeptRecordingOptions &) = delete;

private:
    const RecordingOptions saved = CurrentRecordingOptions();
};
