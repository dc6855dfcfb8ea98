// The capture graph builder wrapper: forwards to the platform builder, with an AVI file output of
// its own where the platform has none.
#include "capture_graph.h"
#include "com_holders.h"
#include "dshow_services.h"
#include "mpeg2_path.h"

using hv::ComPtr;

// {7DC2C665-4033-4CAF-9273-F7D797FB245C}
const GUID Mpeg2OutputType = {0x7dc2c665, 0x4033, 0x4caf, {0x92, 0x73, 0xf7, 0xd7, 0x97, 0xfb, 0x24, 0x5c}};

namespace {

// An AVI multiplexer and a file writer of our own, added to the graph and connected; the filters
// added are taken out again when a later step fails. A platform whose builder has no file output
// may have a multiplexer that takes no audio (Wine's takes video only), and no writer offering the
// IStream through which a multiplexer seeks in its output.
HRESULT BuildAviFileOutput(IGraphBuilder *graph, LPCOLESTR fileName, IBaseFilter **filter, IFileSinkFilter **sink)
{
    ComPtr<IBaseFilter> mux, writer;
    ComPtr<IFileSinkFilter> writerSink;
    HRESULT hr = CreateStreamAviMux(mux.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = CreateStreamFileWriter(writer.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = writer.As(&writerSink);
    if (SUCCEEDED(hr))
        hr = writerSink->SetFileName(fileName, nullptr);
    if (FAILED(hr))
        return hr;

    hr = graph->AddFilter(mux.Get(), L"AVI Mux");
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(writer.Get(), L"File Writer");
    if (FAILED(hr)) {
        graph->RemoveFilter(mux.Get());
        return hr;
    }
    ComPtr<IPin> muxOut, writerIn;
    hr = FirstPin(mux.Get(), PINDIR_OUTPUT, muxOut);
    if (SUCCEEDED(hr))
        hr = FirstPin(writer.Get(), PINDIR_INPUT, writerIn);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(muxOut.Get(), writerIn.Get(), nullptr);
    if (FAILED(hr)) {
        graph->RemoveFilter(writer.Get());
        graph->RemoveFilter(mux.Get());
        return hr;
    }
    *filter = mux.Detach();
    *sink = writerSink.Detach();
    return S_OK;
}

// The multiplexer and writer of an AVI output to this file that the graph holds already.
HRESULT FindAviFileOutput(IGraphBuilder *graph, LPCOLESTR fileName, IBaseFilter **filter, IFileSinkFilter **sink)
{
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> candidate;
    while (filters->Next(1, candidate.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        CLSID id{};
        ComPtr<IFileSinkFilter> writerSink;
        LPOLESTR current = nullptr;
        if (FAILED(candidate->GetClassID(&id)) || id != CLSID_StreamFileWriter || FAILED(candidate.As(&writerSink)) ||
            writerSink->GetCurFile(&current, nullptr) != S_OK)
            continue;
        const bool sameFile = _wcsicmp(current, fileName) == 0;
        CoTaskMemFree(current);
        ComPtr<IPin> input, output;
        hv::PinInfo info;
        if (!sameFile || FAILED(FirstPin(candidate.Get(), PINDIR_INPUT, input)) ||
            input->ConnectedTo(output.ReleaseAndGetAddressOf()) != S_OK || output->QueryPinInfo(info.Receive()) != S_OK)
            continue;
        *filter = info.DetachFilter();  // the pin info's reference goes to the caller
        *sink = writerSink.Detach();
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

}  // namespace

ISampleCaptureGraphBuilder::ISampleCaptureGraphBuilder(ICaptureGraphBuilder2 *platformBuilder)
    : builder2(platformBuilder)
{
}

// The members go in reverse order of declaration, as their destructors run.
ISampleCaptureGraphBuilder::~ISampleCaptureGraphBuilder() = default;

std::unique_ptr<ISampleCaptureGraphBuilder> MakeSampleCaptureGraphBuilder(HRESULT *result)
{
    ComPtr<ICaptureGraphBuilder2> platformBuilder;
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&platformBuilder));
    if (result)
        *result = hr;
    if (FAILED(hr))
        return nullptr;
    return std::make_unique<ISampleCaptureGraphBuilder>(platformBuilder.Get());
}

HRESULT ISampleCaptureGraphBuilder::AllocCapFile(LPCOLESTR fileName, DWORDLONG size)
{
    return builder2->AllocCapFile(fileName, size);
}

HRESULT ISampleCaptureGraphBuilder::ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                                  REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                                  WORD stopCookie)
{
    return builder2->ControlStream(category, type, filter, start, stop, startCookie, stopCookie);
}

HRESULT ISampleCaptureGraphBuilder::CopyCaptureFile(LPOLESTR oldName, LPOLESTR newName, int allowEscAbort,
                                                    IAMCopyCaptureFileProgress *callback)
{
    return builder2->CopyCaptureFile(oldName, newName, allowEscAbort, callback);
}

HRESULT ISampleCaptureGraphBuilder::FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                                  REFIID id, void **out)
{
    return builder2->FindInterface(category, type, filter, id, out);
}

HRESULT ISampleCaptureGraphBuilder::FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                                            const GUID *type, BOOL unconnectedOnly, int index, IPin **out)
{
    return builder2->FindPin(source, direction, category, type, unconnectedOnly, index, out);
}

HRESULT ISampleCaptureGraphBuilder::GetFiltergraph(IGraphBuilder **out)
{
    return builder2->GetFiltergraph(out);
}

HRESULT ISampleCaptureGraphBuilder::SetFiltergraph(IGraphBuilder *filterGraph)
{
    return builder2->SetFiltergraph(filterGraph);
}

HRESULT ISampleCaptureGraphBuilder::RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                                 IBaseFilter *compressor, IBaseFilter *renderer)
{
    if (type && *type == MEDIATYPE_Stream)
        return RenderMpeg2Stream(*this, source, renderer);
    return builder2->RenderStream(category, type, source, compressor, renderer);
}

HRESULT ISampleCaptureGraphBuilder::SetOutputFileName(const GUID *type, LPCOLESTR fileName, IBaseFilter **filter,
                                                      IFileSinkFilter **sink)
{
    if (!type || !fileName || !filter || !sink)
        return E_INVALIDARG;
    if (*type == Mpeg2OutputType)
        return SetMpeg2OutputFileName(*this, fileName, sink);
    HRESULT hr = builder2->SetOutputFileName(type, fileName, filter, sink);
    if (hr != E_NOTIMPL || *type != MEDIASUBTYPE_Avi)
        return hr;
    ComPtr<IGraphBuilder> filterGraph;
    hr = builder2->GetFiltergraph(&filterGraph);
    if (FAILED(hr))
        return hr;
    // A second request for the same file gets the chain already there: a multiplexer left
    // unconnected beside it may fail the graph's start, as the platform's does here.
    if (SUCCEEDED(FindAviFileOutput(filterGraph.Get(), fileName, filter, sink)))
        return S_OK;
    return BuildAviFileOutput(filterGraph.Get(), fileName, filter, sink);
}

void ISampleCaptureGraphBuilder::DropFilters()
{
    multiplexer.Reset();
    encoder.Reset();
    sinkFilter.Reset();
}
