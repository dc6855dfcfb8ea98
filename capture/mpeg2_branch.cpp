// The MPEG-2 branch of the graph builder wrapper: source, encoders matched by pin medium,
// multiplexer, and the demultiplexer or dump filter that ends it.
#include "dshow_services.h"
#include "mpeg2_path.h"

using hv::ComPtr;

namespace {

// KSCATEGORY_ENCODER: hardware and software encoders.
const GUID kEncoderCategory = {0x19689bf6, 0xc384, 0x48fd, {0xad, 0x51, 0x90, 0xe5, 0x8c, 0x79, 0xf7, 0x0b}};
// The dump filter: writes its input stream to the file named through its IFileSinkFilter.
const CLSID kDumpFilterClass = {0x36a5f770, 0xfe4c, 0x11ce, {0xa8, 0xed, 0x00, 0xaa, 0x00, 0x2f, 0xea, 0xb5}};

// Fetches the graph from the platform builder once and keeps it in builder.graph; later calls
// return at once. Both entry points call this first because the helpers below use
// builder.graph.Get() without checking it.
HRESULT FillGraph(ISampleCaptureGraphBuilder &builder)
{
    if (builder.graph)
        return S_OK;
    HRESULT hr = builder.GetFiltergraph(builder.graph.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    // A platform builder that was never given a graph has nothing to build in.
    return builder.graph ? S_OK : E_UNEXPECTED;
}

HRESULT LinkEncoderToSink(ISampleCaptureGraphBuilder &builder, IBaseFilter *encoder, const REGPINMEDIUM &medium);

// Each multiplexer candidate is added, then linked from the encoder and on to the sink; the first
// that links both ways is kept in builder.multiplexer. A candidate the graph will not take is
// skipped, and E_FAIL comes only after the enumeration runs out.
HRESULT TryMultiplexers(ISampleCaptureGraphBuilder &builder, IBaseFilter *encoder, IEnumMoniker *candidates)
{
    if (!encoder || !candidates)
        return E_INVALIDARG;
    IGraphBuilder *graph = builder.graph.Get();
    ComPtr<IBaseFilter> candidate;
    while (NextCandidate(candidates, candidate)) {
        if (FAILED(graph->AddFilter(candidate.Get(), nullptr)))
            continue;
        if (SUCCEEDED(LinkFilters(graph, encoder, candidate.Get())) &&
            SUCCEEDED(LinkFilters(graph, candidate.Get(), builder.sinkFilter.Get()))) {
            builder.multiplexer = candidate;
            return S_OK;
        }
        // A candidate that joined only one side is taken out, so no half-connected multiplexer
        // stays in the graph.
        graph->RemoveFilter(candidate.Get());
    }
    return E_FAIL;
}

// A direct encoder-to-sink link is tried before any multiplexer.
HRESULT LinkEncoderToSink(ISampleCaptureGraphBuilder &builder, IBaseFilter *encoder, const REGPINMEDIUM &medium)
{
    if (SUCCEEDED(LinkFilters(builder.graph.Get(), encoder, builder.sinkFilter.Get())))
        return S_OK;
    ComPtr<IEnumMoniker> candidates;
    HRESULT hr = CategoryEnumerator(CLSID_MediaMultiplexerCategory, candidates);
    if (FAILED(hr))
        return hr;
    // The multiplexer search's own error is dropped here; only the medium decides between E_FAIL
    // and E_NOTIMPL.
    if (SUCCEEDED(TryMultiplexers(builder, encoder, candidates.Get())))
        return S_OK;
    // A hardware encoder whose stream reaches neither the sink nor a multiplexer.
    return IsEmptyMedium(medium) ? E_FAIL : E_NOTIMPL;
}

// Takes the candidate matching the pin's medium, adds it, feeds it from the pin and links it
// onward. After the filter is added, any failure removes it again, and builder.encoder is set only
// on success.
HRESULT TryHardwareEncoder(ISampleCaptureGraphBuilder &builder, IPin *pin, const REGPINMEDIUM &medium,
                           IEnumMoniker *candidates)
{
    IGraphBuilder *graph = builder.graph.Get();
    ComPtr<IBaseFilter> encoder;
    HRESULT hr = FindFilterByMedium(candidates, medium, encoder);
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(encoder.Get(), L"Encoder");
    if (FAILED(hr))
        return hr;
    hr = ConnectOutputToFilter(graph, pin, encoder.Get());
    if (SUCCEEDED(hr))
        hr = LinkEncoderToSink(builder, encoder.Get(), medium);
    if (FAILED(hr)) {
        graph->RemoveFilter(encoder.Get());
        return hr;
    }
    builder.encoder = encoder;
    return S_OK;
}

// A pin that is not an output gives S_FALSE, so every candidate is added and removed again and the
// result is E_FAIL. A connection that succeeds but reaches no sink moves on to the next candidate,
// while a failed connection ends the search with its error.
HRESULT TrySoftwareEncoders(ISampleCaptureGraphBuilder &builder, IPin *pin, IEnumMoniker *candidates)
{
    if (!pin || !candidates)
        return E_INVALIDARG;
    IGraphBuilder *graph = builder.graph.Get();
    const REGPINMEDIUM noMedium{};
    ComPtr<IBaseFilter> candidate;
    while (NextCandidate(candidates, candidate)) {
        if (FAILED(graph->AddFilter(candidate.Get(), L"Encoder")))
            continue;
        HRESULT hr = IsOutputPin(pin) ? ConnectToFirstInput(graph, pin, candidate.Get()) : S_FALSE;
        if (hr == S_OK && SUCCEEDED(LinkEncoderToSink(builder, candidate.Get(), noMedium))) {
            builder.encoder = candidate;
            return S_OK;
        }
        graph->RemoveFilter(candidate.Get());
        if (FAILED(hr))
            return hr;
    }
    return E_FAIL;
}

// The pin's medium and the encoder category, which every encoder search starts from.
HRESULT OpenEncoders(IPin *pin, REGPINMEDIUM &medium, ComPtr<IEnumMoniker> &candidates)
{
    HRESULT hr = QueryPinMedium(pin, medium);
    if (FAILED(hr))
        return hr;
    hr = CategoryEnumerator(kEncoderCategory, candidates);
    // S_FALSE, an empty category, becomes S_OK with no enumerator held, which TrySoftwareEncoders
    // then answers with E_INVALIDARG.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT AttachVideoEncoder(ISampleCaptureGraphBuilder &builder, IPin *pin)
{
    if (!pin)
        return E_INVALIDARG;
    REGPINMEDIUM medium;
    ComPtr<IEnumMoniker> candidates;
    HRESULT hr = OpenEncoders(pin, medium, candidates);
    if (FAILED(hr))
        return hr;
    // A pin without a medium is matched by trying connections; a pin with one is matched by medium
    // first among the encoders.
    if (IsEmptyMedium(medium))
        return TrySoftwareEncoders(builder, pin, candidates.Get());
    if (SUCCEEDED(TryHardwareEncoder(builder, pin, medium, candidates.Get())))
        return S_OK;
    // The second search replaces the encoder enumeration with the filters registered for the
    // medium; its result is what the caller gets.
    hr = OpenFiltersByMedium(medium, candidates);
    if (SUCCEEDED(hr))
        hr = TryHardwareEncoder(builder, pin, medium, candidates.Get());
    return FAILED(hr) ? hr : S_OK;
}

// One audio encoder: added, fed from the audio pin and linked to the multiplexer, or taken out.
bool TryAudioEncoder(IGraphBuilder *graph, IBaseFilter *candidate, IPin *audioPin, IBaseFilter *multiplexer)
{
    if (FAILED(graph->AddFilter(candidate, L"Audio Encoder")))
        return false;
    if (SUCCEEDED(ConnectOutputToFilter(graph, audioPin, candidate)) &&
        SUCCEEDED(LinkFilters(graph, candidate, multiplexer)))
        return true;
    graph->RemoveFilter(candidate);
    return false;
}

bool TryAudioEncoderByMedium(IGraphBuilder *graph, IEnumMoniker *candidates, const REGPINMEDIUM &medium,
                             IPin *audioPin, IBaseFilter *multiplexer)
{
    ComPtr<IBaseFilter> candidate;
    return SUCCEEDED(FindFilterByMedium(candidates, medium, candidate)) &&
           TryAudioEncoder(graph, candidate.Get(), audioPin, multiplexer);
}

// The audio encoder is not kept: the graph holds it.
HRESULT AttachAudioEncoder(ISampleCaptureGraphBuilder &builder, IPin *audioPin, IBaseFilter *multiplexer)
{
    // When the video encoder reached the sink without a multiplexer, builder.multiplexer may be
    // empty, and the call ends here with E_INVALIDARG.
    if (!audioPin || !multiplexer)
        return E_INVALIDARG;
    IGraphBuilder *graph = builder.graph.Get();
    REGPINMEDIUM medium;
    ComPtr<IEnumMoniker> candidates;
    HRESULT hr = OpenEncoders(audioPin, medium, candidates);
    if (FAILED(hr))
        return hr;
    if (IsEmptyMedium(medium)) {
        ComPtr<IBaseFilter> candidate;
        // Candidates are tried in category order; the first that connects on both sides stays in
        // the graph.
        while (NextCandidate(candidates.Get(), candidate)) {
            if (TryAudioEncoder(graph, candidate.Get(), audioPin, multiplexer))
                return S_OK;
        }
        return E_FAIL;
    }
    if (TryAudioEncoderByMedium(graph, candidates.Get(), medium, audioPin, multiplexer))
        return S_OK;
    // The same fallback as for video: the filters registered for the medium, searched once more.
    hr = OpenFiltersByMedium(medium, candidates);
    if (FAILED(hr))
        return hr;
    return TryAudioEncoderByMedium(graph, candidates.Get(), medium, audioPin, multiplexer) ? S_OK : E_FAIL;
}

// Failures take the sink filter out of the graph again; the member keeps it until DropFilters.
HRESULT BuildMpeg2Branch(ISampleCaptureGraphBuilder &builder, IBaseFilter *source)
{
    if (!source)
        return E_FAIL;
    IGraphBuilder *graph = builder.graph.Get();
    // A sink already made by SetMpeg2OutputFileName is used as it is; only without one is a
    // demultiplexer created.
    if (!builder.sinkFilter) {
        HRESULT hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(builder.sinkFilter.ReleaseAndGetAddressOf()));
        if (FAILED(hr))
            return hr;
        hr = graph->AddFilter(builder.sinkFilter.Get(), L"MPEG2 Demux");
        if (FAILED(hr))
            return hr;
    }
    IBaseFilter *sink = builder.sinkFilter.Get();

    ComPtr<IPin> pin;
    // A source that already gives MPEG-2 goes straight to the sink, with no encoder or
    // multiplexer.
    if (SUCCEEDED(FindMpeg2OutputPin(source, pin))) {
        if (SUCCEEDED(ConnectOutputToFilter(graph, pin.Get(), sink)))
            return S_OK;
        graph->RemoveFilter(sink);
        return E_FAIL;
    }

    HRESULT hr = FindPinWithMajorType(source, MEDIATYPE_Video, pin);
    if (SUCCEEDED(hr))
        hr = AttachVideoEncoder(builder, pin.Get());
    if (FAILED(hr)) {
        graph->RemoveFilter(sink);
        return hr;
    }

    // Audio is optional: an encoder that takes both streams gets it, else an audio encoder
    // feeding the multiplexer.
    ComPtr<IPin> audioPin;
    // The audio encoder's result is not checked, so a branch whose audio could not be attached
    // still returns S_OK.
    if (SUCCEEDED(FindPinWithMajorType(source, MEDIATYPE_Audio, audioPin)) &&
        ConnectToFirstInput(graph, audioPin.Get(), builder.encoder.Get()) != S_OK)
        AttachAudioEncoder(builder, audioPin.Get(), builder.multiplexer.Get());
    return S_OK;
}

}  // namespace

// The source must expose IBaseFilter, or the call gives E_INVALIDARG after the graph is filled.
HRESULT RenderMpeg2Stream(ISampleCaptureGraphBuilder &builder, IUnknown *source, IBaseFilter *renderer)
{
    HRESULT hr = FillGraph(builder);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> sourceFilter;
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(&sourceFilter))))
        return E_INVALIDARG;
    hr = BuildMpeg2Branch(builder, sourceFilter.Get());
    // A file capture ends in the sink that SetOutputFileName made; the renderer is not connected.
    if (renderer || FAILED(hr))
        return hr;

    // Without a renderer the demultiplexer's outputs are set up and its video and then its audio
    // are rendered; a failure of either fails the call though the branch stays built.
    hr = SetupDemuxOutputs(builder, builder.sinkFilter.Get());
    if (SUCCEEDED(hr))
        hr = builder.RenderStream(nullptr, &MEDIATYPE_Video, builder.sinkFilter.Get(), nullptr, nullptr);
    if (SUCCEEDED(hr))
        hr = builder.RenderStream(nullptr, &MEDIATYPE_Audio, builder.sinkFilter.Get(), nullptr, nullptr);
    // Success codes other than S_OK from the render steps are returned as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// The dump filter becomes builder.sinkFilter, so a later BuildMpeg2Branch writes into it instead
// of making a demultiplexer; the caller receives the reference held in fileSink.
HRESULT SetMpeg2OutputFileName(ISampleCaptureGraphBuilder &builder, LPCOLESTR fileName, IFileSinkFilter **sink)
{
    HRESULT hr = FillGraph(builder);
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSinkFilter> fileSink;
    hr = CoCreateInstance(kDumpFilterClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&fileSink));
    if (SUCCEEDED(hr))
        hr = fileSink->SetFileName(fileName, nullptr);
    if (SUCCEEDED(hr))
        hr = fileSink.As(&builder.sinkFilter);
    if (FAILED(hr))
        return hr;
    hr = builder.graph->AddFilter(builder.sinkFilter.Get(), L"Dump");
    if (FAILED(hr)) {
        // A filter the graph did not take is dropped so that BuildMpeg2Branch does not use a sink
        // outside the graph.
        builder.sinkFilter.Reset();
        return hr;
    }
    *sink = fileSink.Detach();
    return S_OK;
}
