// The frame tap between doubles of the filters around it in every preview: a source upstream and
// a video renderer downstream that asks for a wider surface, as the platform's renderers do.
#include "capture_graph.h"
#include "capture_state.h"
#include "capture_test_shell.h"
#include "dshow_services.h"
#include "frame_image.h"
#include "graph_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using hv::ComPtr;

namespace {

// A width whose rows the platform's renderers want wider, and the surface they ask for.
constexpr LONG kWidth = 1366, kSurfaceWidth = 1408, kHeight = 6;
// Frames each preview streams.
constexpr uint32_t kFrames = 20;

// An RGB32 picture kWidth x kHeight in rows rowPixels wide, its source rectangle the picture.
void Rgb32Type(LONG rowPixels, AM_MEDIA_TYPE &type)
{
    type = AM_MEDIA_TYPE{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB32;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = ULONG(rowPixels * 4 * kHeight);
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    type.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(type.cbFormat));
    auto *info = reinterpret_cast<VIDEOINFOHEADER *>(type.pbFormat);
    *info = VIDEOINFOHEADER{};
    info->rcSource = info->rcTarget = RECT{0, 0, kWidth, kHeight};
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = rowPixels;
    info->bmiHeader.biHeight = kHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = type.lSampleSize;
}

LONG RowPixels(const AM_MEDIA_TYPE &type)
{
    return reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->bmiHeader.biWidth;
}

// Frame n's picture, top row first, three bytes a pixel: blue and green tell the column and row,
// red the frame.
std::vector<uint8_t> Picture(uint32_t frame)
{
    std::vector<uint8_t> bgr;
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            bgr.insert(bgr.end(), {uint8_t(x), uint8_t(x >> 8 | y << 4), uint8_t(frame)});
    return bgr;
}

// Frame n drawn bottom-up in rows rowPixels wide; the rows' spare pixels are left as they were.
void Draw(uint32_t frame, LONG rowPixels, BYTE *data)
{
    const std::vector<uint8_t> bgr = Picture(frame);
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) {
            BYTE *pixel = data + (size_t(kHeight - 1 - y) * size_t(rowPixels) + size_t(x)) * 4;
            memcpy(pixel, &bgr[(size_t(y) * kWidth + size_t(x)) * 3], 3);
            pixel[3] = 0;
        }
}

// The renderer's allocator: the platform's memory allocator, whose next buffer carries the type
// the renderer switches to, as the platform's renderers hand out a new surface.
class RendererAllocator : public ComDouble<IMemAllocator> {
public:
    RendererAllocator()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(memory.ReleaseAndGetAddressOf())),
                  S_OK);
    }
    ~RendererAllocator() override { FreeMediaType(next); }

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *wanted, ALLOCATOR_PROPERTIES *actual) override
    {
        // Room for the wider surface from the start.
        wanted->cbBuffer = std::max(wanted->cbBuffer, kSurfaceWidth * 4 * kHeight);
        return memory->SetProperties(wanted, actual);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *properties) override
    {
        return memory->GetProperties(properties);
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return memory->Commit(); }
    HRESULT STDMETHODCALLTYPE Decommit() override { return memory->Decommit(); }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *end,
                                        DWORD flags) override
    {
        HRESULT hr = memory->GetBuffer(sample, start, end, flags);
        if (hr == S_OK && next.formattype != GUID_NULL)
            (*sample)->SetMediaType(&next);
        FreeMediaType(next);
        next = AM_MEDIA_TYPE{};
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *sample) override { return memory->ReleaseBuffer(sample); }

    AM_MEDIA_TYPE next{};  // the type the next buffer carries, none when formattype is null
    ComPtr<IMemAllocator> memory;
};

// The filter under a pin double of its own; it lists no pins.
struct OwnFilter {
    ComPtr<FakeFilter> own = MakeDouble<FakeFilter>(L"own");
};

// A pin double on a filter of its own with one interface more, sharing the pin's count.
template <class Extra>
class PinWith : private OwnFilter, public FakePin, public Extra {
public:
    PinWith(PIN_DIRECTION direction, const wchar_t *name) : FakePin(*own.Get(), direction, name) {}

    ULONG STDMETHODCALLTYPE AddRef() override { return FakePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakePin::Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (!out || id != hv::InterfaceIdOf<Extra>::Get())
            return FakePin::QueryInterface(id, out);
        *out = static_cast<Extra *>(this);
        AddRef();
        return S_OK;
    }
};

