// A file writer filter whose input pin offers IStream: multiplexers that seek in their output
// (the AVI multiplexer writes its headers and index last) need that of the filter behind them.
#include "capture_graph.h"
#include "dshow_services.h"

#include <mutex>
#include <string>

using hv::ComPtr;

// {3F1C2B7A-9D4E-4B61-8A0F-6E2D5C7B1A93}
const CLSID CLSID_StreamFileWriter = {0x3f1c2b7a, 0x9d4e, 0x4b61, {0x8a, 0x0f, 0x6e, 0x2d, 0x5c, 0x7b, 0x1a, 0x93}};

namespace {

const wchar_t kPinName[] = L"in";

class StreamFileWriter;

// The input pin: a byte stream, whatever it holds, is the multiplexer's business.
class WriterPin final : public hv::DirectShowPin<IMemInputPin, hv::WithBases<IStream, ISequentialStream>> {
public:
    // The pin only stores the filter reference and passes it to its base; the filter constructs
    // the pin in its own initializer list, so nothing here may call back into the filter.
    explicit WriterPin(StreamFileWriter &filter);

    // Only the major type is checked: any subtype or format block with MEDIATYPE_Stream is
    // accepted, and S_FALSE rejects everything else.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *mediaType) override
    {
        if (!mediaType)
            return E_POINTER;
        return mediaType->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    // The pin proposes no types of its own, so a connection depends on a type the upstream pin
    // offers that QueryAccept takes.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **) override { return E_NOTIMPL; }
    // End of stream, flushes and segments change nothing: the file stays open until SetFileName or
    // leaving the graph drops it.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // With no allocator of its own, the pin leaves allocation to upstream, and NotifyAllocator
    // takes whatever it is given.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **) override { return VFW_E_NO_ALLOCATOR; }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **samples, long count, long *processed) override;
    // Each sample is written synchronously with WriteFile, so Receive may block on the disk.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

    // The IStream calls work at the file's own position, which Receive moves too: WriteAt leaves
    // it just after each sample it writes.
    HRESULT STDMETHODCALLTYPE Read(void *data, ULONG size, ULONG *done) override;
    HRESULT STDMETHODCALLTYPE Write(const void *data, ULONG size, ULONG *done) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override
    {
        return E_NOTIMPL;
    }
    // Commit has nothing to do: every Write has already been handed to WriteFile.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }

private:
    // The pin is a member of this filter, so the reference lives exactly as long as the pin.
    StreamFileWriter &writer;
};

class StreamFileWriter final : public hv::DirectShowFilter<IFileSinkFilter> {
public:
    StreamFileWriter() : DirectShowFilter(CLSID_StreamFileWriter), pin(*this) {}

    // Leaving the graph ends the writing.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *newGraph, LPCWSTR newName) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // A null graph means the filter is being removed; dropping the handle ends this file even
        // if the filter was never stopped.
        if (!newGraph)
            file.reset();
        return DirectShowFilter::JoinFilterGraph(newGraph, newName);
    }

    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR newName, const AM_MEDIA_TYPE *) override
    {
        if (!newName)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        // The new name takes effect at the next change out of Stopped; while running, Receive and
        // the stream calls get E_UNEXPECTED until then.
        fileName = newName;
        file.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *out, AM_MEDIA_TYPE *mediaType) override
    {
        if (!out)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        *out = nullptr;
        // The media type is only cleared, never filled, because the filter keeps no type with the
        // name.
        if (mediaType)
            *mediaType = AM_MEDIA_TYPE{};
        return fileName.empty() ? S_FALSE : CopyText(fileName.c_str(), out);
    }

    // Runs an operation on the open file under the lock; E_UNEXPECTED while none is open.
    template <class Operation>
    HRESULT WithFile(Operation operation)
    {
        // One operation runs under the lock, so a seek and a write cannot interleave within it;
        // the position itself still carries over from one call to the next.
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!file)
            return E_UNEXPECTED;
        return operation(file.get());
    }

