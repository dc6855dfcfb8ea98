// Our AVI multiplexer writing through our file writer, read back by the platform's AVI file
// functions: a missing frame filled, and the streams' lengths under each master stream.
#include "capture_graph.h"
#include "dshow_services.h"
#include "graph_doubles.h"

#include <gtest/gtest.h>
#include <vfw.h>

#include <string>
#include <vector>

using hv::ComPtr;

namespace {

// Each frame is 8 x 8 pixels at 3 bytes, which is 192 bytes. A row of 24 bytes is already a
// multiple of 4, so rows need no padding.
constexpr LONG kSide = 8;
constexpr DWORD kFrameBytes = kSide * kSide * 3;
// REFERENCE_TIME counts 100 ns units, so 1,000,000 is 100 ms.
constexpr REFERENCE_TIME kFrameInterval = 1000000;  // 10 frames a second
// At 8000 Hz, 100 ms holds 800 samples. The ten blocks of 840 are 8400 samples, which is 1.05 s at
// this rate.
constexpr DWORD kSampleRate = 8000;
// Each 100 ms block carries 5 % more samples than its time: an audio clock running fast.
constexpr DWORD kBlockSamples = 840;

// Fills the caller's header and points pbFormat at it, so the type is valid only while info lives.
// Nothing is allocated, so nothing needs freeing. The positive height makes a bottom-up bitmap.
AM_MEDIA_TYPE VideoType(VIDEOINFOHEADER &info)
{
    info = VIDEOINFOHEADER{};
    info.AvgTimePerFrame = kFrameInterval;
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, kSide, 1, 24, BI_RGB, kFrameBytes, 0, 0, 0, 0};
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    type.pbFormat = reinterpret_cast<BYTE *>(&info);
    return type;
}

AM_MEDIA_TYPE AudioType(WAVEFORMATEX &wave)
{
    // Mono 16-bit PCM: block align is 2 bytes, giving 16000 bytes a second.
    wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, kSampleRate, kSampleRate * 2, 2, 16, 0};
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof wave;
    type.pbFormat = reinterpret_cast<BYTE *>(&wave);
    return type;
}

std::wstring TempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    // GetTempPathW returns the folder with its trailing backslash, so the name can be appended
    // directly.
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// The input pin of the multiplexer that is not connected yet.
ComPtr<IPin> FreeInput(IBaseFilter *mux)
{
    // Returns the first input pin that reports VFW_E_NOT_CONNECTED. Record calls this twice and
    // needs a second pin to exist once the first is connected.
    std::vector<ComPtr<IPin>> pins;
    ListPins(mux, pins);
    for (const ComPtr<IPin> &pin : pins) {
        PIN_DIRECTION direction;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == VFW_E_NOT_CONNECTED)
            return pin;
    }
    return nullptr;
}

void Send(IPin *input, IMemAllocator *allocator, REFERENCE_TIME start, REFERENCE_TIME end, BYTE fill, DWORD size)
{
    ComPtr<IMediaSample> sample;
    // A failed ASSERT only leaves Send, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // Record as well.
    ASSERT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    // size must fit the allocator's buffers of kBlockSamples * 2 = 1680 bytes. Audio blocks fill
    // them exactly; video frames use 192 bytes.
    memset(data, fill, size);
    sample->SetActualDataLength(LONG(size));
    sample->SetTime(&start, &end);
    ComPtr<IMemInputPin> memory;
    ASSERT_EQ(input->QueryInterface(IID_PPV_ARGS(memory.ReleaseAndGetAddressOf())), S_OK);
    // Samples go straight to the multiplexer's input pin; the fake source's pins never deliver
    // anything.
    EXPECT_EQ(memory->Receive(sample.Get()), S_OK);
}

