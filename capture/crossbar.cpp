// Crossbar routing: every path from a physical video connector to the capture filter's input.
#include "capture_graph.h"
#include "com_holders.h"
#include "dshow_services.h"

#include <cstring>
#include <new>
#include <vector>

using hv::ComPtr;

namespace {

struct ConnectorEntry {
    LONG type;
    const char *name;
};

const ConnectorEntry kConnectorNames[] = {
    {PhysConn_Video_Tuner, "Video Tuner"},
    {PhysConn_Video_Composite, "Video Composite"},
    {PhysConn_Video_SVideo, "Video SVideo"},
    {PhysConn_Video_RGB, "Video RGB"},
    {PhysConn_Video_YRYBY, "Video YRYBY"},
    {PhysConn_Video_SerialDigital, "Video SerialDigital"},
    {PhysConn_Video_ParallelDigital, "Video ParallelDigital"},
    {PhysConn_Video_SCSI, "Video SCSI"},
    {PhysConn_Video_AUX, "Video AUX"},
    {PhysConn_Video_1394, "Video 1394"},
    {PhysConn_Video_USB, "Video USB"},
    {PhysConn_Video_VideoDecoder, "Video Decoder"},
    {PhysConn_Video_VideoEncoder, "Video Encoder"},
    {PhysConn_Audio_Tuner, "Audio Tuner"},
    {PhysConn_Audio_Line, "Audio Line"},
    {PhysConn_Audio_Mic, "Audio Mic"},
    {PhysConn_Audio_AESDigital, "Audio AESDigital"},
    {PhysConn_Audio_SPDIFDigital, "Audio SPDIFDigital"},
    {PhysConn_Audio_SCSI, "Audio SCSI"},
    {PhysConn_Audio_AUX, "Audio AUX"},
    {PhysConn_Audio_1394, "Audio 1394"},
    {PhysConn_Audio_USB, "Audio USB"},
    {PhysConn_Audio_AudioDecoder, "Audio Decoder"},
};

// Connector types from this value on are audio connectors, which never start a video route.
constexpr LONG kFirstAudioConnector = PhysConn_Audio_Tuner;

}  // namespace

// Copies the connector's name into buffer, cut to size - 1 characters and always ended with a
// terminator. It returns false when buffer is null, size is not positive or the name was cut. For
// example, "Video Composite" (15 characters) with size 10 gives "Video Com" and false. A type
// missing from the table is named "Unknown".
bool ConnectorName(char *buffer, LONG size, LONG type)
{
    if (!buffer || size <= 0)
        return false;
    const char *name = "Unknown";
    for (const auto &entry : kConnectorNames) {
        if (entry.type == type) {
            name = entry.name;
            break;
        }
    }
    size_t length = strlen(name);
    // The terminator needs one byte, so a name fits only when its length is strictly below size.
    bool fits = length < size_t(size);
    if (!fits)
        length = size_t(size) - 1;
    memcpy(buffer, name, length);
    buffer[length] = '\0';
    return fits;
}

// RemoveHead parks up to kSpareNodes nodes on the spare list instead of freeing them, so draining
// the routes leaves that list to be deleted here.
RoutingList::~RoutingList()
{
    while (RemoveHead()) {
    }
    while (spare) {
        Node *next = spare->next;
        delete spare;
        spare = next;
    }
}

// Reuses a parked node when there is one and allocates only otherwise. On a failed allocation it
// returns false and the route is not moved from.
bool RoutingList::AddTail(CrossbarRoute &&route)
{
    Node *node = spare;
    if (node) {
        spare = node->next;
        --spareCount;
        node->next = nullptr;
    } else {
        node = new (std::nothrow) Node;
        if (!node)
            return false;
    }
    node->route = std::move(route);
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
    return true;
}

// Unlinks the head and clears tail when the list empties.
bool RoutingList::RemoveHead()
{
    Node *node = head;
    if (!node)
        return false;
    head = node->next;
    if (!head)
        tail = nullptr;
    --count;
    if (spareCount < kSpareNodes) {
        // Clearing the route frees its hops and the crossbar references they hold before the node
        // waits for reuse.
        node->route = CrossbarRoute{};
        node->next = spare;
        spare = node;
        ++spareCount;
    } else {
        delete node;
    }
    return true;
}

// Walks from the head, so the cost grows with index. It returns null for any index outside 0 to
// count - 1.
CrossbarRoute *RoutingList::At(LONG index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    Node *node = head;
    while (index-- > 0)
        node = node->next;
    return &node->route;
}

// Collects every route ending at start. result gets E_OUTOFMEMORY when the list could not be made,
// otherwise what the walk from the nearest hop returned.
CrossbarList::CrossbarList(IPin *start, HRESULT *result) : startPin(start)
{
    routes.reset(new (std::nothrow) RoutingList);
    HRESULT hr = routes ? CollectRoutes(startPin, &nearest, 0) : E_OUTOFMEMORY;
    if (result)
        *result = hr;
}

