// The test video source filter: a live source with a capture pin and, by its class, a preview pin.
#pragma once

#include "test_source.h"

#include "dshow_filter.h"
#include "win32_support.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TestSourceFilter;

// 30 frames a second, unless the program that loaded the source shows a simulated target at
// another rate.
constexpr REFERENCE_TIME kDefaultFrameInterval = 333333;
REFERENCE_TIME DefaultFrameInterval();
// Draws frame number frame, made at captureTime (stream time): the program's simulated target
// when it has one, else the pattern.
void DrawFrame(const SourceFormat &format, uint32_t frame, REFERENCE_TIME captureTime, BYTE *image);

// What the test sources' pins share: the allocator choice (the input pin's own first), the pin
// category property, and the stream time of a filter run at start (without a clock, counted from
// runCounter, the performance counter at the run).
HRESULT ChooseAllocator(IMemInputPin *input, long buffers, long bufferSize, hv::ComPtr<IMemAllocator> &chosen);
HRESULT GetPinCategory(const GUID &category, REFGUID set, DWORD id, void *data, DWORD dataSize, DWORD *returned);
HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD *support);
REFERENCE_TIME StreamTimeSince(IReferenceClock *clock, REFERENCE_TIME start, const LARGE_INTEGER &runCounter);

// A test source pin's streaming thread: made as the filter first runs, idle while it is paused,
// ended as it stops.
class PinWorker {
public:
    PinWorker() : wake(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PinWorker() { CloseHandle(wake); }  // the pin has stopped it
    PinWorker(const PinWorker &) = delete;
    PinWorker &operator=(const PinWorker &) = delete;

    // Streaming from now on; a connected pin's thread, running body, is made once.
    void Start(bool connected, std::function<void()> body);
    // Decommitting the allocator ends a wait for a buffer; the graph stops the filters downstream
    // first, which ends a wait in Receive.
    void Stop(IMemAllocator *allocator);
    // Waits that long, or less when the pin stops.
    void Wait(DWORD milliseconds) { WaitForSingleObject(wake, milliseconds); }

    std::atomic<bool> streaming{false};
    std::atomic<bool> stopping{false};

private:
    HANDLE wake;
    std::thread thread;
};

// Factories, locks and filters alive; the server may be unloaded only at zero.
extern std::atomic<LONG> g_liveObjects;
// Unplugged, the source with a preview pin delivers nothing; UnplugSources also has each of its
// filters in a graph tell the graph it lost its device, as a capture driver does.
extern std::atomic<bool> g_unplugged;
void UnplugSources();

// Frame counts of one pin's stream since the filter last ran from stopped.
struct StreamCounts {
    long delivered = 0;
    long dropped = 0;
    std::vector<long> droppedFrames;  // the first kKeptDropped dropped frame numbers
    static constexpr size_t kKeptDropped = 1024;
};

class SourcePin final : public hv::DirectShowPin<IKsPropertySet, IAMStreamConfig, IAMDroppedFrames> {
public:
    SourcePin(TestSourceFilter &filter, const GUID &category, const wchar_t *name);
    ~SourcePin();

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void *instance, DWORD instanceSize, void *data,
                                  DWORD dataSize) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void *instance, DWORD instanceSize, void *data,
                                  DWORD dataSize, DWORD *returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD *support) override;

    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *count, int *size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

    HRESULT STDMETHODCALLTYPE GetNumDropped(LONG *dropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(LONG *notDropped) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(LONG size, LONG *frames, LONG *copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(LONG *size) override;

    // Filter state changes, made under the filter's lock.
    HRESULT Activate();
    void StartStreaming();
    // The thread stays, idle. A frame on its way downstream is waited for, briefly: the graph
    // pauses every filter before it stops any, and a multiplexer stopped while a frame still
    // comes in may fail (the platform's does here); a paused renderer, though, may hold a frame
    // until the graph runs, so the wait is bounded.
    void PauseStreaming();
    void Deactivate();

private:
    void Disconnected() override;
    HRESULT TryConnection(IPin *receivePin, const AM_MEDIA_TYPE &type);
    HRESULT DecideAllocator(IMemInputPin *input);
    void Stream();

    TestSourceFilter &filter;
    GUID category;
    SourceFormat format;
    hv::ComPtr<IMemInputPin> peerInput;
    hv::ComPtr<IMemAllocator> allocator;
    PinWorker worker;
    std::atomic<bool> delivering{false};
    REFERENCE_TIME nextFrame = 0;
    std::mutex countLock;
    StreamCounts counts;
};

class TestSourceFilter final : public hv::DirectShowFilter<IAMFilterMiscFlags, IAMDroppedFrames> {
public:
    explicit TestSourceFilter(bool withPreview);
    ~TestSourceFilter() override;

    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE *state) override;

    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    // The capture pin's counts, as capture applications ask the filter for them.
    HRESULT STDMETHODCALLTYPE GetNumDropped(LONG *dropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(LONG *notDropped) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(LONG size, LONG *frames, LONG *copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(LONG *size) override;

    // The stream time now: the reference clock's time less the run's start.
    REFERENCE_TIME StreamTime();
    bool Unplugged() const { return withPreview && g_unplugged; }

private:
    std::vector<IPin *> Pins() override { return {pins.begin(), pins.end()}; }
    HRESULT ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME runStart) override;

    bool withPreview;
    REFERENCE_TIME start = 0;
    LARGE_INTEGER runCounter{};  // for a graph without a clock
    std::vector<SourcePin *> pins;
};
