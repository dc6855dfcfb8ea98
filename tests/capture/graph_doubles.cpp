// Test doubles of the platform's filters, pins, crossbars, filter graph and capture graph builder.
#include "graph_doubles.h"

#include <algorithm>
#include <cstdio>

using hv::ComPtr;

namespace {

// A pin's offered type as the platform hands it out: allocated, with a format block, and with
// the pin's token as pUnk.
AM_MEDIA_TYPE *GiveMediaType(const OfferedType &offer, IUnknown *token)
{
    // Both blocks come from CoTaskMemAlloc, so the caller can free them the usual DirectShow way.
    // That way releases pUnk, which is why the token gets an extra reference here.
    auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *type = AM_MEDIA_TYPE{};
    type->majortype = offer.major;
    type->subtype = offer.sub;
    // The format block is 16 bytes and its contents are never set; only its size and pointer are
    // filled in.
    type->cbFormat = 16;
    type->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(type->cbFormat));
    type->pUnk = token;
    // A null token leaves pUnk null and adds no reference.
    if (token)
        token->AddRef();
    return type;
}

// The pair must match exactly and in (output, input) order, so (1, 2) does not match (2, 1).
bool Contains(const std::vector<std::pair<LONG, LONG>> &pairs, LONG output, LONG input)
{
    return std::find(pairs.begin(), pairs.end(), std::make_pair(output, input)) != pairs.end();
}

}  // namespace

// The list is zeroed before the injected result is checked, so on any failure after the null check
// the caller sees zero elements and a null pointer. An empty id list gives S_OK with nothing
// allocated; otherwise every id is copied into one CoTaskMemAlloc block.
HRESULT PageList::Give(CAUUID *pages) const
{
    if (!pages)
        return E_POINTER;
    *pages = CAUUID{};
    if (FAILED(result))
        return result;
    if (!ids.empty()) {
        pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
        if (!pages->pElems)
            return E_OUTOFMEMORY;
        std::copy(ids.begin(), ids.end(), pages->pElems);
        pages->cElems = ULONG(ids.size());
    }
    return S_OK;
}

// The owning filter is handed to the base, and the pins lock on that filter's mutex.
FakePin::FakePin(FakeFilter &owner, PIN_DIRECTION direction, std::wstring name)
    : Counted(owner, direction, std::move(name))
{
}

// IKsPin is hidden until SetMediums sets isKsPin, and the stream-id map is hidden unless
// mapsStreams is set. A null out-pointer goes straight to the base.
HRESULT FakePin::QueryInterface(REFIID id, void **out)
{
    if (out && ((id == __uuidof(IKsPin) && !isKsPin) || (id == IID_IMPEG2StreamIdMap && !mapsStreams))) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return Counted::QueryInterface(id, out);
}

// The filter's lock is recursive, so a call that comes back into a pin of the same filter on this
// thread does not deadlock.
HRESULT FakePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *type)
{
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    // The connection is refused before any type is proposed when the base check fails.
    HRESULT hr = CheckConnection(PINDIR_OUTPUT, receivePin != nullptr);
    if (FAILED(hr))
        return hr;
    // One proposal is made per offered type, carrying only the major type and subtype, with no
    // format.
    std::vector<AM_MEDIA_TYPE> proposals;
    for (const OfferedType &offer : offers) {
        AM_MEDIA_TYPE proposed{};
        proposed.majortype = offer.major;
        proposed.subtype = offer.sub;
        proposals.push_back(proposed);
    }
    // An explicit type replaces all the offers; with neither, a single all-zero type is proposed.
    // With offers {video/RGB24, video/YUY2} and no type, RGB24 is tried first and YUY2 only if the
    // receiver refuses it.
    if (type || proposals.empty())
        proposals.assign(1, type ? *type : AM_MEDIA_TYPE{});
    hr = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const AM_MEDIA_TYPE &proposed : proposals) {
        hr = receivePin->ReceiveConnection(this, &proposed);
        if (SUCCEEDED(hr))
            return Keep(receivePin, proposed);
    }
    // When every proposal is refused, the receiver's answer to the last one is returned.
    return hr;
}

// An injected failure code wins; any success value defers to the base.
HRESULT FakePin::QueryPinInfo(PIN_INFO *info)
{
    return FAILED(pinInfoResult) ? pinInfoResult : Counted::QueryPinInfo(info);
}

HRESULT FakePin::QueryDirection(PIN_DIRECTION *out)
{
    return FAILED(directionResult) ? directionResult : Counted::QueryDirection(out);
}

