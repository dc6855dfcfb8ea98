// What the tests on the real platform share: the test source's registration, the artifacts
// folder, message pumping and screenshots.
#pragma once

#include "win32_support.h"

#include <dshow.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
// The test source's display name, as the platform's moniker gives it; empty when it is not listed.
std::wstring TestSourceDisplayName();

// The names, without the folder, of the files in folder that match pattern (such as "*.avi").
inline std::vector<std::string> FilesMatching(const std::string &folder, const char *pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The bytes of a file; empty when it cannot be read.
inline std::string FileContent(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
