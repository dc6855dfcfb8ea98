// The settings file "vistrel.cfg": every key it has, read at start-up and partly written at close.
#include "capture.h"
#include "input.h"
#include "shell.h"
#include "support.h"
#include "target_layout.h"

#include <algorithm>

namespace {

const char kMouseSetting[] = "MouseSetting";
const char kKeyboard[] = "Keyboard";
const uint32_t kDefaultTypeDelayMs = 100;

}  // namespace

// Capture settings come first, then the mouse modes, each defaulting to on when the key is
// missing, then the keyboard options, where Rollover alone defaults to off.
void ReadSettings(HvConfig &settings, const char *programDirectory)
{
    ReadCaptureSettings(settings, programDirectory);
    SetAbsoluteMode(settings.GetInt(kMouseSetting, "AbsoluteMode", 1));
    SetMapToVideo(settings.GetInt(kMouseSetting, "MapToVideo", 1));
    SetInputOptions(InputOptions{settings.GetInt(kKeyboard, "NoStuckInput", 1), settings.GetInt(kKeyboard, "EveryKey", 1),
                                 settings.GetInt(kKeyboard, "Rollover", 0)});
    // Outside its range the nearest end: 0 would send a USB keyboard's reports faster than it can.
    SetTypeDelayMs(uint32_t(std::min(std::max(settings.GetInt(kKeyboard, "TypeDelayMs", int(kDefaultTypeDelayMs)),
                                              int(kMinTypeDelayMs)),
                                     int(kMaxTypeDelayMs))));
    char osName[32], layout[32];
    settings.GetString(kKeyboard, "TargetOs", "windows", osName, sizeof osName);
    // The system starts as Windows, the fallback the log message names when the stored name is not
    // one TargetOsOfName knows.
    TargetOs os = TargetOs::Windows;
    if (!TargetOsOfName(osName, &os))
        g_log.Log(4, "no target system %s, typing for windows", osName);
    settings.GetString(kKeyboard, "TargetLayout", "us", layout, sizeof layout);
    // A layout the chosen system lacks falls back to "us" on that same system; that second
    // selection's result is not checked.
    if (!SelectTarget(os, layout)) {
        SelectTarget(os, "us");
        g_log.Log(4, "no target layout %s, typing for us", layout);
    }
}

// Only the capture settings and AbsoluteMode are written here; the target keyboard is written when
// it is picked from the menu.
void WriteSettings(HvConfig &settings)
{
    WriteCaptureSettings(settings);
    settings.WriteInt(kMouseSetting, "AbsoluteMode", AbsoluteMode());
}

// Runs only while Devices/ReopenLast is nonzero, which it is by default. It reselects the stored
// video and audio devices, then opens TEV if present.
void ReopenLast(HWND window, HvConfig &settings)
{
    if (!settings.GetInt("Devices", "ReopenLast", 1))
        return;
    const PickedDevices picked = ReadPickedDevices(settings);
    ReselectDevices(picked.video, picked.audio);
    OpenTevIfPresent(window, 0, 0);
}
