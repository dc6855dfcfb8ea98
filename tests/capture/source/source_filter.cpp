// The test video source filter: pins, enumerators, allocator choice and the streaming threads.
#include "source_filter.h"
#include "dshow_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using hv::ComPtr;

namespace {

// After the pin's current format, the subtypes are offered in this order when connecting or
// enumerating.
const GUID kSubtypes[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2};
constexpr LONG kDefaultWidth = 320, kDefaultHeight = 240;
// The fewest buffers asked of the allocator, so several frames can be in flight downstream.
constexpr long kBuffers = 4;

SourceFormat DefaultFormat(const GUID &subtype)
{
    // New pins and a null SetFormat use this format: 320x240 at the default frame interval.
    return {subtype, kDefaultWidth, kDefaultHeight, DefaultFrameInterval()};
}

// A copy of the format's media type, allocated as enumerators hand types out; null without memory.
AM_MEDIA_TYPE *GiveMediaType(const SourceFormat &format)
{
    AM_MEDIA_TYPE type;
    if (FAILED(MakeMediaType(format, type)))
        return nullptr;
    // CreateMediaType makes the copy that is handed out, so the receiver frees it with
    // DeleteMediaType; the temporary's format block is freed here.
    AM_MEDIA_TYPE *given = CreateMediaType(type);
    FreeMediaType(type);
    return given;
}

HRESULT CopyCounts(std::mutex &lock, const StreamCounts &counts, LONG size, LONG *frames, LONG *copied)
{
    // Up to size of the kept dropped frame numbers are copied under the lock: a size of 0 copies
    // none and reports 0, and a size beyond the kept count is cut to that count.
    if (!frames || !copied || size < 0)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(lock);
    LONG n = std::min(size, LONG(counts.droppedFrames.size()));
    std::copy_n(counts.droppedFrames.begin(), n, frames);
    *copied = n;
    return S_OK;
}

}  // namespace

HRESULT ChooseAllocator(IMemInputPin *input, long buffers, long bufferSize, ComPtr<IMemAllocator> &chosen)
{
    ALLOCATOR_PROPERTIES wanted{};
    // The result is ignored, so the zeroed defaults are kept when the pin states nothing. They are
    // then raised to at least the requested buffers, the frame size and an alignment of 1.
    input->GetAllocatorRequirements(&wanted);
    wanted.cBuffers = std::max(wanted.cBuffers, buffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, bufferSize);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    // The input pin's own allocator first, then the platform's memory allocator.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ComPtr<IMemAllocator> candidate;
        HRESULT hr = attempt == 0 ? input->GetAllocator(candidate.ReleaseAndGetAddressOf())
                                  : CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IMemAllocator,
                                                     reinterpret_cast<void **>(candidate.ReleaseAndGetAddressOf()));
        if (FAILED(hr) || !candidate)
            continue;
        ALLOCATOR_PROPERTIES actual{};
        // A candidate is skipped if SetProperties fails or grants buffers smaller than a frame.
        // FALSE in NotifyAllocator tells the input pin that samples are not read-only.
        if (FAILED(candidate->SetProperties(&wanted, &actual)) || actual.cbBuffer < bufferSize)
            continue;
        if (SUCCEEDED(input->NotifyAllocator(candidate.Get(), FALSE))) {
            chosen = candidate;
            return S_OK;
        }
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT GetPinCategory(const GUID &category, REFGUID set, DWORD id, void *data, DWORD dataSize, DWORD *returned)
{
    // With data null, only the size is written to returned, so a caller can ask for the size
    // first. A buffer smaller than a GUID is refused.
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (!data && !returned)
        return E_POINTER;
    if (returned)
        *returned = sizeof(GUID);
    if (!data)
        return S_OK;
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    memcpy(data, &category, sizeof(GUID));
    return S_OK;
}

HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD *support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// The graph's clock is used when there is one and it answers. Otherwise the time comes from the
// performance counter since the run began, in 100 ns units: 1,500,000 ticks at 10 MHz give
// 1,500,000 * 10^7 / 10^7 = 1,500,000, which is 0.15 s.
REFERENCE_TIME StreamTimeSince(IReferenceClock *clock, REFERENCE_TIME start, const LARGE_INTEGER &runCounter)
{
    REFERENCE_TIME now = 0;
    if (clock && SUCCEEDED(clock->GetTime(&now)))
        return now - start;
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (counter.QuadPart - runCounter.QuadPart) * 10000000 / frequency.QuadPart;
}

