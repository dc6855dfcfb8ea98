// Working a modal dialog from inside its own message loop: finding boxes, reading them, steps run on a timer.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace suptest {

inline std::string WindowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Every visible dialog or message box of this thread, as long as visit returns true.
template <typename Visit> void ForEachBox(Visit visit)
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            return (*reinterpret_cast<Visit *>(data))(window) ? TRUE : FALSE;
        },
        LPARAM(&visit));
}

// The dialog or message box of this thread with this caption, or nullptr.
inline HWND FindBox(const char *caption)
{
    HWND found = nullptr;
    ForEachBox([&](HWND window) {
        if (WindowText(window) != caption)
            return true;
        found = window;
        return false;
    });
    return found;
}

// The text of a message box: its static text control.
inline std::string BoxText(HWND box)
{
    return WindowText(GetDlgItem(box, 0xFFFF));
}

// Presses a button of the box with this caption once the box is up.
inline std::function<bool()> Press(const char *caption, int button)
{
    return [=] {
        HWND box = FindBox(caption);
        return box && PostMessageA(box, WM_COMMAND, WPARAM(button), 0);
    };
}

// Steps run one a timer tick while a modal dialog of this thread is up, each retried until it
// says it is done; a step that never gets done closes every box and fails the test.
class Script {
public:
    using Step = std::function<bool()>;
    explicit Script(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}
    Script &Then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }
    // Clicks a button of the box with this caption once the box is up.
    Script &Click(const char *caption, int button) { return Then(Press(caption, button)); }
    void Run(const std::function<void()> &modal)
    {
        current_ = this;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
        modal();
        KillTimer(nullptr, timer);
        current_ = nullptr;
        EXPECT_EQ(steps_.size(), done_) << "the dialog closed before every step was done";
    }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        Script *s = current_;
        if (!s || s->done_ == s->steps_.size())
            return;
        if (s->steps_[s->done_]()) {
            ++s->done_;
            s->tries_ = 0;
        } else if (++s->tries_ > 1000) {
            ADD_FAILURE() << "step " << s->done_ << " never got done";
            s->done_ = s->steps_.size();
            ForEachBox([](HWND box) {
                PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
                return true;
            });
        }
    }

    static inline Script *current_ = nullptr;
    std::vector<Step> steps_;
    size_t done_ = 0;
    int tries_ = 0;
};

// A message box's text once it is up, then closes it with OK.
inline Script::Step ReadBox(const char *caption, std::string *text)
{
    return [=] {
        HWND box = FindBox(caption);
        if (!box)
            return false;
        *text = BoxText(box);
        return PostMessageA(box, WM_COMMAND, IDOK, 0) != 0;
    };
}

}  // namespace suptest
