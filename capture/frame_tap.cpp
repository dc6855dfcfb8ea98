// The frame tap: a pass-through filter in front of the video renderer that copies one frame when
// asked. A renderer's own current image needs a paused graph (Wine's: a running one is refused,
// and a paused live preview has none), which would stall a recording; the tap gives the frame
// at the source's own size while the graph runs, recording or not.
#include "capture_internal.h"
#include "dshow_services.h"

#include <memory>
#include <mutex>

using hv::ComPtr;

// {8D2E6F4B-1A7C-4E39-B5D0-3C9A7E1F2B64}
const CLSID CLSID_FrameTap = {0x8d2e6f4b, 0x1a7c, 0x4e39, {0xb5, 0xd0, 0x3c, 0x9a, 0x7e, 0x1f, 0x2b, 0x64}};

namespace {

class FrameTap;

class TapPin : public hv::DirectShowPin<IMemInputPin, IQualityControl> {
public:
    TapPin(FrameTap &tap, PIN_DIRECTION direction);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        // Only the input pin takes samples; only the output pin hears the renderer's quality.
        if ((Direction() == PINDIR_OUTPUT && id == IID_IMemInputPin) ||
            (Direction() == PINDIR_INPUT && id == IID_IQualityControl)) {
            if (out)
                *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComInterfaces::QueryInterface(id, out);
    }

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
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

    // The connection's type, under the filter's lock.
    AM_MEDIA_TYPE &Type() { return type_; }

    ComPtr<IMemInputPin> peerInput;  // the output pin's downstream input
    ComPtr<IMemAllocator> allocator;  // the input pin's, handed on downstream

private:
    void Disconnected() override
    {
        peerInput.Reset();
        allocator.Reset();
    }

    FrameTap &tap;
    IQualityControl *qualitySink = nullptr;  // not referenced, as the interface has it
};

class FrameTap final : public hv::DirectShowFilter<> {
public:
    FrameTap()
        : DirectShowFilter(CLSID_FrameTap), input(*this, PINDIR_INPUT), output(*this, PINDIR_OUTPUT),
          copied(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~FrameTap() override { FreeMediaType(frameType); }

    // Follows a type change carried by the sample, which holds for the samples after it too,
    // and copies the sample when a frame is wanted; called on the streaming thread.
    void Offer(IMediaSample *sample)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        AM_MEDIA_TYPE *changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            FreeMediaType(input.Type());
            CopyMediaType(input.Type(), *changed);
        }
        DeleteMediaType(changed);
        if (!wanted)
            return;
        BYTE *data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return;
        frame.assign(data, data + sample->GetActualDataLength());
        FreeMediaType(frameType);
        if (FAILED(CopyMediaType(frameType, input.Type())))
            return;
        wanted = false;
        SetEvent(copied.get());
    }

    HRESULT Grab(DWORD timeout, AM_MEDIA_TYPE &type, std::vector<uint8_t> &bytes)
    {
        // A message answered in the wait may dismantle the graph and drop every other reference.
        const ComPtr<IBaseFilter> held(static_cast<IBaseFilter *>(this));
        {
            std::lock_guard<std::recursive_mutex> hold(lock);
            if (!input.Peer())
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
                std::lock_guard<std::recursive_mutex> hold(lock);
                if (!input.Peer())
                    hr = VFW_E_NOT_CONNECTED;
            } else {
                break;
            }
        }
        std::lock_guard<std::recursive_mutex> hold(lock);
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
    std::vector<IPin *> Pins() override { return {&input, &output}; }

    bool wanted = false;  // with the frame below, under the filter's lock
    std::vector<uint8_t> frame;
    AM_MEDIA_TYPE frameType{};
    hv::Handle copied;
};

TapPin::TapPin(FrameTap &tap, PIN_DIRECTION direction)
    : DirectShowPin(tap, direction, direction == PINDIR_INPUT ? L"In" : L"Out"), tap(tap)
{
}

TapPin &Other(TapPin &pin, FrameTap &tap)
{
    return &pin == &tap.input ? tap.output : tap.input;
}

