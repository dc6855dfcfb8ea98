// Small helpers over the DirectShow platform interfaces that the capture code calls.
#pragma once

#include <windows.h>
#include <dshow.h>
#include "dshow_filter.h"
#include "win32_support.h"

#include <string>
#include <vector>

using hv::CopyMediaType;
using hv::CopyText;
using hv::CreateMediaType;
using hv::DeleteMediaType;
using hv::FreeMediaType;

// True when both pointers name the same COM object (compared through IUnknown), or both are null.
bool SameObject(IUnknown *a, IUnknown *b);

// The filter's pins in enumeration order; the enumeration's error when it fails.
HRESULT ListPins(IBaseFilter *filter, std::vector<hv::ComPtr<IPin>> &pins);

// The system device enumerator's moniker enumeration of a category: S_OK, S_FALSE with no
// enumerator for an empty category, or the platform's error.
HRESULT CategoryEnumerator(REFCLSID category, hv::ComPtr<IEnumMoniker> &monikers);
// A device category's monikers in the system device enumerator's order: S_OK, S_FALSE for an
// empty category, or the platform's error.
HRESULT CategoryMonikers(REFCLSID category, std::vector<hv::ComPtr<IMoniker>> &monikers);
// The "FriendlyName" of a device moniker.
HRESULT MonikerFriendlyName(IMoniker *moniker, std::wstring &name);
// A device moniker's display name, which names the same device again after it was unplugged
// and plugged back in.
HRESULT MonikerDisplayName(IMoniker *moniker, std::wstring &name);

// QueryInterface into a holder by an explicit interface id, for the interfaces whose headers give
// no __uuidof (the video window and media event interfaces among them).
template <class T>
HRESULT QueryInto(IUnknown *object, REFIID id, hv::ComPtr<T> &out)
{
    return object ? object->QueryInterface(id, reinterpret_cast<void **>(out.ReleaseAndGetAddressOf())) : E_POINTER;
}

// IMemInputPin::ReceiveMultiple over the pin's own Receive: the samples in order until one is not
// taken with S_OK, whose result it gives; processed counts the samples handed over.
HRESULT ReceiveEach(IMemInputPin &pin, IMediaSample **samples, long count, long *processed);

// The filter's first pin of the given direction; VFW_E_NOT_FOUND when it has none.
HRESULT FirstPin(IBaseFilter *filter, PIN_DIRECTION direction, hv::ComPtr<IPin> &pin);
