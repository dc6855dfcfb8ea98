// The shell's side of video capture for tests: records status texts (passing them on to the
// status bar) and error boxes, and names the main window, while it lives.
#pragma once

#include "../shell/shell_fixture.h"
#include "capture_state.h"
#include "platform_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A window with the main menu's File, Devices and Capture submenus where the capture code looks;
// stopFlags are those of the "Sto&p Capture" item.
inline HWND CreateCaptureTestWindow(UINT stopFlags)
{
    HMENU bar = CreateMenu(), capture = CreatePopupMenu();
    AppendMenuA(capture, MF_STRING, 7, "&Start Capture");
    AppendMenuA(capture, MF_STRING | stopFlags, 8, "Sto&p Capture");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Devices");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(capture), "&Capture");
    return CreateWindowExA(0, "STATIC", "capture", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar, nullptr,
                           nullptr);
}

// The real main window made by the real start-up, restored, in a COM apartment, with the test
// source registered before the Devices menu lists the devices; the registration's result.
inline HRESULT MainWindowWithTestSource()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT registered = RegisterTestSource();
    shelltest::MainWindow();
    ShowWindow(g_mainWindow, SW_RESTORE);
    return registered;
}

class CaptureShellRecorder {
public:
    explicit CaptureShellRecorder(HWND window = nullptr, int statusBarHeight = 0)
        : saved(g_captureShell), window(window), barHeight(statusBarHeight)
    {
        current = this;
        g_captureShell.mainWindow = [] { return current->window; };
        g_captureShell.menu = [](CaptureMenu which) { return CaptureMenuOf(current->window, which); };
        g_captureShell.statusBarHeight = [] { return current->barHeight; };
        // The status bar still shows the texts, so that a picture of the window has them.
        g_captureShell.showStatus = [](const char *text) {
            current->statuses.push_back(text);
            current->saved.showStatus(text);
        };
        g_captureShell.errorBox = [](const char *text) { current->errors.push_back(text); };
    }
    ~CaptureShellRecorder()
    {
        g_captureShell = saved;
        current = nullptr;
    }
    CaptureShellRecorder(const CaptureShellRecorder &) = delete;
    CaptureShellRecorder &operator=(const CaptureShellRecorder &) = delete;

    std::vector<std::string> statuses;
    std::vector<std::string> errors;

private:
    static inline CaptureShellRecorder *current = nullptr;
    CaptureShell saved;
    HWND window;
    int barHeight;
};

// The clipboard's CF_DIB: its header and its rows, top row first, three bytes a pixel.
struct ClipboardPicture {
    LONG width = 0, height = 0;
    WORD bits = 0;
    std::vector<uint8_t> bgr;
};

inline ClipboardPicture ClipboardDib()
{
    ClipboardPicture picture;
    if (!OpenClipboard(nullptr))
        return picture;
    HGLOBAL memory = GetClipboardData(CF_DIB);
    if (auto *header = memory ? static_cast<const BITMAPINFOHEADER *>(GlobalLock(memory)) : nullptr) {
        picture.width = header->biWidth;
        picture.height = header->biHeight;
        picture.bits = header->biBitCount;
        if (header->biBitCount == 24 && header->biCompression == BI_RGB && header->biHeight > 0) {
            const size_t stride = (size_t(header->biWidth) * 3 + 3) & ~size_t(3);
            const auto *bits = reinterpret_cast<const uint8_t *>(header + 1);
            for (LONG y = header->biHeight - 1; y >= 0; --y)
                picture.bgr.insert(picture.bgr.end(), bits + stride * size_t(y),
                                   bits + stride * size_t(y) + size_t(header->biWidth) * 3);
        }
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return picture;
}

// A menu item as the tests compare them: its id (0 for a separator, -1 for a submenu) and text.
struct MenuItem {
    UINT id;
    std::string text;
    bool operator==(const MenuItem &other) const { return id == other.id && text == other.text; }
};

inline std::ostream &operator<<(std::ostream &out, const MenuItem &item)
{
    return out << "{" << int(item.id) << " \"" << item.text << "\"}";
}

inline std::vector<MenuItem> MenuItems(HMENU menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), text});
    }
    return items;
}

// Video capture on a test window of its own: COM, a fresh capture state, the window with the
// main menu's submenus (its "Sto&p Capture" with stopFlags) and the shell's side recorded, with
// a status bar 20 pixels high; all undone afterwards.
class CaptureOnWindowTest : public testing::Test {
protected:
    explicit CaptureOnWindowTest(UINT stopFlags = 0) : stopFlags(stopFlags) {}

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ArrangeFreshCapture();
        window = CreateCaptureTestWindow(stopFlags);
        shell = std::make_unique<CaptureShellRecorder>(window, kStatusBarHeight);
    }
    void TearDown() override
    {
        ArrangeFreshCapture();
        shell.reset();
        DestroyWindow(window);
        CoUninitialize();
    }

    HMENU DevicesMenu() { return GetSubMenu(GetMenu(window), 1); }
    HMENU CaptureMenu() { return GetSubMenu(GetMenu(window), 2); }

    static constexpr int kStatusBarHeight = 20;
    UINT stopFlags;
    HWND window = nullptr;
    std::unique_ptr<CaptureShellRecorder> shell;
};
