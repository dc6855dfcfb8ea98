// The test audio source filter: its capture pin and the streaming thread that paces the blocks.
#include "tone_source.h"
#include "source_filter.h"

#include <cmath>
#include <cstring>
#include <iterator>

using hv::ComPtr;

const CLSID CLSID_VistrelTestToneSource = {
    0x6b0f1a52, 0x3c8e, 0x4d7a, {0x9e, 0x21, 0x5a, 0x4c, 0x7d, 0x3b, 0x9f, 0x20}};

namespace {

// 48000 samples a second times a 100000 (10 ms) block gives 480 samples, so each block is 960
// bytes.
constexpr DWORD kBlockSamples = DWORD(kToneSampleRate * kToneBlock / 10000000);
constexpr long kBlockBytes = long(kBlockSamples * sizeof(int16_t));
// The buffer count asked of the allocator, each buffer one block long.
constexpr long kBuffers = 8;
constexpr double kAmplitude = 16000;

// The int is ignored; the shape fits ListEnumerator's giver. It builds the type, copies it with
// CreateMediaType, frees the local one and returns the copy, or null when building fails.
AM_MEDIA_TYPE *GiveToneType(const int &)
{
    AM_MEDIA_TYPE type;
    if (FAILED(MakeToneMediaType(type)))
        return nullptr;
    AM_MEDIA_TYPE *given = hv::CreateMediaType(type);
    hv::FreeMediaType(type);
    return given;
}

bool IsToneType(const AM_MEDIA_TYPE &type)
{
    AM_MEDIA_TYPE ours;
    if (FAILED(MakeToneMediaType(ours)))
        return false;
    // Only the first WAVEFORMATEX fields before cbSize are compared: tag, channels, rate, bytes a
    // second, block align and bits. A longer format block still matches if those agree.
    const bool same = type.majortype == ours.majortype && type.subtype == ours.subtype &&
                      type.formattype == ours.formattype && type.cbFormat >= sizeof(WAVEFORMATEX) && type.pbFormat &&
                      memcmp(type.pbFormat, ours.pbFormat, sizeof(WAVEFORMATEX) - sizeof(WORD)) == 0;
    hv::FreeMediaType(ours);
    return same;
}

class ToneSourceFilter;

class TonePin final : public hv::DirectShowPin<IKsPropertySet, IAMStreamConfig> {
public:
    explicit TonePin(ToneSourceFilter &filter);
    ~TonePin() { Deactivate(); }

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override
    {
        // A null type gets S_FALSE, not E_POINTER.
        return type && IsToneType(*type) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override
    {
        if (!types)
            return E_POINTER;
        *types = new hv::ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, int>({0}, GiveToneType);
        return S_OK;
    }
    // An output pin takes no stream control from downstream, so these three refuse.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, void *, DWORD, void *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD dataSize,
                                  DWORD *returned) override
    {
        return GetPinCategory(PIN_CATEGORY_CAPTURE, set, id, data, dataSize, returned);
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD *support) override
    {
        return QueryPinCategorySupport(set, id, support);
    }

    // One format: setting it is accepted, any other is not.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *type) override
    {
        // A null type is accepted as well as the one tone type.
        return !type || IsToneType(*type) ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **type) override
    {
        if (!type)
            return E_POINTER;
        *type = GiveToneType(0);
        return *type ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *count, int *size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

    HRESULT Activate();
    void StartStreaming();
    void PauseStreaming() { worker.streaming = false; }
    void Deactivate();

private:
    void Disconnected() override
    {
        if (allocator)
            allocator->Decommit();
        allocator.Reset();
        peerInput.Reset();
    }
    void Stream();

    ToneSourceFilter &filter;
    ComPtr<IMemInputPin> peerInput;
    ComPtr<IMemAllocator> allocator;
    PinWorker worker;
    int64_t nextBlock = 0;
};

class ToneSourceFilter final : public hv::DirectShowFilter<IAMFilterMiscFlags> {
public:
    // Counted in g_liveObjects from construction to destruction, so the server is not unloaded
    // while the filter lives.
    ToneSourceFilter() : DirectShowFilter(CLSID_VistrelTestToneSource), pin(*this) { ++g_liveObjects; }
    ~ToneSourceFilter() override { --g_liveObjects; }