// GUID_NULL accepts everything, even a null type. Otherwise only a type with the same major type
// gives S_OK, and a mismatch or null type gives S_FALSE.
HRESULT FakePin::QueryAccept(const AM_MEDIA_TYPE *type)
{
    return acceptedMajor == GUID_NULL || (type && type->majortype == acceptedMajor) ? S_OK : S_FALSE;
}

// The token is copied into the lambda, so types handed out later use the token as it was when the
// enumerator was made. Each type is a fresh allocation from GiveMediaType.
HRESULT FakePin::EnumMediaTypes(IEnumMediaTypes **types)
{
    if (FAILED(enumTypesResult))
        return enumTypesResult;
    IUnknown *token = typeToken;
    *types = new FakeEnum<IEnumMediaTypes, AM_MEDIA_TYPE, OfferedType>(
        offers, [token](const OfferedType &offer) { return GiveMediaType(offer, token); });
    return S_OK;
}
// The streaming calls succeed without doing anything.
HRESULT FakePin::EndOfStream() { return S_OK; }
HRESULT FakePin::BeginFlush() { return S_OK; }
HRESULT FakePin::EndFlush() { return S_OK; }
HRESULT FakePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// As the kernel-streaming proxy does: a header with the total size and count, then the entries.
HRESULT FakePin::KsQueryMediums(PKSMULTIPLE_ITEM *list)
{
    // An injected failure returns before anything is allocated.
    if (FAILED(mediumsResult))
        return mediumsResult;
    // The header is followed directly by the entries, which start at items + 1. With two mediums,
    // Size is sizeof(KSMULTIPLE_ITEM) + 2 * sizeof(KSPIN_MEDIUM) and Count is 2, and the caller
    // frees the whole block with CoTaskMemFree.
    ULONG size = ULONG(sizeof(KSMULTIPLE_ITEM) + mediums.size() * sizeof(KSPIN_MEDIUM));
    auto *items = static_cast<KSMULTIPLE_ITEM *>(CoTaskMemAlloc(size));
    items->Size = size;
    items->Count = ULONG(mediums.size());
    std::copy(mediums.begin(), mediums.end(), reinterpret_cast<KSPIN_MEDIUM *>(items + 1));
    *list = items;
    return S_OK;
}

// The rest of the kernel-streaming pin interface is not implemented.
HRESULT FakePin::KsQueryInterfaces(PKSMULTIPLE_ITEM *) { return E_NOTIMPL; }
HRESULT FakePin::KsCreateSinkPinHandle(KSPIN_INTERFACE &, KSPIN_MEDIUM &) { return E_NOTIMPL; }
HRESULT FakePin::KsGetCurrentCommunication(KSPIN_COMMUNICATION *, KSPIN_INTERFACE *, KSPIN_MEDIUM *)
{
    return E_NOTIMPL;
}
HRESULT FakePin::KsPropagateAcquire() { return E_NOTIMPL; }
HRESULT FakePin::KsDeliver(IMediaSample *, ULONG) { return E_NOTIMPL; }
HRESULT FakePin::KsMediaSamplesCompleted(PKSSTREAM_SEGMENT) { return E_NOTIMPL; }
IMemAllocator *FakePin::KsPeekAllocator(KSPEEKOPERATION) { return nullptr; }
HRESULT FakePin::KsReceiveAllocator(IMemAllocator *) { return E_NOTIMPL; }
HRESULT FakePin::KsRenegotiateAllocator() { return E_NOTIMPL; }
LONG FakePin::KsIncrementPendingIoCount() { return 0; }
LONG FakePin::KsDecrementPendingIoCount() { return 0; }
HRESULT FakePin::KsQualityNotify(ULONG, REFERENCE_TIME) { return E_NOTIMPL; }

// Unless a failure is injected, each call is recorded in order, so tests can check both the values
// and the sequence of calls.
HRESULT FakePin::MapStreamId(ULONG streamId, DWORD content, ULONG substreamFilter, int dataOffset)
{
    if (FAILED(mapResult))
        return mapResult;
    mappings.push_back({streamId, content, substreamFilter, dataOffset});
    return S_OK;
}

HRESULT FakePin::UnmapStreamId(ULONG, ULONG *) { return E_NOTIMPL; }
HRESULT FakePin::EnumStreamIdMap(IEnumStreamIdMap **) { return E_NOTIMPL; }

// Setting mediums also makes the pin answer for IKsPin.
void FakePin::SetMediums(std::vector<KSPIN_MEDIUM> list)
{
    isKsPin = true;
    mediums = std::move(list);
}

// This records the peer with an empty type and no negotiation, and only on this side; the free
// Link function below does both sides.
void FakePin::Link(IPin *peer)
{
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    Keep(peer, AM_MEDIA_TYPE{});
}

