// An AVI multiplexer of our own for the wrapper's file output: video and PCM audio streams into
// one AVI 1.0 file through the file writer pin's IStream, with the master stream's length ruling.
#include "capture_graph.h"
#include "dshow_services.h"

#include <aviriff.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using hv::ComPtr;

// {3F1C2B7A-9D4E-4B61-8A0F-6E2D5C7B1A94}
const CLSID CLSID_StreamAviMux = {0x3f1c2b7a, 0x9d4e, 0x4b61, {0x8a, 0x0f, 0x6e, 0x2d, 0x5c, 0x7b, 0x1a, 0x94}};

namespace {

// Room kept before the data for the headers written at the stop; the rest is a JUNK chunk.
constexpr DWORD kHeaderRoom = 4096;
// Every index entry carries this flag, including repeated video frames and audio chunks.
constexpr DWORD kKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr DWORD kHasIndex = 0x10;  // AVIF_HASINDEX
// One second in REFERENCE_TIME's units of 100 nanoseconds, so a frame interval of 333333 is about
// a thirtieth of a second.
constexpr REFERENCE_TIME kSecond = 10000000;

// The first character goes to the lowest byte, so the value's bytes in memory read as the text, as
// RIFF ids are stored.
DWORD Fourcc(const char (&text)[5])
{
    return DWORD(BYTE(text[0])) | DWORD(BYTE(text[1])) << 8 | DWORD(BYTE(text[2])) << 16 | DWORD(BYTE(text[3])) << 24;
}

// A stream's chunk id: its two-digit number and "dc" (video) or "wb" (audio).
DWORD ChunkId(size_t stream, bool video)
{
    // Only the last two decimal digits of the stream number are used: video stream 3 gives "03dc"
    // and audio stream 12 gives "12wb".
    const char kind[] = {video ? 'd' : 'w', video ? 'c' : 'b'};
    return DWORD('0' + stream / 10 % 10) | DWORD('0' + stream % 10) << 8 | DWORD(BYTE(kind[0])) << 16 |
           DWORD(BYTE(kind[1])) << 24;
}

class StreamAviMux;

// What one input has written since the run began.
struct StreamRecord {
    bool video = false;
    std::vector<BYTE> format;         // its BITMAPINFOHEADER or WAVEFORMATEX
    REFERENCE_TIME frameInterval = 0; // video
    DWORD blockAlign = 1;             // audio
    DWORD bytesPerSecond = 0;         // audio
    LONGLONG firstTime = -1;          // the first sample's stream time
    LONGLONG lastEnd = -1;            // the last sample's end
    // For video this counts written frames, repeats included; for audio it counts samples
    // received, each one chunk.
    DWORD chunks = 0;                 // video frames or audio chunks written
    // Goes into the stream header's length; a partial audio block at a sample's end is not
    // counted.
    DWORD units = 0;                  // video frames or audio blocks
    // The largest chunk payload, used as the suggested buffer size in both the stream and main
    // headers.
    DWORD largest = 0;
    std::vector<BYTE> lastFrame;      // repeated in place of dropped frames
};

class MuxInput final : public hv::DirectShowPin<IMemInputPin> {
public:
    MuxInput(StreamAviMux &mux, size_t number);

    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override;
    // The enumerator is empty: an input offers no media types of its own.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override
    {
        if (!types)
            return E_POINTER;
        *types = new hv::ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, int>({}, [](const int &) {
            return static_cast<AM_MEDIA_TYPE *>(nullptr);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **allocator) override
    {
        // Each call creates a new standard allocator; NotifyAllocator accepts whatever the
        // upstream pin settles on.
        return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(allocator));
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **samples, long count, long *processed) override
    {
        return ReceiveEach(*this, samples, count, processed);
    }
    // Receive may wait on the multiplexer's write lock and on the writer's Seek and Write calls.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

    size_t Number() const { return number; }
    const AM_MEDIA_TYPE &Type() const { return type_; }

private:
    StreamAviMux &mux;
    const size_t number;
};

class MuxOutput final : public hv::DirectShowPin<> {
public:
    explicit MuxOutput(hv::FilterCore &filter) : DirectShowPin(filter, PINDIR_OUTPUT, L"AVI Out") {}

