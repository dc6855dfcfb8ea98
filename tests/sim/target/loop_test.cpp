// The whole loop in the real main window: keys and the mouse made by the platform (SendInput)
// reach the simulated target through the simulated TEV, and the preview's frames, read back at
// the frame tap from their pixels alone, show what the target made of them.
#include "keycode_store.h"
#include "loop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace looptest;

// The real main window, wider than the picture so that it is pillarboxed, with a TEV session on
// the simulated target and the test source's preview showing it.
class TargetLoop : public testing::Test {
protected:
    static void SetUpTestSuite() { registered = MainWindowWithTestSource(); }

    void SetUp() override
    {
        ASSERT_EQ(S_OK, registered);
        g_absoluteMode = 1;
        g_switchOs = 0;
        g_mapToVideo = 1;
        g_capture.keepAspect = 1;
        g_capture.useFrameRate = 0;  // the source's own rate, the target's
        ASSERT_NO_FATAL_FAILURE(Show(simtarget::Settings(), kThirtyFps));
        SetForegroundWindow(g_mainWindow);
        SetFocus(g_mainWindow);
    }

    // A fresh target, shown pillarboxed.
    void Show(const simtarget::Settings &settings, int64_t frameInterval)
    {
        ASSERT_TRUE(looptest::ShowTarget(settings, frameInterval));
        ASSERT_TRUE(VideoLeavesBars());
    }

    void TearDown() override
    {
        ReleaseCapture();
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
        if (g_capture.videoDevice)
            SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
        g_absoluteMode = 1;
    }

    // Where a point of the client area falls on the target's screen, the picture being the whole
    // screen: the target pixel the local pixel shows.
    static POINT TargetPixel(POINT client, const VideoRect &video, const simtarget::Settings &target)
    {
        return {LONG(int64_t(client.x - video.left) * target.width / video.width),
                LONG(int64_t(client.y - video.top) * target.height / video.height)};
    }

    static inline HRESULT registered = E_FAIL;
};

TEST_F(TargetLoop, TypedTextAppearsInTheFrames)
{
    struct Case {
        const char *name;
        std::string typed;
        std::vector<std::string> rows;  // the last rows written
    } cases[] = {
        {"letters, a capital and punctuation", "Hello, target!", {"Hello, target!"}},
        {"Backspace takes the last character back", "abx\bc", {"abc"}},
        {"Enter starts a new line", "one\ntwo", {"one", "two"}},
        {"the shifted symbols", "~!@#$%^&*()_+{}|:\"<>?", {"~!@#$%^&*()_+{}|:\"<>?"}},
        {"the unshifted symbols and digits", "`1234567890-=[]\\;',./", {"`1234567890-=[]\\;',./"}},
    };
    for (const Case &c : cases) {
        Type("\n" + c.typed);
        const simtarget::Reading shown =
            AwaitFrame([&](const simtarget::Reading &r) { return EndsWith(Written(r), c.rows); });
        EXPECT_TRUE(EndsWith(Written(shown), c.rows)) << c.name << ": the frames show " << Shown(shown);
    }
}

TEST_F(TargetLoop, KeyCodeTypedThroughItsShortcutAppears)
{
    inputtest::StoreKeycodes({{1, 1, 'K', "code: 42!"}});
    SetTypeDelayMs(5);
    Type("\n");
    Key(VK_LCONTROL, true);
    Key(VK_LMENU, true);
    Key('K', true);
    Key('K', false);
    Key(VK_LMENU, false);
    Key(VK_LCONTROL, false);
    const std::vector<std::string> want = {"code: 42!"};
    const simtarget::Reading shown =
        AwaitFrame([&](const simtarget::Reading &r) { return EndsWith(Written(r), want); }, kKeycodeWait);
    SetTypeDelayMs(100);
    EXPECT_TRUE(EndsWith(Written(shown), want)) << "the frames show " << Shown(shown);
}

