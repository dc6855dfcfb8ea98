// Shared inside video capture: messages to the user and lookups on the capture pin.
#pragma once

#include "capture.h"
#include "support.h"

// The error box with a text of our own format; outside texts go in through %s.
void ShowCaptureError(const char *format, ...) HV_PRINTF(1, 2);
void ShowCaptureStatus(const char *text);
HWND CaptureMainWindow();

// FindInterface on the video capture pin: the interleaved stream first, then the video stream.
HRESULT FindOnCapturePin(REFIID id, void **out);
