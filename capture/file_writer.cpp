// A file writer filter whose input pin offers IStream: multiplexers that seek in their output
// (the AVI multiplexer writes its headers and index last) need that of the filter behind them.
#include "capture_graph.h"
#include "com_object.h"
#include "dshow_services.h"

#include <cwchar>
#include <mutex>
#include <string>

using hv::ComPtr;

// {3F1C2B7A-9D4E-4B61-8A0F-6E2D5C7B1A93}
const CLSID CLSID_StreamFileWriter = {0x3f1c2b7a, 0x9d4e, 0x4b61, {0x8a, 0x0f, 0x6e, 0x2d, 0x5c, 0x7b, 0x1a, 0x93}};

namespace {

const wchar_t kPinName[] = L"in";

class StreamFileWriter;

// The input pin. It lives as long as its filter and shares the filter's reference count.
class WriterPin final : public hv::ComInterfaces<IPin, IMemInputPin, hv::WithBases<IStream, ISequentialStream>> {
public:
    explicit WriterPin(StreamFileWriter &filter) : filter(filter) {}
    ~WriterPin() { FreeMediaType(type); }

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Connect(IPin *, const AM_MEDIA_TYPE *) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *mediaType) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **) override { return VFW_E_NO_ALLOCATOR; }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **samples, long count, long *processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Read(void *data, ULONG size, ULONG *done) override;
    HRESULT STDMETHODCALLTYPE Write(const void *data, ULONG size, ULONG *done) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }

    bool IsConnected() const { return bool(peer); }

private:
    StreamFileWriter &filter;
    ComPtr<IPin> peer;
    AM_MEDIA_TYPE type{};
};

class StreamFileWriter final
    : public hv::ComObject<hv::WithBases<IBaseFilter, IMediaFilter, IPersist>, IFileSinkFilter> {
public:
    StreamFileWriter() : pin(*this) {}

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override
    {
        if (!id)
            return E_POINTER;
        *id = CLSID_StreamFileWriter;
        return S_OK;
    }
    // The file stays open: the multiplexer upstream stops after us and writes its index then.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard<std::mutex> hold(lock);
        state = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard<std::mutex> hold(lock);
        HRESULT hr = state == State_Stopped ? OpenFile() : S_OK;
        if (SUCCEEDED(hr))
            state = State_Paused;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override
    {
        std::lock_guard<std::mutex> hold(lock);
        HRESULT hr = state == State_Stopped ? OpenFile() : S_OK;
        if (SUCCEEDED(hr))
            state = State_Running;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *current) override
    {
        if (!current)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        *current = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *newClock) override
    {
        std::lock_guard<std::mutex> hold(lock);
        clock = newClock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **out) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        *out = clock.Get();
        if (*out)
            (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **out) override
    {
        if (!id || !out)
            return E_POINTER;
        *out = nullptr;
        if (wcscmp(id, kPinName) != 0)
            return VFW_E_NOT_FOUND;
        *out = &pin;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        wcsncpy(info->achName, name.c_str(), MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = L'\0';
        info->pGraph = graph;
        if (graph)
            graph->AddRef();
        return S_OK;
    }
    // Leaving the graph ends the writing.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *newGraph, LPCWSTR newName) override
    {
        std::lock_guard<std::mutex> hold(lock);
        graph = newGraph;
        name = newName ? newName : L"";
        if (!newGraph)
            file.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR newName, const AM_MEDIA_TYPE *) override
    {
        if (!newName)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        fileName = newName;
        file.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *out, AM_MEDIA_TYPE *mediaType) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(lock);
        *out = nullptr;
        if (mediaType)
            *mediaType = AM_MEDIA_TYPE{};
        return fileName.empty() ? S_FALSE : CopyText(fileName.c_str(), out);
    }

    FILTER_STATE CurrentState()
    {
        std::lock_guard<std::mutex> hold(lock);
        return state;
    }
    // Runs an operation on the open file under the lock; E_UNEXPECTED while none is open.
    template <class Operation>
    HRESULT WithFile(Operation operation)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!file)
            return E_UNEXPECTED;
        return operation(file.get());
    }

    WriterPin pin;

private:
    // Opens the file emptied: what an earlier, longer capture left there (its header and index
    // among them) would otherwise pass for part of this one. An unconnected writer has nothing
    // to write and opens nothing.
    HRESULT OpenFile()
    {
        if (file || !pin.IsConnected())
            return S_OK;
        if (fileName.empty())
            return E_UNEXPECTED;
        file.reset(CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

    std::mutex lock;  // guards everything below, and the file's position
    FILTER_STATE state = State_Stopped;
    ComPtr<IReferenceClock> clock;
    IFilterGraph *graph = nullptr;  // not referenced: the graph holds the filter
    std::wstring name;
    std::wstring fileName;
    hv::Handle file;
};

HRESULT StreamFileWriter::EnumPins(IEnumPins **pins)
{
    if (!pins)
        return E_POINTER;
    // The enumerator's reference on the pin holds the filter while it lives.
    *pins = new (std::nothrow) hv::ListEnumerator<IEnumPins, IPin>({ComPtr<IPin>(&pin)});
    return *pins ? S_OK : E_OUTOFMEMORY;
}

ULONG WriterPin::AddRef() { return filter.AddRef(); }
ULONG WriterPin::Release() { return filter.Release(); }

HRESULT WriterPin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *mediaType)
{
    return TakeConnection(this, connector, mediaType, filter.CurrentState() == State_Stopped, peer, type);
}

