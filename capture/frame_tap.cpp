// The frame tap: a pass-through filter in front of the video renderer that copies one frame when
// asked. A renderer's own current image needs a paused graph (Wine's: a running one is refused,
// and a paused live preview has none), which would stall a recording; the tap gives the frame
// at the source's own size while the graph runs, recording or not.
#include "capture_internal.h"
#include "com_object.h"
#include "dshow_services.h"

#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

using hv::ComPtr;

// {8D2E6F4B-1A7C-4E39-B5D0-3C9A7E1F2B64}
const CLSID CLSID_FrameTap = {0x8d2e6f4b, 0x1a7c, 0x4e39, {0xb5, 0xd0, 0x3c, 0x9a, 0x7e, 0x1f, 0x2b, 0x64}};

namespace {

class FrameTap;

// Both pins live as long as their filter and share its reference count.
class TapPin : public hv::ComInterfaces<IPin, IMemInputPin, IQualityControl> {
public:
    TapPin(FrameTap &filter, PIN_DIRECTION direction) : filter(filter), direction(direction) {}
    ~TapPin() { FreeMediaType(type); }

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        // Only the input pin takes samples; only the output pin hears the renderer's quality.
        if ((direction == PINDIR_OUTPUT && id == IID_IMemInputPin) ||
            (direction == PINDIR_INPUT && id == IID_IQualityControl)) {
            if (out)
                *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComInterfaces::QueryInterface(id, out);
    }

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *out) override
    {
        if (!out)
            return E_POINTER;
        *out = direction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override { return CopyText(Name(), id); }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **samples, long count, long *processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter *sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl *sink) override;

    const wchar_t *Name() const { return direction == PINDIR_INPUT ? L"In" : L"Out"; }

    FrameTap &filter;
    const PIN_DIRECTION direction;
    ComPtr<IPin> peer;
    ComPtr<IMemInputPin> peerInput;  // the output pin's downstream input
    ComPtr<IMemAllocator> allocator;  // the input pin's, handed on downstream
    IQualityControl *qualitySink = nullptr;  // not referenced, as the interface has it
    AM_MEDIA_TYPE type{};
};

