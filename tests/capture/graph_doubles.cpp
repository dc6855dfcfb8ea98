// Test doubles of the platform's filters, pins, crossbars, filter graph and capture graph builder.
#include "graph_doubles.h"

#include <algorithm>

using hv::ComPtr;

namespace {

class FakeEnumPins : public ComDouble<IEnumPins> {
public:
    FakeEnumPins(std::vector<ComPtr<IPin>> pins, size_t position) : pins(std::move(pins)), position(position) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin **out, ULONG *fetched) override
    {
        ULONG given = 0;
        while (given < wanted && position < pins.size()) {
            out[given] = pins[position++].Get();
            out[given++]->AddRef();
        }
        if (fetched)
            *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        position = std::min(pins.size(), position + count);
        return position < pins.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins **out) override
    {
        *out = new FakeEnumPins(pins, position);
        return S_OK;
    }

private:
    std::vector<ComPtr<IPin>> pins;
    size_t position;
};

bool Contains(const std::vector<std::pair<LONG, LONG>> &pairs, LONG output, LONG input)
{
    return std::find(pairs.begin(), pairs.end(), std::make_pair(output, input)) != pairs.end();
}

}  // namespace

FakePin::FakePin(FakeFilter *owner, PIN_DIRECTION direction, std::wstring name)
    : owner(owner), direction(direction), name(std::move(name))
{
}

HRESULT FakePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *type)
{
    if (!receivePin)
        return E_POINTER;
    if (connected)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr))
        connected = receivePin;
    return hr;
}

HRESULT FakePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *)
{
    if (!connector)
        return E_POINTER;
    if (connected)
        return VFW_E_ALREADY_CONNECTED;
    connected = connector;
    return S_OK;
}

HRESULT FakePin::Disconnect()
{
    if (!connected)
        return S_FALSE;
    connected.Reset();
    return S_OK;
}

HRESULT FakePin::ConnectedTo(IPin **pin)
{
    if (!pin)
        return E_POINTER;
    *pin = connected.Get();
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    connected->AddRef();
    return S_OK;
}

HRESULT FakePin::ConnectionMediaType(AM_MEDIA_TYPE *) { return E_NOTIMPL; }

HRESULT FakePin::QueryPinInfo(PIN_INFO *info)
{
    if (FAILED(pinInfoResult))
        return pinInfoResult;
    info->pFilter = owner;
    if (owner)
        owner->AddRef();
    info->dir = direction;
    lstrcpynW(info->achName, name.c_str(), MAX_PIN_NAME);
    return S_OK;
}

HRESULT FakePin::QueryDirection(PIN_DIRECTION *out)
{
    *out = direction;
    return S_OK;
}

HRESULT FakePin::QueryId(LPWSTR *) { return E_NOTIMPL; }
HRESULT FakePin::QueryAccept(const AM_MEDIA_TYPE *) { return S_OK; }
HRESULT FakePin::EnumMediaTypes(IEnumMediaTypes **) { return E_NOTIMPL; }
HRESULT FakePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }
HRESULT FakePin::EndOfStream() { return S_OK; }
HRESULT FakePin::BeginFlush() { return S_OK; }
HRESULT FakePin::EndFlush() { return S_OK; }
HRESULT FakePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

FakeFilter::FakeFilter(std::wstring name, bool isCrossbar) : name(std::move(name)), isCrossbar(isCrossbar) {}

FakeFilter::~FakeFilter()
{
    for (FakePin *pin : pins) {
        // A pin may outlive its filter in a test's hands; it then names no filter.
        pin->owner = nullptr;
        pin->connected.Reset();
        pin->Release();
    }
}

FakePin *FakeFilter::AddPin(PIN_DIRECTION direction, std::wstring pinName)
{
    auto *pin = new FakePin(this, direction, std::move(pinName));
    pins.push_back(pin);
    return pin;
}

HRESULT FakeFilter::GetClassID(CLSID *id)
{
    *id = GUID_NULL;
    return S_OK;
}

HRESULT FakeFilter::Stop() { return S_OK; }
HRESULT FakeFilter::Pause() { return S_OK; }
HRESULT FakeFilter::Run(REFERENCE_TIME) { return S_OK; }
HRESULT FakeFilter::GetState(DWORD, FILTER_STATE *state)
{
    *state = State_Stopped;
    return S_OK;
}
HRESULT FakeFilter::SetSyncSource(IReferenceClock *) { return S_OK; }
HRESULT FakeFilter::GetSyncSource(IReferenceClock **clock)
{
    *clock = nullptr;
    return S_OK;
}

HRESULT FakeFilter::EnumPins(IEnumPins **out)
{
    if (!out)
        return E_POINTER;
    std::vector<ComPtr<IPin>> list(pins.begin(), pins.end());
    *out = new FakeEnumPins(std::move(list), 0);
    return S_OK;
}

HRESULT FakeFilter::FindPin(LPCWSTR, IPin **) { return E_NOTIMPL; }

HRESULT FakeFilter::QueryFilterInfo(FILTER_INFO *info)
{
    lstrcpynW(info->achName, name.c_str(), MAX_FILTER_NAME);
    info->pGraph = nullptr;
    return S_OK;
}

HRESULT FakeFilter::JoinFilterGraph(IFilterGraph *, LPCWSTR) { return S_OK; }
HRESULT FakeFilter::QueryVendorInfo(LPWSTR *) { return E_NOTIMPL; }

