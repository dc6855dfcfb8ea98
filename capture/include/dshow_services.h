// Small helpers over the DirectShow platform interfaces that the capture code calls.
#pragma once

#include <windows.h>
#include <dshow.h>
#include "win32_support.h"

#include <string>
#include <vector>

// Frees a media type's format block and releases its pUnk, leaving the type empty.
void FreeMediaType(AM_MEDIA_TYPE &type);
// Frees a media type that the platform allocated with CoTaskMemAlloc, format block included.
void DeleteMediaType(AM_MEDIA_TYPE *type);
// Copies source into target with a format block of its own; E_OUTOFMEMORY leaves target empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE &target, const AM_MEDIA_TYPE &source);
// A CoTaskMemAlloc'd copy of the type, as enumerators and GetFormat hand out; null without memory.
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE &source);

// What a pin of our own answers to QueryPinInfo: its filter, with a reference, its direction and
// its name (cut to the platform's 128 characters).
HRESULT DescribePin(PIN_INFO *info, IBaseFilter *filter, PIN_DIRECTION direction, const wchar_t *name);
// What a pin of our own answers to ConnectedTo and ConnectionMediaType: its peer with a
// reference, and a copy of the connection's type; VFW_E_NOT_CONNECTED without a peer.
HRESULT GivePeer(IPin *peer, IPin **out);
HRESULT GiveConnectionType(IPin *peer, const AM_MEDIA_TYPE &type, AM_MEDIA_TYPE *out);
// What an input pin of our own does in ReceiveConnection: the checks in the platform's order
// (pointers, already connected, not stopped, a type it does not accept), then the connector
// kept as its peer and a copy of the type.
HRESULT TakeConnection(IPin *pin, IPin *connector, const AM_MEDIA_TYPE *mediaType, bool stopped,
                       hv::ComPtr<IPin> &peer, AM_MEDIA_TYPE &type);
// A CoTaskMemAlloc'd copy of text, as pin ids and file names are handed out.
HRESULT CopyText(const wchar_t *text, LPWSTR *out);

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

// The filter's first pin of the given direction; VFW_E_NOT_FOUND when it has none.
HRESULT FirstPin(IBaseFilter *filter, PIN_DIRECTION direction, hv::ComPtr<IPin> &pin);
