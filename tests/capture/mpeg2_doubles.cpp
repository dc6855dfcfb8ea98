// Test doubles of the platform objects the MPEG-2 stream path creates.
#include "mpeg2_doubles.h"
#include "dshow_services.h"

#include <gtest/gtest.h>

using hv::ComPtr;

// The input pin is the only pin at first; CreateOutputPin adds the outputs after it.
FakeDemultiplexer::FakeDemultiplexer() : FakeFilterWith(L"demultiplexer")
{
    AddPin(PINDIR_INPUT, L"MPEG-2 Stream");
}

HRESULT FakeDemultiplexer::CreateOutputPin(AM_MEDIA_TYPE *type, LPWSTR name, IPin **pin)
{
    // Checked before createAnswers, so a call with a null argument uses up no queued answer.
    if (!type || !name || !pin)
        return E_POINTER;
    // Each call takes one queued answer; a success taken from the queue lets the pin be made as
    // usual.
    if (!createAnswers.empty()) {
        HRESULT answer = createAnswers.front();
        createAnswers.pop_front();
        if (FAILED(answer))
            return answer;
    }
    // The record copies the caller's AM_MEDIA_TYPE but clears its format pointer, so it never
    // points into the caller's memory, which may be freed after the call; the bytes are kept in
    // format.
    Output output{name, *type, {}, AddPin(PINDIR_OUTPUT, name)};
    if (type->pbFormat)
        output.format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    output.type.pbFormat = nullptr;
    output.pin->mapsStreams = true;
    // Copied at creation: changing mapResult later does not reach pins already made.
    output.pin->mapResult = mapResult;
    outputs.push_back(output);
    *pin = output.pin;
    // The caller gets its own reference; the filter keeps the reference it holds in pins.
    output.pin->AddRef();
    return S_OK;
}

HRESULT FakeDemultiplexer::SetOutputPinMediaType(LPWSTR, AM_MEDIA_TYPE *) { return E_NOTIMPL; }
HRESULT FakeDemultiplexer::DeleteOutputPin(LPWSTR) { return E_NOTIMPL; }

FakeDumpFilter::FakeDumpFilter() : FakeFilterWith(L"dump")
{
    AddPin(PINDIR_INPUT, L"Input");
}

HRESULT FakeDumpFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *type)
{
    // Counted before the result is checked, so failed calls count too; on failure fileName and
    // typeGiven keep their earlier values.
    ++setFileNameCalls;
    if (FAILED(setFileNameResult))
        return setFileNameResult;
    fileName = name;
    typeGiven = type != nullptr;
    return S_OK;
}

HRESULT FakeDumpFilter::GetCurFile(LPOLESTR *, AM_MEDIA_TYPE *) { return E_NOTIMPL; }

HRESULT FakeMoniker::BindToObject(IBindCtx *context, IMoniker *left, REFIID id, void **out)
{
    // Counted even when the bind fails; boundWithContext stays true once any call gave a context
    // or a left moniker.
    ++binds;
    boundWithContext = boundWithContext || context || left;
    *out = nullptr;
    // out was cleared first, so a failed bind leaves it null.
    if (FAILED(bindResult))
        return bindResult;
    return filter->QueryInterface(id, out);
}