HRESULT WriterPin::Disconnect()
{
    if (filter.CurrentState() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!peer)
        return S_FALSE;
    peer.Reset();
    FreeMediaType(type);
    return S_OK;
}

HRESULT WriterPin::ConnectedTo(IPin **pin)
{
    return GivePeer(peer.Get(), pin);
}

HRESULT WriterPin::ConnectionMediaType(AM_MEDIA_TYPE *mediaType)
{
    return GiveConnectionType(peer.Get(), type, mediaType);
}

HRESULT WriterPin::QueryPinInfo(PIN_INFO *info)
{
    return DescribePin(info, &filter, PINDIR_INPUT, kPinName);
}

HRESULT WriterPin::QueryDirection(PIN_DIRECTION *direction)
{
    if (!direction)
        return E_POINTER;
    *direction = PINDIR_INPUT;
    return S_OK;
}

HRESULT WriterPin::QueryId(LPWSTR *id)
{
    return CopyText(kPinName, id);
}

// Byte streams of any kind; what they hold is the multiplexer's business.
HRESULT WriterPin::QueryAccept(const AM_MEDIA_TYPE *mediaType)
{
    if (!mediaType)
        return E_POINTER;
    return mediaType->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT WriteAt(HANDLE file, LONGLONG offset, const BYTE *data, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD written = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !WriteFile(file, data, size, &written, nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// A sample's start time is the byte offset it belongs at.
HRESULT WriterPin::Receive(IMediaSample *sample)
{
    if (!sample)
        return E_POINTER;
    if (filter.CurrentState() == State_Stopped)
        return VFW_E_WRONG_STATE;
    REFERENCE_TIME start = 0, stop = 0;
    BYTE *data = nullptr;
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)))
        return E_FAIL;
    LONG size = sample->GetActualDataLength();
    if (start < 0 || size < 0)
        return E_INVALIDARG;
    return filter.WithFile([&](HANDLE file) { return WriteAt(file, start, data, DWORD(size)); });
}

HRESULT WriterPin::ReceiveMultiple(IMediaSample **samples, long count, long *processed)
{
    if (!samples || !processed)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (*processed = 0; *processed < count && hr == S_OK; ++*processed)
        hr = Receive(samples[*processed]);
    return hr;
}

HRESULT WriterPin::Read(void *data, ULONG size, ULONG *done)
{
    if (!data)
        return STG_E_INVALIDPOINTER;
    return filter.WithFile([&](HANDLE file) {
        DWORD got = 0;
        if (!ReadFile(file, data, size, &got, nullptr))
            return HRESULT_FROM_WIN32(GetLastError());
        if (done)
            *done = got;
        return got == size ? S_OK : S_FALSE;
    });
}

HRESULT WriterPin::Write(const void *data, ULONG size, ULONG *done)
{
    if (!data)
        return STG_E_INVALIDPOINTER;
    return filter.WithFile([&](HANDLE file) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr))
            return STG_E_WRITEFAULT;
        if (done)
            *done = written;
        return written == size ? S_OK : STG_E_MEDIUMFULL;
    });
}

HRESULT WriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position)
{
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    return filter.WithFile([&](HANDLE file) {
        // STREAM_SEEK_SET, _CUR and _END are FILE_BEGIN, _CURRENT and _END.
        LARGE_INTEGER now;
        if (!SetFilePointerEx(file, move, &now, origin))
            return STG_E_SEEKERROR;
        if (position)
            position->QuadPart = ULONGLONG(now.QuadPart);
        return S_OK;
    });
}

HRESULT WriterPin::SetSize(ULARGE_INTEGER size)
{
    return filter.WithFile([&](HANDLE file) {
        LARGE_INTEGER zero{}, now, end;
        end.QuadPart = LONGLONG(size.QuadPart);
        if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT) || !SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file) || !SetFilePointerEx(file, now, nullptr, FILE_BEGIN))
            return STG_E_MEDIUMFULL;
        return S_OK;
    });
}

HRESULT WriterPin::Stat(STATSTG *stat, DWORD)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    return filter.WithFile([&](HANDLE file) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size))
            return HRESULT_FROM_WIN32(GetLastError());
        stat->cbSize.QuadPart = ULONGLONG(size.QuadPart);
        return S_OK;
    });
}

}  // namespace

HRESULT CreateStreamFileWriter(IBaseFilter **filter)
{
    if (!filter)
        return E_POINTER;
    *filter = new (std::nothrow) StreamFileWriter();
    return *filter ? S_OK : E_OUTOFMEMORY;
}
