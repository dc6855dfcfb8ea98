// What the tests on the real platform share: the test source's registration, the artifacts
// folder, message pumping and screenshots.
#pragma once

#include "win32_support.h"

#include <dshow.h>

#include <string>

// Registers the test source's COM server in the prefix (DllRegisterServer); its result.
HRESULT RegisterTestSource();
// A file in the build tree's artifacts folder, kept for people to look at.
std::wstring ArtifactPath(const wchar_t *name);
// Dispatches the thread's messages for about that long.
void PumpMessages(DWORD milliseconds);
// Waits, pumping messages, until the counter shows at least the wanted frames or 5 s are up.
LONG WaitForFrames(IAMDroppedFrames *counts, LONG wanted);
// Writes the screen area of the window as a BMP file.
bool SaveScreenshot(HWND window, const std::wstring &path);
// Unplugs the test source with a preview pin (it leaves the video input category, and its running
// filters stop and tell their graphs of the loss) or plugs it back; the source's own result.
HRESULT PlugTestSource(bool plugged);