// With MapToVideo and the picture pillarboxed, the target's pointer lands on the target pixel
// that the local pixel under the pointer shows: at the picture's corners and inside it.
TEST_F(TargetLoop, AbsoluteMoveBringsTheTargetPointerUnderTheLocalOne)
{
    const VideoRect video = DisplayedVideoRect();
    ASSERT_GT(video.left, 0) << "the picture is not pillarboxed";
    const simtarget::Settings target;
    const POINT points[] = {
        {video.left + video.width / 2, video.top + video.height / 2},
        {video.left, video.top},
        {video.left + video.width - 1, video.top + video.height - 1},
        {video.left + 37, video.top + video.height - 20},
        {video.left + video.width - 5, video.top + 61},
    };
    for (const POINT &point : points) {
        const POINT local = MoveTo(point);
        const POINT want = TargetPixel(local, video, target);
        auto under = [&](const simtarget::Reading &r) {
            return r.pointerSeen && std::abs(r.pointerX - want.x) <= 1 && std::abs(r.pointerY - want.y) <= 1;
        };
        const simtarget::Reading shown = AwaitFrame(under);
        EXPECT_TRUE(under(shown)) << "local (" << local.x << ", " << local.y << ") wants target (" << want.x
                                  << ", " << want.y << "), the frames show (" << shown.pointerX << ", "
                                  << shown.pointerY << ")";
    }
}

// In relative mode a drag with the left button moves the target's pointer by the movement
// scaled as the client area's width is to 1536 counts and its height to 1280, the button held
// meanwhile.
TEST_F(TargetLoop, RelativeDragMovesTheTargetPointerByTheScaledAmount)
{
    g_absoluteMode = 0;
    SendMessageA(g_mainWindow, WM_COMMAND, ID_DEV_MOUSE_TO_ZERO, 0);
    const simtarget::Reading zero = AwaitFrame([](const simtarget::Reading &r) {
        return r.pointerSeen && r.pointerX == 0 && r.pointerY == 0;
    });
    ASSERT_TRUE(zero.pointerSeen && zero.pointerX == 0 && zero.pointerY == 0);

    RECT client;
    GetClientRect(g_mainWindow, &client);
    const int32_t width = client.right, height = client.bottom - 10;
    // Where the relative reports of each local move put the target's pointer: each sends the
    // change of the position on a 0 to 65536 scale as 1536 counts across and 1280 down, from the
    // top-left corner, where "Mouse To Zero" left both.
    POINT last = {0, 0}, want = {0, 0};
    auto follow = [&](POINT at) {
        const POINT now = {LONG(double(at.x) / width * 65536), LONG(double(at.y) / height * 65536)};
        want.x += (now.x - last.x) * 1536 / 65535;
        want.y += (now.y - last.y) * 1280 / 65535;
        last = now;
    };
    auto reached = [&](const simtarget::Reading &r, uint8_t buttons) {
        return r.pointerSeen && std::abs(r.pointerX - want.x) <= 1 && std::abs(r.pointerY - want.y) <= 1 &&
               r.buttons == buttons;
    };
    auto describe = [&](const simtarget::Reading &r) {
        return "wants (" + std::to_string(want.x) + ", " + std::to_string(want.y) + "), the frames show (" +
               std::to_string(r.pointerX) + ", " + std::to_string(r.pointerY) + ") with buttons " +
               std::to_string(r.buttons);
    };

    const POINT start = MoveTo({40, 20});
    follow(start);
    const POINT before = want;
    simtarget::Reading shown = AwaitFrame([&](const simtarget::Reading &r) { return reached(r, 0); });
    ASSERT_TRUE(reached(shown, 0)) << describe(shown);

    Button(MOUSEEVENTF_LEFTDOWN);
    POINT at = start;
    for (int step = 1; step <= 6; ++step)
        follow(at = MoveTo({start.x + 9 * step, start.y + 4 * step}));
    shown = AwaitFrame([&](const simtarget::Reading &r) { return reached(r, 0x01); });
    EXPECT_TRUE(reached(shown, 0x01)) << describe(shown);
    Button(MOUSEEVENTF_LEFTUP);
    shown = AwaitFrame([&](const simtarget::Reading &r) { return reached(r, 0); });
    EXPECT_TRUE(reached(shown, 0)) << describe(shown);
    // The drag went the way the hand did, by more than a few pixels.
    EXPECT_GT(want.x - before.x, 40);
    EXPECT_GT(want.y - before.y, 20);
}

// Only absolute moves, without a button: no key, no press.
bool OnlyMoves(const std::vector<tevsim::Bytes> &reports)
{
    return std::all_of(reports.begin(), reports.end(),
                       [](const tevsim::Bytes &r) { return r.size() > 1 && r[0] == 0x10 && r[1] == 0; });
}