// Depth-first walk upstream from inputPin. hop is this level's record, chained through downstream
// back toward the start pin. For each video input that the crossbar feeding inputPin can route to
// that output, the walk fills hop and recurses into the input's pin. When the recursion answers
// S_FALSE, that input is a physical connector, and the chain from hop down to depth 0 is stored as
// one route.
HRESULT CrossbarList::CollectRoutes(IPin *inputPin, CrossbarHop *hop, LONG depth)
{
    if (!inputPin || !hop)
        return E_POINTER;
    // A pin with nothing upstream, or fed by a filter that is no crossbar, ends a path.
    const HRESULT pathEnd = depth > 0 ? S_FALSE : E_FAIL;
    ComPtr<IPin> outputPin;
    if (inputPin->ConnectedTo(&outputPin) != S_OK)
        return pathEnd;
    hv::PinInfo outputInfo;
    // Returning S_OK instead of S_FALSE keeps the caller from storing a route through a filter it
    // could not inspect.
    if (outputPin->QueryPinInfo(outputInfo.Receive()) != S_OK)
        return S_OK;
    ComPtr<IBaseFilter> filter = outputInfo->pFilter;
    ComPtr<IAMCrossbar> crossbar;
    if (!filter || FAILED(filter.As(&crossbar)))
        return pathEnd;

    LONG outputCount = 0, inputCount = 0;
    std::vector<ComPtr<IPin>> pins;
    if (FAILED(crossbar->get_PinCounts(&outputCount, &inputCount)) || FAILED(ListPins(filter.Get(), pins)))
        return S_OK;
    // Inputs enumerate before outputs, so an output's index follows the inputs.
    LONG outputIndex = -1;
    for (size_t position = 0; position < pins.size(); ++position) {
        if (SameObject(pins[position].Get(), outputPin.Get())) {
            // For example, with 3 inputs and the connected output at position 4 of the pin list,
            // outputIndex is 1.
            outputIndex = LONG(position) - inputCount;
            break;
        }
    }
    if (outputIndex < 0)
        return S_OK;
    LONG outputRelated = -1, outputType = 0;
    if (FAILED(crossbar->get_CrossbarPinInfo(FALSE, outputIndex, &outputRelated, &outputType)))
        return S_OK;

    for (LONG input = 0; input < inputCount; ++input) {
        LONG inputRelated = -1, inputType = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, input, &inputRelated, &inputType)))
            continue;
        // Audio connectors and inputs the crossbar refuses to route to this output are skipped.
        if (inputType >= kFirstAudioConnector || crossbar->CanRoute(outputIndex, input) != S_OK)
            continue;
        if (size_t(input) >= pins.size())
            continue;
        std::unique_ptr<CrossbarHop> next(new (std::nothrow) CrossbarHop);
        if (!next)
            continue;
        // hop's fields are overwritten for each input, so StoreRoute must copy them before the
        // next iteration.
        next->downstream = hop;
        hop->upstream = next.get();
        hop->crossbar = crossbar;
        hop->videoInput = input;
        hop->videoOutput = outputIndex;
        hop->audioInput = inputRelated;
        hop->audioOutput = outputRelated;
        hop->inputType = inputType;
        hop->outputType = outputType;
        hop->depth = depth;
        HRESULT hr = CollectRoutes(pins[size_t(input)].Get(), next.get(), depth + 1);
        // next is freed at the end of this iteration, so the link to it is cut first.
        hop->upstream = nullptr;
        if (hr == S_FALSE)
            StoreRoute(hop, depth);
    }
    // The records of a walk keep no crossbar; only stored routes hold references.
    hop->crossbar.Reset();
    return S_OK;
}

// Copies the chain from start down to depth 0 into one array of depth + 1 hops. hops[0] is the
// farthest upstream crossbar, whose input is the physical connector, and the links are rebuilt to
// point inside the array. For example, at depth 1, hops[0] copies the depth-1 record and hops[1]
// copies the depth-0 record. A failed allocation drops the route without notice.
void CrossbarList::StoreRoute(const CrossbarHop *start, LONG depth)
{
    CrossbarRoute route;
    route.count = depth + 1;
    route.hops.reset(new (std::nothrow) CrossbarHop[size_t(route.count)]);
    if (!route.hops)
        return;
    const CrossbarHop *level = start;
    for (LONG j = 0; j < route.count && level; ++j, level = level->downstream) {
        CrossbarHop &hop = route.hops[size_t(j)];
        hop = *level;
        hop.upstream = j > 0 ? &route.hops[size_t(j) - 1] : nullptr;
        hop.downstream = j + 1 < route.count ? &route.hops[size_t(j) + 1] : nullptr;
    }
    routes->AddTail(std::move(route));
}

// One route per selectable video input, in the order the walk found them.
HRESULT CrossbarList::InputCount(LONG *count)
{
    if (!count || !routes)
        return E_POINTER;
    *count = routes->Count();
    return S_OK;
}

// The connector type of the route's starting input, the one in hops[0].
HRESULT CrossbarList::InputType(LONG index, LONG *type)
{
    if (!type || !routes)
        return E_POINTER;
    CrossbarRoute *route = routes->At(index);
    if (!route)
        return E_FAIL;
    *type = route->hops[0].inputType;
    return S_OK;
}

HRESULT CrossbarList::InputName(LONG index, char *name, LONG size)
{
    if (!routes)
        return E_POINTER;
    CrossbarRoute *route = routes->At(index);
    if (!route || !name)
        return E_FAIL;
    return ConnectorName(name, size, route->hops[0].inputType) ? S_OK : E_FAIL;
}

// Sets every crossbar on the route. It also routes the related audio pins when both exist, and
// ignores the results of those audio calls. The value returned is the video Route result of the
// last hop.
HRESULT CrossbarList::RouteInput(LONG index)
{
    if (!routes)
        return E_POINTER;
    CrossbarRoute *route = routes->At(index);
    if (!route)
        return E_FAIL;
    HRESULT hr = S_OK;
    for (LONG j = 0; j < route->count; ++j) {
        const CrossbarHop &hop = route->hops[size_t(j)];
        hr = hop.crossbar->Route(hop.videoOutput, hop.videoInput);
        if (hop.audioOutput != -1 && hop.audioInput != -1)
            hop.crossbar->Route(hop.audioOutput, hop.audioInput);
    }
    return hr;
}