void PinWorker::Start(bool connected, std::function<void()> body)
{
    // streaming is set even without a connection. No thread is made without a peer, and a thread
    // that is already running is resumed by the flag instead of being started again.
    streaming = true;
    if (!connected || thread.joinable())
        return;
    stopping = false;
    ResetEvent(wake);
    thread = std::thread(std::move(body));
}

void PinWorker::Stop(IMemAllocator *allocator)
{
    // Setting wake lets a waiting thread see stopping at once. Decommitting the allocator makes a
    // pending or later GetBuffer fail, so Stream leaves its loop before the join.
    streaming = false;
    stopping = true;
    SetEvent(wake);
    if (allocator)
        allocator->Decommit();
    if (thread.joinable())
        thread.join();
}

SourcePin::SourcePin(TestSourceFilter &filter, const GUID &category, const wchar_t *name)
    : DirectShowPin(filter, PINDIR_OUTPUT, name), filter(filter), category(category),
      format(DefaultFormat(MEDIASUBTYPE_RGB32))
{
}

SourcePin::~SourcePin()
{
    // Joins the streaming thread before the pin's members are destroyed, since the thread uses
    // them.
    Deactivate();
}

HRESULT SourcePin::TryConnection(IPin *receivePin, const AM_MEDIA_TYPE &type)
{
    // The type is checked before the receiver sees it, and format changes only after
    // ReceiveConnection has succeeded. Any later failure disconnects the receiver so neither side
    // stays half connected. peerInput is set only when every step succeeded.
    SourceFormat offered;
    if (!ReadMediaType(type, offered))
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receivePin->ReceiveConnection(this, &type);
    if (FAILED(hr))
        return hr;
    ComPtr<IMemInputPin> input;
    hr = receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(input.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr)) {
        format = offered;
        hr = DecideAllocator(input.Get());
    }
    if (FAILED(hr)) {
        receivePin->Disconnect();
        return hr;
    }
    hr = Keep(receivePin, type);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        return hr;
    }
    peerInput = input;
    return S_OK;
}

HRESULT SourcePin::DecideAllocator(IMemInputPin *input)
{
    // Asks for buffers of one full frame in the format just agreed.
    return ChooseAllocator(input, kBuffers, long(ImageSize(format)), allocator);
}

HRESULT SourcePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *type)
{
    // The filter lock keeps SetFormat and state changes from running in the middle of a
    // connection.
    std::lock_guard<std::recursive_mutex> hold(filter.lock);
    HRESULT checked = CheckConnection(PINDIR_OUTPUT, receivePin != nullptr);
    if (FAILED(checked))
        return checked;
    // A complete type is tried alone; otherwise our own types that fit the partial one.
    if (type && type->formattype != GUID_NULL && type->pbFormat)
        return TryConnection(receivePin, *type);
    // The current format comes first, then the other subtypes at the same size and rate. With YUY2
    // 640x480 current, the offers are YUY2, RGB32 and RGB24, all at 640x480.
    std::vector<SourceFormat> offers;
    if (format.subtype != GUID_NULL)
        offers.push_back(format);
    for (const GUID &subtype : kSubtypes)
        if (subtype != format.subtype)
            offers.push_back({subtype, format.width, format.height, format.frameInterval});
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const SourceFormat &offer : offers) {
        AM_MEDIA_TYPE candidate;
        if (FAILED(MakeMediaType(offer, candidate)))
            return E_OUTOFMEMORY;
        // In a partial type, a null major type or subtype matches anything.
        bool fits = !type || ((type->majortype == GUID_NULL || type->majortype == candidate.majortype) &&
                              (type->subtype == GUID_NULL || type->subtype == candidate.subtype));
        HRESULT hr = fits ? TryConnection(receivePin, candidate) : VFW_E_TYPE_NOT_ACCEPTED;
        FreeMediaType(candidate);
        if (SUCCEEDED(hr))
            return hr;
        // The last failure is returned, so the caller sees the receiver's most recent reason.
        last = hr;
    }
    return last;
}

void SourcePin::Disconnected()
{
    // Decommitting before the reset frees the buffers even if another reference to the allocator
    // remains.
    if (allocator)
        allocator->Decommit();
    allocator.Reset();
    peerInput.Reset();
}

HRESULT SourcePin::QueryAccept(const AM_MEDIA_TYPE *type)
{
    SourceFormat offered;
    // Any type that ReadMediaType can parse is accepted, whatever the current format.
    return type && ReadMediaType(*type, offered) ? S_OK : S_FALSE;
}