    // The peer must also expose IStream, since all output goes through Seek and Write on it rather
    // than through samples; a peer without it is disconnected again and the connection fails.
    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *) override
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        HRESULT hr = CheckConnection(PINDIR_OUTPUT, receivePin != nullptr);
        if (FAILED(hr))
            return hr;
        const AM_MEDIA_TYPE type = StreamType();
        ComPtr<IStream> peerStream;
        hr = receivePin->ReceiveConnection(this, &type);
        if (SUCCEEDED(hr) && FAILED(receivePin->QueryInterface(IID_PPV_ARGS(peerStream.ReleaseAndGetAddressOf())))) {
            receivePin->Disconnect();
            hr = VFW_E_NO_TRANSPORT;
        }
        if (SUCCEEDED(hr))
            hr = Keep(receivePin, type);
        // The stream is kept only when both the peer's acceptance and the local record of the
        // connection succeeded.
        if (SUCCEEDED(hr))
            stream = peerStream;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override
    {
        return type && type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override
    {
        if (!types)
            return E_POINTER;
        *types = new hv::ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, int>(
            {0}, [](const int &) { return hv::CreateMediaType(StreamType()); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // The writer's stream: set while connected.
    IStream *Stream() const { return stream.Get(); }

private:
    // A byte stream of one-byte samples carrying AVI, the type a file writer's input takes.
    static AM_MEDIA_TYPE StreamType()
    {
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_Avi;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = 1;
        return type;
    }
    void Disconnected() override { stream.Reset(); }

    ComPtr<IStream> stream;
};

class StreamAviMux final : public hv::DirectShowFilter<IConfigAviMux> {
public:
    // The filter starts with a single input; InputConnected adds the others one at a time.
    StreamAviMux() : DirectShowFilter(CLSID_StreamAviMux), output(*this)
    {
        inputs.push_back(std::make_unique<MuxInput>(*this, 0));
    }

    HRESULT STDMETHODCALLTYPE SetMasterStream(LONG stream) override
    {
        // -1 means no master stream. Larger values are stored unchecked; Headers ignores one that
        // is not a stream of the run.
        if (stream < -1)
            return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> hold(lock);
        master = stream;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMasterStream(LONG *stream) override
    {
        if (!stream)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        *stream = master;
        return S_OK;
    }
    // The AVI 1.0 index is always written.
    HRESULT STDMETHODCALLTYPE SetOutputCompatibilityIndex(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetOutputCompatibilityIndex(BOOL *old) override
    {
        if (!old)
            return E_POINTER;
        *old = TRUE;
        return S_OK;
    }

    // A connected input asks for a free one beside it, as the graph builders look for.
    void InputConnected()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // A new input is added only when no free one is left, so there is at most one unconnected
        // input at the end of the list.
        if (std::all_of(inputs.begin(), inputs.end(), [](const auto &pin) { return pin->IsConnected(); }))
            inputs.push_back(std::make_unique<MuxInput>(*this, inputs.size()));
    }

    HRESULT Write(size_t stream, IMediaSample *sample);

private:
    std::vector<IPin *> Pins() override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        std::vector<IPin *> pins{&output};
        for (const auto &pin : inputs)
            pins.push_back(pin.get());
        return pins;
    }
    // Only moves into and out of Stopped matter: pausing and running in either order leave the
    // file alone. A failed Begin fails the state change.
    HRESULT ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME) override
    {
        if (from == State_Stopped && to != State_Stopped)
            return Begin();
        if (from != State_Stopped && to == State_Stopped)
            Finish();
        return S_OK;
    }

    HRESULT Begin();
    void Finish();
    HRESULT Put(const void *data, DWORD size);
    HRESULT PutAt(ULONGLONG offset, const void *data, DWORD size);
    HRESULT PutChunk(size_t stream, const BYTE *data, DWORD size);
    std::vector<BYTE> Headers();

    MuxOutput output;
    // Input numbers are their indexes here; pins are only ever appended.
    std::vector<std::unique_ptr<MuxInput>> inputs;
    LONG master = -1;

    // The file being written, under writeLock: streams are the connected inputs at the start.
    std::mutex writeLock;
    bool writing = false;
    IStream *file = nullptr;
    ULONGLONG position = 0;
    ULONGLONG moviStart = 0;
    // Sized at Begin, so an input added or connected after the start maps to nothing and its
    // samples are refused.
    std::vector<size_t> streamOf;  // input number to stream number, or SIZE_MAX
    std::vector<StreamRecord> streams;
    // One 16-byte idx1 entry per chunk written, kept in memory until Finish.
    std::vector<AVIOLDINDEX::_avioldindex_entry> index;
};

MuxInput::MuxInput(StreamAviMux &mux, size_t number)
    : DirectShowPin(mux, PINDIR_INPUT, L"Input " + std::to_wstring(number + 1)), mux(mux), number(number)
{
}

HRESULT MuxInput::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type)
{
    const HRESULT hr = DirectShowPin::ReceiveConnection(connector, type);
    if (SUCCEEDED(hr))
        mux.InputConnected();
    return hr;
}

HRESULT MuxInput::QueryAccept(const AM_MEDIA_TYPE *type)
{
    if (!type || !type->pbFormat)
        return S_FALSE;
    if (type->majortype == MEDIATYPE_Video && type->formattype == FORMAT_VideoInfo &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER))
        return S_OK;
    const auto *wave = reinterpret_cast<const WAVEFORMATEX *>(type->pbFormat);
    return type->majortype == MEDIATYPE_Audio && type->formattype == FORMAT_WaveFormatEx &&
                   type->cbFormat >= sizeof(WAVEFORMATEX) && wave->wFormatTag == WAVE_FORMAT_PCM && wave->nBlockAlign
               ? S_OK
               : S_FALSE;
}

HRESULT MuxInput::Receive(IMediaSample *sample)
{
    return sample ? mux.Write(number, sample) : E_POINTER;
}

HRESULT StreamAviMux::Begin()
{
    // The output must be connected to a stream-capable writer; without one the run cannot start.
    std::lock_guard<std::mutex> hold(writeLock);
    file = output.Stream();
    if (!file)
        return VFW_E_NOT_CONNECTED;
    streams.clear();
    index.clear();
    // Stream numbers follow input order but skip unconnected inputs: if inputs 0 and 2 are
    // connected, they become streams 0 and 1.
    streamOf.assign(inputs.size(), SIZE_MAX);
    for (const auto &pin : inputs) {
        if (!pin->IsConnected())
            continue;
        const AM_MEDIA_TYPE &type = pin->Type();
        StreamRecord record;
        record.video = type.majortype == MEDIATYPE_Video;
        if (record.video) {
            const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
            const auto *bitmap = reinterpret_cast<const BYTE *>(&info->bmiHeader);
            // Everything from bmiHeader to the end of the format block is copied, so colour tables
            // or masks after the header come along.
            record.format.assign(bitmap, bitmap + type.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader));
            // A type with no frame interval gets about 30 frames a second.
            record.frameInterval = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 333333;
        } else {
            const auto *wave = reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat);
            record.format.assign(type.pbFormat, type.pbFormat + sizeof(WAVEFORMATEX));
            // These are the two bytes of cbSize; only the plain WAVEFORMATEX is kept.
            record.format[16] = record.format[17] = 0;  // PCM carries no extra bytes
            record.blockAlign = wave->nBlockAlign;
            record.bytesPerSecond = wave->nAvgBytesPerSec;
        }
        streamOf[pin->Number()] = streams.size();
        streams.push_back(std::move(record));
    }
    // Headers and index are written at the stop; until then the room for them is left empty.
    position = 0;
    // The room plus 12 bytes for the movi list's "LIST", size and "movi" fields, all zero until
    // Headers fills them.
    std::vector<BYTE> room(kHeaderRoom + 12);
    HRESULT hr = Put(room.data(), DWORD(room.size()));
    // The room is 4096 bytes, the LIST id and size take 8 more, so the "movi" id sits at 4104.
    moviStart = kHeaderRoom + 8;  // the "movi" list type, to which index offsets refer
    // Write refuses samples unless this run's room was fully written.
    writing = SUCCEEDED(hr);
    return hr;
}