// The renderer's input pin: it checks every frame it receives against the picture, reading the
// frame at the type its sample carries or the last one carried.
class RendererPin : public PinWith<IMemInputPin> {
public:
    RendererPin() : PinWith(PINDIR_INPUT, L"In"), allocator(MakeDouble<RendererAllocator>())
    {
        Rgb32Type(kWidth, current);
    }
    ~RendererPin() override { FreeMediaType(current); }

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **out) override
    {
        *out = allocator.Get();
        allocator->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override
    {
        AM_MEDIA_TYPE *carried = nullptr;
        if (sample->GetMediaType(&carried) == S_OK && carried) {
            FreeMediaType(current);
            CopyMediaType(current, *carried);
        }
        DeleteMediaType(carried);
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        FrameImage image;
        const FrameLayout layout{FramePixels::Rgb32, kWidth, kHeight, false, RowPixels(current)};
        if (DecodeFrame(layout, data, size_t(sample->GetActualDataLength()), image) &&
            image.bgr == Picture(uint32_t(received)))
            ++intact;
        ++received;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **, long, long *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // Asks upstream, through the pin it is connected to, for rows rowPixels wide; on a yes its
    // next buffer carries them.
    bool AskForRows(LONG rowPixels)
    {
        AM_MEDIA_TYPE wider;
        Rgb32Type(rowPixels, wider);
        const bool taken = Peer()->QueryAccept(&wider) == S_OK;
        if (taken)
            CopyMediaType(allocator->next, wider);
        FreeMediaType(wider);
        return taken;
    }

    ComPtr<RendererAllocator> allocator;
    AM_MEDIA_TYPE current{};
    std::atomic<int> received{0}, intact{0};
};

// The source's output pin: it takes the stride change it is asked for or not, hears quality
// messages, and draws each frame at the stride it agreed to, whatever its buffer says.
class SourcePin : public PinWith<IQualityControl> {
public:
    explicit SourcePin(bool takesWiderRows) : PinWith(PINDIR_OUTPUT, L"Out"), takesWiderRows(takesWiderRows) {}

    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override
    {
        asked.push_back(RowPixels(*type));
        if (!takesWiderRows)
            return S_FALSE;
        agreed = RowPixels(*type);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter *sender, Quality quality) override
    {
        senders.push_back(sender);
        qualities.push_back(quality.Proportion);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl *) override { return S_OK; }

    // Takes an allocator through the pin it feeds, as a source does when its graph pauses.
    void Start()
    {
        ComPtr<IMemInputPin> input;
        ASSERT_EQ(QueryInto(Peer(), IID_IMemInputPin, input), S_OK);
        ASSERT_EQ(input->GetAllocator(allocator.ReleaseAndGetAddressOf()), S_OK);
        ALLOCATOR_PROPERTIES wanted{2, kWidth * 4 * kHeight, 1, 0}, actual{};
        ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
        ASSERT_EQ(input->NotifyAllocator(allocator.Get(), FALSE), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }
    // Delivers the next frame.
    HRESULT Deliver()
    {
        ComPtr<IMediaSample> sample;
        HRESULT hr = allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        AM_MEDIA_TYPE *carried = nullptr;
        if (sample->GetMediaType(&carried) == S_OK && carried && RowPixels(*carried) == agreed)
            rowPixels = agreed;
        DeleteMediaType(carried);
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        Draw(frame++, rowPixels, data);
        sample->SetActualDataLength(rowPixels * 4 * kHeight);
        ComPtr<IMemInputPin> input;
        QueryInto(Peer(), IID_IMemInputPin, input);
        return input->Receive(sample.Get());
    }

    const bool takesWiderRows;
    std::vector<LONG> asked;  // the row widths QueryAccept was asked about
    LONG agreed = 0;
    LONG rowPixels = kWidth;
    uint32_t frame = 0;
    ComPtr<IMemAllocator> allocator;
    std::vector<IBaseFilter *> senders;
    std::vector<long> qualities;
};

// A message window on the test's thread that runs the function it is sent, as the main window
// answers a message sent by another thread while a snapshot waits.
LRESULT CALLBACK RunSent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_APP)
        return DefWindowProcA(window, message, wParam, lParam);
    (*reinterpret_cast<std::function<void()> *>(wParam))();
    return 0;
}