class FrameTap final : public hv::ComObject<hv::WithBases<IBaseFilter, IMediaFilter, IPersist>> {
public:
    FrameTap()
        : input(*this, PINDIR_INPUT), output(*this, PINDIR_OUTPUT), copied(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~FrameTap() override { FreeMediaType(frameType); }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override
    {
        if (!id)
            return E_POINTER;
        *id = CLSID_FrameTap;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return SetState(State_Stopped); }
    HRESULT STDMETHODCALLTYPE Pause() override { return SetState(State_Paused); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return SetState(State_Running); }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *current) override
    {
        if (!current)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        *current = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *newClock) override
    {
        std::lock_guard<std::mutex> hold(lock);
        clock = newClock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **out) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        *out = clock.Get();
        if (*out)
            (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override
    {
        if (!pins)
            return E_POINTER;
        *pins = new (std::nothrow)
            hv::ListEnumerator<IEnumPins, IPin>({ComPtr<IPin>(&input), ComPtr<IPin>(&output)});
        return *pins ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **pin) override
    {
        if (!id || !pin)
            return E_POINTER;
        TapPin *found = wcscmp(id, input.Name()) == 0 ? &input : wcscmp(id, output.Name()) == 0 ? &output : nullptr;
        *pin = found;
        if (!found)
            return VFW_E_NOT_FOUND;
        found->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        wcsncpy(info->achName, name.c_str(), MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = L'\0';
        info->pGraph = graph;
        if (graph)
            graph->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *newGraph, LPCWSTR newName) override
    {
        std::lock_guard<std::mutex> hold(lock);
        graph = newGraph;
        name = newName ? newName : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *) override { return E_NOTIMPL; }

    FILTER_STATE CurrentState()
    {
        std::lock_guard<std::mutex> hold(lock);
        return state;
    }

    // Follows a type change carried by the sample, which holds for the samples after it too,
    // and copies the sample when a frame is wanted; called on the streaming thread.
    void Offer(IMediaSample *sample)
    {
        std::lock_guard<std::mutex> hold(lock);
        AM_MEDIA_TYPE *changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            FreeMediaType(input.type);
            CopyMediaType(input.type, *changed);
        }
        DeleteMediaType(changed);
        if (!wanted)
            return;
        BYTE *data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return;
        frame.assign(data, data + sample->GetActualDataLength());
        FreeMediaType(frameType);
        if (FAILED(CopyMediaType(frameType, input.type)))
            return;
        wanted = false;
        SetEvent(copied.get());
    }

    HRESULT Grab(DWORD timeout, AM_MEDIA_TYPE &type, std::vector<uint8_t> &bytes)
    {
        // A message answered in the wait may dismantle the graph and drop every other reference.
        const ComPtr<IBaseFilter> held(static_cast<IBaseFilter *>(this));
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!input.peer)
                return VFW_E_NOT_CONNECTED;
            wanted = true;
            ResetEvent(copied.get());
        }
        // Sent messages go on being answered: a renderer may wait on this thread's windows.
        const DWORD start = GetTickCount();
        HRESULT hr = VFW_E_TIMEOUT;
        for (DWORD waited = 0; waited <= timeout && hr == VFW_E_TIMEOUT; waited = GetTickCount() - start) {
            HANDLE event = copied.get();
            DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, timeout - waited, QS_SENDMESSAGE);
            if (result == WAIT_OBJECT_0) {
                hr = S_OK;
            } else if (result == WAIT_OBJECT_0 + 1) {
                MSG message;
                PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
                std::lock_guard<std::mutex> hold(lock);
                if (!input.peer)
                    hr = VFW_E_NOT_CONNECTED;
            } else {
                break;
            }
        }
        std::lock_guard<std::mutex> hold(lock);
        wanted = false;
        if (hr != S_OK)
            return hr;
        bytes.swap(frame);
        frame.clear();
        FreeMediaType(type);
        type = frameType;
        frameType = AM_MEDIA_TYPE{};
        return S_OK;
    }

    TapPin input, output;

private:
    HRESULT SetState(FILTER_STATE wantedState)
    {
        std::lock_guard<std::mutex> hold(lock);
        state = wantedState;
        return S_OK;
    }

    std::mutex lock;  // guards the state, the graph, the clock, the wanted frame and the input's type
    FILTER_STATE state = State_Stopped;
    ComPtr<IReferenceClock> clock;
    IFilterGraph *graph = nullptr;  // not referenced: the graph holds the filter
    std::wstring name;
    bool wanted = false;
    std::vector<uint8_t> frame;
    AM_MEDIA_TYPE frameType{};
    hv::Handle copied;
};

ULONG TapPin::AddRef() { return filter.AddRef(); }
ULONG TapPin::Release() { return filter.Release(); }

TapPin &Other(TapPin &pin)
{
    return &pin == &pin.filter.input ? pin.filter.output : pin.filter.input;
}

// The output connects with the type it is given, or the input's; downstream then takes the
// input's allocator, so that the samples pass through untouched.
HRESULT TapPin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *mediaType)
{
    if (direction != PINDIR_OUTPUT)
        return E_UNEXPECTED;
    if (!receivePin)
        return E_POINTER;
    if (peer)
        return VFW_E_ALREADY_CONNECTED;
    if (filter.CurrentState() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    const AM_MEDIA_TYPE *offered = mediaType && mediaType->formattype != GUID_NULL ? mediaType : nullptr;
    if (!offered && filter.input.peer)
        offered = &filter.input.type;
    if (!offered)
        return VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IMemInputPin> downstream;
    HRESULT hr = receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(downstream.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = receivePin->ReceiveConnection(this, offered);
    if (FAILED(hr))
        return hr;
    if (filter.input.allocator && FAILED(hr = downstream->NotifyAllocator(filter.input.allocator.Get(), FALSE))) {
        receivePin->Disconnect();
        return hr;
    }
    hr = CopyMediaType(type, *offered);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        return hr;
    }
    peer = receivePin;
    peerInput = downstream;
    return S_OK;
}

HRESULT TapPin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *mediaType)
{
    if (direction != PINDIR_INPUT)
        return E_UNEXPECTED;
    return TakeConnection(this, connector, mediaType, filter.CurrentState() == State_Stopped, peer, type);
}