// The class id passed to the base is GUID_NULL.
FakeFilter::FakeFilter(std::wstring name, bool isCrossbar) : DirectShowFilter(GUID_NULL), isCrossbar(isCrossbar)
{
    name_ = std::move(name);
}

// Each pin is disconnected before the list's reference on it is released.
FakeFilter::~FakeFilter()
{
    for (FakePin *pin : pins) {
        pin->Disconnect();
        pin->Release();
    }
}

// The filter's list holds the new pin, and the returned pointer carries no extra reference of its
// own.
FakePin *FakeFilter::AddPin(PIN_DIRECTION direction, std::wstring pinName)
{
    auto *pin = new FakePin(*this, direction, std::move(pinName));
    pins.push_back(pin);
    return pin;
}

// IAMCrossbar is hidden unless the filter was built as a crossbar, and ISpecifyPropertyPages is
// hidden unless offersPages is set.
HRESULT FakeFilter::QueryInterface(REFIID id, void **out)
{
    if (out && ((!isCrossbar && id == __uuidof(IAMCrossbar)) || (!offersPages && id == __uuidof(ISpecifyPropertyPages)))) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return DirectShowFilter::QueryInterface(id, out);
}

// The injected failure applies only when an out-pointer is given; a null out-pointer goes to the
// base.
HRESULT FakeFilter::EnumPins(IEnumPins **out)
{
    if (out && FAILED(enumPinsResult))
        return enumPinsResult;
    return DirectShowFilter::EnumPins(out);
}

HRESULT FakeFilter::GetPages(CAUUID *list)
{
    return pages.Give(list);
}

// Indices are checked against the crossbar pin lists, and pairs listed as unroutable give S_FALSE.
// With 2 outputs and 3 inputs, CanRoute(1, 3) gives E_INVALIDARG, while a listed pair (0, 2) gives
// S_FALSE.
HRESULT FakeFilter::CanRoute(LONG output, LONG input)
{
    if (output < 0 || output >= LONG(crossbarOutputs.size()) || input < 0 || input >= LONG(crossbarInputs.size()))
        return E_INVALIDARG;
    return Contains(unroutable, output, input) ? S_FALSE : S_OK;
}

// Every attempt is recorded, including failing and out-of-range ones, before routeResult is
// returned.
HRESULT FakeFilter::Route(LONG output, LONG input)
{
    routed.emplace_back(output, input);
    return routeResult;
}

HRESULT FakeFilter::get_IsRoutedTo(LONG, LONG *) { return E_NOTIMPL; }

// The BOOL picks the input or the output list, and the index must fall inside that list.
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

// Both pins then see each other as peers without any negotiation.
void Link(FakePin *output, FakePin *input)
{
    output->Link(input);
    input->Link(output);
}

// An injected failure and a refused filter both return before the graph changes. A null name is
// stored as an empty string, and the filter is told it joined only after it was stored.
HRESULT FakeGraph::AddFilter(IBaseFilter *filter, LPCWSTR name)
{
    if (FAILED(addResult))
        return addResult;
    if (std::find(refused.begin(), refused.end(), filter) != refused.end())
        return E_FAIL;
    filters.push_back({filter, name ? name : L""});
    filter->JoinFilterGraph(this, name);
    return S_OK;
}

// An unknown filter gives E_INVALIDARG. For a known one, each pin is disconnected on both sides
// and its recorded connections are dropped. The filter is then told to leave and recorded as
// removed, and only after that is it erased from the members.
HRESULT FakeGraph::RemoveFilter(IBaseFilter *filter)
{
    auto found = std::find_if(filters.begin(), filters.end(), [&](const Member &m) { return m.filter.Get() == filter; });
    if (found == filters.end())
        return E_INVALIDARG;
    IEnumPins *pinEnum = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pinEnum))) {
        IPin *pin = nullptr;
        while (pinEnum->Next(1, &pin, nullptr) == S_OK) {
            IPin *peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                peer->Disconnect();
                pin->Disconnect();
                peer->Release();
            }
            // Connections are dropped by pin identity, whether or not the pin was still connected.
            connections.erase(std::remove_if(connections.begin(), connections.end(),
                                             [&](const auto &c) { return c.first.Get() == pin || c.second.Get() == pin; }),
                              connections.end());
            pin->Release();
        }
        pinEnum->Release();
    }
    filter->JoinFilterGraph(nullptr, nullptr);
    removed.push_back(filter);
    filters.erase(found);
    return S_OK;
}