    // A live source sends nothing while paused.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE *out) override
    {
        const HRESULT hr = DirectShowFilter::GetState(timeout, out);
        // Only an S_OK paused answer becomes VFW_S_CANT_CUE; other results pass through.
        return hr == S_OK && *out == State_Paused ? VFW_S_CANT_CUE : hr;
    }
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // Stream time since the last run's start; the counter taken at that run covers a graph without
    // a clock.
    REFERENCE_TIME StreamTime() { return StreamTimeSince(StreamingClock(), start, runCounter); }

private:
    std::vector<IPin *> Pins() override { return {&pin}; }
    HRESULT ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME runStart) override
    {
        // Stopping from either paused or running ends the streaming thread.
        if (to == State_Stopped) {
            pin.Deactivate();
            return S_OK;
        }
        // Leaving stopped commits the allocator and resets the block count before the pin pauses
        // or runs.
        if (from == State_Stopped) {
            const HRESULT hr = pin.Activate();
            if (FAILED(hr))
                return hr;
        }
        if (to == State_Paused)
            pin.PauseStreaming();
        if (to == State_Running) {
            // Start and counter are set before StartStreaming, so the thread's first StreamTime
            // already measures from this run.
            start = runStart;
            QueryPerformanceCounter(&runCounter);
            pin.StartStreaming();
        }
        return S_OK;
    }

    TonePin pin;
    REFERENCE_TIME start = 0;
    LARGE_INTEGER runCounter{};
};

TonePin::TonePin(ToneSourceFilter &filter)
    : DirectShowPin(filter, PINDIR_OUTPUT, L"Capture"), filter(filter)
{
}

HRESULT TonePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *type)
{
    // Held for the whole connection so no state change runs meanwhile.
    std::lock_guard<std::recursive_mutex> hold(filter.lock);
    HRESULT hr = CheckConnection(PINDIR_OUTPUT, receivePin != nullptr);
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE ours;
    hr = MakeToneMediaType(ours);
    if (FAILED(hr))
        return hr;
    // Each GUID of a partial type is a wildcard when null; a non-null format type needs the whole
    // format to match, e.g. audio with a null subtype and null format type fits.
    const bool fits = !type || ((type->majortype == GUID_NULL || type->majortype == ours.majortype) &&
                                (type->subtype == GUID_NULL || type->subtype == ours.subtype) &&
                                (type->formattype == GUID_NULL || IsToneType(*type)));
    // The peer is offered only the tone type, never the caller's.
    hr = fits ? receivePin->ReceiveConnection(this, &ours) : VFW_E_TYPE_NOT_ACCEPTED;
    ComPtr<IMemInputPin> input;
    if (SUCCEEDED(hr))
        hr = receivePin->QueryInterface(IID_PPV_ARGS(input.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr)) {
        hr = ChooseAllocator(input.Get(), kBuffers, kBlockBytes, allocator);
        if (SUCCEEDED(hr))
            hr = Keep(receivePin, ours);
        // Once the receiver has accepted, a failure afterwards disconnects it again.
        if (FAILED(hr))
            receivePin->Disconnect();
    }
    hv::FreeMediaType(ours);
    // peerInput is set only on success.
    if (SUCCEEDED(hr))
        peerInput = input;
    return hr;
}

