// Small helpers over the DirectShow platform interfaces that the capture code calls.
#include "dshow_services.h"

using hv::ComPtr;

// Compares COM identity: two pointers name one object when asking each for IUnknown yields the
// same pointer. Equal pointers, both null included, match at once; exactly one null never matches.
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

// pins is cleared first, so it is empty on any failure. It holds all of the filter's pins in
// enumeration order.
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

// S_FALSE and an empty monikers mean that the category has no devices, which CreateClassEnumerator
// signals without failing.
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

// S_FALSE also when the enumerator yields no moniker at all.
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

// Reads the FriendlyName property from the moniker's property bag. A value that is not a string
// gives E_UNEXPECTED; on any failure name is left unchanged.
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
    // The text returned is task memory, freed below whether or not the call succeeded.
    hr = moniker->GetDisplayName(context.Get(), nullptr, &text);
    if (SUCCEEDED(hr))
        name.assign(text ? text : L"");
    CoTaskMemFree(text);
    return hr;
}

// The first pin in enumeration order that has the direction, or VFW_E_NOT_FOUND when there is
// none.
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

// Passes the samples one at a time and stops after the first result other than S_OK. processed
// counts that sample as well. For example, with count 5, if the second Receive returns S_FALSE,
// processed is 2 and S_FALSE is returned.
HRESULT ReceiveEach(IMemInputPin &pin, IMediaSample **samples, long count, long *processed)
{
    if (!samples || !processed)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (*processed = 0; *processed < count && hr == S_OK; ++*processed)
        hr = pin.Receive(samples[*processed]);
    return hr;
}
