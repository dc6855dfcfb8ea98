// Test doubles of the platform's filters, pins, crossbars, filter graph and capture graph builder.
#pragma once

#include "com_double.h"

#include <dshow.h>
#include "win32_support.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class FakeFilter;

// A pin with a direction, the media types it offers and the pin it is connected to.
class FakePin : public ComDouble<IPin> {
public:
    FakePin(FakeFilter *owner, PIN_DIRECTION direction, std::wstring name);

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **pins, ULONG *count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    FakeFilter *owner;  // not referenced: the filter holds its pins
    PIN_DIRECTION direction;
    std::wstring name;
    hv::ComPtr<IPin> connected;
    HRESULT pinInfoResult = S_OK;
};

// A filter with pins in order; as a crossbar it also routes its inputs to its outputs.
class FakeFilter : public ComDouble<IBaseFilter, IAMCrossbar> {
public:
    struct CrossbarPin {
        LONG type;
        LONG related;
    };

    explicit FakeFilter(std::wstring name = L"filter", bool isCrossbar = false);
    ~FakeFilter() override;

    // Adds a pin, owned by the filter; crossbars take their inputs first.
    FakePin *AddPin(PIN_DIRECTION direction, std::wstring pinName);
    bool Exposes(REFIID id) const override { return isCrossbar || id != __uuidof(IAMCrossbar); }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE *state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *info) override;

    HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG *input) override;
    HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG *related, LONG *type) override;
    HRESULT STDMETHODCALLTYPE get_PinCounts(LONG *outputs, LONG *inputs) override;

    std::wstring name;
    bool isCrossbar;
    std::vector<FakePin *> pins;  // one reference each
    std::vector<CrossbarPin> crossbarInputs, crossbarOutputs;
    std::vector<std::pair<LONG, LONG>> unroutable;  // (output, input) pairs CanRoute refuses
    std::vector<std::pair<LONG, LONG>> routed;      // every Route call, in order
    HRESULT routeResult = S_OK;
};

// Connects an output pin to an input pin both ways, as a built graph has them.
void Link(FakePin *output, FakePin *input);

// A filter graph that records what is added, removed and connected.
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
    std::vector<Member> filters;  // the filters in the graph now, in order of adding
    std::vector<std::pair<hv::ComPtr<IPin>, hv::ComPtr<IPin>>> connections;
    std::vector<hv::ComPtr<IBaseFilter>> removed;
    HRESULT addResult = S_OK;
    HRESULT connectResult = S_OK;  // a failure here is returned without trying the pins
};

// A capture graph builder that records the last call it was given and answers a set result.
class FakeCaptureGraphBuilder : public ComDouble<ICaptureGraphBuilder2> {
public:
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

    std::string call;              // the name of the last method called, "" for none
    std::vector<uintptr_t> args;   // its arguments, pointers and numbers alike
    HRESULT result = S_OK;         // what every method answers
    hv::ComPtr<IGraphBuilder> graph;  // what GetFiltergraph hands out

private:
    HRESULT Record(const char *name, std::vector<uintptr_t> values);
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