HRESULT TonePin::GetNumberOfCapabilities(int *count, int *size)
{
    if (!count || !size)
        return E_POINTER;
    *count = 1;
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT TonePin::GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
{
    if (!type || !caps)
        return E_POINTER;
    // Only index 0 exists; any other gives S_FALSE.
    if (index != 0)
        return S_FALSE;
    *type = GiveToneType(0);
    if (!*type)
        return E_OUTOFMEMORY;
    // Every range is pinned to the one format: mono, 16 bits, kToneSampleRate.
    AUDIO_STREAM_CONFIG_CAPS range{};
    range.guid = MEDIATYPE_Audio;
    range.MinimumChannels = range.MaximumChannels = range.ChannelsGranularity = 1;
    range.MinimumBitsPerSample = range.MaximumBitsPerSample = range.BitsPerSampleGranularity = 16;
    range.MinimumSampleFrequency = range.MaximumSampleFrequency = kToneSampleRate;
    range.SampleFrequencyGranularity = 1;
    memcpy(caps, &range, sizeof range);
    return S_OK;
}

HRESULT TonePin::Activate()
{
    // Each run from stopped begins again at block 0, stream time 0.
    nextBlock = 0;
    // An unconnected pin has no allocator and commits nothing.
    return allocator ? allocator->Commit() : S_OK;
}

void TonePin::StartStreaming()
{
    // Passes whether the pin has a peer; the thread is made only for a connected pin.
    worker.Start(peer_ != nullptr, [this] { Stream(); });
}

void TonePin::Deactivate()
{
    // Decommitting ends a wait in GetBuffer so the thread can exit.
    worker.Stop(allocator.Get());
}

// Sends each block once the stream time has passed its end, as a capture device hands over what it
// has recorded; a late block is sent late, never left out, so the samples stay in step with time.
void TonePin::Stream()
{
    while (!worker.stopping) {
        // Block 3, for instance, spans 300000 to 400000 (30 to 40 ms).
        const REFERENCE_TIME blockStart = nextBlock * kToneBlock, blockEnd = blockStart + kToneBlock;
        const REFERENCE_TIME now = filter.StreamTime();
        if (!worker.streaming || blockEnd > now) {
            // The wait is rounded up to whole milliseconds: 15000 units left gives (15000 + 9999)
            // / 10000 = 2 ms. While paused it polls every 10 ms.
            worker.Wait(worker.streaming ? DWORD((blockEnd - now + 9999) / 10000) : 10);
            continue;
        }
        ComPtr<IMediaSample> sample;
        // Blocks until a buffer is free or the allocator is decommitted.
        if (FAILED(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0)))
            break;  // decommitted: the filter is stopping
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        auto *samples = reinterpret_cast<int16_t *>(data);
        // Sample numbers run on across blocks: block 3 holds samples 1440 to 1919.
        for (DWORD i = 0; i < kBlockSamples; ++i)
            samples[i] = ToneSample(nextBlock * kBlockSamples + i);
        sample->SetActualDataLength(kBlockBytes);
        sample->SetSyncPoint(TRUE);
        REFERENCE_TIME times[2] = {blockStart, blockEnd};
        sample->SetTime(&times[0], &times[1]);
        // Media times count samples, as the reference times count 100 ns.
        LONGLONG media[2] = {nextBlock * kBlockSamples, (nextBlock + 1) * kBlockSamples};
        sample->SetMediaTime(&media[0], &media[1]);
        // nextBlock is left as is, so the same block is filled again after the pause.
        if (!worker.streaming)
            continue;  // paused meanwhile: the block is made again when it runs
        peerInput->Receive(sample.Get());
        // The count advances whatever Receive returns.
        ++nextBlock;
    }
}

}  // namespace

int16_t ToneSample(int64_t n)
{
    // Position within the current second; only the first kToneBurstSamples (4800, 100 ms) carry
    // the sine.
    const int64_t intoSecond = n % kToneSampleRate;
    if (intoSecond >= kToneBurstSamples)
        return 0;
    // E.g. n = 48012: intoSecond 12, phase 2π × 1000 × 12 / 48000 = π/2, so the sample is 16000.
    const double phase = 2 * 3.14159265358979323846 * kToneFrequency * double(intoSecond) / kToneSampleRate;
    return int16_t(std::lround(kAmplitude * std::sin(phase)));
}

HRESULT MakeToneMediaType(AM_MEDIA_TYPE &type)
{
    type = AM_MEDIA_TYPE{};
    // Allocated with CoTaskMemAlloc so FreeMediaType can release it.
    auto *wave = static_cast<WAVEFORMATEX *>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (!wave)
        return E_OUTOFMEMORY;
    *wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, kToneSampleRate, kToneSampleRate * 2, 2, 16, 0};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = wave->nBlockAlign;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof(WAVEFORMATEX);
    type.pbFormat = reinterpret_cast<BYTE *>(wave);
    return S_OK;
}

IBaseFilter *NewToneSource()
{
    // Null, not an exception, when allocation fails.
    return new (std::nothrow) ToneSourceFilter;
}
