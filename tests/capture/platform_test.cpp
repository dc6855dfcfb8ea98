// The wrapper and the test source on the real platform: device listing, stream formats, a live
// preview into a video window, a frame grabbed from the running graph, and a recording.
#include "capture_graph.h"
#include "dshow_services.h"
#include "platform_fixture.h"
#include "source/test_source.h"

#include <gtest/gtest.h>
#include <qedit.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

template <class T>
void **Out(ComPtr<T> &pointer)
{
    // Adapts a ComPtr to the void** out parameter that QueryInterface, BindToObject and
    // CoCreateInstance take, releasing any interface it already holds.
    return reinterpret_cast<void **>(pointer.ReleaseAndGetAddressOf());
}

std::string Narrow(const std::wstring &text)
{
    // Each wide character is narrowed to a char, which is enough for the plain names printed in
    // failure messages.
    return std::string(text.begin(), text.end());
}

class PlatformTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // COM is set up once per suite, as a single-threaded apartment on the test thread. The
        // registration result is stored for every test's SetUp to check.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        registered = RegisterTestSource();
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    // A failed registration stops each test here with one clear message, rather than in some later
    // device lookup.
    void SetUp() override { ASSERT_EQ(registered, S_OK) << "the test source could not be registered"; }

    // The source bound from its moniker in the video input category, as the program finds devices.
    ComPtr<IBaseFilter> BindSource(const wchar_t *name)
    {
        std::vector<ComPtr<IMoniker>> monikers;
        EXPECT_EQ(CategoryMonikers(CLSID_VideoInputDeviceCategory, monikers), S_OK);
        for (auto &moniker : monikers) {
            std::wstring friendly;
            if (SUCCEEDED(MonikerFriendlyName(moniker.Get(), friendly)) && friendly == name) {
                ComPtr<IBaseFilter> filter;
                EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, Out(filter)), S_OK);
                return filter;
            }
        }
        ADD_FAILURE() << "no device named " << Narrow(name);
        return nullptr;
    }

    static HRESULT registered;
};

// The value starts as a failure, so SetUp refuses to run tests when suite setup never stored a
// result.
HRESULT PlatformTest::registered = E_UNEXPECTED;

TEST_F(PlatformTest, TheSourcesAreListedAsVideoInputDevicesByName)
{
    std::vector<ComPtr<IMoniker>> monikers;
    ASSERT_EQ(CategoryMonikers(CLSID_VideoInputDeviceCategory, monikers), S_OK);
    std::vector<std::wstring> names;
    for (auto &moniker : monikers) {
        std::wstring name;
        if (SUCCEEDED(MonikerFriendlyName(moniker.Get(), name)))
            names.push_back(name);
    }
    // Both variants of the test source must be listed by friendly name.
    for (const wchar_t *expected : {kTestSourceName, kTestSourceCaptureOnlyName})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << Narrow(expected);

    struct {
        const wchar_t *name;
        const CLSID *id;
    } const cases[] = {{kTestSourceName, &CLSID_VistrelTestSource},
                       {kTestSourceCaptureOnlyName, &CLSID_VistrelTestSourceCaptureOnly}};
    // Each name must bind to a filter reporting its own class id, which shows the two entries are
    // distinct COM classes.
    for (const auto &c : cases) {
        auto filter = BindSource(c.name);
        ASSERT_TRUE(filter);
        CLSID id{};
        EXPECT_EQ(filter->GetClassID(&id), S_OK);
        EXPECT_TRUE(id == *c.id);
    }
}

