// Test doubles of the platform's filters, pins, crossbars, filter graph and capture graph builder.
#pragma once

#include "com_double.h"
#include "dshow_filter.h"

#include <dshow.h>
#include <olectl.h>
#include <ks.h>
// ksproxy.h declares IKsPin only for code that says it is DirectShow code.
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>
#include "win32_support.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// mingw-w64's strmif.h gives IMPEG2StreamIdMap no __uuidof.
namespace hv {
template <>
struct InterfaceIdOf<IMPEG2StreamIdMap> {
    static const IID &Get() { return IID_IMPEG2StreamIdMap; }
};
}  // namespace hv

class FakeFilter;

// What an object answers to ISpecifyPropertyPages::GetPages: these page ids, or a failure.
struct PageList {
    std::vector<CLSID> ids;
    HRESULT result = S_OK;

    HRESULT Give(CAUUID *pages) const;
};

// A media type a pin offers: its major type and subtype.
struct OfferedType {
    GUID major;
    GUID sub;
};

// A pin on our pins' base with the media types it offers; as a kernel-streaming pin it has
// mediums, as a demultiplexer output it maps stream ids. Unlike a platform pin it counts its own
// references, so that a test may hold a pin apart from its filter; the filter disconnects its
// pins as it goes, and a pin left in a test's hands is then only released.
class FakePin : public hv::Counted<hv::DirectShowPin<IKsPin, IMPEG2StreamIdMap>> {
public:
    FakePin(FakeFilter &owner, PIN_DIRECTION direction, std::wstring name);

    // A pin that is no kernel-streaming pin, or maps no streams, lacks that interface, as a real
    // one does.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override;
    // Without a type, an output pin offers its own types in turn, as a real one does, or an empty
    // one when it has none.
    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT STDMETHODCALLTYPE KsQueryMediums(PKSMULTIPLE_ITEM *list) override;
    HRESULT STDMETHODCALLTYPE KsQueryInterfaces(PKSMULTIPLE_ITEM *list) override;
    HRESULT STDMETHODCALLTYPE KsCreateSinkPinHandle(KSPIN_INTERFACE &pinInterface, KSPIN_MEDIUM &medium) override;
    HRESULT STDMETHODCALLTYPE KsGetCurrentCommunication(KSPIN_COMMUNICATION *communication,
                                                        KSPIN_INTERFACE *pinInterface, KSPIN_MEDIUM *medium) override;
    HRESULT STDMETHODCALLTYPE KsPropagateAcquire() override;
    HRESULT STDMETHODCALLTYPE KsDeliver(IMediaSample *sample, ULONG flags) override;
    HRESULT STDMETHODCALLTYPE KsMediaSamplesCompleted(PKSSTREAM_SEGMENT segment) override;
    IMemAllocator *STDMETHODCALLTYPE KsPeekAllocator(KSPEEKOPERATION operation) override;
    HRESULT STDMETHODCALLTYPE KsReceiveAllocator(IMemAllocator *allocator) override;
    HRESULT STDMETHODCALLTYPE KsRenegotiateAllocator() override;
    LONG STDMETHODCALLTYPE KsIncrementPendingIoCount() override;
    LONG STDMETHODCALLTYPE KsDecrementPendingIoCount() override;
    HRESULT STDMETHODCALLTYPE KsQualityNotify(ULONG proportion, REFERENCE_TIME timeDelta) override;

    HRESULT STDMETHODCALLTYPE MapStreamId(ULONG streamId, DWORD content, ULONG substreamFilter, int dataOffset) override;
    HRESULT STDMETHODCALLTYPE UnmapStreamId(ULONG count, ULONG *streamIds) override;
    HRESULT STDMETHODCALLTYPE EnumStreamIdMap(IEnumStreamIdMap **map) override;

    // Gives the pin IKsPin with these mediums.
    void SetMediums(std::vector<KSPIN_MEDIUM> list);
    // Takes peer as its connection, with no media type, as a built graph's pins have it.
    void Link(IPin *peer);

    struct StreamMapping {
        ULONG streamId;
        DWORD content;
        ULONG substreamFilter;
        int dataOffset;
    };

    HRESULT pinInfoResult = S_OK;
    HRESULT directionResult = S_OK;   // a failure: the direction cannot be read
    std::vector<OfferedType> offers;  // what EnumMediaTypes hands out, in order
    HRESULT enumTypesResult = S_OK;
    // Given as pUnk, with a reference, to every type handed out, so that a test sees them freed;
    // not referenced by the pin.
    IUnknown *typeToken = nullptr;
    // An input pin with a major type set takes only connections of that major type.
    GUID acceptedMajor = GUID_NULL;
    bool isKsPin = false;
    std::vector<KSPIN_MEDIUM> mediums;
    HRESULT mediumsResult = S_OK;
    bool mapsStreams = false;
    std::vector<StreamMapping> mappings;
    HRESULT mapResult = S_OK;
};

// A filter with pins in order, named before it joins a graph too; as a crossbar it also routes
// its inputs to its outputs, and it may offer property pages.
class FakeFilter : public hv::DirectShowFilter<IAMCrossbar, ISpecifyPropertyPages> {
public:
    struct CrossbarPin {
        LONG type;
        LONG related;
    };

    explicit FakeFilter(std::wstring name = L"filter", bool isCrossbar = false);
    ~FakeFilter() override;

