// Capture's keys of the settings file "vistrel.cfg": read at start-up, partly written at close,
// the devices last picked written at each pick.
#include "capture.h"
#include "capture_internal.h"
#include "win32_support.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

const char kCaptureConfig[] = "CaptureConfig";
const char kDevices[] = "Devices";
const char kVideoDevice[] = "VideoDevice";
const char kAudioDevice[] = "AudioDevice";
const int kDefaultFrameDuration = 666667;  // 100 ns units: 14.99 frames a second
const double kFallbackFrameRate = 15;

// A path kept in the settings file, as UTF-8 in a buffer that cuts a longer one.
template <size_t size>
void ReadPath(HvConfig &settings, const char *section, const char *key, const char *defaultPath, char (&path)[size])
{
    char stored[kHvPathSize];
    settings.GetString(section, key, hv::StoredPathText(defaultPath).c_str(), stored, sizeof stored);
    snprintf(path, size, "%s", hv::PathFromStoredText(stored).c_str());
}

// A device's display name as the settings file keeps it, as a path is kept.
std::wstring ReadDeviceName(HvConfig &settings, const char *key)
{
    char stored[kHvPathSize];
    settings.GetString(kDevices, key, "", stored, sizeof stored);
    return hv::ToWide(hv::PathFromStoredText(stored), CP_UTF8);
}

std::string StoredDeviceName(IMoniker *device)
{
    return hv::StoredPathText(hv::FromWide(DeviceDisplayName(device), CP_UTF8));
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

void ReadCaptureSettings(HvConfig &settings, const char *programDirectory)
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
    ReadPath(settings, "CaptureSection", "TempCaptureFile", file, g_capture.captureFile);
}

void WriteCaptureSettings(HvConfig &settings)
{
    settings.WriteString(kCaptureConfig, "CaptureFolder", hv::StoredPathText(g_capture.captureFolder).c_str());
    settings.WriteInt(kCaptureConfig, "CaptureAudio", 1);
    settings.WriteInt(kCaptureConfig, "UseFrameRate", g_capture.useFrameRate);
}

PickedDevices ReadPickedDevices(HvConfig &settings)
{
    return {ReadDeviceName(settings, kVideoDevice), ReadDeviceName(settings, kAudioDevice)};
}

void SavePickedDevices()
{
    const std::string video = StoredDeviceName(g_capture.videoDevice.Get());
    const std::string audio = StoredDeviceName(g_capture.audioDevice.Get());
    // A key without a device is removed.
    const HvConfigChange changes[] = {{kDevices, kVideoDevice, video.empty() ? nullptr : video.c_str()},
                                      {kDevices, kAudioDevice, audio.empty() ? nullptr : audio.c_str()}};
    if (!g_settings.WriteChanges(changes, std::size(changes)))
        g_log.Log(4, "devices picked not kept in vistrel.cfg");
}
