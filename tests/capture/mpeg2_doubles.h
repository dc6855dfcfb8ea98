// Test doubles of the platform objects the MPEG-2 stream path creates: monikers, the system
// device enumerator, the filter mapper, the MPEG-2 demultiplexer and the dump filter, and the
// class registrations that make CoCreateInstance hand them out.
#pragma once

#include "graph_doubles.h"

#include <memory>

// A filter that also offers Extra, as a real filter offers its control interfaces.
template <class Extra>
class FakeFilterWith : public FakeFilter, public Extra {
public:
    using FakeFilter::FakeFilter;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (out && id == hv::InterfaceIdOf<Extra>::Get()) {
            *out = static_cast<Extra *>(this);
            AddRef();
            return S_OK;
        }
        return FakeFilter::QueryInterface(id, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeFilter::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeFilter::Release(); }
};

// The MPEG-2 demultiplexer: one input pin; each output pin it is asked for maps stream ids.
class FakeDemultiplexer : public FakeFilterWith<IMpeg2Demultiplexer> {
public:
    FakeDemultiplexer();

    HRESULT STDMETHODCALLTYPE CreateOutputPin(AM_MEDIA_TYPE *type, LPWSTR name, IPin **pin) override;
    HRESULT STDMETHODCALLTYPE SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE DeleteOutputPin(LPWSTR name) override;

    // What one CreateOutputPin call was given: the type's fields and its format block's bytes.
    struct Output {
        std::wstring name;
        AM_MEDIA_TYPE type;  // pbFormat cleared: the bytes are in format
        std::vector<BYTE> format;
        FakePin *pin;
    };
    std::vector<Output> outputs;
    std::deque<HRESULT> createAnswers;  // answers for the next CreateOutputPin calls, then S_OK
    HRESULT mapResult = S_OK;           // what the new pins answer to MapStreamId
};

// The dump filter: one input pin, and the file it writes to.
class FakeDumpFilter : public FakeFilterWith<IFileSinkFilter> {
public:
    FakeDumpFilter();

    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *name, AM_MEDIA_TYPE *type) override;

    std::wstring fileName;
    int setFileNameCalls = 0;
    bool typeGiven = false;
    HRESULT setFileNameResult = S_OK;
};

// A device's property bag: its "FriendlyName".
class FakePropertyBag : public ComDouble<IPropertyBag> {
public:
    explicit FakePropertyBag(std::wstring name) : name(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR property, VARIANT *value, IErrorLog *log) override;
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT *) override { return E_NOTIMPL; }

    std::wstring name;
};

// A device moniker that binds to its filter, or fails to. A moniker with a name has a property
// bag with it as the friendly name, and is equal to every moniker of that display name.
class FakeMoniker : public ComDouble<IMoniker> {
public:
    explicit FakeMoniker(IBaseFilter *filter, HRESULT bindResult = S_OK, std::wstring name = {})
        : filter(filter), bindResult(bindResult), name(std::move(name))
    {
    }

    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx *context, IMoniker *left, REFIID id, void **out) override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream *stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream *stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *size) override;
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx *context, IMoniker *left, REFIID id, void **out) override;
    HRESULT STDMETHODCALLTYPE Reduce(IBindCtx *context, DWORD howFar, IMoniker **toLeft, IMoniker **reduced) override;
    HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker *right, BOOL onlyIfNotGeneric, IMoniker **composite) override;
    HRESULT STDMETHODCALLTYPE Enum(BOOL forward, IEnumMoniker **monikers) override;
    HRESULT STDMETHODCALLTYPE IsEqual(IMoniker *other) override;
    HRESULT STDMETHODCALLTYPE Hash(DWORD *hash) override;
    HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx *context, IMoniker *left, IMoniker *newlyRunning) override;
    HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx *context, IMoniker *left, FILETIME *time) override;
    HRESULT STDMETHODCALLTYPE Inverse(IMoniker **inverse) override;
    HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker *other, IMoniker **prefix) override;
    HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker *other, IMoniker **path) override;
    HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx *context, IMoniker *left, LPOLESTR *name) override;
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx *context, IMoniker *left, LPOLESTR name, ULONG *eaten,
                                               IMoniker **out) override;
    HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD *kind) override;

    hv::ComPtr<IBaseFilter> filter;
    HRESULT bindResult;
    std::wstring name;
    int binds = 0;
    bool boundWithContext = false;  // a bind context or a left moniker was given
};

// The system device enumerator over categories the test fills; an empty or unknown category
// gives S_FALSE and no enumerator, as the platform's does.
class FakeDeviceEnumerator : public ComDouble<ICreateDevEnum> {
public:
    HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker **monikers, DWORD flags) override;

    struct Category {
        GUID id;
        std::vector<hv::ComPtr<IMoniker>> monikers;
        HRESULT result;  // a failure is returned without an enumerator
    };
    std::vector<Category> categories;
    std::vector<std::pair<GUID, DWORD>> asked;  // every call's category and flags, in order
    HRESULT result = S_OK;                      // a failure for every category

    // How many times the category was asked for.
    size_t Asked(REFGUID category) const;
};

// The filter mapper: EnumMatchingFilters records its query and hands out the monikers given.
class FakeFilterMapper : public ComDouble<IFilterMapper2> {
public:
    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID *category, LPCOLESTR instance, REFCLSID filter) override;
    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker **moniker, const CLSID *category,
                                             LPCOLESTR instance, const REGFILTER2 *description) override;
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker **monikers, DWORD flags, BOOL exactMatch, DWORD merit,
                                                  BOOL inputNeeded, DWORD inputTypeCount, const GUID *inputTypes,
                                                  const REGPINMEDIUM *inputMedium, const CLSID *inputCategory,
                                                  BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
                                                  const GUID *outputTypes, const REGPINMEDIUM *outputMedium,
                                                  const CLSID *outputCategory) override;

    struct Query {
        DWORD flags;
        BOOL exactMatch;
        DWORD merit;
        BOOL inputNeeded;
        DWORD inputTypeCount;
        bool inputTypes;  // whether the pointer was given
        bool hasInputMedium;
        REGPINMEDIUM inputMedium;
        bool inputCategory;
        BOOL render;
        BOOL outputNeeded;
        DWORD outputTypeCount;
        bool outputTypes;
        bool outputMedium;
        bool outputCategory;
    };
    std::vector<Query> queries;
    std::vector<hv::ComPtr<IMoniker>> monikers;
    HRESULT result = S_OK;
};

// Hands out one object for a class id, or fails with createResult.
class FakeClassFactory : public ComDouble<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    hv::ComPtr<IUnknown> object;
    HRESULT createResult = S_OK;
    int created = 0;
};

// Registers a factory for a class id in this process for the holder's lifetime; CoCreateInstance
// then finds it before any registered server.
class ClassRegistration {
public:
    ClassRegistration(REFCLSID id, IClassFactory *factory);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration &) = delete;
    ClassRegistration &operator=(const ClassRegistration &) = delete;

    HRESULT Result() const { return result; }

private:
    DWORD cookie = 0;  // before result, which the registration fills in together with it
    HRESULT result;
};

// Factories registered for a test: while they are, CoCreateInstance of each id hands out its object.
class ClassRegistrations {
public:
    FakeClassFactory *Register(REFCLSID id, IUnknown *object);
    // Revokes every registration.
    void Clear();

private:
    std::vector<hv::ComPtr<FakeClassFactory>> factories;
    std::vector<std::unique_ptr<ClassRegistration>> registrations;
};