TEST_F(PlatformTest, PinsAreFoundByCategoryAndTakeFormatsInRange)
{
    HRESULT hr = E_FAIL;
    auto builder = MakeSampleCaptureGraphBuilder(&hr);
    ASSERT_EQ(hr, S_OK);
    auto source = BindSource(kTestSourceName);
    auto captureOnly = BindSource(kTestSourceCaptureOnlyName);
    ASSERT_TRUE(source && captureOnly);

    ComPtr<IPin> preview;
    EXPECT_EQ(builder->FindPin(source.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0,
                               preview.ReleaseAndGetAddressOf()), S_OK);
    // The capture-only source has no preview pin, so this lookup must fail.
    EXPECT_TRUE(FAILED(builder->FindPin(captureOnly.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0,
                                        preview.ReleaseAndGetAddressOf())));

    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(), IID_IAMStreamConfig,
                                     Out(config)), S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // The caps buffer is one VIDEO_STREAM_CONFIG_CAPS, so the reported size must match before
    // GetStreamCaps writes into it.
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    std::vector<GUID> subtypes;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE *type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE *>(&caps)), S_OK);
        subtypes.push_back(type->subtype);
        EXPECT_TRUE(type->formattype == FORMAT_VideoInfo);
        EXPECT_GT(reinterpret_cast<VIDEOINFOHEADER *>(type->pbFormat)->AvgTimePerFrame, 0);
        // Every capability gives the same limits: 1920 by 1080 at most, and a minimum interval of
        // 166667 in 100 ns units, about 60 frames per second.
        EXPECT_EQ(caps.MaxOutputSize.cx, 1920);
        EXPECT_EQ(caps.MaxOutputSize.cy, 1080);
        EXPECT_EQ(caps.MinFrameInterval, 166667);
        DeleteMediaType(type);
    }
    // Both the order and the count of the eight capabilities are fixed.
    EXPECT_EQ(subtypes, (std::vector<GUID>{MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2,
                                           MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2,
                                           MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32}));

    struct {
        const GUID *subtype;
        LONG width, height;
        REFERENCE_TIME interval;
        bool taken;
    } const cases[] = {
        {&MEDIASUBTYPE_RGB24, 1920, 1080, 166667, true}, {&MEDIASUBTYPE_RGB32, 64, 48, 10000000, true},
        {&MEDIASUBTYPE_YUY2, 640, 480, 333333, true},    {&MEDIASUBTYPE_RGB32, 1922, 1080, 333333, false},
        {&MEDIASUBTYPE_RGB32, 640, 1082, 333333, false}, {&MEDIASUBTYPE_RGB32, 321, 240, 333333, false},
        {&MEDIASUBTYPE_RGB32, 640, 480, 166666, false},  {&MEDIASUBTYPE_RGB32, 640, 480, 0, false},
        {&MEDIASUBTYPE_MJPG, 640, 480, 333333, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " every " << c.interval);
        AM_MEDIA_TYPE *type = nullptr;
        // Each case edits the current format. A refused case is therefore compared with whatever
        // the previous case left behind.
        ASSERT_EQ(config->GetFormat(&type), S_OK);
        auto *info = reinterpret_cast<VIDEOINFOHEADER *>(type->pbFormat);
        AM_MEDIA_TYPE before;
        // A deep copy is taken before editing, so the old format block outlives DeleteMediaType
        // and can be compared afterwards.
        ASSERT_EQ(CopyMediaType(before, *type), S_OK);
        type->subtype = *c.subtype;
        info->bmiHeader.biWidth = c.width;
        info->bmiHeader.biHeight = c.height;
        // RGB24 gets 24 bits and RGB32 gets 32. YUY2 and MJPG fall through to 16.
        info->bmiHeader.biBitCount = *c.subtype == MEDIASUBTYPE_RGB24 ? 24 : *c.subtype == MEDIASUBTYPE_RGB32 ? 32 : 16;
        info->bmiHeader.biCompression = *c.subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
        info->AvgTimePerFrame = c.interval;
        HRESULT set = config->SetFormat(type);
        // The result is kept and the type is freed before it is read back, so the next GetFormat
        // call can reuse the pointer.
        DeleteMediaType(type);
        EXPECT_EQ(SUCCEEDED(set), c.taken);
        ASSERT_EQ(config->GetFormat(&type), S_OK);
        info = reinterpret_cast<VIDEOINFOHEADER *>(type->pbFormat);
        if (c.taken) {
            EXPECT_TRUE(type->subtype == *c.subtype);
            EXPECT_EQ(info->bmiHeader.biWidth, c.width);
            EXPECT_EQ(info->bmiHeader.biHeight, c.height);
            EXPECT_EQ(info->AvgTimePerFrame, c.interval);
        } else {
            // A refused format leaves the one before.
            EXPECT_EQ(memcmp(type->pbFormat, before.pbFormat, before.cbFormat), 0);
        }
        // FreeMediaType releases only the copy's format block, because the struct itself is on the
        // stack. DeleteMediaType also frees the heap struct that GetFormat returned.
        FreeMediaType(before);
        DeleteMediaType(type);
    }
}

