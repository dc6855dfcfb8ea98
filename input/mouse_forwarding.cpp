// Mouse forwarding: buttons, wheel, absolute and relative moves, and the two mouse tests.
#include "input.h"
#include "input_jobs.h"
#include "input_modes.h"
#include "key_tables.h"
#include "mouse_math.h"
#include "support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const unsigned kLogLevel = 4;
const int32_t kBottomMargin = 10;   // the client area's bottom pixels are not video
const int32_t kRelativeWidth = 1536;  // counts across the full client width
const int32_t kRelativeHeight = 1280;
const int32_t kRelativeScale = 65536;
const int32_t kRelativeDivisor = 65535;
const int kToZeroReports = 10;
const int8_t kToZeroStep = -127;
const uint16_t kAbsoluteZeroX = 10;
const int kTestPoints = 100;
const int kTestSteps = 1000;
const uint32_t kTestPauseMs = 1000;

int32_t NoStatusBar()
{
    return 0;
}

void NoStatusText(const char *)
{
}

std::string StatusText(const char *format, ...) HV_PRINTF(1, 2);
std::string StatusText(const char *format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

JobStep AbsoluteStep(uint16_t x, uint16_t y, uint32_t pauseMs, std::string status)
{
    return JobStep{JobStep::kMouseAbsolute, {0, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0}, pauseMs,
                   0, std::move(status)};
}

// The client area as mouse forwarding measures it, and a pointer position clamped to it.
struct Area {
    int32_t width, height;  // height without the bottom margin
    int32_t lowest;         // the last row above the status bar
};

// Subtracts the 10-pixel bottom margin from the client height, then the status bar's height for
// the lowest row: a 800x610 client area with a 20-pixel bar gives width 800, height 600 and lowest
// 580.
bool Measure(void *window, Area *area)
{
    int32_t width = 0, height = 0;
    g_inputPlatform.clientSize(window, &width, &height);
    area->width = width;
    area->height = height - kBottomMargin;
    area->lowest = area->height - g_inputStatusBar.height();
    // A window without a client area (minimised, or smaller than the margin) has nothing to scale by.
    return area->width > 0 && area->height > 0;
}

// The low word of lparam is x and the high word is y, both read as signed 16-bit values, so a
// pointer left of or above the window clamps to 0. x may reach width itself, not width - 1; y
// stops at the last row above the status bar.
void Clamp(const Area &area, intptr_t lparam, int32_t *x, int32_t *y)
{
    *x = int16_t(lparam & 0xFFFF);
    *y = int16_t((lparam >> 16) & 0xFFFF);
    if (*x < 0)
        *x = 0;
    if (*x > area.width)
        *x = area.width;
    if (*y < 0)
        *y = 0;
    if (*y > area.lowest)
        *y = area.lowest;
}

// AbsoluteCoordinate and VideoCoordinate divide 65536 by this, so absolute coordinates span 0 to
// 65535 with g_switchOs set and 0 to 32767 without it.
int32_t Divisor()
{
    return g_switchOs ? 1 : 2;
}

// The default video rectangle is the whole client area above the status bar; unlike Measure, it
// keeps the bottom margin.
void ClientAboveStatusBar(void *window, InputRect *rect)
{
    int32_t width = 0, height = 0;
    g_inputPlatform.clientSize(window, &width, &height);
    *rect = InputRect{0, 0, width, height - g_inputStatusBar.height()};
}

// An absolute move: the pointer as clamped, the measures it was scaled by, its fractions of them
// and the coordinates sent.
struct AbsoluteMove {
    int32_t x, y, width, height;
    double fx, fy;
    uint16_t X, Y;
};

// Scaled from the client area as the classic console does; false without a client area.
bool ClassicMove(void *window, intptr_t lparam, AbsoluteMove *move)
{
    Area area;
    if (!Measure(window, &area))
        return false;
    Clamp(area, lparam, &move->x, &move->y);
    move->width = area.width;
    move->height = area.height;
    // x may equal the width, giving fraction 1: with divisor 2, x 800 of 800 gives 32768, and x
    // 400 gives 16384.
    move->fx = double(move->x) / area.width;
    move->fy = double(move->y) / area.height;
    move->X = AbsoluteCoordinate(move->fx, Divisor());
    move->Y = AbsoluteCoordinate(move->fy, Divisor());
    return true;
}

int32_t ClampTo(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

// Scaled from the video rectangle, a pointer over a bar or outside held at its edge; false
// while no video rectangle has a size.
bool MoveOverVideo(void *window, intptr_t lparam, AbsoluteMove *move)
{
    InputRect video{};
    g_inputVideoRect(window, &video);
    if (video.width <= 0 || video.height <= 0)
        return false;
    // A pointer left of the video, say x 50 with the video at left 100 and width 640, is held at
    // offset 0 and sent as 0; x 739 or beyond becomes offset 639 and, with divisor 2, 32767.
    move->x = ClampTo(int16_t(lparam & 0xFFFF), video.left, video.left + video.width - 1);
    move->y = ClampTo(int16_t((lparam >> 16) & 0xFFFF), video.top, video.top + video.height - 1);
    move->width = video.width;
    move->height = video.height;
    // fx and fy only feed the log line, so they run from 0 to 1 over the first to last pixel.
    move->fx = video.width > 1 ? double(move->x - video.left) / (video.width - 1) : 0;
    move->fy = video.height > 1 ? double(move->y - video.top) / (video.height - 1) : 0;
    move->X = VideoCoordinate(move->x - video.left, video.width, Divisor());
    move->Y = VideoCoordinate(move->y - video.top, video.height, Divisor());
    return true;
}

}  // namespace

// Until the shell sets them, the status bar has height 0 and shows nothing, and moves map to the
// video rectangle.
InputStatusBar g_inputStatusBar = {NoStatusBar, NoStatusText};
int32_t g_mapToVideo = 1;
void (*g_inputVideoRect)(void *window, InputRect *rect) = ClientAboveStatusBar;

void SetInputStatusBar(const InputStatusBar &bar)
{
    g_inputStatusBar = bar;
}

void SetMapToVideo(int32_t on)
{
    g_mapToVideo = on;
}

void SetInputVideoRect(void (*videoRect)(void *window, InputRect *rect))
{
    g_inputVideoRect = videoRect;
}

int32_t DeviceController::SendMouse()
{
    // mouse_dirty is set before the send, so it records an attempted report even when sending
    // fails.
    mouse_dirty = true;
    return Sent(tev_mouse_hid(handle, mouse_report));
}

void DeviceController::ReleaseButtons()
{
    // Acts only with a device, the noStuckInput option on and a button bit set in byte 1 of the
    // report.
    if (!handle || !g_inputOptions.noStuckInput || !mouse_report[1])
        return;
    PressButtons(0);
    mouse_dirty = false;  // nothing is held any more
}

int32_t DeviceController::PressButtons(uint8_t buttons)
{
    // Clearing the whole report means a press or release carries no motion and no wheel turn.
    memset(mouse_report, 0, kReportSize);
    mouse_report[1] = buttons;
    return SendMouse();
}

int32_t DeviceController::HandleMouse(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Returns -1 only without a device; once a message is handled, the result is 0 whatever the
    // sends gave.
    if (!handle) {
        g_log.Log(kLogLevel, "error in handle mouse hid");
        return -1;
    }
    switch (message) {
    case kMsgMouseMove:
        if (g_absoluteMode)
            MoveAbsolute(window, lparam);
        else
            MoveRelative(window, lparam);
        break;
    case kMsgLButtonDown:
        PressButtons(kButtonLeft);
        g_log.Log(kLogLevel, "MICE BUTTON STATUS %d", mouse_report[1]);
        SendMouse();
        break;
    case kMsgLButtonDblClk:
        // Unlike PressButtons, this keeps the report's other bytes as they were.
        mouse_report[1] = kButtonLeft;
        SendMouse();
        break;
    case kMsgLButtonUp:
    case kMsgRButtonUp:
    case kMsgMButtonUp:  // or the middle button would stay down on the target
        PressButtons(0);
        break;
    case kMsgRButtonDown:
    case kMsgRButtonDblClk:
        PressButtons(kButtonRight);
        break;
    case kMsgMButtonDown:
    case kMsgMButtonDblClk:
        PressButtons(kButtonMiddle);
        break;
    case kMsgMouseWheel: {
        memset(mouse_report, 0, kReportSize);
        // Only the sign of the wheel delta in wparam's high word counts: 240 and 120 both send 1,
        // -120 sends 0xFFFFFFFF, spread little-endian over bytes 4 to 7.
        int16_t turn = int16_t((wparam >> 16) & 0xFFFF);
        uint32_t wheel = turn > 0 ? 1u : turn < 0 ? 0xFFFFFFFFu : 0u;
        for (int i = 0; i < 4; ++i)
            mouse_report[4 + i] = uint8_t(wheel >> (8 * i));
        SendMouse();
        break;
    }
    case kCmdTestMouse: {
        memset(mouse_report, 0, kReportSize);
        InputJob job;
        if (g_absoluteMode)
            AddTestMouseAbsolute(window, job);
        else
            AddTestMouseRelative(window, job);
        AddMoveToZero(job.steps);
        // Cancelled, the test still ends where it would have ended.
        AddMoveToZero(job.onCancel);
        RunInputJob(handle, std::move(job));
        break;
    }
    case kCmdMouseToZero:
        MoveToZero(window);
        break;
    default:
        break;
    }
    return 0;
}

void DeviceController::MoveAbsolute(void *window, intptr_t lparam)
{
    AbsoluteMove move;
    if (!(g_mapToVideo ? MoveOverVideo(window, lparam, &move) : ClassicMove(window, lparam, &move)))
        return;
    Sent(tev_mouse_hid_abs(handle, 0, move.X, move.Y, 0));
    // RestoreAbsolute resends the coordinates saved here.
    last_abs_x = move.X;
    last_abs_y = move.Y;
    g_log.Log(kLogLevel, "x %f, y %f", move.fx, move.fy);  // after the report, which it would only delay
    g_inputStatusBar.show(
        StatusText("(%d, %d) -> (%d, %d)  W = %d  H = %d", move.x, move.y, move.X, move.Y, move.width, move.height).c_str());
}

int32_t DeviceController::PlaceAbsolute(uint16_t x, uint16_t y)
{
    return handle ? Sent(tev_mouse_hid_abs(handle, 0, x, y, 0)) : -1;
}

int32_t DeviceController::RestoreAbsolute()
{
    if (!handle)
        return -1;
    // A negative last_abs_x means no absolute move has been sent, and then nothing is sent.
    return last_abs_x < 0 ? 0 : PlaceAbsolute(uint16_t(last_abs_x), uint16_t(last_abs_y));
}

void DeviceController::MoveRelative(void *window, intptr_t lparam)
{
    Area area;
    if (!Measure(window, &area))
        return;
    int32_t x, y;
    Clamp(area, lparam, &x, &y);
    // Positions are scaled to 0 to 65536 before differencing. In a client area 800 wide, x from
    // 200 to 600 moves px from 16384 to 49152, so dx = 32768 x 1536 / 65535 = 768, sent as six
    // steps of 127 and one of 6.
    int32_t px = int32_t(double(x) / area.width * kRelativeScale);
    int32_t py = int32_t(double(y) / area.height * kRelativeScale);
    int32_t dx = (px - last_x) * kRelativeWidth / kRelativeDivisor;
    int32_t dy = (py - last_y) * kRelativeHeight / kRelativeDivisor;
    MouseStep steps[kMaxMouseSteps];
    size_t count = SplitRelativeMove(dx, dy, steps);
    for (size_t i = 0; i < count; ++i) {
        mouse_report[2] = uint8_t(steps[i].x);
        mouse_report[3] = uint8_t(steps[i].y);
        SendMouse();
    }
    char text[64];
    // Only the last step's bytes reach the log and status bar.
    snprintf(text, sizeof text, "x_move = %d, y_move = %d", mouse_report[2], mouse_report[3]);
    g_log.Log(kLogLevel, "%s", text);
    g_inputStatusBar.show(text);
    // The new position is kept as the base of the next difference, in the 0 to 65536 scale.
    last_x = px;
    last_y = py;
}

void DeviceController::AddMoveToZero(std::vector<JobStep> &steps)
{
    if (g_absoluteMode) {
        // In absolute mode one placement, with no pause, ends the move; the status text reports
        // (0, 0).
        steps.push_back(AbsoluteStep(kAbsoluteZeroX, 0, 0, StatusText("ABS MODE TO ZERO (%d, %d)", 0, 0)));
        return;
    }
    memset(mouse_report + 4, 0, 4);
    // Ten reports of -127 on each axis move the pointer 1270 counts up and left; byte 1 keeps
    // whatever buttons the report holds.
    mouse_report[2] = uint8_t(kToZeroStep);
    mouse_report[3] = uint8_t(kToZeroStep);
    JobStep step = {JobStep::kMouse, {}, 0, 0, StatusText("REL MODE TO ZERO (%d, %d) ", mouse_report[2], mouse_report[3])};
    memcpy(step.report, mouse_report, kReportSize);
    steps.insert(steps.end(), kToZeroReports, step);
    mouse_dirty = true;
    // The next relative move is measured from the top-left corner the reports drove to.
    last_x = 0;
    last_y = 0;
}

void DeviceController::MoveToZero(void *)
{
    InputJob job;
    AddMoveToZero(job.steps);
    RunInputJob(handle, std::move(job));
}

void DeviceController::AddTestMouseAbsolute(void *window, InputJob &job)
{
    Area area;
    if (!Measure(window, &area))
        return;
    // One hundred points along the diagonal, point k at (k + 1) steps: an 800-wide area gives
    // stepX 8, so X[0] is the coordinate of pixel 8.
    int32_t stepX = area.width / kTestPoints;
    int32_t stepY = area.height / kTestPoints;
    uint16_t X[kTestPoints], Y[kTestPoints];
    for (int k = 0; k < kTestPoints; ++k) {
        X[k] = AbsoluteCoordinate(double((k + 1) * stepX) / area.width, Divisor());
        Y[k] = AbsoluteCoordinate(double((k + 1) * stepY) / area.height, Divisor());
    }
    for (int s = 1; s <= kTestSteps; ++s) {
        // s runs 1 to 1000, so the points start at X[1] and reach X[0] at s 100, cycling ten times
        // with a 1000 ms pause each.
        int i = s % kTestPoints;
        job.steps.push_back(
            AbsoluteStep(X[i], Y[i], kTestPauseMs, StatusText("MOUSE TEST MOD mouse place target(%d, %d)", X[i], Y[i])));
    }
}

void DeviceController::AddTestMouseRelative(void *window, InputJob &job)
{
    Area area;
    Measure(window, &area);  // steps of 0 in a window without a client area, still harmless
    // The per-report step is the width divided by 100, narrowed to a signed byte: 8 for a width of
    // 800.
    int8_t stepX = int8_t(uint8_t(area.width / kTestPoints));
    int8_t stepY = int8_t(uint8_t(area.height / kTestPoints));
    for (int s = 1; s <= kTestSteps; ++s) {
        memset(mouse_report + 4, 0, 4);
        // Every hundredth report is preceded by the move to zero, and then carries no motion
        // itself, so each run of 99 diagonal steps starts from the corner.
        if (s % kTestPoints == 0) {
            AddMoveToZero(job.steps);
            mouse_report[2] = mouse_report[3] = 0;
        } else {
            mouse_report[2] = uint8_t(stepX);
            mouse_report[3] = uint8_t(stepY);
        }
        JobStep step = {JobStep::kMouse, {}, kTestPauseMs, 0,
                        StatusText("MOUSE TEST MOD RELATIVE MOD mouse place move to (%d, %d)", mouse_report[2],
                                   mouse_report[3])};
        memcpy(step.report, mouse_report, kReportSize);
        job.steps.push_back(step);
        mouse_dirty = true;
    }
}

// Unlike kCmdTestMouse, these two run the test without a move to zero after it or on cancel.
void DeviceController::TestMouseAbsolute(void *window)
{
    InputJob job;
    AddTestMouseAbsolute(window, job);
    RunInputJob(handle, std::move(job));
}

void DeviceController::TestMouseRelative(void *window)
{
    InputJob job;
    AddTestMouseRelative(window, job);
    RunInputJob(handle, std::move(job));
}
