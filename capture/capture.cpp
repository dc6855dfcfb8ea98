// The capture state, the shell's connection and the helpers the capture files share; operations
// whose work is not built yet.
#include "capture.h"
#include "capture_internal.h"

#include <cstdarg>
#include <cstdio>

CaptureState g_capture;

CaptureShell g_captureShell = {
    [] { return HWND(nullptr); },
    [] { return 0; },
    [](const char *) {},
    [](const char *) {},
};

void ShowCaptureError(const char *format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    g_captureShell.errorBox(text);
}

void ShowCaptureStatus(const char *text)
{
    g_captureShell.showStatus(text);
}

HWND CaptureMainWindow()
{
    return g_captureShell.mainWindow();
}

HRESULT FindOnCapturePin(REFIID id, void **out)
{
    if (!g_capture.builder)
        return E_POINTER;
    HRESULT hr = g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                                                  g_capture.videoCapture.Get(), id, out);
    if (FAILED(hr))
        hr = g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g_capture.videoCapture.Get(),
                                              id, out);
    return hr;
}

// Not built yet: lists no devices.
void FillDevicesMenu() {}
// Not built yet: selects nothing.
void SelectDevices(IMoniker *, IMoniker *) {}
// Not built yet: nothing is opened to release.
void ReleaseCaptureFilters() {}

// Not built yet: builds no graph.
bool MakePreviewGraph() { return false; }
// Not built yet: runs nothing.
bool RunPreview() { return false; }
// Not built yet: nothing runs to halt.
bool HaltPreview() { return false; }
// Not built yet: no capture runs to end.
bool EndCapture() { return false; }
// Not built yet: there is no graph to take apart.
void DismantleGraph() {}
// Not built yet: there is no video window to place.
void PlaceVideoWindow() {}
// Not built yet: starts no capture.
void StartCapture() {}
// Not built yet: stops no capture.
void StopCapture() {}

// Not built yet: appends no property items.
void FillPropertyMenu() {}
// Not built yet: opens no property page.
void OpenPropertyItem(int) {}
// Not built yet: leaves the window as it is.
void FitWindowToVideo(int, int) {}