HRESULT StreamAviMux::Put(const void *data, DWORD size)
{
    const HRESULT hr = PutAt(position, data, size);
    if (SUCCEEDED(hr))
        position += size;
    return hr;
}

// Every write seeks first, so Put and the final header write at offset zero share one path.
HRESULT StreamAviMux::PutAt(ULONGLONG offset, const void *data, DWORD size)
{
    LARGE_INTEGER move;
    move.QuadPart = LONGLONG(offset);
    HRESULT hr = file->Seek(move, STREAM_SEEK_SET, nullptr);
    ULONG written = 0;
    if (SUCCEEDED(hr))
        hr = file->Write(data, size, &written);
    // A write that succeeds but stores fewer bytes than asked counts as a full medium.
    return SUCCEEDED(hr) && written != size ? STG_E_MEDIUMFULL : hr;
}

// Before writing, the size check reserves room for this chunk's 8-byte header, its data and a pad
// byte, for every index entry including this one, and for the idx1 header, so the finished file
// stays under the 32-bit RIFF size limit.
HRESULT StreamAviMux::PutChunk(size_t stream, const BYTE *data, DWORD size)
{
    StreamRecord &record = streams[stream];
    // RIFF sizes are 32 bits: an AVI 1.0 file ends before 4 GB.
    if (position + size + 16 + (index.size() + 1) * 16 + 8 > 0xFFFFFFF0ull)
        return STG_E_MEDIUMFULL;
    // Chunk data is padded to an even length, but the size field and index hold the unpadded size.
    const DWORD header[2] = {ChunkId(stream, record.video), size};
    const ULONGLONG at = position;
    HRESULT hr = Put(header, sizeof header);
    if (SUCCEEDED(hr) && size)
        hr = Put(data, size);
    const BYTE pad = 0;
    if (SUCCEEDED(hr) && size % 2)
        hr = Put(&pad, 1);
    if (FAILED(hr))
        return hr;
    // Offsets are counted from the "movi" id, so a chunk written right after the room sits at
    // offset 4.
    index.push_back({header[0], kKeyFrame, DWORD(at - moviStart), size});
    ++record.chunks;
    record.largest = std::max(record.largest, size);
    return S_OK;
}