HWND RunnerWindow()
{
    static const ATOM registered = [] {
        WNDCLASSA type{};
        type.lpfnWndProc = RunSent;
        type.lpszClassName = "FrameTapTestRunner";
        return RegisterClassA(&type);
    }();
    return registered ? CreateWindowExA(0, "FrameTapTestRunner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                        nullptr)
                      : nullptr;
}

IPin *Pin(IBaseFilter *filter, const wchar_t *name)
{
    IPin *pin = nullptr;
    filter->FindPin(name, &pin);
    pin->Release();  // the filter holds its pins
    return pin;
}

// The tap between the source and the renderer, connected downstream first as the splice does,
// and running.
class FrameTapTest : public CaptureOnWindowTest {
protected:
    void SetUp() override
    {
        CaptureOnWindowTest::SetUp();
        char temporary[MAX_PATH];
        GetTempPathA(sizeof temporary, temporary);
        folder = std::string(temporary) + "vistrel-tap-snapshots";
    }
    void Build(bool sourceTakesWiderRows)
    {
        ASSERT_EQ(CreateFrameTap(tap), S_OK);
        source = MakeDouble<SourcePin>(sourceTakesWiderRows);
        renderer = MakeDouble<RendererPin>();
        AM_MEDIA_TYPE type;
        Rgb32Type(kWidth, type);
        EXPECT_EQ(Pin(tap.Get(), L"Out")->Connect(renderer.Get(), &type), S_OK);
        EXPECT_EQ(Pin(tap.Get(), L"In")->ReceiveConnection(source.Get(), &type), S_OK);
        FreeMediaType(type);
        source->Link(Pin(tap.Get(), L"In"));
        ASSERT_NO_FATAL_FAILURE(source->Start());
        ASSERT_EQ(tap->Run(0), S_OK);
    }
    void TearDown() override
    {
        Dismantle();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*.png").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
        CaptureOnWindowTest::TearDown();
    }
    // Stops and disconnects the tap and lets go of it, as the graph's release does.
    void Dismantle()
    {
        ArrangeFrameTap(nullptr);
        if (source && source->allocator)
            source->allocator->Decommit();
        if (tap) {
            tap->Stop();
            Pin(tap.Get(), L"In")->Disconnect();
            Pin(tap.Get(), L"Out")->Disconnect();
        }
        source.Reset();
        renderer.Reset();
        tap.Reset();
    }

    // Takes a snapshot as Video > Snapshot does, with the tap in front of the renderer.
    bool Snapshot()
    {
        ArrangeFrameTap(tap.Get());
        ArrangePreviewing(true);
        ArrangeCaptureFolder(folder);
        return TakeSnapshot();
    }

    std::string folder;  // where the snapshots go
    ComPtr<IBaseFilter> tap;
    ComPtr<SourcePin> source;
    ComPtr<RendererPin> renderer;
};

TEST_F(FrameTapTest, ARenderersNewStrideIsTheSourcesToTakeAndFramesStayWhole)
{
    for (bool sourceTakesIt : {true, false}) {
        SCOPED_TRACE(sourceTakesIt ? "the source takes the wider rows" : "the source refuses them");
        ASSERT_NO_FATAL_FAILURE(Build(sourceTakesIt));
        ASSERT_EQ(source->Deliver(), S_OK);
        EXPECT_EQ(renderer->AskForRows(kSurfaceWidth), sourceTakesIt);
        EXPECT_EQ(source->asked, std::vector<LONG>{kSurfaceWidth});

        // The source streams on a thread of its own, a snapshot waiting for a frame meanwhile.
        std::atomic<bool> streaming{true};
        std::thread stream([&] {
            while ((streaming || source->frame < kFrames) && source->Deliver() == S_OK)
                Sleep(2);
        });
        const bool taken = Snapshot();
        streaming = false;
        stream.join();

        EXPECT_GE(renderer->received, int(kFrames));
        EXPECT_EQ(renderer->intact, renderer->received);
        EXPECT_EQ(RowPixels(renderer->current), sourceTakesIt ? kSurfaceWidth : kWidth);
        ASSERT_TRUE(taken) << shell->statuses.back();
        EXPECT_EQ(shell->statuses.back().rfind("Snapshot 1366x6 saved to ", 0), 0u) << shell->statuses.back();
        ClipboardPicture clip = ClipboardDib();
        ASSERT_EQ(clip.width, kWidth);
        ASSERT_EQ(clip.height, kHeight);
        ASSERT_FALSE(clip.bgr.empty());
        EXPECT_TRUE(clip.bgr == Picture(clip.bgr[2])) << "a frame read at the wrong stride";
        Dismantle();
    }
}

TEST_F(FrameTapTest, AGraphTakenDownWhileASnapshotWaitsLeavesTheTapHeldAndEndsTheWait)
{
    ASSERT_NO_FATAL_FAILURE(Build(true));
    HWND runner = RunnerWindow();
    ASSERT_TRUE(runner);
    // No frame comes; the graph goes in a message sent from another thread meanwhile, with the
    // program's reference to the tap and the pins' connections.
    ULONG heldInTheWait = 0, heldAfterIt = 0;
    std::function<void()> takeDown = [&] {
        heldInTheWait = RefCount(tap.Get());
        ArrangeFrameTap(nullptr);
        tap->Stop();
        Pin(tap.Get(), L"In")->Disconnect();
        source->Disconnect();
        Pin(tap.Get(), L"Out")->Disconnect();
        renderer->Disconnect();
        heldAfterIt = RefCount(tap.Get());
    };
    std::thread removal([&] {
        Sleep(100);
        SendMessageA(runner, WM_APP, reinterpret_cast<WPARAM>(&takeDown), 0);
    });
    ArrangeFrameTap(tap.Get());
    const ULONG held = RefCount(tap.Get());
    const bool taken = Snapshot();
    removal.join();
    DestroyWindow(runner);

    EXPECT_FALSE(taken);
    EXPECT_EQ(shell->statuses.back(), "Snapshot: the video stopped before a frame came");
    // The wait held a reference of its own throughout, and gave it back.
    EXPECT_EQ(heldInTheWait, held + 1);
    EXPECT_EQ(RefCount(tap.Get()), heldAfterIt - 1);
}

TEST_F(FrameTapTest, TheRenderersQualityMessagesReachTheSource)
{
    ASSERT_NO_FATAL_FAILURE(Build(true));
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(QueryInto(renderer->Peer(), IID_IQualityControl, quality), S_OK);
    const Quality late{Famine, 700, -400000, 0};
    EXPECT_EQ(quality->Notify(nullptr, late), S_OK);
    EXPECT_EQ(source->qualities, std::vector<long>{700});
    EXPECT_EQ(source->senders, std::vector<IBaseFilter *>{tap.Get()});
    // Quality goes upstream only: the input pin does not take it.
    EXPECT_EQ(QueryInto(Pin(tap.Get(), L"In"), IID_IQualityControl, quality), E_NOINTERFACE);
}

// The graph's clock as the filters are given it.
class ClockDouble : public ComDouble<IReferenceClock> {
public:
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *time) override
    {
        *time = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

TEST(OurFilters, KeepTheGraphsClockAndTheirNameInIt)
{
    struct Case {
        const char *name;
        HRESULT (*make)(ComPtr<IBaseFilter> &);
    } cases[] = {
        {"frame tap", CreateFrameTap},
        {"file writer", [](ComPtr<IBaseFilter> &filter) { return CreateStreamFileWriter(filter.GetAddressOf()); }},
        {"filter double",
         [](ComPtr<IBaseFilter> &filter) {
             filter = static_cast<IBaseFilter *>(MakeDouble<FakeFilter>().Get());
             return S_OK;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(c.make(filter), S_OK);
        ComPtr<FakeGraph> graph = MakeDouble<FakeGraph>();
        ComPtr<ClockDouble> clock = MakeDouble<ClockDouble>();

        EXPECT_EQ(filter->JoinFilterGraph(graph.Get(), L"In the graph"), S_OK);
        FILTER_INFO info{};
        ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
        EXPECT_STREQ(info.achName, L"In the graph");
        EXPECT_EQ(info.pGraph, static_cast<IFilterGraph *>(graph.Get()));
        if (info.pGraph)
            info.pGraph->Release();

        EXPECT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
        EXPECT_EQ(RefCount(clock.Get()), 2u);
        IReferenceClock *given = nullptr;
        ASSERT_EQ(filter->GetSyncSource(&given), S_OK);
        EXPECT_EQ(given, static_cast<IReferenceClock *>(clock.Get()));
        if (given)
            given->Release();
        EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
        EXPECT_EQ(RefCount(clock.Get()), 1u);
        ASSERT_EQ(filter->GetSyncSource(&given), S_OK);
        EXPECT_EQ(given, nullptr);
        EXPECT_EQ(filter->JoinFilterGraph(nullptr, nullptr), S_OK);
    }
}

}  // namespace