    // Adds a pin, owned by the filter; crossbars take their inputs first.
    FakePin *AddPin(PIN_DIRECTION direction, std::wstring pinName);

    // A filter that is no crossbar, or offers no pages, lacks that interface, as a real one does.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override;

    HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG *input) override;
    HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG *related, LONG *type) override;
    HRESULT STDMETHODCALLTYPE get_PinCounts(LONG *outputs, LONG *inputs) override;

    HRESULT STDMETHODCALLTYPE GetPages(CAUUID *list) override;

    bool isCrossbar;
    std::vector<FakePin *> pins;  // one reference each
    std::vector<CrossbarPin> crossbarInputs, crossbarOutputs;
    std::vector<std::pair<LONG, LONG>> unroutable;  // (output, input) pairs CanRoute refuses
    std::vector<std::pair<LONG, LONG>> routed;      // every Route call, in order
    HRESULT routeResult = S_OK;
    HRESULT enumPinsResult = S_OK;
    bool offersPages = false;
    PageList pages;

private:
    std::vector<IPin *> Pins() override { return {pins.begin(), pins.end()}; }
};

// Connects an output pin to an input pin both ways, as a built graph has them.
void Link(FakePin *output, FakePin *input);

// A filter graph that records what is added, removed and connected. As the platform's, it
// connects only pins of filters in the graph and disconnects a filter that it removes.
class FakeGraph : public ComDouble<IGraphBuilder> {
public:
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *filter, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *filter) override;
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **filters) override;
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter **filter) override;
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *output, IPin *input, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE Reconnect(IPin *pin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin *pin) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;
    HRESULT STDMETHODCALLTYPE Connect(IPin *output, IPin *input) override;
    HRESULT STDMETHODCALLTYPE Render(IPin *output) override;
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override;
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter **filter) override;
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) override;
    HRESULT STDMETHODCALLTYPE Abort() override;
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override;

    struct Member {
        hv::ComPtr<IBaseFilter> filter;
        std::wstring name;
    };
    // Whether the pin's filter is in the graph.
    bool Holds(IPin *pin) const;

    std::vector<Member> filters;  // the filters in the graph now, in order of adding
    // The connections in the graph now, (output, input), in order of connecting.
    std::vector<std::pair<hv::ComPtr<IPin>, hv::ComPtr<IPin>>> connections;
    std::vector<hv::ComPtr<IBaseFilter>> removed;
    HRESULT addResult = S_OK;
    std::vector<IBaseFilter *> refused;  // filters AddFilter turns away with E_FAIL
    HRESULT connectResult = S_OK;  // a failure here is returned without trying the pins
};

// The names a builder's log uses for categories, types and interfaces.
std::string GuidName(const GUID *id);

// A capture graph builder that records every call, by name and arguments. Given a log, it also
// writes each call there as a line with the names of what it was given ("RenderStream capture
// video vidcap - mux") and plays the platform's part: it hands out the multiplexer and sink, the
// interfaces listed by line, and finds no pins. A call is answered from answers, then from
// results by its line, then with result.
class FakeCaptureGraphBuilder : public ComDouble<ICaptureGraphBuilder2> {
public:
    FakeCaptureGraphBuilder() = default;
    explicit FakeCaptureGraphBuilder(std::vector<std::string> &log) : log(&log) {}

    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder *graph) override;
    HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder **graph) override;
    HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID *type, LPCOLESTR file, IBaseFilter **filter,
                                                IFileSinkFilter **sink) override;
    HRESULT STDMETHODCALLTYPE FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                            REFIID id, void **out) override;
    HRESULT STDMETHODCALLTYPE RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                           IBaseFilter *compressor, IBaseFilter *renderer) override;
    HRESULT STDMETHODCALLTYPE ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                            REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                            WORD stopCookie) override;
    HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR file, DWORDLONG size) override;
    HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                              IAMCopyCaptureFileProgress *callback) override;
    HRESULT STDMETHODCALLTYPE FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                                      const GUID *type, BOOL unconnected, int index, IPin **pin) override;

    // Names the objects the log should know by name.
    void Name(IUnknown *object, std::string name) { names[object] = std::move(name); }
    std::string NameOf(IUnknown *object) const;

    struct Call {
        std::string name;
        std::vector<uintptr_t> args;
    };

    std::string call;              // the name of the last method called, "" for none
    std::vector<uintptr_t> args;   // its arguments, pointers and numbers alike
    std::vector<Call> history;     // every call, in order
    std::deque<HRESULT> answers;   // answers for the next calls, in order, before the rest
    std::map<std::string, HRESULT> results;  // answers by log line
    HRESULT result = S_OK;         // what every other call answers
    hv::ComPtr<IGraphBuilder> graph;  // what GetFiltergraph hands out
    std::vector<std::string> *log = nullptr;
    std::map<std::string, hv::ComPtr<IUnknown>> interfaces;  // FindInterface answers, by log line
    hv::ComPtr<IBaseFilter> mux;  // what SetOutputFileName hands out
    hv::ComPtr<IFileSinkFilter> sink;

private:
    HRESULT Record(const char *name, std::vector<uintptr_t> values, const std::string &line);
    std::map<IUnknown *, std::string> names;
};

// Reads a pointer or a number as the builder double records it.
template <class T>
uintptr_t Arg(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return uintptr_t(value);
}
