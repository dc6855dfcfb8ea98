// Small helpers over the DirectShow platform interfaces that the capture code calls.
#include "dshow_services.h"

using hv::ComPtr;

void FreeMediaType(AM_MEDIA_TYPE &type)
{
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE *type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE &target, const AM_MEDIA_TYPE &source)
{
    target = source;
    if (source.cbFormat && source.pbFormat) {
        target.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            target = AM_MEDIA_TYPE{};
            return E_OUTOFMEMORY;
        }
        memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    } else {
        target.pbFormat = nullptr;
        target.cbFormat = 0;
    }
    if (target.pUnk)
        target.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE &source)
{
    auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type && FAILED(CopyMediaType(*type, source))) {
        CoTaskMemFree(type);
        type = nullptr;
    }
    return type;
}

HRESULT DescribePin(PIN_INFO *info, IBaseFilter *filter, PIN_DIRECTION direction, const wchar_t *name)
{
    if (!info)
        return E_POINTER;
    info->pFilter = filter;
    if (filter)
        filter->AddRef();
    info->dir = direction;
    lstrcpynW(info->achName, name, MAX_PIN_NAME);
    return S_OK;
}

HRESULT CopyText(const wchar_t *text, LPWSTR *out)
{
    if (!out)
        return E_POINTER;
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    memcpy(*out, text, bytes);
    return S_OK;
}

bool SameObject(IUnknown *a, IUnknown *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    IUnknown *identityA = nullptr, *identityB = nullptr;
    bool same = SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identityA))) &&
                SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identityB))) &&
                identityA == identityB;
    if (identityA)
        identityA->Release();
    if (identityB)
        identityB->Release();
    return same;
}

HRESULT ListPins(IBaseFilter *filter, std::vector<ComPtr<IPin>> &pins)
{
    pins.clear();
    if (!filter)
        return E_POINTER;
    ComPtr<IEnumPins> pinEnum;
    HRESULT hr = filter->EnumPins(&pinEnum);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    while (pinEnum->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(std::move(pin));
    return S_OK;
}

HRESULT CategoryEnumerator(REFCLSID category, ComPtr<IEnumMoniker> &monikers)
{
    monikers.Reset();
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
    if (FAILED(hr))
        return hr;
    hr = devices->CreateClassEnumerator(category, &monikers, 0);
    if (hr != S_OK || !monikers) {
        monikers.Reset();
        return FAILED(hr) ? hr : S_FALSE;
    }
    return S_OK;
}

HRESULT CategoryMonikers(REFCLSID category, std::vector<ComPtr<IMoniker>> &monikers)
{
    monikers.clear();
    ComPtr<IEnumMoniker> monikerEnum;
    HRESULT hr = CategoryEnumerator(category, monikerEnum);
    if (hr != S_OK)
        return hr;
    ComPtr<IMoniker> moniker;
    while (monikerEnum->Next(1, &moniker, nullptr) == S_OK)
        monikers.push_back(std::move(moniker));
    return monikers.empty() ? S_FALSE : S_OK;
}

HRESULT MonikerFriendlyName(IMoniker *moniker, std::wstring &name)
{
    if (!moniker)
        return E_POINTER;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag));
    if (FAILED(hr))
        return hr;
    VARIANT value;
    VariantInit(&value);
    hr = bag->Read(L"FriendlyName", &value, nullptr);
    if (SUCCEEDED(hr)) {
        if (value.vt == VT_BSTR && value.bstrVal)
            name.assign(value.bstrVal, SysStringLen(value.bstrVal));
        else
            hr = E_UNEXPECTED;
    }
    VariantClear(&value);
    return hr;
}

HRESULT MonikerDisplayName(IMoniker *moniker, std::wstring &name)
{
    if (!moniker)
        return E_POINTER;
    ComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, &context);
    if (FAILED(hr))
        return hr;
    LPOLESTR text = nullptr;
    hr = moniker->GetDisplayName(context.Get(), nullptr, &text);
    if (SUCCEEDED(hr))
        name.assign(text ? text : L"");
    CoTaskMemFree(text);
    return hr;
}

HRESULT FirstPin(IBaseFilter *filter, PIN_DIRECTION direction, ComPtr<IPin> &pin)
{
    pin.Reset();
    std::vector<ComPtr<IPin>> pins;
    HRESULT hr = ListPins(filter, pins);
    if (FAILED(hr))
        return hr;
    for (auto &candidate : pins) {
        PIN_DIRECTION candidateDirection;
        if (SUCCEEDED(candidate->QueryDirection(&candidateDirection)) && candidateDirection == direction) {
            pin = candidate;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT GivePeer(IPin *peer, IPin **out)
{
    if (!out)
        return E_POINTER;
    *out = peer;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
}

HRESULT GiveConnectionType(IPin *peer, const AM_MEDIA_TYPE &type, AM_MEDIA_TYPE *out)
{
    if (!out)
        return E_POINTER;
    if (!peer) {
        *out = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(*out, type);
}

HRESULT TakeConnection(IPin *pin, IPin *connector, const AM_MEDIA_TYPE *mediaType, bool stopped,
                       hv::ComPtr<IPin> &peer, AM_MEDIA_TYPE &type)
{
    if (!connector || !mediaType)
        return E_POINTER;
    if (peer)
        return VFW_E_ALREADY_CONNECTED;
    if (!stopped)
        return VFW_E_NOT_STOPPED;
    if (pin->QueryAccept(mediaType) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = CopyMediaType(type, *mediaType);
    if (FAILED(hr))
        return hr;
    peer = connector;
    return S_OK;
}
