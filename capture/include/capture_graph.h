// Capture graph support: the capture graph builder wrapper, crossbar input routes and the
// progress object of a capture file copy.
#pragma once

#include <windows.h>
#include <dshow.h>
#include "win32_support.h"

#include <memory>

// The output file type that asks SetOutputFileName for a raw MPEG-2 file through the dump filter.
extern const GUID Mpeg2OutputType;

// Offers the platform capture graph builder's nine operations; two of them also have an MPEG-2
// stream path of their own. Made with new, deleted by its owner, not reference counted.
class ISampleCaptureGraphBuilder final {
public:
    // Wraps the given platform builder; the stream ids start at 0xE0 (video) and 0xC0 (audio).
    explicit ISampleCaptureGraphBuilder(ICaptureGraphBuilder2 *platformBuilder);
    ~ISampleCaptureGraphBuilder();
    ISampleCaptureGraphBuilder(const ISampleCaptureGraphBuilder &) = delete;
    ISampleCaptureGraphBuilder &operator=(const ISampleCaptureGraphBuilder &) = delete;

    virtual HRESULT AllocCapFile(LPCOLESTR fileName, DWORDLONG size);
    virtual HRESULT ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                  REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                  WORD stopCookie);
    virtual HRESULT CopyCaptureFile(LPOLESTR oldName, LPOLESTR newName, int allowEscAbort,
                                    IAMCopyCaptureFileProgress *callback);
    virtual HRESULT FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                  REFIID id, void **out);
    virtual HRESULT FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                            const GUID *type, BOOL unconnectedOnly, int index, IPin **out);
    virtual HRESULT GetFiltergraph(IGraphBuilder **out);
    virtual HRESULT RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                 IBaseFilter *compressor, IBaseFilter *renderer);
    virtual HRESULT SetFiltergraph(IGraphBuilder *graph);
    // Where the platform builder has no file output (E_NOTIMPL), an AVI request gets the
    // platform's AVI multiplexer and our file writer, added to the graph and connected, all the same.
    virtual HRESULT SetOutputFileName(const GUID *type, LPCOLESTR fileName, IBaseFilter **filter,
                                      IFileSinkFilter **sink);

    // Releases the MPEG-2 path's filters; keeps the platform builder and the graph.
    void DropFilters();

    hv::ComPtr<IBaseFilter> multiplexer;
    hv::ComPtr<IBaseFilter> encoder;
    hv::ComPtr<IBaseFilter> sinkFilter;
    hv::ComPtr<ICaptureGraphBuilder2> builder2;
    hv::ComPtr<IGraphBuilder> graph;
    ULONG videoStreamId = 0xE0;
    ULONG audioStreamId = 0xC0;
};

// {3F1C2B7A-9D4E-4B61-8A0F-6E2D5C7B1A93}: the file writer of the wrapper's AVI output.
extern const CLSID CLSID_StreamFileWriter;

// A new file writer with one reference. It writes what its input pin receives (a sample at the
// byte offset of its start time) and what the filter upstream writes through the pin's IStream
// into the file named by IFileSinkFilter. The file is opened, emptied, when the connected
// writer first leaves the stopped state, and stays open after Stop for the multiplexer's closing
// writes, until the writer leaves the graph, gets another file name or goes.
HRESULT CreateStreamFileWriter(IBaseFilter **filter);

// {3F1C2B7A-9D4E-4B61-8A0F-6E2D5C7B1A94}: the AVI multiplexer of the wrapper's AVI output.
extern const CLSID CLSID_StreamAviMux;

// A new AVI multiplexer with one reference: video (FORMAT_VideoInfo) and PCM audio inputs, a new
// free input beside each connected one, and an output that writes an AVI 1.0 file (up to 4 GB)
// through the IStream of the pin it is connected to. A video frame is placed by its time, a
// missing one filled by repeating the frame before; under a master stream (IConfigAviMux) the
// other streams' rates are scaled to the master's clock.
HRESULT CreateStreamAviMux(IBaseFilter **filter);

// Creates the platform capture graph builder and the wrapper around it; null (with the
// platform's error in *result when given) when the platform builder cannot be made.
std::unique_ptr<ISampleCaptureGraphBuilder> MakeSampleCaptureGraphBuilder(HRESULT *result);

// One crossbar on a route from a physical connector to the capture filter's input.
struct CrossbarHop {
    CrossbarHop *upstream = nullptr;    // the crossbar farther from the capture filter
    CrossbarHop *downstream = nullptr;  // the crossbar nearer the capture filter
    LONG videoInput = 0;
    LONG videoOutput = 0;
    LONG audioInput = -1;   // the pin related to videoInput, -1 for none
    LONG audioOutput = -1;  // the pin related to videoOutput, -1 for none
    hv::ComPtr<IAMCrossbar> crossbar;
    LONG inputType = 0;   // PhysicalConnectorType of videoInput
    LONG outputType = 0;  // PhysicalConnectorType of videoOutput
    LONG depth = 0;       // crossbars between this one and the capture filter
};

// A route: its hops from the connector's crossbar (element 0) to the capture filter's.
struct CrossbarRoute {
    std::unique_ptr<CrossbarHop[]> hops;
    LONG count = 0;
};

// A linked list of routes that keeps up to five freed nodes for reuse.
class RoutingList {
public:
    static constexpr int kSpareNodes = 5;

    RoutingList() = default;
    ~RoutingList();
    RoutingList(const RoutingList &) = delete;
    RoutingList &operator=(const RoutingList &) = delete;

    // False when no node can be allocated; the route is then left with the caller.
    bool AddTail(CrossbarRoute &&route);
    // Frees the first route; false when the list is empty.
    bool RemoveHead();
    // The route at index, or null outside 0 to Count() - 1.
    CrossbarRoute *At(LONG index) const;
    LONG Count() const { return count; }
    int SpareCount() const { return spareCount; }

private:
    struct Node {
        Node *next = nullptr;
        CrossbarRoute route;
    };
    Node *head = nullptr;
    Node *tail = nullptr;
    Node *spare = nullptr;
    LONG count = 0;
    int spareCount = 0;
};

// Every path from a physical video connector through chains of crossbars to one capture
// filter input pin, collected once at construction.
class CrossbarList {
public:
    // *result: S_OK, E_FAIL when no crossbar feeds the pin, E_OUTOFMEMORY.
    CrossbarList(IPin *startPin, HRESULT *result);
    CrossbarList(const CrossbarList &) = delete;
    CrossbarList &operator=(const CrossbarList &) = delete;

    HRESULT InputCount(LONG *count);
    HRESULT InputType(LONG index, LONG *type);
    // The connector name of the route; E_FAIL for a bad index, no buffer or a cut name.
    HRESULT InputName(LONG index, char *name, LONG size);
    // Routes every hop; the result is that of the last hop's video route.
    HRESULT RouteInput(LONG index);
    // The stored route at index, or null.
    const CrossbarRoute *RouteAt(LONG index) const { return routes ? routes->At(index) : nullptr; }

private:
    HRESULT CollectRoutes(IPin *inputPin, CrossbarHop *hop, LONG depth);
    void StoreRoute(const CrossbarHop *start, LONG depth);

    IPin *startPin;
    CrossbarHop nearest;
    std::unique_ptr<RoutingList> routes;
};

// Copies the physical connector type's name ("Unknown" for types without one) into buffer;
// false, buffer untouched, for no buffer or size 0; false with the name cut when it does not fit.
bool ConnectorName(char *buffer, LONG size, LONG type);