// A top-level window for the video, shown on the test display.
struct VideoOwner {
    VideoOwner()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VistrelPreviewTest";
        // A second VideoOwner's registration fails because the class already exists. That failure
        // is ignored, and the window is made from the existing class.
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 400, 320, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~VideoOwner() { DestroyWindow(window); }
    HWND window;
};




TEST_F(PlatformTest, PreviewRendersIntoAVideoWindow)
{
    struct {
        const wchar_t *source;
        HRESULT rendered;  // without a preview pin the platform splits the capture stream
        const wchar_t *screenshot;
    } const cases[] = {
        {kTestSourceName, S_OK, L"preview.bmp"},
        {kTestSourceCaptureOnlyName, VFW_S_NOPREVIEWPIN, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        HRESULT hr = E_FAIL;
        auto builder = MakeSampleCaptureGraphBuilder(&hr);
        ASSERT_EQ(hr, S_OK);
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Out(graph)),
                  S_OK);
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        auto source = BindSource(c.source);
        ASSERT_TRUE(source);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"Video Capture"), S_OK);
        // The result must match exactly. VFW_S_NOPREVIEWPIN is a success code, so a plain
        // SUCCEEDED check would not tell the two cases apart.
        EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source.Get(), nullptr, nullptr),
                  c.rendered);

        VideoOwner owner;
        ComPtr<IVideoWindow> video;
        ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, Out(video)), S_OK);
        // The renderer's window becomes a child of the owner, so a screenshot of the owner's
        // screen area shows the video.
        EXPECT_EQ(video->put_Owner(OAHWND(owner.window)), S_OK);
        EXPECT_EQ(video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), S_OK);
        EXPECT_EQ(video->SetWindowPosition(0, 0, 320, 240), S_OK);
        EXPECT_EQ(video->put_Visible(OATRUE), S_OK);

        // The preview pin counts its own frames; through a splitter they are the capture pin's.
        ComPtr<IAMDroppedFrames> counts;
        ComPtr<IPin> countedPin;
        // The pin to count is chosen by the rendered result: the preview pin when the source has
        // one, otherwise the capture pin that feeds the splitter.
        ASSERT_EQ(builder->FindPin(source.Get(), PINDIR_OUTPUT,
                                   c.rendered == S_OK ? &PIN_CATEGORY_PREVIEW : &PIN_CATEGORY_CAPTURE, nullptr,
                                   FALSE, 0, countedPin.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(countedPin->QueryInterface(IID_IAMDroppedFrames, Out(counts)), S_OK);

        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, Out(control)), S_OK);
        // The checks are GE 0 rather than S_OK, because Run may return S_FALSE while the graph is
        // still changing state.
        ASSERT_GE(control->Run(), 0);
        EXPECT_GE(WaitForFrames(counts.Get(), 10), 10);

        ComPtr<IBasicVideo> basic;
        ASSERT_EQ(graph->QueryInterface(IID_IBasicVideo, Out(basic)), S_OK);
        LONG videoWidth = 0, videoHeight = 0;
        EXPECT_EQ(basic->get_VideoWidth(&videoWidth), S_OK);
        EXPECT_EQ(basic->get_VideoHeight(&videoHeight), S_OK);
        // No format is set in this test, so the source's current format comes out as 320 by 240
        // video.
        EXPECT_EQ(videoWidth, 320);
        EXPECT_EQ(videoHeight, 240);
        if (c.screenshot) {
            // A screenshot is saved only for the source with a preview pin.
            EXPECT_TRUE(SaveScreenshot(owner.window, ArtifactPath(c.screenshot)));
        }
        EXPECT_GE(control->Stop(), 0);
        // The video window is hidden and detached before the owner's window is destroyed, since
        // the owner goes out of scope before the video window interface and the graph are
        // released.
        video->put_Visible(OAFALSE);
        video->put_Owner(0);
    }
}