private:
    std::vector<IPin *> Pins() override { return {&pin}; }
    // The file stays open when the filter stops: the multiplexer upstream stops after us and
    // writes its index then.
    HRESULT ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME) override
    {
        // Only leaving Stopped opens the file; Paused to Running and every change into Stopped
        // leave it as it is.
        return from == State_Stopped && to != State_Stopped ? OpenFile() : S_OK;
    }

    // Opens the file emptied: what an earlier, longer capture left there (its header and index
    // among them) would otherwise pass for part of this one. An unconnected writer has nothing
    // to write and opens nothing.
    HRESULT OpenFile()
    {
        // A file still open from an earlier run is reused without being emptied, so a second run
        // writes into what the first one left.
        if (file || !pin.IsConnected())
            return S_OK;
        // A connected writer with no name fails the state change, so the graph does not run.
        if (fileName.empty())
            return E_UNEXPECTED;
        // CREATE_ALWAYS truncates an existing file. Read access serves IStream Read, and
        // FILE_SHARE_READ lets others read but not write while capturing.
        file.reset(CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

    WriterPin pin;
    std::wstring fileName;  // with the file, under the filter's lock, which also guards the file's position
    hv::Handle file;
};

WriterPin::WriterPin(StreamFileWriter &filter) : DirectShowPin(filter, PINDIR_INPUT, kPinName), writer(filter) {}

// The write is placed by an absolute seek. For example, a 512-byte sample at offset 4096 fills
// bytes 4096 to 4607 and leaves the position at 4608.
HRESULT WriteAt(HANDLE file, LONGLONG offset, const BYTE *data, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD written = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !WriteFile(file, data, size, &written, nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
    // A short write with no error is reported as a full medium.
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// A sample's start time is the byte offset it belongs at.
HRESULT WriterPin::Receive(IMediaSample *sample)
{
    if (!sample)
        return E_POINTER;
    // Samples are refused while stopped, even though the file may still be open.
    if (writer.State() == State_Stopped)
        return VFW_E_WRONG_STATE;
    REFERENCE_TIME start = 0, stop = 0;
    BYTE *data = nullptr;
    // A sample with a start time but no stop time still passes, because GetTime's
    // VFW_S_NO_STOP_TIME is a success code.
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)))
        return E_FAIL;
    LONG size = sample->GetActualDataLength();
    // Negative offsets and lengths are refused; a zero-length sample only moves the position.
    if (start < 0 || size < 0)
        return E_INVALIDARG;
    return writer.WithFile([&](HANDLE file) { return WriteAt(file, start, data, DWORD(size)); });
}

HRESULT WriterPin::ReceiveMultiple(IMediaSample **samples, long count, long *processed)
{
    return ReceiveEach(*this, samples, count, processed);
}

HRESULT WriterPin::Read(void *data, ULONG size, ULONG *done)
{
    if (!data)
        return STG_E_INVALIDPOINTER;
    return writer.WithFile([&](HANDLE file) {
        DWORD got = 0;
        if (!ReadFile(file, data, size, &got, nullptr))
            return HRESULT_FROM_WIN32(GetLastError());
        if (done)
            *done = got;
        // A short read, as at the end of the file, gives S_FALSE with the count in done.
        return got == size ? S_OK : S_FALSE;
    });
}

HRESULT WriterPin::Write(const void *data, ULONG size, ULONG *done)
{
    if (!data)
        return STG_E_INVALIDPOINTER;
    return writer.WithFile([&](HANDLE file) {
        DWORD written = 0;
        // Every Win32 failure here is folded into STG_E_WRITEFAULT.
        if (!WriteFile(file, data, size, &written, nullptr))
            return STG_E_WRITEFAULT;
        if (done)
            *done = written;
        return written == size ? S_OK : STG_E_MEDIUMFULL;
    });
}

HRESULT WriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position)
{
    // Origins 0 to 2 pass straight to SetFilePointerEx; anything larger is refused.
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    return writer.WithFile([&](HANDLE file) {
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
    return writer.WithFile([&](HANDLE file) {
        LARGE_INTEGER zero{}, now, end;
        end.QuadPart = LONGLONG(size.QuadPart);
        // The current position is saved, the end is set at the new size, and the position is
        // restored. With the position at 100 and a size of 50, the file shrinks to 50 and the
        // position goes back to 100, past the end. Any failed step reports STG_E_MEDIUMFULL.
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
    return writer.WithFile([&](HANDLE file) {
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