HRESULT FakeMoniker::GetClassID(CLSID *) { return E_NOTIMPL; }
HRESULT FakeMoniker::IsDirty() { return S_FALSE; }
HRESULT FakeMoniker::Load(IStream *) { return E_NOTIMPL; }
HRESULT FakeMoniker::Save(IStream *, BOOL) { return E_NOTIMPL; }
HRESULT FakeMoniker::GetSizeMax(ULARGE_INTEGER *) { return E_NOTIMPL; }
HRESULT FakeMoniker::BindToStorage(IBindCtx *, IMoniker *, REFIID id, void **out)
{
    *out = nullptr;
    // Each call makes a new property bag holding the moniker's name; an unnamed moniker has no
    // storage.
    if (name.empty())
        return E_NOTIMPL;
    return MakeDouble<FakePropertyBag>(name)->QueryInterface(id, out);
}
HRESULT FakeMoniker::Reduce(IBindCtx *, DWORD, IMoniker **, IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::ComposeWith(IMoniker *, BOOL, IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::Enum(BOOL, IEnumMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::IsEqual(IMoniker *other)
{
    LPOLESTR otherName = nullptr;
    // An unnamed moniker equals nothing, itself included; another moniker that cannot give its
    // display name is unequal too.
    if (name.empty() || !other || FAILED(other->GetDisplayName(nullptr, nullptr, &otherName)))
        return S_FALSE;
    const bool same = name == otherName;
    CoTaskMemFree(otherName);
    return same ? S_OK : S_FALSE;
}
HRESULT FakeMoniker::Hash(DWORD *) { return E_NOTIMPL; }
HRESULT FakeMoniker::IsRunning(IBindCtx *, IMoniker *, IMoniker *) { return S_FALSE; }
HRESULT FakeMoniker::GetTimeOfLastChange(IBindCtx *, IMoniker *, FILETIME *) { return E_NOTIMPL; }
HRESULT FakeMoniker::Inverse(IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::CommonPrefixWith(IMoniker *, IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::RelativePathTo(IMoniker *, IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::GetDisplayName(IBindCtx *, IMoniker *, LPOLESTR *out)
{
    return name.empty() ? E_NOTIMPL : CopyText(name.c_str(), out);
}
HRESULT FakeMoniker::ParseDisplayName(IBindCtx *, IMoniker *, LPOLESTR, ULONG *, IMoniker **) { return E_NOTIMPL; }
HRESULT FakeMoniker::IsSystemMoniker(DWORD *) { return E_NOTIMPL; }

HRESULT FakePropertyBag::Read(LPCOLESTR property, VARIANT *value, IErrorLog *)
{
    if (!property || !value)
        return E_POINTER;
    if (std::wstring(property) != L"FriendlyName")
        return E_INVALIDARG;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(name.c_str());
    return S_OK;
}

HRESULT FakeDeviceEnumerator::CreateClassEnumerator(REFCLSID category, IEnumMoniker **monikers, DWORD flags)
{
    // Every call is recorded first, failed ones included, so Asked counts them.
    asked.emplace_back(category, flags);
    *monikers = nullptr;
    // A failure in result wins over every category.
    if (FAILED(result))
        return result;
    // The first entry of the category with a failure or with monikers decides; an entry with
    // neither is passed over, so {A: S_OK, none} then {A: S_OK, [m]} gives an enumerator over m.
    for (const auto &entry : categories) {
        if (entry.id == category && FAILED(entry.result))
            return entry.result;
        if (entry.id == category && !entry.monikers.empty()) {
            *monikers = new FakeEnum<IEnumMoniker, IMoniker>(entry.monikers);
            return S_OK;
        }
    }
    return S_FALSE;
}

size_t FakeDeviceEnumerator::Asked(REFGUID category) const
{
    return size_t(std::count_if(asked.begin(), asked.end(), [&](const auto &a) { return a.first == category; }));
}

HRESULT FakeFilterMapper::CreateCategory(REFCLSID, DWORD, LPCWSTR) { return E_NOTIMPL; }
HRESULT FakeFilterMapper::UnregisterFilter(const CLSID *, LPCOLESTR, REFCLSID) { return E_NOTIMPL; }
HRESULT FakeFilterMapper::RegisterFilter(REFCLSID, LPCWSTR, IMoniker **, const CLSID *, LPCOLESTR, const REGFILTER2 *)
{
    return E_NOTIMPL;
}

HRESULT FakeFilterMapper::EnumMatchingFilters(IEnumMoniker **out, DWORD flags, BOOL exactMatch, DWORD merit,
                                              BOOL inputNeeded, DWORD inputTypeCount, const GUID *inputTypes,
                                              const REGPINMEDIUM *inputMedium, const CLSID *inputCategory,
                                              BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
                                              const GUID *outputTypes, const REGPINMEDIUM *outputMedium,
                                              const CLSID *outputCategory)
{
    // The input medium is copied by value, since the caller's pointer may not outlive the call; of
    // the other pointers only their presence is kept, and the query is recorded even when result
    // fails.
    queries.push_back({flags, exactMatch, merit, inputNeeded, inputTypeCount, inputTypes != nullptr,
                       inputMedium != nullptr, inputMedium ? *inputMedium : REGPINMEDIUM{}, inputCategory != nullptr,
                       render, outputNeeded, outputTypeCount, outputTypes != nullptr, outputMedium != nullptr,
                       outputCategory != nullptr});
    *out = nullptr;
    if (FAILED(result))
        return result;
    *out = new FakeEnum<IEnumMoniker, IMoniker>(monikers);
    return S_OK;
}

HRESULT FakeClassFactory::CreateInstance(IUnknown *outer, REFIID id, void **out)
{
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (FAILED(createResult))
        return createResult;
    // Counted before QueryInterface, so a call for an interface the object lacks still counts;
    // every instance is the same object.
    ++created;
    return object->QueryInterface(id, out);
}

HRESULT FakeClassFactory::LockServer(BOOL) { return S_OK; }

// Members initialise in declaration order, so cookie is zeroed before CoRegisterClassObject writes
// it; declared after result, its zero would overwrite the cookie.
ClassRegistration::ClassRegistration(REFCLSID id, IClassFactory *factory)
    : result(CoRegisterClassObject(id, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie))
{
}

ClassRegistration::~ClassRegistration()
{
    // Only a registration that succeeded has a cookie to revoke.
    if (SUCCEEDED(result))
        CoRevokeClassObject(cookie);
}

FakeClassFactory *ClassRegistrations::Register(REFCLSID id, IUnknown *object)
{
    auto factory = MakeDouble<FakeClassFactory>();
    factory->object = object;
    registrations.push_back(std::make_unique<ClassRegistration>(id, factory.Get()));
    // A failed registration fails the test but is still kept; its destructor then revokes nothing.
    EXPECT_EQ(registrations.back()->Result(), S_OK);
    factories.push_back(factory);
    return factory.Get();
}

void ClassRegistrations::Clear()
{
    // Registrations go first, so every class is revoked before the factories' references are
    // dropped.
    registrations.clear();
    factories.clear();
}
