// The test sources as an in-process COM server: the video sources registered under the video
// input device category, the tone under the audio input device category.
#include "source_filter.h"
#include "tone_source.h"

#include <string>

using hv::ComPtr;

// Raised by each factory, each test filter and each LockServer(TRUE), and lowered when they go
// away or are unlocked; DllCanUnloadNow answers S_OK only when it is back at zero.
std::atomic<LONG> g_liveObjects{0};

namespace {

// Set by DllMain on process attach; DllRegisterServer reads this module's file path from it for
// the InprocServer32 key.
HMODULE g_module;

// The makers return null instead of throwing when memory runs out, and CreateInstance turns that
// into E_OUTOFMEMORY. The bool decides whether the filter gets a preview pin next to its capture
// pin.
IBaseFilter *NewVideoSource() { return new (std::nothrow) TestSourceFilter(true); }
IBaseFilter *NewCaptureOnlySource() { return new (std::nothrow) TestSourceFilter(false); }

// Media types the registered output pins list with the filter mapper; they are the three subtypes
// the video pins offer.
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
const REGPINTYPES kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

// One row per exported class: its CLSID, name, maker, device category, registered pin types, and
// whether a second pin is registered under the preview category.
struct SourceClass {
    const CLSID *id;
    const wchar_t *name;
    IBaseFilter *(*make)();
    const CLSID *category;
    const REGPINTYPES *types;
    UINT typeCount;
    bool withPreview;
};
// DllGetClassObject, DllRegisterServer and DllUnregisterServer each walk this table, so a class
// added here is served, registered and removed together.
const SourceClass kClasses[] = {
    {&CLSID_VistrelTestSource, kTestSourceName, NewVideoSource, &CLSID_VideoInputDeviceCategory, kVideoTypes,
     UINT(std::size(kVideoTypes)), true},
    {&CLSID_VistrelTestSourceCaptureOnly, kTestSourceCaptureOnlyName, NewCaptureOnlySource,
     &CLSID_VideoInputDeviceCategory, kVideoTypes, UINT(std::size(kVideoTypes)), false},
    {&CLSID_VistrelTestToneSource, kTestToneSourceName, NewToneSource, &CLSID_AudioInputDeviceCategory, kAudioTypes,
     UINT(std::size(kAudioTypes)), false},
};

class SourceFactory final : public hv::ComObject<IClassFactory> {
public:
    explicit SourceFactory(IBaseFilter *(*make)()) : make(make) { ++g_liveObjects; }
    ~SourceFactory() override { --g_liveObjects; }

    // Aggregation is refused. The new filter starts with one reference, QueryInterface adds the
    // caller's, and the Release drops the maker's, so a failed query frees the filter and a
    // successful one leaves the caller holding the only reference.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IBaseFilter *filter = make();
        if (!filter)
            return E_OUTOFMEMORY;
        HRESULT hr = filter->QueryInterface(id, out);
        filter->Release();
        return hr;
    }
    // A lock counts as a live object, so DllCanUnloadNow answers S_FALSE until a matching unlock.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++g_liveObjects : --g_liveObjects;
        return S_OK;
    }

private:
    IBaseFilter *(*make)();
};

std::wstring GuidText(const GUID &id)
{
    // 40 characters hold the 38-character braced GUID text plus its terminator.
    wchar_t text[40];
    StringFromGUID2(id, text, 40);
    return text;
}

// Creates the key under HKEY_CLASSES_ROOT if it is absent, then writes a REG_SZ whose byte size
// includes the terminator; "Both" takes (4 + 1) * 2 = 10 bytes. A null value name writes the key's
// default value.
LSTATUS SetKeyValue(const std::wstring &path, const wchar_t *valueName, const std::wstring &value)
{
    HKEY key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                            DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // Thread attach and detach notifications are not delivered to DllMain after this call.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID interfaceId, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // A new factory is made for each request; the same reference pattern as CreateInstance leaves
    // the caller with the only reference.
    for (const auto &c : kClasses) {
        if (id == *c.id) {
            auto *factory = new (std::nothrow) SourceFactory(c.make);
            if (!factory)
                return E_OUTOFMEMORY;
            HRESULT hr = factory->QueryInterface(interfaceId, out);
            factory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_liveObjects == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A length equal to MAX_PATH means the path was cut short, so registration fails instead of
    // writing a truncated path.
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(mapper.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    // For each class: write CLSID\{guid} with its name and InprocServer32 with this module's path
    // and Both threading, then register the filter under its device category. The first failure
    // returns at once, and classes handled earlier stay registered.
    for (const auto &c : kClasses) {
        std::wstring key = L"CLSID\\" + GuidText(*c.id);
        LSTATUS status = SetKeyValue(key, nullptr, c.name);
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(key + L"\\InprocServer32", nullptr, path);
        if (status == ERROR_SUCCESS)
            status = SetKeyValue(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);

        // Both pins are always filled, but cPins2 decides how many count: two with a preview pin,
        // otherwise only the capture pin. Each is a single-instance output pin that shares the
        // class's media types.
        REGFILTERPINS2 pins[2] = {};
        for (int i = 0; i < 2; ++i) {
            pins[i].dwFlags = REG_PINFLAG_B_OUTPUT;
            pins[i].cInstances = 1;
            pins[i].nMediaTypes = c.typeCount;
            pins[i].lpMediaType = c.types;
            pins[i].clsPinCategory = i == 0 ? &PIN_CATEGORY_CAPTURE : &PIN_CATEGORY_PREVIEW;
        }
        REGFILTER2 filter{};
        filter.dwVersion = 2;
        // MERIT_DO_NOT_USE keeps graph building from picking these sources by merit; they are
        // meant to be found through their device category.
        filter.dwMerit = MERIT_DO_NOT_USE;
        filter.cPins2 = c.withPreview ? 2 : 1;
        filter.rgPins2 = pins;
        hr = mapper->RegisterFilter(*c.id, c.name, nullptr, c.category, c.name, &filter);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(mapper.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    // Failures of single removals are ignored, so every class is tried, and the result is S_OK
    // once the mapper could be created.
    for (const auto &c : kClasses) {
        mapper->UnregisterFilter(c.category, c.name, *c.id);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(*c.id)).c_str());
    }
    return S_OK;
}

// Unplugs the source with a preview pin, as pulling a device's cable does: it leaves the video
// input category, running filters of it stop delivering and tell their graphs; plugged back, it
// is listed again. The capture-only source stays, to be picked while the other is away.
extern "C" HRESULT STDAPICALLTYPE SetTestSourcePlugged(BOOL plugged)
{
    // The flag is cleared before every class is registered again, which lists the preview source
    // in the video input category once more.
    if (plugged) {
        g_unplugged = false;
        return DllRegisterServer();
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void **>(mapper.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    // Only the category entry is removed; the CLSID keys are kept, so the class can still be
    // created by CLSID.
    hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, kTestSourceName, CLSID_VistrelTestSource);
    if (FAILED(hr))
        return hr;
    // Sets the global flag and sends EC_DEVICE_LOST to the graph of each live filter that reports
    // itself unplugged.
    UnplugSources();
    return S_OK;
}