HRESULT SourcePin::EnumMediaTypes(IEnumMediaTypes **types)
{
    if (!types)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter.lock);
    // The enumerator keeps the formats and builds each media type with GiveMediaType only when it
    // is asked for.
    std::vector<SourceFormat> offers{format};
    for (const GUID &subtype : kSubtypes)
        if (subtype != format.subtype)
            offers.push_back({subtype, format.width, format.height, format.frameInterval});
    *types = new hv::ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, SourceFormat>(std::move(offers), GiveMediaType);
    return S_OK;
}

// An output pin gets no stream notifications, so these calls are refused.
HRESULT SourcePin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SourcePin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SourcePin::EndFlush() { return E_UNEXPECTED; }
HRESULT SourcePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT SourcePin::Set(REFGUID, DWORD, void *, DWORD, void *, DWORD) { return E_NOTIMPL; }

HRESULT SourcePin::Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD dataSize, DWORD *returned)
{
    // Only the pin category property is answered: capture or preview, as given at construction.
    return GetPinCategory(category, set, id, data, dataSize, returned);
}

HRESULT SourcePin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
    return QueryPinCategorySupport(set, id, support);
}

HRESULT SourcePin::SetFormat(AM_MEDIA_TYPE *type)
{
    std::lock_guard<std::recursive_mutex> hold(filter.lock);
    // The format is changed only while stopped and unconnected, because it sized the allocator and
    // the agreed type at connection.
    if (filter.State() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (!type) {
        format = DefaultFormat(MEDIASUBTYPE_RGB32);
        return S_OK;
    }
    SourceFormat wanted;
    if (!ReadMediaType(*type, wanted))
        return VFW_E_INVALIDMEDIATYPE;
    format = wanted;
    return S_OK;
}

HRESULT SourcePin::GetFormat(AM_MEDIA_TYPE **type)
{
    if (!type)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter.lock);
    AM_MEDIA_TYPE current;
    HRESULT hr = MakeMediaType(format, current);
    if (FAILED(hr))
        return hr;
    *type = CreateMediaType(current);
    FreeMediaType(current);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT SourcePin::GetNumberOfCapabilities(int *count, int *size)
{
    if (!count || !size)
        return E_POINTER;
    *count = int(std::size(kCapabilities));
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT SourcePin::GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
{
    if (!type || !caps)
        return E_POINTER;
    // An index past the last entry gives S_FALSE and leaves type unset.
    if (index < 0 || index >= int(std::size(kCapabilities)))
        return S_FALSE;
    AM_MEDIA_TYPE offered;
    HRESULT hr = MakeMediaType(kCapabilities[index], offered);
    if (FAILED(hr))
        return hr;
    *type = CreateMediaType(offered);
    FreeMediaType(offered);
    if (!*type)
        return E_OUTOFMEMORY;
    // Every entry reports the same size and rate limits; only the bit rates depend on the
    // subtype's bits per pixel. The maximum is capped at 0x7FFFFFFF because the field is a LONG.
    VIDEO_STREAM_CONFIG_CAPS range{};
    range.guid = FORMAT_VideoInfo;
    range.InputSize = {kMaxWidth, kMaxHeight};
    range.MinCroppingSize = range.MaxCroppingSize = range.InputSize;
    range.CropGranularityX = range.CropGranularityY = 1;
    range.MinOutputSize = {kMinWidth, kMinHeight};
    range.MaxOutputSize = {kMaxWidth, kMaxHeight};
    range.OutputGranularityX = range.OutputGranularityY = 2;
    range.MinFrameInterval = kMinFrameInterval;
    range.MaxFrameInterval = kMaxFrameInterval;
    LONG bits = BitCount(kCapabilities[index].subtype);
    range.MinBitsPerSecond = LONG(int64_t(kMinWidth) * kMinHeight * bits * 10000000 / kMaxFrameInterval);
    range.MaxBitsPerSecond = LONG(std::min<int64_t>(
        int64_t(kMaxWidth) * kMaxHeight * bits * 10000000 / kMinFrameInterval, 0x7FFFFFFF));
    memcpy(caps, &range, sizeof range);
    return S_OK;
}

HRESULT SourcePin::GetNumDropped(LONG *dropped)
{
    if (!dropped)
        return E_POINTER;
    // countLock guards the counters against the streaming thread, which updates them while frames
    // are sent.
    std::lock_guard<std::mutex> hold(countLock);
    *dropped = counts.dropped;
    return S_OK;
}

HRESULT SourcePin::GetNumNotDropped(LONG *notDropped)
{
    if (!notDropped)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(countLock);
    *notDropped = counts.delivered;
    return S_OK;
}

HRESULT SourcePin::GetDroppedInfo(LONG size, LONG *frames, LONG *copied)
{
    return CopyCounts(countLock, counts, size, frames, copied);
}

HRESULT SourcePin::GetAverageFrameSize(LONG *size)
{
    if (!size)
        return E_POINTER;
    std::lock_guard<std::mutex> hold(countLock);
    *size = counts.delivered ? LONG(ImageSize(format)) : 0;
    return S_OK;
}

HRESULT SourcePin::Activate()
{
    {
        std::lock_guard<std::mutex> hold(countLock);
        // Counters and the frame number restart on each stop-to-pause. Committing the allocator
        // lets GetBuffer work once the thread runs.
        counts = StreamCounts{};
    }
    nextFrame = 0;
    return allocator ? allocator->Commit() : S_OK;
}

void SourcePin::StartStreaming()
{
    // The thread is started only when connected, so an unconnected pin sends nothing.
    worker.Start(peer_ != nullptr, [this] { Stream(); });
}

void SourcePin::PauseStreaming()
{
    worker.streaming = false;
    // Waits up to about 200 ms for a Receive in progress, so the pause usually returns only after
    // that call is done.
    for (int waited = 0; delivering && waited < 200; ++waited)
        Sleep(1);
}

void SourcePin::Deactivate()
{
    worker.Stop(allocator.Get());
}

// Delivers a frame at every frame time of the stream; a frame whose time has passed before it
// could be made is counted as dropped, not sent late.
void SourcePin::Stream()
{
    // Only the capture pin's samples carry stream and media times.
    const bool stamped = category == PIN_CATEGORY_CAPTURE;
    const REFERENCE_TIME interval = format.frameInterval;
    while (!worker.stopping) {
        if (!worker.streaming || filter.Unplugged()) {
            worker.Wait(10);
            continue;
        }
        REFERENCE_TIME now = filter.StreamTime();
        // due is the frame whose slot contains now. With an interval of 333333 and now at 1000000,
        // due is 3: frames 0 to 2 are counted as dropped, and frame 3 starts at 999999, so it is
        // made at once.
        REFERENCE_TIME due = now < 0 ? 0 : now / interval;
        if (due > nextFrame) {
            std::lock_guard<std::mutex> hold(countLock);
            for (REFERENCE_TIME missed = nextFrame; missed < due; ++missed) {
                ++counts.dropped;
                // Only the first kKeptDropped frame numbers are kept for GetDroppedInfo; the count
                // itself keeps growing.
                if (counts.droppedFrames.size() < StreamCounts::kKeptDropped)
                    counts.droppedFrames.push_back(long(missed));
            }
            nextFrame = due;
        }
        REFERENCE_TIME frameStart = nextFrame * interval;
        if (frameStart > now) {
            // Waits until the frame starts, rounded up to whole milliseconds of 10000 units: 5001
            // units left give 1 ms and 15000 give 2.
            worker.Wait(DWORD((frameStart - now + 9999) / 10000));
            continue;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0)))
            break;  // decommitted: the filter is stopping
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        DrawFrame(format, uint32_t(nextFrame), frameStart, data);
        sample->SetActualDataLength(LONG(ImageSize(format)));
        sample->SetSyncPoint(TRUE);
        if (stamped) {
            REFERENCE_TIME frameEnd = frameStart + interval;
            sample->SetTime(&frameStart, &frameEnd);
            LONGLONG mediaStart = nextFrame, mediaEnd = nextFrame + 1;
            sample->SetMediaTime(&mediaStart, &mediaEnd);
        } else {
            sample->SetTime(nullptr, nullptr);  // previews are shown as they come
        }
        delivering = true;
        // delivering is set before streaming is checked, so PauseStreaming either sees the
        // delivery or stops it here.
        if (!worker.streaming) {  // paused meanwhile: the frame is made again when it runs
            delivering = false;
            continue;
        }
        HRESULT hr = peerInput->Receive(sample.Get());
        delivering = false;
        {
            std::lock_guard<std::mutex> hold(countLock);
            // Any answer from Receive other than S_OK, including S_FALSE, counts the frame as
            // dropped.
            if (hr == S_OK) {
                ++counts.delivered;
            } else {
                ++counts.dropped;
                if (counts.droppedFrames.size() < StreamCounts::kKeptDropped)
                    counts.droppedFrames.push_back(long(nextFrame));
            }
        }
        ++nextFrame;
    }
}