HRESULT FakeFilter::CanRoute(LONG output, LONG input)
{
    if (output < 0 || output >= LONG(crossbarOutputs.size()) || input < 0 || input >= LONG(crossbarInputs.size()))
        return E_INVALIDARG;
    return Contains(unroutable, output, input) ? S_FALSE : S_OK;
}

HRESULT FakeFilter::Route(LONG output, LONG input)
{
    routed.emplace_back(output, input);
    return routeResult;
}

HRESULT FakeFilter::get_IsRoutedTo(LONG, LONG *) { return E_NOTIMPL; }

HRESULT FakeFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG *related, LONG *type)
{
    const auto &list = isInput ? crossbarInputs : crossbarOutputs;
    if (index < 0 || index >= LONG(list.size()))
        return E_INVALIDARG;
    *related = list[size_t(index)].related;
    *type = list[size_t(index)].type;
    return S_OK;
}

HRESULT FakeFilter::get_PinCounts(LONG *outputs, LONG *inputs)
{
    *outputs = LONG(crossbarOutputs.size());
    *inputs = LONG(crossbarInputs.size());
    return S_OK;
}

void Link(FakePin *output, FakePin *input)
{
    output->connected = input;
    input->connected = output;
}

HRESULT FakeGraph::AddFilter(IBaseFilter *filter, LPCWSTR name)
{
    if (FAILED(addResult))
        return addResult;
    filters.push_back({filter, name ? name : L""});
    filter->JoinFilterGraph(this, name);
    return S_OK;
}

HRESULT FakeGraph::RemoveFilter(IBaseFilter *filter)
{
    auto found = std::find_if(filters.begin(), filters.end(), [&](const Member &m) { return m.filter.Get() == filter; });
    if (found == filters.end())
        return E_INVALIDARG;
    filter->JoinFilterGraph(nullptr, nullptr);
    removed.push_back(filter);
    filters.erase(found);
    return S_OK;
}

HRESULT FakeGraph::EnumFilters(IEnumFilters **) { return E_NOTIMPL; }
HRESULT FakeGraph::FindFilterByName(LPCWSTR, IBaseFilter **) { return E_NOTIMPL; }

HRESULT FakeGraph::ConnectDirect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type)
{
    if (FAILED(connectResult))
        return connectResult;
    HRESULT hr = output->Connect(input, type);
    if (SUCCEEDED(hr))
        connections.emplace_back(output, input);
    return hr;
}

HRESULT FakeGraph::Reconnect(IPin *) { return E_NOTIMPL; }
HRESULT FakeGraph::Disconnect(IPin *pin) { return pin->Disconnect(); }
HRESULT FakeGraph::SetDefaultSyncSource() { return E_NOTIMPL; }
HRESULT FakeGraph::Connect(IPin *, IPin *) { return E_NOTIMPL; }
HRESULT FakeGraph::Render(IPin *) { return E_NOTIMPL; }
HRESULT FakeGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT FakeGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter **) { return E_NOTIMPL; }
HRESULT FakeGraph::SetLogFile(DWORD_PTR) { return E_NOTIMPL; }
HRESULT FakeGraph::Abort() { return E_NOTIMPL; }
HRESULT FakeGraph::ShouldOperationContinue() { return S_OK; }

HRESULT FakeCaptureGraphBuilder::Record(const char *name, std::vector<uintptr_t> values)
{
    call = name;
    args = std::move(values);
    return result;
}

HRESULT FakeCaptureGraphBuilder::SetFiltergraph(IGraphBuilder *g)
{
    return Record("SetFiltergraph", {Arg(g)});
}

HRESULT FakeCaptureGraphBuilder::GetFiltergraph(IGraphBuilder **out)
{
    if (out && graph) {
        *out = graph.Get();
        graph->AddRef();
        return S_OK;
    }
    return Record("GetFiltergraph", {Arg(out)});
}

HRESULT FakeCaptureGraphBuilder::SetOutputFileName(const GUID *type, LPCOLESTR file, IBaseFilter **filter,
                                                   IFileSinkFilter **sink)
{
    return Record("SetOutputFileName", {Arg(type), Arg(file), Arg(filter), Arg(sink)});
}

HRESULT FakeCaptureGraphBuilder::FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                               REFIID id, void **out)
{
    return Record("FindInterface", {Arg(category), Arg(type), Arg(filter), Arg(&id), Arg(out)});
}

HRESULT FakeCaptureGraphBuilder::RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                              IBaseFilter *compressor, IBaseFilter *renderer)
{
    return Record("RenderStream", {Arg(category), Arg(type), Arg(source), Arg(compressor), Arg(renderer)});
}

HRESULT FakeCaptureGraphBuilder::ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                               REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                               WORD stopCookie)
{
    return Record("ControlStream", {Arg(category), Arg(type), Arg(filter), Arg(start), Arg(stop), Arg(startCookie),
                                    Arg(stopCookie)});
}

HRESULT FakeCaptureGraphBuilder::AllocCapFile(LPCOLESTR file, DWORDLONG size)
{
    return Record("AllocCapFile", {Arg(file), Arg(size)});
}

HRESULT FakeCaptureGraphBuilder::CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                                 IAMCopyCaptureFileProgress *callback)
{
    return Record("CopyCaptureFile", {Arg(oldFile), Arg(newFile), Arg(allowEscAbort), Arg(callback)});
}

HRESULT FakeCaptureGraphBuilder::FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                                         const GUID *type, BOOL unconnected, int index, IPin **pin)
{
    return Record("FindPin", {Arg(source), Arg(direction), Arg(category), Arg(type), Arg(unconnected), Arg(index),
                              Arg(pin)});
}
