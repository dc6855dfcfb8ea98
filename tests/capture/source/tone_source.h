// The test audio source: a live source whose capture pin sends a tone burst once a second of
// stream time, where the test video source draws each frame whose number is a multiple of its
// frame rate, so a recording's sync can be judged from the file alone.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>

// {6B0F1A52-3C8E-4D7A-9E21-5A4C7D3B9F20}
extern const CLSID CLSID_VistrelTestToneSource;
inline constexpr wchar_t kTestToneSourceName[] = L"Vistrel Test Tone";

// 16-bit mono PCM, in blocks of 10 ms stamped with their stream time.
constexpr DWORD kToneSampleRate = 48000;
constexpr REFERENCE_TIME kToneBlock = 100000;
// A 1 kHz burst of 100 ms starting at each whole second; silence between.
constexpr DWORD kToneFrequency = 1000;
constexpr DWORD kToneBurstSamples = kToneSampleRate / 10;

// Sample number n of the stream (0 at the run's start).
int16_t ToneSample(int64_t n);
// The pin's one media type, to be freed with FreeMediaType.
HRESULT MakeToneMediaType(AM_MEDIA_TYPE &type);
IBaseFilter *NewToneSource();