HRESULT TapPin::Disconnect()
{
    if (filter.CurrentState() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!peer)
        return S_FALSE;
    peer.Reset();
    peerInput.Reset();
    allocator.Reset();
    FreeMediaType(type);
    return S_OK;
}

HRESULT TapPin::ConnectedTo(IPin **pin)
{
    return GivePeer(peer.Get(), pin);
}

HRESULT TapPin::ConnectionMediaType(AM_MEDIA_TYPE *mediaType)
{
    return GiveConnectionType(peer.Get(), type, mediaType);
}

HRESULT TapPin::QueryPinInfo(PIN_INFO *info)
{
    return DescribePin(info, &filter, direction, Name());
}

// A type passes when the filter on the other side takes it: a renderer's new stride or colour
// format is the source's to produce. Any video passes while that side is unconnected.
HRESULT TapPin::QueryAccept(const AM_MEDIA_TYPE *mediaType)
{
    if (!mediaType || mediaType->majortype != MEDIATYPE_Video)
        return S_FALSE;
    TapPin &other = Other(*this);
    if (other.peer)
        return other.peer->QueryAccept(mediaType) == S_OK ? S_OK : S_FALSE;
    return S_OK;
}

HRESULT TapPin::EnumMediaTypes(IEnumMediaTypes **types)
{
    if (!types)
        return E_POINTER;
    // The enumerator keeps a copy of its own: the pin's type goes with its connection.
    using Held = std::shared_ptr<AM_MEDIA_TYPE>;
    std::vector<Held> offered;
    TapPin &other = Other(*this);
    if (direction == PINDIR_OUTPUT && other.peer) {
        Held copy(CreateMediaType(other.type), DeleteMediaType);
        if (!copy)
            return E_OUTOFMEMORY;
        offered.push_back(copy);
    }
    *types = new (std::nothrow) hv::ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, Held>(
        std::move(offered), [](const Held &entry) { return CreateMediaType(*entry); });
    return *types ? S_OK : E_OUTOFMEMORY;
}

// Stream events go on downstream.
HRESULT TapPin::EndOfStream()
{
    return filter.output.peer ? filter.output.peer->EndOfStream() : S_OK;
}
HRESULT TapPin::BeginFlush()
{
    return filter.output.peer ? filter.output.peer->BeginFlush() : S_OK;
}
HRESULT TapPin::EndFlush()
{
    return filter.output.peer ? filter.output.peer->EndFlush() : S_OK;
}
HRESULT TapPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return filter.output.peer ? filter.output.peer->NewSegment(start, stop, rate) : S_OK;
}

// Allocation is downstream's: the samples the renderer would have had reach it unchanged.
HRESULT TapPin::GetAllocator(IMemAllocator **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return filter.output.peerInput ? filter.output.peerInput->GetAllocator(out) : VFW_E_NO_ALLOCATOR;
}

HRESULT TapPin::NotifyAllocator(IMemAllocator *newAllocator, BOOL readOnly)
{
    if (!newAllocator)
        return E_POINTER;
    if (filter.output.peerInput) {
        HRESULT hr = filter.output.peerInput->NotifyAllocator(newAllocator, readOnly);
        if (FAILED(hr))
            return hr;
    }
    allocator = newAllocator;
    return S_OK;
}

HRESULT TapPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties)
{
    return filter.output.peerInput ? filter.output.peerInput->GetAllocatorRequirements(properties) : E_NOTIMPL;
}