// Ten video frames but the fourth, each filled with its number, and ten audio blocks, into path.
void Record(const std::wstring &path, LONG master)
{
    ComPtr<IBaseFilter> mux, writer;
    ASSERT_EQ(CreateStreamAviMux(mux.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CreateStreamFileWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer.As(&sink), S_OK);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    ComPtr<IPin> muxOut, writerIn;
    ASSERT_EQ(FirstPin(mux.Get(), PINDIR_OUTPUT, muxOut), S_OK);
    ASSERT_EQ(FirstPin(writer.Get(), PINDIR_INPUT, writerIn), S_OK);
    ASSERT_EQ(muxOut->Connect(writerIn.Get(), nullptr), S_OK);
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(mux.As(&config), S_OK);
    // The stream numbers follow the connection order below: video connects first (0) and audio
    // second (1). -1 is the case with neither stream as master.
    ASSERT_EQ(config->SetMasterStream(master), S_OK);

    auto source = MakeDouble<FakeFilter>(L"source");
    FakePin *videoOut = source->AddPin(PINDIR_OUTPUT, L"video");
    FakePin *audioOut = source->AddPin(PINDIR_OUTPUT, L"audio");
    VIDEOINFOHEADER info;
    WAVEFORMATEX wave;
    const AM_MEDIA_TYPE videoType = VideoType(info), audioType = AudioType(wave);
    ComPtr<IPin> videoIn = FreeInput(mux.Get());
    ASSERT_TRUE(videoIn);
    // An input that is not yet connected accepts audio as well as video.
    EXPECT_EQ(videoIn->QueryAccept(&audioType), S_OK);
    ASSERT_EQ(videoIn->ReceiveConnection(videoOut, &videoType), S_OK);
    ComPtr<IPin> audioIn = FreeInput(mux.Get());
    ASSERT_TRUE(audioIn) << "no free input beside the connected one";
    ASSERT_EQ(audioIn->ReceiveConnection(audioOut, &audioType), S_OK);

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(allocator.ReleaseAndGetAddressOf())),
              S_OK);
    // Two buffers sized for the larger audio block, with alignment 1.
    ALLOCATOR_PROPERTIES wanted{2, LONG(kBlockSamples * 2), 1, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Downstream first, as a graph does: the writer opens the file, the multiplexer starts it.
    ASSERT_EQ(writer->Pause(), S_OK);
    ASSERT_EQ(mux->Pause(), S_OK);
    for (int frame = 0; frame < 10; ++frame) {
        const REFERENCE_TIME start = frame * kFrameInterval;
        // Skipping frame 3 leaves a gap from 300 to 400 ms in the video times. The multiplexer
        // should fill it by repeating frame 2.
        if (frame != 3)
            ASSERT_NO_FATAL_FAILURE(Send(videoIn.Get(), allocator.Get(), start, start + kFrameInterval, BYTE(frame),
                                         kFrameBytes));
        ASSERT_NO_FATAL_FAILURE(Send(audioIn.Get(), allocator.Get(), start, start + kFrameInterval, 0,
                                     kBlockSamples * 2));
    }
    // Stopping runs upstream first, the reverse of the pause order.
    EXPECT_EQ(mux->Stop(), S_OK);
    EXPECT_EQ(writer->Stop(), S_OK);
    allocator->Decommit();
    muxOut->Disconnect();
    writerIn->Disconnect();
    videoIn->Disconnect();
    audioIn->Disconnect();
}

struct StreamRead {
    double seconds = 0;
    LONG length = 0;
};

// What the platform's AVI file functions read of a stream of the file.
StreamRead ReadStream(PAVIFILE file, DWORD type, std::vector<BYTE> *frame2, std::vector<BYTE> *frame3)
{
    StreamRead read;
    PAVISTREAM stream = nullptr;
    // A missing stream gives length 0 and 0 seconds.
    if (AVIFileGetStream(file, &stream, type, 0) != 0)
        return read;
    AVISTREAMINFOW info{};
    AVIStreamInfoW(stream, &info, sizeof info);
    read.length = LONG(info.dwLength);
    // Seconds are length times scale over rate. Ten video frames at 1/10 give 1.0 s, and 8400
    // samples at 1/8000 give 1.05 s, unless the master stream rescales the rate.
    read.seconds = info.dwRate ? double(info.dwLength) * info.dwScale / info.dwRate : 0;
    for (auto [number, out] : {std::pair{2L, frame2}, std::pair{3L, frame3}}) {
        if (!out)
            continue;
        out->resize(kFrameBytes);
        LONG bytes = 0;
        // A failed read clears the vector, so the size check on frame 3 then fails.
        if (AVIStreamRead(stream, number, 1, out->data(), kFrameBytes, &bytes, nullptr) != 0)
            out->clear();
    }
    AVIStreamRelease(stream);
    return read;
}

TEST(StreamAviMux, FillsAMissingFrameAndScalesTheOtherStreamsToTheMastersClock)
{
    struct Case {
        LONG master;
        double videoSeconds, audioSeconds;
    } cases[] = {
        {-1, 1.0, 1.05},  // each stream at its own format's rate
        {0, 1.0, 1.0},    // the audio's rate made 5 % higher, to last as the video
        {1, 1.05, 1.05},  // the video's rate made 5 % lower, to last as the audio
    };
    AVIFileInit();
    for (const Case &c : cases) {
        SCOPED_TRACE("master stream " + std::to_string(c.master));
        // Every case reuses the same temporary file, which is deleted once it has been read.
        const std::wstring path = TempFile(L"vistrel_mux_test.avi");
        ASSERT_NO_FATAL_FAILURE(Record(path, c.master));
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenW(&file, path.c_str(), OF_READ, nullptr), 0);
        std::vector<BYTE> frame2, frame3;
        const StreamRead video = ReadStream(file, streamtypeVIDEO, &frame2, &frame3);
        const StreamRead audio = ReadStream(file, streamtypeAUDIO, nullptr, nullptr);
        AVIFileRelease(file);
        DeleteFileW(path.c_str());

        EXPECT_EQ(video.length, 10);
        // Under every master stream the lengths stay the same; only the rates change.
        EXPECT_EQ(audio.length, LONG(10 * kBlockSamples));
        ASSERT_EQ(frame3.size(), kFrameBytes);
        EXPECT_EQ(frame3, frame2) << "the missing frame repeats the one before";
        // Frame 2 carries the byte 2, its own number, in every byte.
        EXPECT_EQ(frame2, std::vector<BYTE>(kFrameBytes, 2));
        EXPECT_NEAR(video.seconds, c.videoSeconds, 0.001);
        EXPECT_NEAR(audio.seconds, c.audioSeconds, 0.001);
    }
    AVIFileExit();
}

}  // namespace