// Against the target with each capture delay and frame rate, the median is the delay plus half a
// frame interval (the wait for the next frame), give or take a frame interval and 5 ms; the
// pointer ends where the local pointer had put it, and only moves were sent.
TEST_F(TargetLoop, MeasureLatencyFindsTheCaptureDelay)
{
    const struct {
        int delayMs, framesPerSecond;
    } cases[] = {{0, 30}, {50, 30}, {120, 30}, {0, 60}, {50, 60}, {120, 60}};
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.delayMs) + " ms at " + std::to_string(c.framesPerSecond) + " fps";
        simtarget::Settings settings;
        settings.delayMicros = c.delayMs * 1000;
        // Rounded up: the source takes no shorter interval than 60 frames a second's.
        ASSERT_NO_FATAL_FAILURE(Show(settings, (10000000 + c.framesPerSecond - 1) / c.framesPerSecond)) << name;
        const VideoRect video = DisplayedVideoRect();
        // Off the point first: the pointer already there would not move, and the fresh target
        // would not hear of it.
        const POINT point = {video.left + video.width / 5, video.top + video.height / 4};
        MoveTo({point.x + 3, point.y});
        const POINT want = TargetPixel(MoveTo(point), video, settings);
        auto under = [&](const simtarget::Reading &r) {
            return r.pointerSeen && std::abs(r.pointerX - want.x) <= 1 && std::abs(r.pointerY - want.y) <= 1;
        };
        const simtarget::Reading before = AwaitFrame(under);
        ASSERT_TRUE(under(before)) << name;
        auto home = [&](const simtarget::Reading &r) {
            return r.pointerSeen && r.pointerX == before.pointerX && r.pointerY == before.pointerY;
        };

        const Measured measured = MeasureLatencyNow();
        double median = -1, interval = -1;
        const size_t at = measured.text.find("median ");
        ASSERT_NE(std::string::npos, at) << name << ": " << measured.text;
        ASSERT_EQ(1, sscanf(measured.text.c_str() + at, "median %lf", &median)) << measured.text;
        const size_t intervalAt = measured.text.find("frame interval ");
        ASSERT_NE(std::string::npos, intervalAt) << measured.text;
        ASSERT_EQ(1, sscanf(measured.text.c_str() + intervalAt, "frame interval %lf", &interval)) << measured.text;
        EXPECT_NEAR(1000.0 / c.framesPerSecond, interval, 0.1) << name;
        EXPECT_NEAR(c.delayMs + interval / 2, median, interval + 5) << name << ": " << measured.text;
        EXPECT_TRUE(OnlyMoves(measured.reports)) << name;
        EXPECT_TRUE(home(AwaitFrame(home))) << name << ": the pointer was not put back";
    }
}

// Where it cannot work it says what to try, and leaves the pointer as it was.
TEST_F(TargetLoop, MeasureLatencySaysWhatToTry)
{
    const char notReady[] = "Measure Latency moves the target's pointer in absolute mode: open the TEV (TEV > Open), "
                            "turn on TEV > Absolute Mode, then try again.";
    const char noChange[] = "Measure Latency saw no change where the target's pointer was sent within 1 s. Make sure "
                            "the target shows its pointer (not hidden, not a text-mode screen) and that the preview "
                            "shows the target's screen, then try again.";
    g_absoluteMode = 0;
    Measured measured = MeasureLatencyNow();
    EXPECT_EQ(notReady, measured.text);
    EXPECT_TRUE(measured.reports.empty());
    g_absoluteMode = 1;

    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
    measured = MeasureLatencyNow();
    EXPECT_EQ(notReady, measured.text);

    // A target whose picture comes later than the meter waits.
    simtarget::Settings late;
    late.delayMicros = 1500000;
    ASSERT_NO_FATAL_FAILURE(Show(late, kThirtyFps));
    const VideoRect video = DisplayedVideoRect();
    MoveTo({video.left + 10, video.top + 10});
    const tevsim::Bytes last = tevsim::request_of(tevsim::state().record.writes.size() - 1);
    measured = MeasureLatencyNow();
    EXPECT_EQ(noChange, measured.text);
    ASSERT_FALSE(measured.reports.empty());
    EXPECT_TRUE(OnlyMoves(measured.reports));
    EXPECT_EQ(last, measured.reports.back()) << "the pointer is not put back";
}

}  // namespace
