// Shared inside video capture: messages to the user and lookups on the capture pin.
#pragma once

#include "capture.h"
#include "support.h"

#include <cstdint>
#include <vector>

// The error box with a text of our own format; outside texts go in through %s.
void ShowCaptureError(const char *format, ...) HV_PRINTF(1, 2);
void ShowCaptureStatus(const char *text);
HWND CaptureMainWindow();

// The file holds an AVI its multiplexer finished (headers, frames and sizes written at the stop).
bool IsCompleteAvi(const char *path);
// SaveCapturedVideo's copy and status texts, with the copy's result: S_FALSE when Escape stopped it.
HRESULT SaveCapture();

// The bitmap header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 format block, or null.
const BITMAPINFOHEADER *VideoBitmap(const AM_MEDIA_TYPE &type);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolders(const char *path);
bool IsFolder(const char *path);

// FindInterface on the video capture pin: the interleaved stream first, then the video stream.
HRESULT FindOnCapturePin(REFIID id, void **out);

// The frame tap, a pass-through filter of our own, put between the video renderer and the pin
// feeding it in a stopped graph; without a renderer or when the pins refuse, the graph is left
// as it was and tap stays empty.
HRESULT SpliceFrameTap(IGraphBuilder *graph, hv::ComPtr<IBaseFilter> &tap);
HRESULT CreateFrameTap(hv::ComPtr<IBaseFilter> &tap);
// The next frame through the tap with its media type, waiting at most timeout milliseconds
// (VFW_E_TIMEOUT) while the window's sent messages are answered.
HRESULT GrabFrame(IBaseFilter *tap, DWORD timeout, AM_MEDIA_TYPE &type, std::vector<uint8_t> &bytes);
