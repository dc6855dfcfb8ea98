// What the shell's tests share: the real main window made once, and answering its message boxes.
#pragma once

#include "shell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace shelltest {

// The main window of this process, made by the real start-up code on first use.
inline HWND MainWindow()
{
    static bool made = InitApplication(GetModuleHandleA(nullptr), nullptr);
    EXPECT_TRUE(made);
    return g_mainWindow;
}

inline HMENU Submenu(int position)
{
    return GetSubMenu(GetMenu(MainWindow()), position);
}

inline std::string WindowText(HWND window)
{
    std::string text(size_t(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(window, &text[0], int(text.size()))));
    return text;
}

// Waits on a thread of its own for the next dialog box of a thread (by default the calling
// one), keeps its caption and the texts of its static controls and presses one of its buttons.
// A box that never comes leaves caption and texts empty.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int button = IDOK, DWORD thread = GetCurrentThreadId())
        : button_(button), thread_(thread), worker_([this] { Answer(); })
    {
    }
    ~BoxAnswerer()
    {
        if (worker_.joinable())
            worker_.join();
    }
    // The texts seen, once the box has been answered.
    const std::vector<std::string> &Texts()
    {
        if (worker_.joinable())
            worker_.join();
        return texts_;
    }
    const std::string &Caption()
    {
        Texts();
        return caption_;
    }

private:
    static BOOL CALLBACK FindBox(HWND window, LPARAM found)
    {
        char name[16];
        if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) && std::string(name) == "#32770") {
            *reinterpret_cast<HWND *>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    static BOOL CALLBACK KeepText(HWND child, LPARAM texts)
    {
        char name[16];
        // The icon is a static control too, without text.
        if (GetClassNameA(child, name, sizeof name) && _stricmp(name, "Static") == 0 && GetWindowTextLengthA(child))
            reinterpret_cast<std::vector<std::string> *>(texts)->push_back(WindowText(child));
        return TRUE;
    }
    void Answer()
    {
        HWND box = nullptr;
        for (int tries = 0; tries < 1000 && !box; ++tries) {
            EnumThreadWindows(thread_, FindBox, reinterpret_cast<LPARAM>(&box));
            if (!box)
                Sleep(10);
        }
        if (!box)
            return;
        caption_ = WindowText(box);
        EnumChildWindows(box, KeepText, reinterpret_cast<LPARAM>(&texts_));
        PostMessageA(box, WM_COMMAND, WPARAM(button_), 0);
    }

    int button_;
    DWORD thread_;
    std::string caption_;
    std::vector<std::string> texts_;
    std::thread worker_;
};

}  // namespace shelltest