// A pin counts as held when its owning filter is a member; a failing QueryPinInfo counts as not
// held. The filter reference from PIN_INFO is released before returning.
bool FakeGraph::Holds(IPin *pin) const
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return false;
    bool held = std::any_of(filters.begin(), filters.end(), [&](const Member &m) { return m.filter.Get() == info.pFilter; });
    if (info.pFilter)
        info.pFilter->Release();
    return held;
}

HRESULT FakeGraph::EnumFilters(IEnumFilters **) { return E_NOTIMPL; }
HRESULT FakeGraph::FindFilterByName(LPCWSTR, IBaseFilter **) { return E_NOTIMPL; }

// An injected failure comes first, then both pins must belong to member filters. A success is
// stored as (output, input), which is why connections[0].first is the output pin.
HRESULT FakeGraph::ConnectDirect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type)
{
    if (FAILED(connectResult))
        return connectResult;
    if (!Holds(output) || !Holds(input))
        return VFW_E_NOT_IN_GRAPH;
    HRESULT hr = output->Connect(input, type);
    if (SUCCEEDED(hr))
        connections.emplace_back(output, input);
    return hr;
}

HRESULT FakeGraph::Reconnect(IPin *) { return E_NOTIMPL; }
// Only the given pin is disconnected, not its peer.
HRESULT FakeGraph::Disconnect(IPin *pin) { return pin->Disconnect(); }
HRESULT FakeGraph::SetDefaultSyncSource() { return E_NOTIMPL; }
HRESULT FakeGraph::Connect(IPin *, IPin *) { return E_NOTIMPL; }
HRESULT FakeGraph::Render(IPin *) { return E_NOTIMPL; }
HRESULT FakeGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT FakeGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter **) { return E_NOTIMPL; }
HRESULT FakeGraph::SetLogFile(DWORD_PTR) { return E_NOTIMPL; }
HRESULT FakeGraph::Abort() { return E_NOTIMPL; }
HRESULT FakeGraph::ShouldOperationContinue() { return S_OK; }

// Short names make up the log lines that tests compare and use as keys in results and interfaces.
// GUIDs are compared by value, so a copy of MEDIATYPE_Video still gives "video"; null gives "-"
// and anything unlisted gives "other".
std::string GuidName(const GUID *id)
{
    static const struct {
        const GUID *id;
        const char *name;
    } known[] = {
        {&PIN_CATEGORY_CAPTURE, "capture"},  {&PIN_CATEGORY_PREVIEW, "preview"},
        {&PIN_CATEGORY_CC, "cc"},            {&PIN_CATEGORY_VBI, "vbi"},
        {&MEDIATYPE_Interleaved, "interleaved"}, {&MEDIATYPE_Video, "video"},
        {&MEDIATYPE_Audio, "audio"},         {&MEDIASUBTYPE_Avi, "avi"},
        {&IID_IAMDroppedFrames, "IAMDroppedFrames"}, {&IID_IAMStreamConfig, "IAMStreamConfig"},
        {&LOOK_UPSTREAM_ONLY, "upstream"},   {&IID_IAMCrossbar, "IAMCrossbar"},
        {&IID_IAMTVTuner, "IAMTVTuner"},     {&IID_IAMTVAudio, "IAMTVAudio"},
        {&IID_IAMVideoCompression, "IAMVideoCompression"}, {&IID_IAMVfwCaptureDialogs, "IAMVfwCaptureDialogs"},
    };
    if (!id)
        return "-";
    for (const auto &k : known)
        if (*k.id == *id)
            return k.name;
    return "other";
}

// Null gives "-", and an object with no registered name gives "?".
std::string FakeCaptureGraphBuilder::NameOf(IUnknown *object) const
{
    if (!object)
        return "-";
    auto found = names.find(object);
    return found == names.end() ? "?" : found->second;
}

// call and args hold only the latest call, while history keeps every call. The answer comes from
// queued answers first, oldest first, then results keyed by the exact log line, then the default
// result. With answers {E_FAIL} and results {"AllocCapFile": S_FALSE}, the first AllocCapFile gets
// E_FAIL and the second S_FALSE.
HRESULT FakeCaptureGraphBuilder::Record(const char *name, std::vector<uintptr_t> values, const std::string &line)
{
    call = name;
    args = values;
    history.push_back({name, std::move(values)});
    if (log)
        log->push_back(line);
    if (!answers.empty()) {
        HRESULT answer = answers.front();
        answers.pop_front();
        return answer;
    }
    auto listed = results.find(line);
    return listed == results.end() ? result : listed->second;
}

HRESULT FakeCaptureGraphBuilder::SetFiltergraph(IGraphBuilder *g)
{
    return Record("SetFiltergraph", {Arg(g)}, "SetFiltergraph");
}