// A video frame goes at its place in time: a frame missing before it is filled by repeating the
// last one, so that the file's frame positions stay the stream's times. Audio goes as it comes.
HRESULT StreamAviMux::Write(size_t input, IMediaSample *sample)
{
    std::lock_guard<std::mutex> hold(writeLock);
    // Samples before Start or after Finish, and samples from inputs that were not connected at the
    // start, are refused.
    if (!writing || input >= streamOf.size() || streamOf[input] == SIZE_MAX)
        return VFW_E_WRONG_STATE;
    const size_t stream = streamOf[input];
    StreamRecord &record = streams[stream];
    BYTE *data = nullptr;
    sample->GetPointer(&data);
    // A negative data length is treated as an empty chunk.
    const DWORD size = DWORD(std::max(sample->GetActualDataLength(), 0L));
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
    if (record.firstTime < 0)
        record.firstTime = timed ? start : 0;
    if (timed)
        record.lastEnd = std::max(record.lastEnd, end);
    HRESULT hr = S_OK;
    if (record.video) {
        // The sample's frame slot, rounded to the nearest: with an interval of 333333 and an
        // origin of 0, a start of 1000000 gives (1000000 + 166666) / 333333 = 3. Untimed samples
        // take the next slot.
        const LONGLONG place =
            timed ? (start - record.firstTime + record.frameInterval / 2) / record.frameInterval : record.units;
        // With 1 frame written and slot 3, the last frame is repeated twice to fill slots 1 and 2.
        // Before any frame exists there is nothing to repeat, so no gap is filled.
        for (; SUCCEEDED(hr) && LONGLONG(record.units) < place && !record.lastFrame.empty(); ++record.units)
            hr = PutChunk(stream, record.lastFrame.data(), DWORD(record.lastFrame.size()));
        // A sample whose slot is already taken, as with an early or duplicate time, is dropped
        // while the call still succeeds.
        if (SUCCEEDED(hr) && LONGLONG(record.units) <= place) {
            hr = PutChunk(stream, data, size);
            record.lastFrame.assign(data, data + size);
            ++record.units;
        }
    } else {
        hr = PutChunk(stream, data, size);
        // Every audio sample is one chunk; only whole blocks count toward the length.
        record.units += size / record.blockAlign;
    }
    // Any success code from the writes is reported as S_OK.
    return SUCCEEDED(hr) ? S_OK : hr;
}

