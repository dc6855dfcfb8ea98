// The MPEG-2 demultiplexer's two outputs: their media types, format blocks and stream ids.
#include "mpeg2_path.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

using hv::ComPtr;

namespace {

// Main profile at main level, 720x480 at 29.97 frames a second: sequence header and extension.
const BYTE kSequenceHeader[] = {
    0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x09, 0xC4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
    0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
    0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
    0x18, 0x19, 0x1A, 0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E,
    0x1E, 0x1F, 0x1F, 0x21, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00,
};
// Values written into dwProfile and dwLevel by FillVideoFormat.
constexpr DWORD kMainProfile = 2;  // AM_MPEG2Profile_Main
constexpr DWORD kMainLevel = 2;    // AM_MPEG2Level_Main
// MPEG2VIDEOINFO declares dwSequenceHeader as a one-element array, so its offset is the size of
// the fixed part, and the real sequence header is appended at that offset rather than stored
// inside the struct.
constexpr size_t kVideoFixedSize = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
constexpr size_t kVideoFormatSize = kVideoFixedSize + sizeof kSequenceHeader;
// These asserts pin the layout: a sequence header of another length, or a different header
// declaration, stops the build instead of handing the demultiplexer a block of the wrong size.
static_assert(kVideoFormatSize == 218, "MPEG2VIDEOINFO with its sequence header");
static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "MPEG1WAVEFORMAT");

// The video format block: the fixed part of MPEG2VIDEOINFO followed by the sequence header.
void FillVideoFormat(BYTE (&block)[kVideoFormatSize])
{
    MPEG2VIDEOINFO info{};
    info.hdr.rcSource = {0, 0, 720, 480};
    info.hdr.dwBitRate = 4000000;
    // AvgTimePerFrame is in 100 ns units: 10,000,000 / 333667 ≈ 29.97 frames a second.
    info.hdr.AvgTimePerFrame = 333667;
    info.hdr.dwPictAspectRatioX = 4;
    info.hdr.dwPictAspectRatioY = 3;
    info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.hdr.bmiHeader.biWidth = 720;
    info.hdr.bmiHeader.biHeight = 480;
    info.hdr.bmiHeader.biXPelsPerMeter = 2000;
    info.hdr.bmiHeader.biYPelsPerMeter = 53031;
    info.dwStartTimeCode = 0x0006F498;
    info.cbSequenceHeader = sizeof kSequenceHeader;
    info.dwProfile = kMainProfile;
    info.dwLevel = kMainLevel;
    // Only the fixed part of info is copied. Its own one-element dwSequenceHeader is left out, and
    // the full header is copied right after it, with cbSequenceHeader giving the length.
    memcpy(block, &info, kVideoFixedSize);
    memcpy(block + kVideoFixedSize, kSequenceHeader, sizeof kSequenceHeader);
}

// MPEG-1 layer 2 audio, stereo, 48 kHz at 256 kbit/s.
MPEG1WAVEFORMAT AudioFormat()
{
    MPEG1WAVEFORMAT format{};
    format.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    format.wfx.nChannels = 2;
    format.wfx.nSamplesPerSec = 48000;
    // 256,000 bit/s divided by 8 gives these 32,000 bytes a second.
    format.wfx.nAvgBytesPerSec = 32000;
    format.wfx.nBlockAlign = 768;
    // cbSize counts the bytes past WAVEFORMATEX: 40 − 18 = 22.
    format.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
    format.fwHeadLayer = ACM_MPEG_LAYER2;
    format.dwHeadBitrate = 256000;
    format.fwHeadMode = ACM_MPEG_STEREO;
    format.fwHeadModeExt = 1;
    format.wHeadEmphasis = 1;
    format.fwHeadFlags = ACM_MPEG_ORIGINALHOME | ACM_MPEG_PROTECTIONBIT | ACM_MPEG_ID_MPEG1;
    return format;
}

// The type only points at the caller's format block and owns nothing. It must not be freed with
// DeleteMediaType, and the block must outlive the CreateOutputPin call that reads it. lSampleSize
// stays 0.
AM_MEDIA_TYPE OutputType(REFGUID major, REFGUID sub, REFGUID formatType, void *format, ULONG formatSize)
{
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = sub;
    type.bFixedSizeSamples = TRUE;
    type.formattype = formatType;
    type.cbFormat = formatSize;
    type.pbFormat = static_cast<BYTE *>(format);
    return type;
}

// The demultiplexer copies the type; the pin it makes carries the given stream id.
HRESULT CreateMappedOutput(IMpeg2Demultiplexer *demultiplexer, AM_MEDIA_TYPE &type, LPWSTR name, ULONG streamId)
{
    ComPtr<IPin> pin;
    HRESULT hr = demultiplexer->CreateOutputPin(&type, name, &pin);
    if (FAILED(hr))
        return hr;
    ComPtr<IMPEG2StreamIdMap> map;
    // The mapping is set on the pin after it is created, so a failure here returns its error with
    // the pin already made.
    hr = pin->QueryInterface(IID_IMPEG2StreamIdMap, reinterpret_cast<void **>(map.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    // The pin receives the payload of the elementary stream with this id; the substream filter
    // value and the data offset are both 0.
    return map->MapStreamId(streamId, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, 0);
}

}  // namespace

HRESULT SetupDemuxOutputs(ISampleCaptureGraphBuilder &builder, IBaseFilter *demultiplexer)
{
    if (!demultiplexer)
        return E_INVALIDARG;
    ComPtr<IMpeg2Demultiplexer> outputs;
    HRESULT hr = demultiplexer->QueryInterface(IID_IMpeg2Demultiplexer,
                                               reinterpret_cast<void **>(outputs.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;

    // Both format blocks live in this stack frame, which lasts across both CreateOutputPin calls.
    BYTE videoFormat[kVideoFormatSize];
    FillVideoFormat(videoFormat);
    AM_MEDIA_TYPE videoType = OutputType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, videoFormat,
                                         sizeof videoFormat);
    // The names are writable arrays because CreateOutputPin takes a non-const LPWSTR.
    wchar_t videoName[] = L"MpegVideo";
    // The video pin is made first; if it fails, the audio pin is never created.
    hr = CreateMappedOutput(outputs.Get(), videoType, videoName, builder.videoStreamId);
    if (FAILED(hr))
        return hr;

    MPEG1WAVEFORMAT audioFormat = AudioFormat();
    AM_MEDIA_TYPE audioType = OutputType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx, &audioFormat,
                                         sizeof audioFormat);
    wchar_t audioName[] = L"MpegAudio";
    return CreateMappedOutput(outputs.Get(), audioType, audioName, builder.audioStreamId);
}
