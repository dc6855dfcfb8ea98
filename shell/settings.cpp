// The settings file "vistrel.cfg": every key it has, read at start-up and partly written at close.
#include "capture.h"
#include "input.h"
#include "shell.h"
#include "support.h"
#include "target_layout.h"
#include "win32_support.h"

#include <algorithm>
#include <cstdio>

namespace {

const char kCaptureConfig[] = "CaptureConfig";
const char kMouseSetting[] = "MouseSetting";
const char kKeyboard[] = "Keyboard";
const int kDefaultFrameDuration = 666667;  // 100 ns units: 14.99 frames a second
const double kFallbackFrameRate = 15;
const uint32_t kDefaultTypeDelayMs = 100;

// A path kept in the settings file, as UTF-8 in a buffer that cuts a longer one.
template <size_t size>
void ReadPath(HvConfig &settings, const char *section, const char *key, const char *defaultPath, char (&path)[size])
{
    char stored[kHvPathSize];
    settings.GetString(section, key, hv::StoredPathText(defaultPath).c_str(), stored, sizeof stored);
    snprintf(path, size, "%s", hv::PathFromStoredText(stored).c_str());
}

}  // namespace

double FrameRateFromDuration(int duration)
{
    if (duration <= 0)
        return kFallbackFrameRate;
    // Truncated toward zero to two decimals.
    double rate = double(int64_t(10000000.0 / duration * 100)) / 100;
    return rate > 0 ? rate : kFallbackFrameRate;
}

void ReadSettings(HvConfig &settings, const char *programDirectory)
{
    char folder[kHvPathSize], file[kHvPathSize];
    snprintf(folder, sizeof folder, "%s%s", programDirectory, "\\Videos");
    snprintf(file, sizeof file, "%s%s", folder, "\\tmp");

    g_capture.captureCC = settings.GetInt("tamsel", "CaptureCC", 0);
    g_capture.masterStream = settings.GetInt("ShowStreamConfig", "MasterStream", 0);
    g_capture.useFrameRate = settings.GetInt(kCaptureConfig, "UseFrameRate", 15);
    g_capture.frameRate = FrameRateFromDuration(settings.GetInt(kCaptureConfig, "FrameRate", kDefaultFrameDuration));
    g_capture.useTimeLimit = settings.GetInt(kCaptureConfig, "UseTimeLimit", 0);
    g_capture.timeLimit = uint32_t(settings.GetInt(kCaptureConfig, "TimeLimit", 0));
    g_capture.captureAudio = settings.GetInt(kCaptureConfig, "CaptureAudio", 1);
    ReadPath(settings, kCaptureConfig, "CaptureFolder", folder, g_capture.captureFolder);
    g_capture.keepAspect = settings.GetInt(kCaptureConfig, "KeepAspect", 1);
    SetAbsoluteMode(settings.GetInt(kMouseSetting, "AbsoluteMode", 1));
    SetMapToVideo(settings.GetInt(kMouseSetting, "MapToVideo", 1));
    SetInputOptions(InputOptions{settings.GetInt(kKeyboard, "NoStuckInput", 1), settings.GetInt(kKeyboard, "EveryKey", 1),
                                 settings.GetInt(kKeyboard, "Rollover", 0)});
    // Outside its range the nearest end: 0 would send a USB keyboard's reports faster than it can.
    SetTypeDelayMs(uint32_t(std::min(std::max(settings.GetInt(kKeyboard, "TypeDelayMs", int(kDefaultTypeDelayMs)),
                                              int(kMinTypeDelayMs)),
                                     int(kMaxTypeDelayMs))));
    ReadPath(settings, "CaptureSection", "TempCaptureFile", file, g_capture.captureFile);
    char layout[32];
    settings.GetString("Keyboard", "TargetLayout", "us", layout, sizeof layout);
    if (!SelectTargetLayout(layout)) {
        SelectTargetLayout("us");
        g_log.Log(4, "no target layout %s, typing for us", layout);
    }
}

void WriteSettings(HvConfig &settings)
{
    settings.WriteString(kCaptureConfig, "CaptureFolder", hv::StoredPathText(g_capture.captureFolder).c_str());
    settings.WriteInt(kCaptureConfig, "CaptureAudio", 1);
    settings.WriteInt(kCaptureConfig, "UseFrameRate", g_capture.useFrameRate);
    settings.WriteInt(kMouseSetting, "AbsoluteMode", AbsoluteMode());
}