// The output connects with the type it is given, or the input's; downstream then takes the
// input's allocator, so that the samples pass through untouched.
HRESULT TapPin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *mediaType)
{
    std::lock_guard<std::recursive_mutex> hold(tap.lock);
    HRESULT hr = CheckConnection(PINDIR_OUTPUT, receivePin != nullptr);
    if (FAILED(hr))
        return hr;
    const AM_MEDIA_TYPE *offered = mediaType && mediaType->formattype != GUID_NULL ? mediaType : nullptr;
    if (!offered && tap.input.Peer())
        offered = &tap.input.Type();
    if (!offered)
        return VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IMemInputPin> downstream;
    hr = receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(downstream.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = receivePin->ReceiveConnection(this, offered);
    if (FAILED(hr))
        return hr;
    if (tap.input.allocator && FAILED(hr = downstream->NotifyAllocator(tap.input.allocator.Get(), FALSE))) {
        receivePin->Disconnect();
        return hr;
    }
    hr = Keep(receivePin, *offered);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        return hr;
    }
    peerInput = downstream;
    return S_OK;
}

// A type passes when the filter on the other side takes it: a renderer's new stride or colour
// format is the source's to produce. Any video passes while that side is unconnected.
HRESULT TapPin::QueryAccept(const AM_MEDIA_TYPE *mediaType)
{
    if (!mediaType || mediaType->majortype != MEDIATYPE_Video)
        return S_FALSE;
    TapPin &other = Other(*this, tap);
    if (other.Peer())
        return other.Peer()->QueryAccept(mediaType) == S_OK ? S_OK : S_FALSE;
    return S_OK;
}

HRESULT TapPin::EnumMediaTypes(IEnumMediaTypes **types)
{
    if (!types)
        return E_POINTER;
    // The enumerator keeps a copy of its own: the pin's type goes with its connection.
    using Held = std::shared_ptr<AM_MEDIA_TYPE>;
    std::vector<Held> offered;
    std::lock_guard<std::recursive_mutex> hold(tap.lock);
    TapPin &other = Other(*this, tap);
    if (Direction() == PINDIR_OUTPUT && other.Peer()) {
        Held copy(CreateMediaType(other.Type()), DeleteMediaType);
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
    return tap.output.Peer() ? tap.output.Peer()->EndOfStream() : S_OK;
}
HRESULT TapPin::BeginFlush()
{
    return tap.output.Peer() ? tap.output.Peer()->BeginFlush() : S_OK;
}
HRESULT TapPin::EndFlush()
{
    return tap.output.Peer() ? tap.output.Peer()->EndFlush() : S_OK;
}
HRESULT TapPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return tap.output.Peer() ? tap.output.Peer()->NewSegment(start, stop, rate) : S_OK;
}

// Allocation is downstream's: the samples the renderer would have had reach it unchanged.
HRESULT TapPin::GetAllocator(IMemAllocator **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return tap.output.peerInput ? tap.output.peerInput->GetAllocator(out) : VFW_E_NO_ALLOCATOR;
}

HRESULT TapPin::NotifyAllocator(IMemAllocator *newAllocator, BOOL readOnly)
{
    if (!newAllocator)
        return E_POINTER;
    if (tap.output.peerInput) {
        HRESULT hr = tap.output.peerInput->NotifyAllocator(newAllocator, readOnly);
        if (FAILED(hr))
            return hr;
    }
    allocator = newAllocator;
    return S_OK;
}

HRESULT TapPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties)
{
    return tap.output.peerInput ? tap.output.peerInput->GetAllocatorRequirements(properties) : E_NOTIMPL;
}

HRESULT TapPin::Receive(IMediaSample *sample)
{
    if (!sample)
        return E_POINTER;
    tap.Offer(sample);
    return tap.output.peerInput ? tap.output.peerInput->Receive(sample) : S_OK;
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
    return tap.output.peerInput ? tap.output.peerInput->ReceiveCanBlock() : S_FALSE;
}

// The renderer's quality messages go on upstream, to the filter that can act on them.
HRESULT TapPin::Notify(IBaseFilter *, Quality quality)
{
    if (qualitySink)
        return qualitySink->Notify(tap.Filter(), quality);
    ComPtr<IQualityControl> upstream;
    if (!tap.input.Peer() || QueryInto(tap.input.Peer(), IID_IQualityControl, upstream) != S_OK)
        return VFW_E_NOT_FOUND;
    return upstream->Notify(tap.Filter(), quality);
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