HRESULT TapPin::Receive(IMediaSample *sample)
{
    if (!sample)
        return E_POINTER;
    filter.Offer(sample);
    return filter.output.peerInput ? filter.output.peerInput->Receive(sample) : S_OK;
}

HRESULT TapPin::ReceiveMultiple(IMediaSample **samples, long count, long *processed)
{
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count && (hr = Receive(samples[*processed])) == S_OK)
        ++*processed;
    return hr;
}

HRESULT TapPin::ReceiveCanBlock()
{
    return filter.output.peerInput ? filter.output.peerInput->ReceiveCanBlock() : S_FALSE;
}

// The renderer's quality messages go on upstream, to the filter that can act on them.
HRESULT TapPin::Notify(IBaseFilter *, Quality quality)
{
    if (qualitySink)
        return qualitySink->Notify(&filter, quality);
    ComPtr<IQualityControl> upstream;
    if (!filter.input.peer || QueryInto(filter.input.peer.Get(), IID_IQualityControl, upstream) != S_OK)
        return VFW_E_NOT_FOUND;
    return upstream->Notify(&filter, quality);
}

HRESULT TapPin::SetSink(IQualityControl *sink)
{
    qualitySink = sink;
    return S_OK;
}

FrameTap *AsFrameTap(IBaseFilter *filter)
{
    CLSID id{};
    return filter && filter->GetClassID(&id) == S_OK && id == CLSID_FrameTap ? static_cast<FrameTap *>(filter)
                                                                                : nullptr;
}

}  // namespace

HRESULT CreateFrameTap(ComPtr<IBaseFilter> &tap)
{
    auto *made = new (std::nothrow) FrameTap();
    if (!made)
        return E_OUTOFMEMORY;
    tap = static_cast<IBaseFilter *>(made);
    made->Release();
    return S_OK;
}

HRESULT GrabFrame(IBaseFilter *tap, DWORD timeout, AM_MEDIA_TYPE &type, std::vector<uint8_t> &bytes)
{
    FrameTap *frameTap = AsFrameTap(tap);
    return frameTap ? frameTap->Grab(timeout, type, bytes) : E_POINTER;
}

HRESULT SpliceFrameTap(IGraphBuilder *graph, ComPtr<IBaseFilter> &tap)
{
    tap.Reset();
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph ? graph->EnumFilters(filters.ReleaseAndGetAddressOf()) : E_POINTER;
    if (FAILED(hr) || !filters)
        return FAILED(hr) ? hr : E_POINTER;
    ComPtr<IBaseFilter> filter, renderer;
    ComPtr<IVideoWindow> window;
    while (!renderer && filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK)
        if (QueryInto(filter.Get(), IID_IVideoWindow, window) == S_OK)
            renderer = filter;
    ComPtr<IPin> shown, feeding;
    if (!renderer || FAILED(hr = FirstPin(renderer.Get(), PINDIR_INPUT, shown)) ||
        FAILED(hr = shown->ConnectedTo(feeding.ReleaseAndGetAddressOf())))
        return renderer ? hr : VFW_E_NOT_FOUND;
    AM_MEDIA_TYPE type{};
    if (FAILED(hr = shown->ConnectionMediaType(&type)))
        return hr;
    ComPtr<IBaseFilter> made;
    if (SUCCEEDED(hr = CreateFrameTap(made)) && SUCCEEDED(hr = graph->AddFilter(made.Get(), L"Frame Tap"))) {
        FrameTap *frameTap = AsFrameTap(made.Get());
        graph->Disconnect(feeding.Get());
        graph->Disconnect(shown.Get());
        // Downstream first, so that the input hands the renderer's allocator upstream.
        hr = graph->ConnectDirect(&frameTap->output, shown.Get(), &type);
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(feeding.Get(), &frameTap->input, &type);
        if (FAILED(hr)) {
            graph->RemoveFilter(made.Get());
            graph->ConnectDirect(feeding.Get(), shown.Get(), &type);
        } else {
            tap = made;
        }
    }
    FreeMediaType(type);
    return hr;
}