// A wrapper and a graph holding the named source, whose capture pin is set to a format as a
// capture application does before building.
class RunningGraphTest : public PlatformTest {
protected:
    // This uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The format goes onto the
    // capture pin before any RenderStream call, so later connections start from it.
    void BuildOn(const wchar_t *name, const SourceFormat &format)
    {
        HRESULT hr = E_FAIL;
        graphBuilder = MakeSampleCaptureGraphBuilder(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   Out(filterGraph)), S_OK);
        ASSERT_EQ(graphBuilder->SetFiltergraph(filterGraph.Get()), S_OK);
        sourceFilter = BindSource(name);
        ASSERT_TRUE(sourceFilter);
        ASSERT_EQ(filterGraph->AddFilter(sourceFilter.Get(), L"Video Capture"), S_OK);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(graphBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter.Get(),
                                              IID_IAMStreamConfig, Out(config)), S_OK);
        AM_MEDIA_TYPE type;
        ASSERT_EQ(MakeMediaType(format, type), S_OK);
        EXPECT_EQ(config->SetFormat(&type), S_OK);
        FreeMediaType(type);
    }

    std::unique_ptr<ISampleCaptureGraphBuilder> graphBuilder;
    ComPtr<IGraphBuilder> filterGraph;
    ComPtr<IBaseFilter> sourceFilter;
};

// The platform's sample grabber and null renderer, which the SDK headers here do not name.
const CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// The frame number in the counter band of a bottom-up RGB32 image: white cells are set bits.
uint32_t CounterOf(const SourceFormat &format, const BYTE *image)
{
    // For a bottom-up image, memory row height - 1 - height/16 is display row height/16. For
    // height 240 that is memory row 224, which is display row 15.
    const LONG row = format.height - 1 - format.height / 16;
    uint32_t frame = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // Each bit is sampled at the middle of its own equal-width cell. Bit 0 sits at width / (2
        // * kCounterBits).
        const LONG x = (2 * bit + 1) * format.width / (2 * kCounterBits);
        const BYTE *pixel = image + row * Stride(format) + x * 4;
        // The leftmost cell gives the most significant bit. A pixel counts as set only when each
        // of its first three bytes is above 128.
        frame = frame << 1 | (pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128 ? 1u : 0u);
    }
    return frame;
}

TEST_F(RunningGraphTest, AFrameGrabbedFromTheRunningGraphIsThePattern)
{
    const SourceFormat format{MEDIASUBTYPE_RGB32, 320, 240, 333333};
    ASSERT_NO_FATAL_FAILURE(BuildOn(kTestSourceCaptureOnlyName, format));
    auto &builder = graphBuilder;
    auto &graph = filterGraph;
    auto &source = sourceFilter;

    // The platform's sample grabber between the capture pin and a renderer keeps each frame.
    ComPtr<IBaseFilter> grabberFilter;
    ASSERT_EQ(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               Out(grabberFilter)), S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter.As(&grabber), S_OK);
    // Only the major type and subtype are set, so the grabber takes RGB32 video of any size.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB32;
    ASSERT_EQ(grabber->SetMediaType(&wanted), S_OK);
    // Buffering has to be on, or GetCurrentBuffer has no sample to return.
    ASSERT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.Get(), L"Grabber"), S_OK);
    ComPtr<IBaseFilter> nullRenderer;
    ASSERT_EQ(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               Out(nullRenderer)), S_OK);
    ASSERT_EQ(graph->AddFilter(nullRenderer.Get(), L"Null Renderer"), S_OK);
    // The grabber is the intermediate filter and the null renderer is the sink, so frames pass
    // through the grabber without being shown.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(), grabberFilter.Get(),
                                    nullRenderer.Get()), S_OK);

    ComPtr<IAMDroppedFrames> counts;
    // Here the frame counter is taken from the source filter itself, not from one of its pins.
    ASSERT_EQ(source.As(&counts), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, Out(control)), S_OK);
    ASSERT_GE(control->Run(), 0);
    EXPECT_GE(WaitForFrames(counts.Get(), 10), 10);

    // Two frames taken while the graph runs: each is exactly the pattern of the number it
    // shows, and the later one shows a later number.
    std::vector<BYTE> image(ImageSize(format)), expected(ImageSize(format));
    uint32_t seen[2] = {};
    for (uint32_t &frame : seen) {
        long size = long(image.size());
        // On input, size is the buffer's capacity in bytes; on output, it is the length of the
        // sample copied.
        ASSERT_EQ(grabber->GetCurrentBuffer(&size, reinterpret_cast<long *>(image.data())), S_OK);
        // A sample must fill exactly one image of the set format.
        ASSERT_EQ(size, long(image.size()));
        frame = CounterOf(format, image.data());
        // The expected image is redrawn from the number the frame itself shows, so the bytes must
        // match exactly, down to the counter band.
        DrawPattern(format, frame, expected.data());
        EXPECT_TRUE(image == expected) << "frame " << frame;
        // This waits until the delivered count reaches the shown number plus five, so the second
        // read is expected to show a later frame.
        WaitForFrames(counts.Get(), LONG(frame) + 5);
    }
    EXPECT_GT(seen[1], seen[0]);
    EXPECT_GE(control->Stop(), 0);
}

