// What the loop's tests and benchmark share: the real main window driven with SendInput, the
// simulated target shown by the test source, and its frames read back at the frame tap.
#pragma once

#include "capture_state.h"
#include "capture_test_shell.h"
#include "dshow_services.h"
#include "input.h"
#include "input_modes.h"
#include "resource_ids.h"
#include "shell.h"
#include "shell_resource.h"
#include "source/test_source.h"
#include "target_link.h"
#include "target_picture.h"
#include "tev_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace looptest {

constexpr DWORD kFrameWait = 200;       // for the next frame at the tap, at 30 frames a second
constexpr DWORD kChangeWait = 5000;     // for a frame that shows the change
constexpr DWORD kKeycodeWait = 15000;   // key codes are typed with a pause after each report
constexpr int64_t kThirtyFps = 333333;  // frame intervals in 100 ns

// Answers the thread's messages as the program's own loop does: a pointer move takes the mouse.
inline void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_MOUSEMOVE)
            HoldCapture(g_mainWindow);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

inline void Send(INPUT input)
{
    EXPECT_EQ(1u, SendInput(1, &input, sizeof input));
    Pump();
}

inline void Key(WORD vk, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    Send(input);
}

// The key that types c on a US keyboard, and whether Shift is held for it; '\b' is Backspace
// and '\n' Enter. (The platform's own lookup follows whatever layout it guessed from the display.)
inline std::pair<WORD, bool> UsKey(char c)
{
    static const struct {
        WORD vk;
        char plain, shifted;
    } kSymbols[] = {
        {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'}, {'5', '5', '%'},
        {'6', '6', '^'}, {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('}, {'0', '0', ')'},
        {VK_OEM_3, '`', '~'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_4, '[', '{'},
        {VK_OEM_6, ']', '}'}, {VK_OEM_5, '\\', '|'}, {VK_OEM_1, ';', ':'}, {VK_OEM_7, '\'', '"'},
        {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_SPACE, ' ', 0},
        {VK_BACK, '\b', 0}, {VK_RETURN, '\n', 0},
    };
    if (c >= 'a' && c <= 'z')
        return {WORD(c - 'a' + 'A'), false};
    if (c >= 'A' && c <= 'Z')
        return {WORD(c), true};
    for (const auto &key : kSymbols)
        if (c == key.plain || c == key.shifted)
            return {key.vk, c == key.shifted};
    ADD_FAILURE() << "no US key types " << c;
    return {0, false};
}

// Types text as fingers on the local keyboard do, one stroke handled before the next is made.
inline void Type(const std::string &text)
{
    for (char c : text) {
        const std::pair<WORD, bool> key = UsKey(c);
        if (key.second)
            Key(VK_LSHIFT, true);
        Key(key.first, true);
        Key(key.first, false);
        if (key.second)
            Key(VK_LSHIFT, false);
    }
}

// The pointer moved to a point of the main window's client area; where the platform put it.
inline POINT MoveTo(POINT client)
{
    POINT screen = client;
    ClientToScreen(g_mainWindow, &screen);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // The smallest coordinate that names the pixel.
    input.mi.dx = LONG((int64_t(screen.x) * 65536 + width - 1) / width);
    input.mi.dy = LONG((int64_t(screen.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
    POINT now;
    GetCursorPos(&now);
    ScreenToClient(g_mainWindow, &now);
    return now;
}

inline void Button(DWORD flag)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;
    Send(input);
}

// The next frame at the frame tap, read from its pixels; false when none came or it cannot be read.
inline bool ReadFrame(simtarget::Reading &reading)
{
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> bytes;
    FrameLayout layout{};
    FrameImage image;
    const bool read = SUCCEEDED(GrabFrame(g_capture.frameTap.Get(), kFrameWait, type, bytes)) &&
                      LayoutOf(type, layout) && DecodeFrame(layout, bytes.data(), bytes.size(), image);
    FreeMediaType(type);
    if (!read)
        return false;
    simtarget::Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.bgr = std::move(image.bgr);
    reading = simtarget::ReadPicture(picture);
    return reading.status;
}

// Frames as they come, the window's messages answered meanwhile, until one shows what is wanted
// or the wait is over; the last frame read.
template <typename Shows>
simtarget::Reading AwaitFrame(Shows shows, DWORD wait = kChangeWait)
{
    simtarget::Reading reading;
    for (DWORD start = GetTickCount(); GetTickCount() - start < wait;) {
        Pump();
        if (ReadFrame(reading) && shows(reading))
            break;
    }
    return reading;
}

// The text area's rows down to the last one written.
inline std::vector<std::string> Written(const simtarget::Reading &reading)
{
    std::vector<std::string> rows = reading.lines;
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

inline bool EndsWith(const std::vector<std::string> &rows, const std::vector<std::string> &tail)
{
    return rows.size() >= tail.size() && std::equal(tail.begin(), tail.end(), rows.end() - tail.size());
}

inline std::string Shown(const simtarget::Reading &reading)
{
    std::string text;
    for (const std::string &row : Written(reading))
        text += "[" + row + "]";
    return text;
}

// The Devices menu's item for the named video device; 0 when it is not listed.
inline UINT VideoDeviceCommand(const wchar_t *name)
{
    const std::string wanted = hv::FromWide(name, CP_ACP);
    HMENU devices = GetSubMenu(GetMenu(g_mainWindow), MENU_DEVICES);
    for (int id = kVideoDeviceCommands.first; id <= kVideoDeviceCommands.last; ++id) {
        char text[260] = "";
        GetMenuStringA(devices, UINT(id), text, sizeof text, MF_BYCOMMAND);
        if (wanted == text)
            return UINT(id);
    }
    return 0;
}

// A fresh target of these settings behind a fresh TEV session, and the test source's preview
// showing it at frameInterval (100 ns) in the main window, made wider than the picture; false
// when any of it failed.
inline bool ShowTarget(const simtarget::Settings &settings, int64_t frameInterval)
{
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
    if (g_capture.videoDevice)
        SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
    tevsim::reset();
    simtarget::Attach(settings, frameInterval);
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
    if (!tevsim::state().record.connected)
        return false;
    FillDevicesMenu();
    const UINT source = VideoDeviceCommand(kTestSourceName);
    if (!source)
        return false;
    SendMessageA(g_mainWindow, WM_COMMAND, source, 0);
    if (!g_capture.previewing)
        return false;
    // Wider than the picture, which the selection fitted the window to.
    SetWindowPos(g_mainWindow, nullptr, 0, 0, 900, 420, SWP_NOZORDER);
    return AwaitFrame([](const simtarget::Reading &) { return true; }).status;
}

// Video > Measure Latency, its box answered: the box's texts joined, and the reports it sent.
struct Measured {
    std::string text;
    std::vector<tevsim::Bytes> reports;
};
inline Measured MeasureLatencyNow()
{
    const size_t before = tevsim::state().record.writes.size();
    shelltest::BoxAnswerer box;
    SendMessageA(g_mainWindow, WM_COMMAND, ID_VIDEO_MEASURE_LATENCY, 0);
    Measured measured;
    for (const std::string &text : box.Texts())
        measured.text += text;
    for (size_t i = before; i < tevsim::state().record.writes.size(); ++i)
        measured.reports.push_back(tevsim::request_of(i));
    return measured;
}

}  // namespace looptest