// The headers for what was written. Under a master stream, the other streams' rates are scaled
// so that each lasts in the file what its samples' times spanned on the master's clock: the
// master's own length in the file over its times' span.
std::vector<BYTE> StreamAviMux::Headers()
{
    // A stream's length in the file at its nominal rate; the audio divisor is at least 1 so a zero
    // byte rate cannot divide by zero.
    auto seconds = [](const StreamRecord &s) {
        return s.video ? double(s.units) * double(s.frameInterval) / kSecond
                       : double(s.units) * s.blockAlign / std::max<DWORD>(s.bytesPerSecond, 1);
    };
    auto spanned = [](const StreamRecord &s) { return double(s.lastEnd - s.firstTime) / kSecond; };
    double clock = 0;
    // The master is a stream number of this run, not an input number. Example: 300 frames at
    // 333333 give 9.99999 seconds in the file; if their times spanned 10.5 seconds, the clock is
    // about 0.952.
    if (master >= 0 && size_t(master) < streams.size() && spanned(streams[size_t(master)]) > 0)
        clock = seconds(streams[size_t(master)]) / spanned(streams[size_t(master)]);

    std::vector<BYTE> out;
    auto add = [&out](const void *data, size_t size) {
        const auto *bytes = static_cast<const BYTE *>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    auto addFourcc = [&](const char (&text)[5]) {
        const DWORD value = Fourcc(text);
        add(&value, 4);
    };
    // A list's header, its size left to closeList, given what openList answered.
    auto openList = [&](const char(&type)[5]) {
        addFourcc("LIST");
        const size_t at = out.size();
        add("\0\0\0\0", 4);
        addFourcc(type);
        return at;
    };
    auto closeList = [&out](size_t at) {
        const DWORD size = DWORD(out.size() - at - 4);
        memcpy(out.data() + at, &size, 4);
    };

    // The first video stream gives the main header its frame time, frame count and size.
    const StreamRecord *video = nullptr;
    for (const StreamRecord &s : streams)
        if (s.video && !video)
            video = &s;
    addFourcc("RIFF");
    // Finish has already appended the index, so position is the end of the file and the RIFF size
    // covers everything after its first 8 bytes.
    const DWORD riffSize = DWORD(position - 8);
    add(&riffSize, 4);
    addFourcc("AVI ");
    const size_t hdrl = openList("hdrl");
    AVIMAINHEADER main{};
    main.fcc = Fourcc("avih");
    main.cb = sizeof main - 8;
    // 100-nanosecond units divided by 10 give microseconds.
    main.dwMicroSecPerFrame = video ? DWORD(video->frameInterval / 10) : 0;
    main.dwFlags = kHasIndex;
    main.dwTotalFrames = video ? video->chunks : 0;
    main.dwStreams = DWORD(streams.size());
    if (video) {
        const auto *bitmap = reinterpret_cast<const BITMAPINFOHEADER *>(video->format.data());
        main.dwWidth = DWORD(bitmap->biWidth);
        // A top-down bitmap has a negative height; the header takes its magnitude.
        main.dwHeight = DWORD(std::abs(bitmap->biHeight));
    }
    for (const StreamRecord &s : streams)
        main.dwSuggestedBufferSize = std::max(main.dwSuggestedBufferSize, s.largest);
    add(&main, sizeof main);
    for (const StreamRecord &s : streams) {
        const size_t strl = openList("strl");
        AVISTREAMHEADER header{};
        header.fcc = Fourcc("strh");
        header.cb = sizeof header - 8;
        header.dwLength = s.units;
        header.dwSuggestedBufferSize = s.largest;
        header.dwQuality = DWORD(-1);
        // With the clock above at 0.952, an audio stream lasting 10.4 seconds both in the file and
        // in its times gets 10.4 / (10.4 × 0.952), about 1.05, so it plays faster and ends with
        // the video. The master itself always gets 1.
        const double scale = clock > 0 && spanned(s) > 0 && seconds(s) > 0 ? seconds(s) / (spanned(s) * clock) : 1;
        if (s.video) {
            const auto *bitmap = reinterpret_cast<const BITMAPINFOHEADER *>(s.format.data());
            header.fccType = Fourcc("vids");
            header.fccHandler = bitmap->biCompression;
            header.dwScale = DWORD(s.frameInterval);
            // Rate over scale is frames a second: 10000000 / 333333 gives about 30 before scaling.
            header.dwRate = DWORD(std::llround(kSecond * scale));
            // A stream whose first sample came late starts that many frames into the file's
            // timeline.
            header.dwStart = s.firstTime > 0 ? DWORD(s.firstTime / s.frameInterval) : 0;
            header.rcFrame.right = short(bitmap->biWidth);
            header.rcFrame.bottom = short(std::abs(bitmap->biHeight));
        } else {
            header.fccType = Fourcc("auds");
            header.dwScale = s.blockAlign;
            // With dwScale equal to the block size, rate over scale is blocks, that is samples,
            // per second.
            header.dwRate = DWORD(std::llround(s.bytesPerSecond * scale));
            header.dwSampleSize = s.blockAlign;
            // The start in blocks: the first time in seconds times blocks per second.
            header.dwStart = s.firstTime > 0 ? DWORD(s.firstTime * (s.bytesPerSecond / s.blockAlign) / kSecond) : 0;
        }
        add(&header, sizeof header);
        addFourcc("strf");
        std::vector<BYTE> format = s.format;
        if (!s.video) {  // the header's rate, so that players agree with it
            auto *wave = reinterpret_cast<WAVEFORMATEX *>(format.data());
            wave->nAvgBytesPerSec = header.dwRate;
            // For example, a scaled rate of 176400 bytes with 4-byte blocks gives 44100 samples a
            // second.
            wave->nSamplesPerSec = header.dwRate / s.blockAlign;
        }
        const DWORD formatSize = DWORD(format.size());
        add(&formatSize, 4);
        add(format.data(), format.size());
        // The format chunk is padded to an even length like every other chunk.
        if (format.size() % 2)
            add("", 1);
        closeList(strl);
    }
    closeList(hdrl);
    // The rest of the room is a JUNK chunk; the "movi" list header follows it.
    addFourcc("JUNK");
    // out already holds the "JUNK" id, so subtracting 4 more for the size field makes the junk
    // data end exactly at the room's end.
    const DWORD junk = DWORD(kHeaderRoom - out.size() - 4);
    add(&junk, 4);
    // Pads the junk data with zeros up to the room's end, where the movi list header goes.
    out.resize(kHeaderRoom);
    addFourcc("LIST");
    // The movi data ends where the idx1 chunk, its 8-byte header plus 16 bytes per entry, begins;
    // its size is counted from the "movi" id at 4104.
    const DWORD moviSize = DWORD(position - index.size() * 16 - 8 - (kHeaderRoom + 8));
    add(&moviSize, 4);
    addFourcc("movi");
    return out;
}

// Appends the idx1 chunk after the last data chunk, then overwrites the room at the start with the
// finished headers.
void StreamAviMux::Finish()
{
    std::lock_guard<std::mutex> hold(writeLock);
    if (!writing)
        return;
    // Cleared first, so samples arriving during or after the stop are refused.
    writing = false;
    const DWORD indexHeader[2] = {Fourcc("idx1"), DWORD(index.size() * 16)};
    // If the index cannot be written, the start of the file stays the zeroed room.
    if (FAILED(Put(indexHeader, sizeof indexHeader)) ||
        (!index.empty() && FAILED(Put(index.data(), DWORD(index.size() * 16)))))
        return;
    const std::vector<BYTE> headers = Headers();
    PutAt(0, headers.data(), DWORD(headers.size()));
    file = nullptr;
}

}  // namespace

HRESULT CreateStreamAviMux(IBaseFilter **filter)
{
    if (!filter)
        return E_POINTER;
    *filter = new (std::nothrow) StreamAviMux;
    return *filter ? S_OK : E_OUTOFMEMORY;
}