// Records the source for about three seconds through the wrapper's AVI output. The AVI and what
// the source reported go to the artifacts folder, where ffprobe judges them (judge_recording.py).
TEST_F(RunningGraphTest, RecordsTheSourceIntoAnAviFile)
{
    const SourceFormat format{MEDIASUBTYPE_RGB32, 640, 480, 333333};
    ASSERT_NO_FATAL_FAILURE(BuildOn(kTestSourceName, format));
    auto &builder = graphBuilder;
    auto &graph = filterGraph;
    auto &source = sourceFilter;

    const std::wstring path = ArtifactPath(L"wrapper_recording.avi");
    // A file left by an earlier run is removed first, so the artifacts describe only this
    // recording. A failure when no such file exists is ignored.
    DeleteFileW(path.c_str());
    ComPtr<IBaseFilter> mux;
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux.ReleaseAndGetAddressOf(),
                                         sink.ReleaseAndGetAddressOf()), S_OK);
    // The capture pin goes straight into the multiplexer that SetOutputFileName returned.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(), nullptr, mux.Get()), S_OK);
    // Asked again for the same file, the wrapper hands out the same chain rather than a new
    // multiplexer that would stay unconnected.
    ComPtr<IBaseFilter> again;
    ComPtr<IFileSinkFilter> againSink;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), again.ReleaseAndGetAddressOf(),
                                         againSink.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(again.Get(), mux.Get());
    EXPECT_EQ(againSink.Get(), sink.Get());
    // The preview is rendered only after the capture path into the file has been built.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source.Get(), nullptr, nullptr), S_OK);

    ComPtr<IAMDroppedFrames> counts;
    ASSERT_EQ(source.As(&counts), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, Out(control)), S_OK);
    LARGE_INTEGER frequency, started, stopped;
    QueryPerformanceFrequency(&frequency);
    // Timing brackets both Run and Stop, so the reported seconds include the state changes as well
    // as the three seconds of pumping.
    QueryPerformanceCounter(&started);
    ASSERT_GE(control->Run(), 0);
    PumpMessages(3000);
    ASSERT_GE(control->Stop(), 0);
    QueryPerformanceCounter(&stopped);
    LONG delivered = 0, dropped = 0;
    EXPECT_EQ(counts->GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(counts->GetNumDropped(&dropped), S_OK);
    EXPECT_GT(delivered, 0);

    std::ofstream facts(ArtifactPath(L"wrapper_recording.txt").c_str());
    // The file holds key=value lines. The rate of 30 matches the 333333 interval, since 10,000,000
    // / 333333 is about 30 frames per second.
    facts << "width=" << format.width << "\nheight=" << format.height << "\nrate=30\nseconds="
          << double(stopped.QuadPart - started.QuadPart) / double(frequency.QuadPart) << "\ndropped=" << dropped
          << "\ndelivered=" << delivered << "\n";
}

}  // namespace
