// Pin and filter searches of the MPEG-2 stream path: directions, offered media types, pin mediums.
#include "dshow_services.h"
#include "mpeg2_path.h"

#include <ks.h>
// ksproxy.h declares IKsPin only for code that says it is DirectShow code.
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <vector>

using hv::ComPtr;

namespace {

// KSMEDIUMSETID_Standard: the medium of every ordinary pin, which says nothing about the hardware.
const GUID kStandardMediumSet = {0x4747b320, 0x62ce, 0x11cf, {0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00}};

// Returns false on a null pin or a failed QueryDirection, so callers can test pins without
// checking them first.
bool HasDirection(IPin *pin, PIN_DIRECTION wanted)
{
    PIN_DIRECTION direction;
    return pin && SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
}

// True when match accepts one of the media types the pin offers; every type is freed after use.
template <class Match>
bool PinOffers(IPin *pin, Match match)
{
    ComPtr<IEnumMediaTypes> types;
    // A pin without a type enumerator counts as offering nothing.
    if (!pin || FAILED(pin->EnumMediaTypes(&types)) || !types)
        return false;
    AM_MEDIA_TYPE *type = nullptr;
    // Next returns S_OK only when it fetched a type; S_FALSE or an error ends the loop.
    while (types->Next(1, &type, nullptr) == S_OK) {
        if (!type)
            continue;
        bool matched = match(*type);
        // Each type is freed before the possible return, so a match on an early type does not leak
        // it.
        DeleteMediaType(type);
        type = nullptr;
        if (matched)
            return true;
    }
    return false;
}

bool OffersMpeg2(IPin *pin)
{
    return PinOffers(pin, [](const AM_MEDIA_TYPE &type) {
        // Accepts either major type together with either MPEG-2 subtype, in any pairing, so a
        // program stream offered under the video major type also passes.
        return (type.majortype == MEDIATYPE_Video || type.majortype == MEDIATYPE_Stream) &&
               (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO || type.subtype == MEDIASUBTYPE_MPEG2_PROGRAM);
    });
}

// The first pin of the filter that passes the test; E_FAIL when none does.
template <class Test>
HRESULT FirstPinWhere(IBaseFilter *filter, ComPtr<IPin> &pin, Test test)
{
    // Cleared first, so every failure, E_FAIL included, leaves pin empty.
    pin.Reset();
    if (!filter)
        return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr))
        return hr;
    for (auto &candidate : pins) {
        // Pins are tested in ListPins order, and the first one that passes wins.
        if (test(candidate.Get())) {
            pin = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}

}  // namespace

bool IsEmptyMedium(const REGPINMEDIUM &medium)
{
    return medium.clsMedium == GUID_NULL;
}

HRESULT OpenFiltersByMedium(const REGPINMEDIUM &medium, ComPtr<IEnumMoniker> &candidates)
{
    candidates.Reset();
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    if (FAILED(hr))
        return hr;
    // Asks for filters of any merit with an input pin on medium and at least one output pin.
    // Types, categories and the output medium are not restricted, and a renderer is not required.
    return mapper->EnumMatchingFilters(&candidates, 0, FALSE, 0, TRUE, 0, nullptr, &medium, nullptr, FALSE, TRUE, 0,
                                       nullptr, nullptr, nullptr);
}

bool NextCandidate(IEnumMoniker *candidates, ComPtr<IBaseFilter> &filter)
{
    filter.Reset();
    if (!candidates)
        return false;
    ComPtr<IMoniker> moniker;
    // Monikers that fail to bind are skipped, so one broken entry does not end the search.
    while (candidates->Next(1, &moniker, nullptr) == S_OK) {
        if (moniker && SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter))) && filter)
            return true;
        // Cleared after each failed bind, so filter is empty whenever false is returned.
        filter.Reset();
    }
    return false;
}

bool IsOutputPin(IPin *pin)
{
    return HasDirection(pin, PINDIR_OUTPUT);
}

HRESULT ConnectToFirstInput(IGraphBuilder *graph, IPin *pin, IBaseFilter *filter)
{
    std::vector<ComPtr<IPin>> inputs;
    HRESULT hr = ListPins(filter, inputs);
    if (FAILED(hr))
        return hr;
    for (auto &input : inputs) {
        // ConnectDirect without a media type lets the two pins negotiate. An input that is already
        // connected fails, and the next input is tried.
        if (HasDirection(input.Get(), PINDIR_INPUT) && SUCCEEDED(graph->ConnectDirect(pin, input.Get(), nullptr)))
            return S_OK;
    }
    return S_FALSE;
}

