// The capture state, the shell's connection and the helpers the capture files share.
#include "capture.h"
#include "capture_internal.h"

#include <cstdarg>
#include <cstdio>

// The capture's shared state: the graph builder, the capture filter, file names and frame
// counters.
CaptureState g_capture;

// Defaults that do nothing: no window or menu, and error and status text are dropped, until the
// shell installs its own functions.
CaptureShell g_captureShell = {
    [] { return HWND(nullptr); },
    [](CaptureMenu) { return HMENU(nullptr); },
    [] { return 0; },
    [] { return false; },
    [](const char *) {},
    [](const char *) {},
    [] {},
};

void ShowCaptureError(const char *format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    // Text longer than the 2047-character buffer is cut off.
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

HMENU CaptureShellMenu(CaptureMenu which)
{
    return g_captureShell.menu(which);
}

HRESULT FindOnCapturePin(REFIID id, void **out)
{
    // Without a graph builder there is nothing to search, so the lookup fails at once.
    if (!g_capture.builder)
        return E_POINTER;
    // A capture pin with interleaved output is tried first, then one with plain video.
    HRESULT hr = g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                                                  g_capture.videoCapture.Get(), id, out);
    if (FAILED(hr))
        hr = g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g_capture.videoCapture.Get(),
                                              id, out);
    return hr;
}