// When a graph is set and an out-pointer is given, the graph is handed out with a reference and
// nothing is recorded. Otherwise the call is recorded and *out is left unwritten.
HRESULT FakeCaptureGraphBuilder::GetFiltergraph(IGraphBuilder **out)
{
    if (out && graph) {
        *out = graph.Get();
        graph->AddRef();
        return S_OK;
    }
    return Record("GetFiltergraph", {Arg(out)}, "GetFiltergraph");
}

// The out-parameters are written only when a log is set and the recorded result succeeds. A null
// mux or sink member then gives a null out-parameter without adding a reference.
HRESULT FakeCaptureGraphBuilder::SetOutputFileName(const GUID *type, LPCOLESTR file, IBaseFilter **filter,
                                                   IFileSinkFilter **sink)
{
    HRESULT hr = Record("SetOutputFileName", {Arg(type), Arg(file), Arg(filter), Arg(sink)},
                        "SetOutputFileName " + GuidName(type));
    if (!log || FAILED(hr))
        return hr;
    *filter = mux.Get();
    if (*filter)
        (*filter)->AddRef();
    *sink = this->sink.Get();
    if (*sink)
        (*sink)->AddRef();
    return hr;
}

// Without a log, *out is left untouched. With one, *out is cleared and the log line picks the
// object to ask: a failure passes through, a missing entry gives E_NOINTERFACE, and otherwise that
// object's QueryInterface decides.
HRESULT FakeCaptureGraphBuilder::FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                               REFIID id, void **out)
{
    const std::string line =
        "FindInterface " + GuidName(category) + " " + GuidName(type) + " " + NameOf(filter) + " " + GuidName(&id);
    HRESULT hr = Record("FindInterface", {Arg(category), Arg(type), Arg(filter), Arg(&id), Arg(out)}, line);
    if (!log)
        return hr;
    *out = nullptr;
    auto found = interfaces.find(line);
    if (FAILED(hr) || found == interfaces.end())
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return found->second->QueryInterface(id, out);
}

// This call is only recorded; the line names each object via NameOf.
HRESULT FakeCaptureGraphBuilder::RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                              IBaseFilter *compressor, IBaseFilter *renderer)
{
    return Record("RenderStream", {Arg(category), Arg(type), Arg(source), Arg(compressor), Arg(renderer)},
                  "RenderStream " + GuidName(category) + " " + GuidName(type) + " " + NameOf(source) + " " +
                      NameOf(compressor) + " " + NameOf(renderer));
}

// The line says "start" or "now" depending on whether a start time was given, without its value.
// It shows stop in hex (0 when null) and the cookies in decimal. For start set, stop 20 and
// cookies 7 and 0xFFFF, that gives " start 14 7 65535".
HRESULT FakeCaptureGraphBuilder::ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                               REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                               WORD stopCookie)
{
    char times[80];
    snprintf(times, sizeof times, " %s %llx %d %d", start ? "start" : "now", stop ? (unsigned long long)*stop : 0ull,
             startCookie, stopCookie);
    return Record("ControlStream",
                  {Arg(category), Arg(type), Arg(filter), Arg(start), Arg(stop), Arg(startCookie), Arg(stopCookie)},
                  "ControlStream " + GuidName(category) + " " + GuidName(type) + " " + NameOf(filter) + times);
}

// The file name and size are recorded only as arguments; the log line is just the name.
HRESULT FakeCaptureGraphBuilder::AllocCapFile(LPCOLESTR file, DWORDLONG size)
{
    return Record("AllocCapFile", {Arg(file), Arg(size)}, "AllocCapFile");
}

// The BOOL is recorded as an int, so TRUE appears as 1.
HRESULT FakeCaptureGraphBuilder::CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                                 IAMCopyCaptureFileProgress *callback)
{
    return Record("CopyCaptureFile", {Arg(oldFile), Arg(newFile), Arg(allowEscAbort), Arg(callback)},
                  "CopyCaptureFile");
}

// The line holds only the source and the category. With a log set, *pin is cleared and a success
// is turned into VFW_E_NOT_FOUND, so this double never hands out a pin.
HRESULT FakeCaptureGraphBuilder::FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                                         const GUID *type, BOOL unconnected, int index, IPin **pin)
{
    HRESULT hr = Record("FindPin",
                        {Arg(source), Arg(direction), Arg(category), Arg(type), Arg(unconnected), Arg(index), Arg(pin)},
                        "FindPin " + NameOf(source) + " " + GuidName(category));
    if (!log)
        return hr;
    *pin = nullptr;
    return SUCCEEDED(hr) ? VFW_E_NOT_FOUND : hr;
}