HRESULT LinkFilters(IGraphBuilder *graph, IBaseFilter *upstream, IBaseFilter *downstream)
{
    if (!upstream || !downstream)
        return E_INVALIDARG;
    std::vector<ComPtr<IPin>> outputs, inputs;
    HRESULT hr = ListPins(upstream, outputs);
    if (SUCCEEDED(hr))
        hr = ListPins(downstream, inputs);
    if (FAILED(hr))
        return hr;
    bool linked = false;
    // Every output pin of upstream is tried, each joined to the first input that accepts it, so
    // several links can form between the two filters. The result is E_FAIL only when none formed.
    for (auto &output : outputs) {
        if (!IsOutputPin(output.Get()))
            continue;
        for (auto &input : inputs) {
            if (HasDirection(input.Get(), PINDIR_INPUT) &&
                SUCCEEDED(graph->ConnectDirect(output.Get(), input.Get(), nullptr))) {
                linked = true;
                break;
            }
        }
    }
    return linked ? S_OK : E_FAIL;
}

HRESULT ConnectOutputToFilter(IGraphBuilder *graph, IPin *pin, IBaseFilter *filter)
{
    if (!pin || !filter)
        return E_INVALIDARG;
    if (!IsOutputPin(pin))
        return E_FAIL;
    HRESULT hr = ConnectToFirstInput(graph, pin, filter);
    // Enumeration errors and S_OK pass straight through. Only S_FALSE, meaning no input accepted
    // the pin, leads to filter being removed from the graph.
    if (hr != S_FALSE)
        return hr;
    graph->RemoveFilter(filter);
    return E_FAIL;
}

HRESULT FindMpeg2OutputPin(IBaseFilter *filter, ComPtr<IPin> &pin)
{
    return FirstPinWhere(filter, pin, [](IPin *candidate) { return IsOutputPin(candidate) && OffersMpeg2(candidate); });
}

HRESULT FindPinWithMajorType(IBaseFilter *filter, REFGUID majorType, ComPtr<IPin> &pin)
{
    return FirstPinWhere(filter, pin, [&](IPin *candidate) { return PinOffersMajorType(candidate, majorType); });
}

bool PinOffersMajorType(IPin *pin, REFGUID majorType)
{
    return PinOffers(pin, [&](const AM_MEDIA_TYPE &type) { return type.majortype == majorType; });
}

HRESULT QueryPinMedium(IPin *pin, REGPINMEDIUM &medium)
{
    if (!pin)
        return E_POINTER;
    ComPtr<IKsPin> ksPin;
    HRESULT hr = pin->QueryInterface(IID_IKsPin, reinterpret_cast<void **>(ksPin.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    KSMULTIPLE_ITEM *list = nullptr;
    hr = ksPin->KsQueryMediums(&list);
    if (FAILED(hr))
        return hr;
    // Reset first. A pin whose mediums are all null or standard still returns S_OK, with an empty
    // medium that IsEmptyMedium reports.
    medium = REGPINMEDIUM{};
    if (list) {
        // The first private medium names the hardware connection; standard ones are skipped.
        const auto *entries = reinterpret_cast<const KSPIN_MEDIUM *>(list + 1);
        for (ULONG i = 0; i < list->Count; ++i) {
            if (entries[i].Set != GUID_NULL && entries[i].Set != kStandardMediumSet) {
                // Set, Id and Flags become clsMedium, dw1 and dw2.
                medium = {entries[i].Set, entries[i].Id, entries[i].Flags};
                break;
            }
        }
        CoTaskMemFree(list);
    }
    return S_OK;
}

HRESULT FindInputPinByMedium(IBaseFilter *filter, const REGPINMEDIUM &medium, ComPtr<IPin> &pin)
{
    return FirstPinWhere(filter, pin, [&](IPin *candidate) {
        REGPINMEDIUM own;
        // Only clsMedium and dw1 are compared, so a different dw2 still matches. The pin must also
        // offer the video major type. own is read only after QueryPinMedium has succeeded.
        return HasDirection(candidate, PINDIR_INPUT) && SUCCEEDED(QueryPinMedium(candidate, own)) &&
               own.clsMedium == medium.clsMedium && own.dw1 == medium.dw1 &&
               PinOffersMajorType(candidate, MEDIATYPE_Video);
    });
}

HRESULT FindFilterByMedium(IEnumMoniker *candidates, const REGPINMEDIUM &medium, ComPtr<IBaseFilter> &filter)
{
    filter.Reset();
    // An empty or standard medium would match ordinary pins of unrelated filters, so both are
    // refused.
    if (!candidates || IsEmptyMedium(medium) || medium.clsMedium == kStandardMediumSet)
        return E_INVALIDARG;
    ComPtr<IBaseFilter> candidate;
    ComPtr<IPin> pin;
    // The enumerator is used up as the search goes; a later call with the same enumerator
    // continues after the filter returned here.
    while (NextCandidate(candidates, candidate)) {
        if (SUCCEEDED(FindInputPinByMedium(candidate.Get(), medium, pin))) {
            filter = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}