namespace {

std::mutex g_filtersLock;
// Every filter adds itself on construction and removes itself in its destructor, under
// g_filtersLock.
std::vector<TestSourceFilter *> g_filters;  // every filter alive

}  // namespace

std::atomic<bool> g_unplugged{false};

void UnplugSources()
{
    g_unplugged = true;
    // The list lock is held through the notifications, so no filter can leave the list while it is
    // notified.
    std::lock_guard<std::mutex> hold(g_filtersLock);
    for (TestSourceFilter *filter : g_filters) {
        ComPtr<IMediaEventSink> events;
        if (!filter->Unplugged())
            continue;
        if (IFilterGraph *graph = filter->Graph())
            if (SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&events))))
                events->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(filter)), 0);
    }
}

namespace {

// A server's objects released once COM has gone run its code in a process that may have unloaded it.
void LogRelease()
{
    char path[MAX_PATH];
    // Nothing is written unless the environment variable names a path that fits in the buffer.
    const DWORD length = GetEnvironmentVariableA(kReleaseLogVariable, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return;
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // "with COM" means the releasing thread is in an explicit apartment; an implicit MTA, or no
    // apartment, is logged as after COM.
    const bool com = CoGetApartmentType(&type, &qualifier) == S_OK && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA;
    if (FILE *log = fopen(path, "a")) {
        fputs(com ? "with COM\n" : "after COM\n", log);
        fclose(log);
    }
}

}  // namespace

TestSourceFilter::TestSourceFilter(bool withPreview)
    : DirectShowFilter(withPreview ? CLSID_VistrelTestSource : CLSID_VistrelTestSourceCaptureOnly),
      withPreview(withPreview)
{
    {
        std::lock_guard<std::mutex> hold(g_filtersLock);
        g_filters.push_back(this);
    }
    ++g_liveObjects;
    // The capture pin is always pins[0], which the filter's dropped-frame methods read.
    pins.push_back(new SourcePin(*this, PIN_CATEGORY_CAPTURE, L"Capture"));
    if (withPreview)
        pins.push_back(new SourcePin(*this, PIN_CATEGORY_PREVIEW, L"Preview"));
}

TestSourceFilter::~TestSourceFilter()
{
    {
        std::lock_guard<std::mutex> hold(g_filtersLock);
        // The filter was added in the constructor, so find locates it here.
        g_filters.erase(std::find(g_filters.begin(), g_filters.end(), this));
    }
    for (SourcePin *pin : pins)
        delete pin;
    LogRelease();
    --g_liveObjects;
}

HRESULT TestSourceFilter::ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME runStart)
{
    // Stopping deactivates every pin. Leaving stopped activates each pin before anything else, and
    // a failure returns before the others are activated. Running to paused pauses the pins. Any
    // move to running records the run start and the performance counter, then starts each pin.
    if (to == State_Stopped) {
        for (SourcePin *pin : pins)
            pin->Deactivate();
        return S_OK;
    }
    if (from == State_Stopped) {
        for (SourcePin *pin : pins) {
            HRESULT hr = pin->Activate();
            if (FAILED(hr))
                return hr;
        }
    } else if (to == State_Paused) {
        for (SourcePin *pin : pins)
            pin->PauseStreaming();
    }
    if (to == State_Running) {
        start = runStart;
        QueryPerformanceCounter(&runCounter);
        for (SourcePin *pin : pins)
            pin->StartStreaming();
    }
    return S_OK;
}

HRESULT TestSourceFilter::GetState(DWORD timeout, FILTER_STATE *out)
{
    const HRESULT hr = DirectShowFilter::GetState(timeout, out);
    // A live source sends nothing while paused.
    return hr == S_OK && *out == State_Paused ? VFW_S_CANT_CUE : hr;
}

ULONG TestSourceFilter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

// The counters come from the capture pin only, not the preview pin.
HRESULT TestSourceFilter::GetNumDropped(LONG *dropped) { return pins[0]->GetNumDropped(dropped); }
HRESULT TestSourceFilter::GetNumNotDropped(LONG *notDropped) { return pins[0]->GetNumNotDropped(notDropped); }
HRESULT TestSourceFilter::GetDroppedInfo(LONG size, LONG *frames, LONG *copied)
{
    return pins[0]->GetDroppedInfo(size, frames, copied);
}
HRESULT TestSourceFilter::GetAverageFrameSize(LONG *size) { return pins[0]->GetAverageFrameSize(size); }

REFERENCE_TIME TestSourceFilter::StreamTime()
{
    // Measured from the run start recorded in ChangeState, or from the counter taken there when
    // the graph has no clock.
    return StreamTimeSince(StreamingClock(), start, runCounter);
}
