// What the input tests share: a DeviceController on the simulated TEV, keys held by table, and
// every report and pause in the order they happened.
#pragma once

#include "input.h"
#include "input_modes.h"
#include "tev_sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace inputtest {

// Keys held during a test: held counts for the message's own state (GetKeyState), heldNow for
// the state now (GetAsyncKeyState).
struct HeldKeys {
    std::set<int> held, heldNow;
};

// A message as a window procedure takes it.
struct Message {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Key messages read with these keys held, and the reports they send.
struct KeyCase {
    const char *name;
    std::set<int> held, heldNow;
    std::vector<Message> messages;
    std::vector<std::string> reports;
};

// One packet the host wrote, as the tests read it: "kb" and the 8 keyboard bytes, "rel" and mouse
// bytes 1 to 7, "abs" with buttons, x, y and wheel, or "command" and its code.
inline std::string Describe(const tevsim::Bytes &r)
{
    char text[64];
    switch (r[0]) {
    case 0x0E:
        snprintf(text, sizeof text, "kb %02x %02x %02x %02x %02x %02x %02x %02x", r[1], r[2], r[3], r[4], r[5],
                 r[6], r[7], r[8]);
        break;
    case 0x0F:
        snprintf(text, sizeof text, "rel %02x %d %d %d", r[1], int8_t(r[2]), int8_t(r[3]),
                 int32_t(r[4] | r[5] << 8 | r[6] << 16 | uint32_t(r[7]) << 24));
        break;
    case 0x10:
        snprintf(text, sizeof text, "abs %02x %d %d %d", r[1], r[2] | r[3] << 8, r[4] | r[5] << 8, r[6]);
        break;
    default:
        snprintf(text, sizeof text, "command %02x", r[0]);
    }
    return text;
}

// The messages of diagnostic log lines, without their time and tag.
inline std::vector<std::string> LogMessages(const std::string &log)
{
    std::vector<std::string> messages;
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        size_t colon = log.find(':', start);
        messages.push_back(log.substr(colon + 1, end - colon - 1));
    }
    return messages;
}

class ControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim = &tevsim::reset();
        keys() = HeldKeys();
        events().clear();
        statusLines().clear();
        client() = {1000, 810, 0};
        savedPlatform = g_inputPlatform;
        savedStatusBar = g_inputStatusBar;
        savedModes[0] = g_absoluteMode;
        savedModes[1] = g_switchOs;
        savedModes[2] = g_mapToVideo;
        savedVideoRect = g_inputVideoRect;
        savedOptions = g_inputOptions;
        g_inputPlatform = InputPlatform{KeyState, AsyncKeyState, Pause, ClientSize};
        g_inputStatusBar = InputStatusBar{StatusBarHeight, ShowStatus};
        // As at program start: nothing pressed, the pointer at the origin.
        memset(controller.keyboard_report, 0, kReportSize);
        memset(controller.mouse_report, 0, kReportSize);
        controller.last_x = controller.last_y = 0;
        testing::internal::CaptureStderr();
        ASSERT_EQ(1, controller.Open());
        sim->record = tevsim::Record();
    }
    void TearDown() override
    {
        controller.Close();
        testing::internal::GetCapturedStderr();
        g_inputPlatform = savedPlatform;
        g_inputStatusBar = savedStatusBar;
        g_absoluteMode = savedModes[0];
        g_switchOs = savedModes[1];
        g_mapToVideo = savedModes[2];
        g_inputVideoRect = savedVideoRect;
        g_inputOptions = savedOptions;
    }

    // Every report sent since the session opened, as Describe gives it, and every pause after
    // it as "pause" with its milliseconds, in the order they happened.
    std::vector<std::string> Transcript() const
    {
        std::vector<std::string> lines;
        size_t pause = 0;
        const std::vector<std::pair<size_t, uint32_t>> &pauses = events();
        for (size_t i = 0; i <= sim->record.writes.size(); ++i) {
            for (; pause < pauses.size() && pauses[pause].first == i; ++pause)
                lines.push_back("pause " + std::to_string(pauses[pause].second));
            if (i < sim->record.writes.size())
                lines.push_back(Describe(tevsim::request_of(i)));
        }
        return lines;
    }

    static HeldKeys &keys()
    {
        static HeldKeys k;
        return k;
    }
    // Pauses as (reports sent before it, milliseconds).
    static std::vector<std::pair<size_t, uint32_t>> &events()
    {
        static std::vector<std::pair<size_t, uint32_t>> e;
        return e;
    }
    static std::vector<std::string> &statusLines()
    {
        static std::vector<std::string> s;
        return s;
    }
    struct Client {
        int32_t width, height, statusBar;
    };
    static Client &client()
    {
        static Client c;
        return c;
    }

    tevsim::State *sim = nullptr;
    // The program's own controller: the dialogs work on it.
    DeviceController &controller = g_deviceController;

private:
    static int16_t KeyState(int key) { return keys().held.count(key) ? int16_t(-128) : 0; }
    static int16_t AsyncKeyState(int key) { return keys().heldNow.count(key) ? int16_t(-32768) : 0; }
    static void Pause(uint32_t ms) { events().emplace_back(tevsim::state().record.writes.size(), ms); }
    static void ClientSize(void *, int32_t *width, int32_t *height)
    {
        *width = client().width;
        *height = client().height;
    }
    static int32_t StatusBarHeight() { return client().statusBar; }
    static void ShowStatus(const char *text) { statusLines().push_back(text); }

    int32_t savedModes[3] = {};
    InputOptions savedOptions{};

protected:
    // The program's own platform calls and status bar, as they were before the test.
    InputPlatform savedPlatform{};
    InputStatusBar savedStatusBar{};
    void (*savedVideoRect)(void *, InputRect *) = nullptr;
};

}  // namespace inputtest
