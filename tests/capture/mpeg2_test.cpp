// The graph builder wrapper's MPEG-2 stream path against doubles of every platform object it
// uses: the graph afterwards, the candidates tried, and the demultiplexer's outputs byte for byte.
#include "capture_graph.h"
#include "dshow_services.h"
#include "mpeg2_doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using hv::ComPtr;

namespace {

// The class ids and categories, as the platform publishes them.
const CLSID kDumpFilterClass = {0x36A5F770, 0xFE4C, 0x11CE, {0xA8, 0xED, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};
const GUID kEncoderCategory = {0x19689BF6, 0xC384, 0x48FD, {0xAD, 0x51, 0x90, 0xE5, 0x8C, 0x79, 0xF7, 0x0B}};
const GUID kMultiplexerCategory = {0x236C9559, 0xADCE, 0x4736, {0xBF, 0x72, 0xBA, 0xB3, 0x4E, 0x39, 0x21, 0x96}};
const GUID kStandardMediumSet = {0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
// A medium set of some capture card's driver.
const GUID kCardMediumSet = {0x1B0E3A21, 0x0A44, 0x4D2F, {0x8E, 0x11, 0x5C, 0x60, 0x7A, 0x93, 0x21, 0x0D}};
const GUID kOtherMediumSet = {0x9A4F0C55, 0x3E2B, 0x41A7, {0xB5, 0x06, 0x11, 0x2C, 0x9D, 0x70, 0x4E, 0x88}};

const OfferedType kProgramStream{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM};
const OfferedType kMpeg2Video{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
const OfferedType kRawVideo{MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
const OfferedType kPcmAudio{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
const OfferedType kMpegAudio{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO};

KSPIN_MEDIUM Medium(const GUID &set, ULONG id = 0, ULONG flags = 0)
{
    KSPIN_MEDIUM medium{};
    medium.Set = set;
    medium.Id = id;
    medium.Flags = flags;
    return medium;
}

// Little-endian bytes written field by field, as the tables list them.
struct Bytes {
    std::vector<BYTE> data;
    // Appends the low `size` bytes of `value`, least significant first; higher bytes are dropped.
    // For example, Put(0x0050, 2) appends 0x50 then 0x00. It returns the builder so that fields
    // chain in table order.
    Bytes &Put(uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            data.push_back(BYTE(value >> (8 * i)));
        return *this;
    }
    // The fixed-width helpers fix the size from the field type, so a chain reads like the
    // structure it builds.
    Bytes &U16(uint16_t value) { return Put(value, 2); }
    Bytes &U32(uint32_t value) { return Put(value, 4); }
    Bytes &U64(uint64_t value) { return Put(value, 8); }
};

// Its helpers are public: the case tables reach them through a reference to the fixture.
class Mpeg2PathTest : public testing::Test {
public:
    // COM is initialised before Fresh because Fresh creates the doubles and registers class
    // factories. A failure stops the test here rather than running it without an apartment.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Every test starts with one graph holding only the capture filter. Table-driven tests
        // call Fresh again for each case.
        Fresh();
    }
    // TearDown calls Clear before CoUninitialize, so every COM reference the fixture holds is
    // released while the apartment is still up.
    void TearDown() override
    {
        Clear();
        CoUninitialize();
    }

    // A new graph holding only the capture filter, a new wrapper, and new platform doubles.
    void Fresh(bool dumpFilterPresent = true)
    {
        // Clear runs first so that a second call within one test drops the previous case's
        // wrapper, graph, doubles and registrations.
        Clear();
        platform = MakeDouble<FakeCaptureGraphBuilder>();
        graph = MakeDouble<FakeGraph>();
        // The platform builder hands out this graph. The first test checks that the wrapper ends
        // up holding the same graph object.
        platform->graph = graph;
        wrapper = std::make_unique<ISampleCaptureGraphBuilder>(platform.Get());
        devices = MakeDouble<FakeDeviceEnumerator>();
        mapper = MakeDouble<FakeFilterMapper>();
        demux = MakeDouble<FakeDemultiplexer>();
        dump = MakeDouble<FakeDumpFilter>();
        // The token is a plain filter double used only as an IUnknown. Each media type a pin hands
        // out holds a reference to it, so its reference count shows how many types are still
        // unfreed.
        token = static_cast<IBaseFilter *>(MakeDouble<FakeFilter>(L"token").Get());
        // Registering these class ids makes the wrapper's object creation return the doubles. The
        // returned factories let cases set createResult and read how many objects were created.
        devicesFactory = Register(CLSID_SystemDeviceEnum, devices.Get());
        mapperFactory = Register(CLSID_FilterMapper2, mapper.Get());
        demuxFactory = Register(CLSID_MPEG2Demultiplexer, static_cast<IBaseFilter *>(demux.Get()));
        // Leaving the dump filter unregistered is how the failure table reaches the path where the
        // class is not on the machine.
        if (dumpFilterPresent)
            dumpFactory = Register(kDumpFilterClass, static_cast<IBaseFilter *>(dump.Get()));
        source = MakeDouble<FakeFilter>(L"capture");
        // Every FilterNames expectation begins with this name, because the capture filter is the
        // first member of the graph.
        graph->AddFilter(source.Get(), L"Capture");
    }

    void Clear()
    {
        // The wrapper goes first because it holds its own references to the graph and to filters
        // in it, such as sinkFilter, encoder and multiplexer.
        wrapper.reset();
        classes.Clear();
        // These are plain pointers handed out by the registrations, so they are nulled together
        // with them and never left dangling into a later case.
        devicesFactory = mapperFactory = demuxFactory = dumpFactory = nullptr;
        graph.Reset();
        platform.Reset();
        source.Reset();
        devices.Reset();
        mapper.Reset();
        demux.Reset();
        dump.Reset();
        filters.clear();
        token.Reset();
    }

    FakeClassFactory *Register(REFCLSID id, IUnknown *object) { return classes.Register(id, object); }

    // A pin whose handed-out media types carry the token, so that their release shows.
    FakePin *Pin(FakeFilter *filter, PIN_DIRECTION direction, const wchar_t *name, std::vector<OfferedType> offers = {},
                 GUID accepted = GUID_NULL)
    {
        // Pins are appended in call order. Tests later index filter->pins by that order.
        FakePin *pin = filter->AddPin(direction, name);
        pin->offers = std::move(offers);
        // Without the token, ExpectTypesFreed could not tell whether the wrapper freed each media
        // type it enumerated.
        pin->typeToken = token.Get();
        // A test sets this to a major type so the input takes only that major. For example, an
        // input limited to MEDIATYPE_Interleaved makes a candidate refuse video.
        pin->acceptedMajor = accepted;
        return pin;
    }

    FakeFilter *Filter(const wchar_t *name)
    {
        // The vector keeps a reference to each filter, so the raw pointer returned stays valid
        // until Clear even if the wrapper never adds the filter to the graph.
        filters.push_back(MakeDouble<FakeFilter>(name));
        return filters.back().Get();
    }

    // A source with one MPEG-2 program stream output.
    FakePin *Mpeg2Source() { return Pin(source.Get(), PINDIR_OUTPUT, L"MPEG-2", {kProgramStream}); }

    // A source with raw video and audio outputs, kernel-streaming pins with these mediums.
    FakePin *VideoSource(std::vector<KSPIN_MEDIUM> videoMediums, FakePin **audio = nullptr)
    {
        FakePin *video = Pin(source.Get(), PINDIR_OUTPUT, L"Video", {kRawVideo});
        // Giving mediums makes the pin answer as a kernel-streaming pin. A video pin built with
        // Pin alone is the case that yields E_NOINTERFACE.
        video->SetMediums(std::move(videoMediums));
        FakePin *audioPin = Pin(source.Get(), PINDIR_OUTPUT, L"Audio", {kPcmAudio});
        // The audio pin always carries only the standard medium, so medium matching applies to the
        // video pin alone.
        audioPin->SetMediums({Medium(kStandardMediumSet)});
        // The audio pin is reported only when the caller passed somewhere to put it.
        if (audio)
            *audio = audioPin;
        return video;
    }

    // An encoder: a video input (with a medium when given), an audio input when asked, and an
    // output of the given type.
    FakeFilter *Encoder(const wchar_t *name, OfferedType output, const KSPIN_MEDIUM *medium = nullptr,
                        bool takesAudio = false)
    {
        FakeFilter *encoder = Filter(name);
        // The video input is always pins[0]. With takesAudio the audio input is pins[1] and the
        // output pins[2]; otherwise the output is pins[1]. The connection expectations index pins
        // this way.
        FakePin *in = Pin(encoder, PINDIR_INPUT, L"Video In", {kRawVideo}, MEDIATYPE_Video);
        if (medium)
            in->SetMediums({Medium(kStandardMediumSet), *medium});
        if (takesAudio)
            Pin(encoder, PINDIR_INPUT, L"Audio In", {kPcmAudio}, MEDIATYPE_Audio);
        Pin(encoder, PINDIR_OUTPUT, L"Out", {output});
        return encoder;
    }

    // A multiplexer taking video and audio into a program stream.
    FakeFilter *Multiplexer(const wchar_t *name)
    {
        FakeFilter *mux = Filter(name);
        // The multiplexer's pins are video input 0, audio input 1 and program output 2. The inputs
        // offer no types and only restrict the major type they take.
        Pin(mux, PINDIR_INPUT, L"Video", {}, MEDIATYPE_Video);
        Pin(mux, PINDIR_INPUT, L"Audio", {}, MEDIATYPE_Audio);
        Pin(mux, PINDIR_OUTPUT, L"Program", {kProgramStream});
        return mux;
    }

    // A non-success bindResult yields a moniker that cannot produce its filter, as with the
    // unbindable candidate bound with REGDB_E_CLASSNOTREG.
    ComPtr<IMoniker> MonikerOf(IBaseFilter *filter, HRESULT bindResult = S_OK)
    {
        return MakeDouble<FakeMoniker>(filter, bindResult);
    }

    // Appends one category that opens with S_OK, with one moniker per candidate in the order
    // given; that order is the order the wrapper tries them. The same filter may be listed twice.
    void SetCategory(REFGUID category, std::vector<IBaseFilter *> candidates)
    {
        FakeDeviceEnumerator::Category entry{category, {}, S_OK};
        for (IBaseFilter *candidate : candidates)
            entry.monikers.push_back(MonikerOf(candidate));
        devices->categories.push_back(entry);
    }

    // Names come in graph order and under the names the wrapper gave its filters, such as "MPEG2
    // Demux", "Encoder", "Audio Encoder", and an empty name for the multiplexer.
    std::vector<std::wstring> FilterNames() const
    {
        std::vector<std::wstring> names;
        for (const auto &member : graph->filters)
            names.push_back(member.name);
        return names;
    }

    bool InGraph(IBaseFilter *filter) const
    {
        return std::any_of(graph->filters.begin(), graph->filters.end(),
                           [&](const FakeGraph::Member &m) { return m.filter.Get() == filter; });
    }

    // The graph double keeps removed filters in their own list. That separates a candidate added
    // and then taken out again from one that was never added at all.
    bool WasRemoved(IBaseFilter *filter) const
    {
        return std::any_of(graph->removed.begin(), graph->removed.end(),
                           [&](const ComPtr<IBaseFilter> &f) { return f.Get() == filter; });
    }

    // Pairs come in the order the connections were made, so the expectations also fix the order of
    // the wrapper's steps.
    std::vector<std::pair<IPin *, IPin *>> Connections() const
    {
        std::vector<std::pair<IPin *, IPin *>> list;
        for (const auto &c : graph->connections)
            list.emplace_back(c.first.Get(), c.second.Get());
        return list;
    }

    // The demultiplexer double's first pin is its input. Cases limit what it accepts through
    // acceptedMajor.
    FakePin *DemuxInput() const { return demux->pins[0]; }

    // Every media type taken from a pin's enumeration has been freed.
    void ExpectTypesFreed() { EXPECT_EQ(RefCount(token.Get()), 1u); }

    HRESULT RenderPreview()
    {
        // Preview category, stream type, the capture filter as source, and no compressor or
        // renderer. With no renderer the wrapper builds the demultiplexer as the sink.
        return wrapper->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Stream, static_cast<IBaseFilter *>(source.Get()),
                                     nullptr, nullptr);
    }

    ComPtr<FakeCaptureGraphBuilder> platform;
    ComPtr<FakeGraph> graph;
    std::unique_ptr<ISampleCaptureGraphBuilder> wrapper;
    ComPtr<FakeDeviceEnumerator> devices;
    ComPtr<FakeFilterMapper> mapper;
    ComPtr<FakeDemultiplexer> demux;
    ComPtr<FakeDumpFilter> dump;
    ComPtr<FakeFilter> source;
    ComPtr<IUnknown> token;
    std::vector<ComPtr<FakeFilter>> filters;
    ClassRegistrations classes;
    FakeClassFactory *devicesFactory = nullptr, *mapperFactory = nullptr, *demuxFactory = nullptr,
                     *dumpFactory = nullptr;
};

TEST_F(Mpeg2PathTest, AnMpeg2OutputPinGoesStraightToTheDemultiplexer)
{
    // Which pin the demultiplexer gets: the first output pin offering MPEG-2 video or a program
    // stream, as a video or stream type; the direction of every other pin must be readable.
    struct Case {
        const char *label;
        std::function<FakePin *(Mpeg2PathTest &)> build;  // returns the pin that must connect
    } const cases[] = {
        {"program stream", [](Mpeg2PathTest &t) { return t.Mpeg2Source(); }},
        {"MPEG-2 video as video",
         [](Mpeg2PathTest &t) { return t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Video", {kMpeg2Video}); }},
        {"MPEG-2 video as a stream",
         [](Mpeg2PathTest &t) {
             // A stream major type with the MPEG-2 video subtype is taken as well, not only the
             // video major type.
             return t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Video", {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO}});
         }},
        {"other pins passed over",
         [](Mpeg2PathTest &t) {
             // The pins before the last one are all passed over. These are an input pin, an audio
             // pin with the MPEG-2 video subtype, an MPEG-1 stream, a pin whose direction read
             // fails and a pin whose types cannot be enumerated. Read failures skip the pin rather
             // than failing the call.
             t.Pin(t.source.Get(), PINDIR_INPUT, L"In", {kProgramStream});
             t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Audio", {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_VIDEO}});
             t.Pin(t.source.Get(), PINDIR_OUTPUT, L"MPEG-1", {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System}});
             t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Unreadable", {kProgramStream})->directionResult = E_UNEXPECTED;
             t.Pin(t.source.Get(), PINDIR_OUTPUT, L"No types", {kProgramStream})->enumTypesResult = E_OUTOFMEMORY;
             // Its matching type is its second offer, which shows that every offered type is
             // checked and not only the first.
             return t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Second type", {kRawVideo, kProgramStream});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own graph and doubles, since the build step adds pins to the capture
        // filter.
        Fresh();
        FakePin *pin = c.build(*this);
        ASSERT_EQ(RenderPreview(), S_OK);

        EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"MPEG2 Demux"}));
        EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{pin, DemuxInput()}}));
        // The asked list records every category request. An empty list means the MPEG-2 pin path
        // never opens the encoder or multiplexer category.
        EXPECT_TRUE(devices->asked.empty());  // no encoder searched
        EXPECT_TRUE(mapper->queries.empty());
        // Exactly one demultiplexer is created per render, and the wrapper keeps it as its sink
        // filter.
        EXPECT_EQ(demuxFactory->created, 1);
        EXPECT_EQ(wrapper->sinkFilter.Get(), static_cast<IBaseFilter *>(demux.Get()));
        EXPECT_EQ(wrapper->encoder, nullptr);
        EXPECT_EQ(wrapper->multiplexer, nullptr);
        EXPECT_EQ(wrapper->graph.Get(), graph.Get());

        // Two outputs, each mapped to its stream id as an elementary stream of a program stream.
        ASSERT_EQ(demux->outputs.size(), 2u);
        EXPECT_EQ(demux->outputs[0].name, L"MpegVideo");
        EXPECT_EQ(demux->outputs[1].name, L"MpegAudio");
        // Each output carries exactly one mapping, so indexing [0] reads the only stream id mapped
        // to it.
        ASSERT_EQ(demux->outputs[0].pin->mappings.size(), 1u);
        ASSERT_EQ(demux->outputs[1].pin->mappings.size(), 1u);
        const auto &video = demux->outputs[0].pin->mappings[0];
        const auto &audio = demux->outputs[1].pin->mappings[0];
        EXPECT_EQ(video.streamId, 0xE0u);
        EXPECT_EQ(audio.streamId, 0xC0u);
        for (const auto &mapping : {video, audio}) {
            // Both mappings use the same content kind, with no substream filter and a zero data
            // offset. Only the stream id tells them apart.
            EXPECT_EQ(mapping.content, DWORD(MPEG2_PROGRAM_ELEMENTARY_STREAM));
            EXPECT_EQ(mapping.substreamFilter, 0u);
            EXPECT_EQ(mapping.dataOffset, 0);
        }

        // Both outputs rendered through the platform builder, video first.
        ASSERT_EQ(platform->history.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            // The platform double records arguments as integers. args[0] is the category, passed
            // as null; args[1] is a pointer to the media type and is read back as a GUID; the
            // source is the demultiplexer; compressor and renderer are null.
            const auto &call = platform->history[i];
            EXPECT_EQ(call.name, "RenderStream");
            ASSERT_EQ(call.args.size(), 5u);
            EXPECT_EQ(call.args[0], 0u);
            ASSERT_NE(call.args[1], 0u);
            EXPECT_TRUE(*reinterpret_cast<const GUID *>(call.args[1]) == (i == 0 ? MEDIATYPE_Video : MEDIATYPE_Audio));
            EXPECT_EQ(call.args[2], Arg(static_cast<IBaseFilter *>(demux.Get())));
            EXPECT_EQ(call.args[3], 0u);
            EXPECT_EQ(call.args[4], 0u);
        }
        // Checked after every case, because each build step enumerates types on different pins.
        ExpectTypesFreed();
    }
}

TEST_F(Mpeg2PathTest, DemultiplexerOutputTypesMatchTheTablesByteForByte)
{
    // Only the output types matter here, so the plainest source, a single program stream pin, is
    // enough.
    Mpeg2Source();
    ASSERT_EQ(RenderPreview(), S_OK);
    ASSERT_EQ(demux->outputs.size(), 2u);

    Bytes video;
    // The fields follow the format structure in declaration order, each written little-endian at
    // its own width.
    video.U32(0).U32(0).U32(720).U32(480);  // rcSource
    video.U32(0).U32(0).U32(0).U32(0);      // rcTarget
    video.U32(4000000).U32(0);              // dwBitRate, dwBitErrorRate
    video.U64(333667);                      // AvgTimePerFrame
    video.U32(0).U32(0);                    // dwInterlaceFlags, dwCopyProtectFlags
    video.U32(4).U32(3);                    // picture aspect ratio
    video.U32(0).U32(0);                    // dwControlFlags, dwReserved2
    // The bitmap header is 40 bytes: three 4-byte fields, two 2-byte fields and six more 4-byte
    // fields. Its first field, 40, is that same size.
    video.U32(40).U32(720).U32(480).U16(0).U16(0).U32(0).U32(0).U32(2000).U32(53031).U32(0).U32(0);  // bmiHeader
    // The header-size field, 86, equals the length of the sequence header table that follows.
    video.U32(0x0006F498).U32(86).U32(2).U32(2).U32(0);  // time code, header size, profile, level, flags
    const BYTE sequenceHeader[] = {
        0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x09, 0xC4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
        0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
        0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
        0x18, 0x19, 0x1A, 0x1A, 0x1A, 0x1A, 0x19, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x1C, 0x1E, 0x1E,
        0x1E, 0x1F, 0x1F, 0x21, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
    // The table is appended byte for byte, after the fixed fields and exactly as listed.
    video.data.insert(video.data.end(), std::begin(sequenceHeader), std::end(sequenceHeader));
    // 72 bytes of rectangle, rate, timing and flag fields, plus the 40-byte bitmap header and 20
    // bytes of MPEG-2 fields, make 132. Adding the 86-byte sequence header gives 218.
    ASSERT_EQ(video.data.size(), 218u);

    Bytes audio;
    // These seven fields take 2+2+4+4+2+2+2 = 18 bytes. The last one, 22, is the count of bytes
    // written on the next line.
    audio.U16(0x0050).U16(2).U32(48000).U32(32000).U16(768).U16(0).U16(22);  // WAVEFORMATEX
    // These eight fields take 2+4+2+2+2+2+4+4 = 22 bytes, so the whole block is 18 + 22 = 40.
    audio.U16(2).U32(256000).U16(1).U16(1).U16(1).U16(0x001C).U32(0).U32(0);
    ASSERT_EQ(audio.data.size(), 40u);

    struct Expected {
        const char *label;
        GUID major, sub, format;
        // A reference suffices because video and audio outlive the table within this test.
        const std::vector<BYTE> &bytes;
    } const expected[] = {
        {"video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, video.data},
        {"audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx, audio.data},
    };
    // The outputs are checked by index, because the wrapper creates the video output before the
    // audio output.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].label);
        const AM_MEDIA_TYPE &type = demux->outputs[i].type;
        EXPECT_TRUE(type.majortype == expected[i].major);
        EXPECT_TRUE(type.subtype == expected[i].sub);
        EXPECT_EQ(type.bFixedSizeSamples, TRUE);
        EXPECT_EQ(type.bTemporalCompression, FALSE);
        EXPECT_EQ(type.lSampleSize, 0u);
        EXPECT_TRUE(type.formattype == expected[i].format);
        EXPECT_EQ(type.pUnk, nullptr);
        // cbFormat must equal the built length, so any extra or missing trailing bytes fail too.
        EXPECT_EQ(type.cbFormat, expected[i].bytes.size());
        EXPECT_EQ(demux->outputs[i].format, expected[i].bytes);
    }
}

TEST_F(Mpeg2PathTest, AVideoPinWithoutAPrivateMediumGetsASoftwareEncoder)
{
    // The candidates in category order: one that cannot be bound, one the graph turns away, one
    // that refuses the video, then one taking video and audio whose stream the demultiplexer takes.
    FakePin *audio = nullptr;
    // The only medium is the standard one, so there is no private medium and the wrapper takes the
    // software encoder search.
    FakePin *video = VideoSource({Medium(kStandardMediumSet)}, &audio);
    FakeFilter *turnedAway = Encoder(L"turned away", kProgramStream);
    // The graph double refuses to add this filter, so this candidate never joins the graph.
    graph->refused.push_back(turnedAway);
    FakeFilter *refusing = Filter(L"refusing");
    // This input takes only interleaved data, so the filter is added, refuses the raw video, and
    // must be taken out again.
    Pin(refusing, PINDIR_INPUT, L"In", {}, MEDIATYPE_Interleaved);
    FakeFilter *encoder = Encoder(L"encoder", kProgramStream, nullptr, true);
    // The moniker cannot bind. The wrapper has to move on to the next candidate rather than fail.
    auto unbindable = MonikerOf(nullptr, REGDB_E_CLASSNOTREG);
    devices->categories.push_back(
        {kEncoderCategory, {unbindable, MonikerOf(turnedAway), MonikerOf(refusing), MonikerOf(encoder)}, S_OK});

    ASSERT_EQ(RenderPreview(), S_OK);
    // Only one filter named "Encoder" remains. Every rejected candidate is gone from the graph.
    EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"MPEG2 Demux", L"Encoder"}));
    EXPECT_TRUE(InGraph(encoder));
    EXPECT_TRUE(WasRemoved(refusing));
    // The expected order is video to encoder, then encoder output to the demultiplexer, then the
    // source audio to the encoder's audio input.
    EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{video, encoder->pins[0]},
                                                                     {encoder->pins[2], DemuxInput()},
                                                                     {audio, encoder->pins[1]}}));
    EXPECT_EQ(wrapper->encoder.Get(), static_cast<IBaseFilter *>(encoder));
    EXPECT_EQ(wrapper->multiplexer, nullptr);
    // The encoder took the audio: no multiplexer and no audio encoder searched.
    EXPECT_EQ(devices->Asked(kEncoderCategory), 1u);
    EXPECT_EQ(devices->Asked(kMultiplexerCategory), 0u);
    EXPECT_TRUE(mapper->queries.empty());
    for (const auto &asked : devices->asked)
        EXPECT_EQ(asked.second, 0u);
    auto *moniker = static_cast<FakeMoniker *>(unbindable.Get());
    // The failed moniker was tried exactly once, and without a bind context.
    EXPECT_EQ(moniker->binds, 1);
    EXPECT_FALSE(moniker->boundWithContext);
    EXPECT_EQ(demux->outputs.size(), 2u);
    ExpectTypesFreed();
}

TEST_F(Mpeg2PathTest, AnEncoderStraightToTheSinkLeavesAudioItDoesNotTake)
{
    FakePin *audio = nullptr;
    // No mediums at all also leads to the software search.
    FakePin *video = VideoSource({}, &audio);
    // This encoder has no audio input, so its output is pins[1].
    FakeFilter *encoder = Encoder(L"encoder", kProgramStream);
    SetCategory(kEncoderCategory, {encoder});

    ASSERT_EQ(RenderPreview(), S_OK);
    EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"MPEG2 Demux", L"Encoder"}));
    EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{video, encoder->pins[0]},
                                                                     {encoder->pins[1], DemuxInput()}}));
    // The source audio stays unconnected. An encoder that feeds the sink directly does not start
    // an audio search.
    EXPECT_EQ(audio->Peer(), nullptr);
    EXPECT_EQ(wrapper->multiplexer, nullptr);
    EXPECT_EQ(devices->Asked(kEncoderCategory), 1u);  // no audio encoder searched
    ExpectTypesFreed();
}

TEST_F(Mpeg2PathTest, AnEncoderTheSinkRefusesGoesThroughAMultiplexerWithAnAudioEncoder)
{
    FakePin *audio = nullptr;
    FakePin *video = VideoSource({Medium(kStandardMediumSet)}, &audio);
    // The demultiplexer now takes only stream majors. The encoder's MPEG-2 video output is
    // refused, which forces the multiplexer path.
    DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
    FakeFilter *audioEncoder = Filter(L"audio encoder");
    Pin(audioEncoder, PINDIR_INPUT, L"In", {kPcmAudio}, MEDIATYPE_Audio);
    Pin(audioEncoder, PINDIR_OUTPUT, L"Out", {kMpegAudio});
    FakeFilter *encoder = Encoder(L"encoder", kMpeg2Video);
    // The audio encoder is listed first. It cannot take video, so the video search passes it over;
    // the later audio search chooses it.
    SetCategory(kEncoderCategory, {audioEncoder, encoder});
    // This multiplexer has no video input. It is added, fails, and is taken out, and the next
    // candidate is used.
    FakeFilter *audioOnlyMux = Filter(L"audio only");
    Pin(audioOnlyMux, PINDIR_INPUT, L"Audio", {}, MEDIATYPE_Audio);
    Pin(audioOnlyMux, PINDIR_OUTPUT, L"Program", {kProgramStream});
    FakeFilter *mux = Multiplexer(L"mux");
    SetCategory(kMultiplexerCategory, {audioOnlyMux, mux});

    ASSERT_EQ(RenderPreview(), S_OK);
    // The multiplexer is added under an empty name, between the video encoder and the audio
    // encoder.
    EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"MPEG2 Demux", L"Encoder", L"", L"Audio Encoder"}));
    EXPECT_EQ(wrapper->encoder.Get(), static_cast<IBaseFilter *>(encoder));
    EXPECT_EQ(wrapper->multiplexer.Get(), static_cast<IBaseFilter *>(mux));
    EXPECT_TRUE(InGraph(mux));
    EXPECT_TRUE(InGraph(audioEncoder));
    EXPECT_TRUE(WasRemoved(audioOnlyMux));
    // The expected sequence is the video chain, then the multiplexer to the sink, then the audio
    // chain into the multiplexer's audio input.
    EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{video, encoder->pins[0]},
                                                                     {encoder->pins[1], mux->pins[0]},
                                                                     {mux->pins[2], DemuxInput()},
                                                                     {audio, audioEncoder->pins[0]},
                                                                     {audioEncoder->pins[1], mux->pins[1]}}));
    // The encoder category is opened twice, once for the video encoder and once for the audio
    // encoder. The multiplexer category is opened once.
    EXPECT_EQ(devices->Asked(kEncoderCategory), 2u);
    EXPECT_EQ(devices->Asked(kMultiplexerCategory), 1u);
    ExpectTypesFreed();
}

TEST_F(Mpeg2PathTest, APrivateMediumFindsTheEncoderWhoseInputCarriesIt)
{
    const KSPIN_MEDIUM card = Medium(kCardMediumSet, 7, 3);
    // Flags are not compared: only the set and the id.
    const KSPIN_MEDIUM cardOtherFlags = Medium(kCardMediumSet, 7, 0);
    // Same set but a different id, so this one must not match.
    const KSPIN_MEDIUM otherId = Medium(kCardMediumSet, 8, 3);
    struct Case {
        const char *label;
        bool inCategory;  // found in the encoder category, else from the filter mapper
        bool deadEndFirst;  // the category's match reaches neither sink nor multiplexer
    } const cases[] = {
        {"from the encoder category", true, false},
        {"from the filter mapper", false, false},
        {"from the filter mapper after a dead end", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        // The demultiplexer accepts only stream majors, and no multiplexer category is set. An
        // encoder with MPEG-2 video output therefore has nowhere to go.
        DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
        FakePin *video = VideoSource({Medium(kStandardMediumSet), card});
        FakeFilter *wrongId = Encoder(L"wrong id", kProgramStream, &otherId);
        // This encoder carries the card medium, but its input offers only PCM audio, so it is
        // never chosen for the video.
        FakeFilter *audioInput = Encoder(L"audio input", kProgramStream, &card);
        audioInput->pins[0]->offers = {kPcmAudio};
        FakeFilter *deadEnd = Encoder(L"dead end", kMpeg2Video, &card);
        // The medium here has flags 0 while the source's has 3. This encoder still matches,
        // because only set and id are compared.
        FakeFilter *encoder = Encoder(L"encoder", kProgramStream, &cardOtherFlags);
        // The candidate order fixes the search: the mismatches come first, then the dead end if
        // included, then the real encoder when it is in the category.
        std::vector<IBaseFilter *> category{wrongId, audioInput};
        if (c.deadEndFirst)
            category.push_back(deadEnd);
        if (c.inCategory)
            category.push_back(encoder);
        SetCategory(kEncoderCategory, category);
        // The mapper offers the wrong-id encoder before the real one, so its results are checked
        // against the medium too.
        mapper->monikers = {MonikerOf(wrongId), MonikerOf(encoder)};

        ASSERT_EQ(RenderPreview(), S_OK);
        EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"MPEG2 Demux", L"Encoder"}));
        EXPECT_EQ(wrapper->encoder.Get(), static_cast<IBaseFilter *>(encoder));
        EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{video, encoder->pins[0]},
                                                                         {encoder->pins[1], DemuxInput()}}));
        // Candidates that do not match are never added; the dead end is taken out again.
        EXPECT_FALSE(WasRemoved(wrongId));
        EXPECT_FALSE(WasRemoved(audioInput));
        EXPECT_EQ(WasRemoved(deadEnd), c.deadEndFirst);
        ExpectTypesFreed();
        // When the category holds the match, the filter mapper is never queried.
        if (c.inCategory) {
            EXPECT_TRUE(mapper->queries.empty());
            continue;
        }
        // The mapper is queried once. The medium it receives is the source pin's own, so dw2
        // carries the source's flags, 3, not the chosen encoder's 0.
        ASSERT_EQ(mapper->queries.size(), 1u);
        const auto &query = mapper->queries[0];
        EXPECT_EQ(query.flags, 0u);
        EXPECT_EQ(query.exactMatch, FALSE);
        EXPECT_EQ(query.merit, 0u);
        EXPECT_EQ(query.inputNeeded, TRUE);
        EXPECT_EQ(query.inputTypeCount, 0u);
        EXPECT_FALSE(query.inputTypes);
        ASSERT_TRUE(query.hasInputMedium);
        EXPECT_TRUE(query.inputMedium.clsMedium == kCardMediumSet);
        EXPECT_EQ(query.inputMedium.dw1, 7u);
        EXPECT_EQ(query.inputMedium.dw2, 3u);
        EXPECT_FALSE(query.inputCategory);
        EXPECT_EQ(query.render, FALSE);
        EXPECT_EQ(query.outputNeeded, TRUE);
        EXPECT_EQ(query.outputTypeCount, 0u);
        EXPECT_FALSE(query.outputTypes);
        EXPECT_FALSE(query.outputMedium);
        EXPECT_FALSE(query.outputCategory);
    }
}

TEST_F(Mpeg2PathTest, TheMediumIsTheFirstThatIsNeitherEmptyNorStandard)
{
    // With an empty encoder category, a private medium goes to the filter mapper; without one
    // the software search finds no candidates.
    struct Case {
        const char *label;
        std::vector<KSPIN_MEDIUM> mediums;
        bool private_;
        KSPIN_MEDIUM expected;
    } const cases[] = {
        {"standard, then private", {Medium(kStandardMediumSet), Medium(kCardMediumSet, 7, 3)}, true,
         Medium(kCardMediumSet, 7, 3)},
        {"empty set, then private", {Medium(GUID_NULL, 1), Medium(kCardMediumSet, 2)}, true, Medium(kCardMediumSet, 2)},
        {"two private", {Medium(kOtherMediumSet, 5, 1), Medium(kCardMediumSet, 2)}, true, Medium(kOtherMediumSet, 5, 1)},
        {"standard only", {Medium(kStandardMediumSet, 4)}, false, {}},
        {"no mediums", {}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        VideoSource(c.mediums);
        HRESULT hr = RenderPreview();
        // With a private medium the empty mapper result gives E_FAIL. Without one, the empty
        // encoder category gives E_INVALIDARG.
        EXPECT_EQ(hr, c.private_ ? E_FAIL : E_INVALIDARG);
        // The encoder category is opened once in every case, before any query to the mapper.
        EXPECT_EQ(devices->Asked(kEncoderCategory), 1u);
        if (!c.private_) {
            EXPECT_TRUE(mapper->queries.empty());
            continue;
        }
        ASSERT_EQ(mapper->queries.size(), 1u);
        const auto &medium = mapper->queries[0].inputMedium;
        EXPECT_TRUE(medium.clsMedium == c.expected.Set);
        EXPECT_EQ(medium.dw1, c.expected.Id);
        EXPECT_EQ(medium.dw2, c.expected.Flags);
    }
}

TEST_F(Mpeg2PathTest, FailedSearchesLeaveTheGraphAsItWas)
{
    const KSPIN_MEDIUM card = Medium(kCardMediumSet, 7);
    struct Case {
        const char *label;
        std::function<void(Mpeg2PathTest &)> build;
        HRESULT expected;
    } const cases[] = {
        {"no video pin",
         [](Mpeg2PathTest &t) {
             // The only output is audio, so no video pin is found and the call fails with E_FAIL.
             t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Audio", {kPcmAudio})->SetMediums({});
         },
         E_FAIL},
        {"the source's pins cannot be listed",
         [](Mpeg2PathTest &t) {
             t.Mpeg2Source();
             // The pin enumeration error is returned unchanged.
             t.source->enumPinsResult = E_OUTOFMEMORY;
         },
         E_OUTOFMEMORY},
        {"a video pin that is not a kernel-streaming pin",
         [](Mpeg2PathTest &t) { t.Pin(t.source.Get(), PINDIR_OUTPUT, L"Video", {kRawVideo}); }, E_NOINTERFACE},
        {"mediums that cannot be read",
         [](Mpeg2PathTest &t) { t.VideoSource({})->mediumsResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY},
        {"the encoder category cannot be opened",
         [](Mpeg2PathTest &t) {
             t.VideoSource({});
             t.devices->result = E_ACCESSDENIED;
         },
         E_ACCESSDENIED},
        {"an empty encoder category", [](Mpeg2PathTest &t) { t.VideoSource({}); }, E_INVALIDARG},
        {"no software encoder takes the video",
         [](Mpeg2PathTest &t) {
             t.VideoSource({});
             FakeFilter *refusing = t.Filter(L"refusing");
             t.Pin(refusing, PINDIR_INPUT, L"In", {}, MEDIATYPE_Audio);
             // The same refusing candidate appears twice. Each attempt fails, and the search ends
             // with E_FAIL.
             t.SetCategory(kEncoderCategory, {refusing, refusing});
         },
         E_FAIL},
        {"an encoder with an empty multiplexer category",
         [](Mpeg2PathTest &t) {
             t.VideoSource({});
             t.DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
             // The demultiplexer refuses this encoder's output, and no multiplexer category is
             // set.
             t.SetCategory(kEncoderCategory, {t.Encoder(L"encoder", kMpeg2Video)});
         },
         E_FAIL},
        {"no multiplexer reaches the sink",
         [](Mpeg2PathTest &t) {
             t.VideoSource({});
             t.DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
             t.SetCategory(kEncoderCategory, {t.Encoder(L"encoder", kMpeg2Video)});
             FakeFilter *mux = t.Multiplexer(L"mux");
             // The multiplexer's output now offers MPEG-2 video, which the stream-only
             // demultiplexer refuses.
             mux->pins[2]->offers = {kMpeg2Video};
             t.SetCategory(kMultiplexerCategory, {mux});
         },
         E_FAIL},
        {"the multiplexer category cannot be opened",
         [](Mpeg2PathTest &t) {
             t.VideoSource({});
             t.DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
             t.SetCategory(kEncoderCategory, {t.Encoder(L"encoder", kMpeg2Video)});
             // Unlike the encoder category, a failure to open the multiplexer category is reported
             // as E_FAIL, not with its own code.
             t.devices->categories.push_back({kMultiplexerCategory, {}, E_ACCESSDENIED});
         },
         E_FAIL},
        {"a hardware encoder whose stream has nowhere to go",
         [card](Mpeg2PathTest &t) {
             // The matched hardware encoder's output cannot reach the sink, and this case ends
             // with E_NOTIMPL.
             t.VideoSource({card});
             t.DemuxInput()->acceptedMajor = MEDIATYPE_Stream;
             FakeFilter *encoder = t.Encoder(L"encoder", kMpeg2Video, &card);
             t.SetCategory(kEncoderCategory, {encoder});
             t.mapper->monikers = {t.MonikerOf(encoder)};
         },
         E_NOTIMPL},
        {"no hardware encoder carries the medium",
         [card](Mpeg2PathTest &t) {
             t.VideoSource({card});
             const KSPIN_MEDIUM other = Medium(kCardMediumSet, 9);
             // The only encoder in the category carries a different id. With no mapper results,
             // the search ends with E_FAIL.
             t.SetCategory(kEncoderCategory, {t.Encoder(L"other", kProgramStream, &other)});
         },
         E_FAIL},
        {"the filter mapper cannot be made",
         [card](Mpeg2PathTest &t) {
             t.VideoSource({card});
             // The failure to create the filter mapper is returned unchanged.
             t.mapperFactory->createResult = REGDB_E_CLASSNOTREG;
         },
         REGDB_E_CLASSNOTREG},
        {"the filter mapper's search fails",
         [card](Mpeg2PathTest &t) {
             t.VideoSource({card});
             // The mapper's own search error is returned unchanged.
             t.mapper->result = E_OUTOFMEMORY;
         },
         E_OUTOFMEMORY},
        {"the demultiplexer refuses the MPEG-2 pin",
         [](Mpeg2PathTest &t) {
             t.Mpeg2Source();
             // This is the only case on the MPEG-2 pin path. The demultiplexer takes only audio
             // majors, so the direct connection fails.
             t.DemuxInput()->acceptedMajor = MEDIATYPE_Audio;
         },
         E_FAIL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        c.build(*this);
        EXPECT_EQ(RenderPreview(), c.expected);
        // Whatever failed, only the capture filter remains, with no connections, no outputs and no
        // platform renders.
        EXPECT_EQ(FilterNames(), std::vector<std::wstring>{L"Capture"});
        EXPECT_TRUE(graph->connections.empty());
        for (FakePin *pin : source->pins)
            EXPECT_EQ(pin->Peer(), nullptr);
        for (FakePin *pin : demux->pins)
            EXPECT_EQ(pin->Peer(), nullptr);
        EXPECT_EQ(wrapper->encoder, nullptr);
        EXPECT_EQ(wrapper->multiplexer, nullptr);
        EXPECT_TRUE(demux->outputs.empty());
        EXPECT_TRUE(platform->history.empty());
        ExpectTypesFreed();
    }
}

TEST_F(Mpeg2PathTest, PreviewFailuresAtTheDemultiplexerAndItsOutputs)
{
    struct Case {
        const char *label;
        std::function<void(Mpeg2PathTest &)> arrange;
        HRESULT expected;
        std::vector<std::wstring> filtersAfter;
        // Unlike the search failures, these cases leave the demultiplexer in the graph once it has
        // been added.
        bool demuxKept;          // the wrapper still holds the demultiplexer
        size_t outputsMade;
        size_t rendersAsked;
    } const cases[] = {
        {"the demultiplexer cannot be made",
         [](Mpeg2PathTest &t) { t.demuxFactory->createResult = REGDB_E_CLASSNOTREG; }, REGDB_E_CLASSNOTREG,
         {L"Capture"}, false, 0, 0},
        {"the graph turns the demultiplexer away",
         [](Mpeg2PathTest &t) { t.graph->refused.push_back(t.demux.Get()); }, E_FAIL, {L"Capture"}, true, 0, 0},
        {"the video output cannot be made",
         [](Mpeg2PathTest &t) { t.demux->createAnswers = {E_OUTOFMEMORY}; }, E_OUTOFMEMORY,
         {L"Capture", L"MPEG2 Demux"}, true, 0, 0},
        {"the audio output cannot be made",
         [](Mpeg2PathTest &t) { t.demux->createAnswers = {S_OK, E_OUTOFMEMORY}; }, E_OUTOFMEMORY,
         {L"Capture", L"MPEG2 Demux"}, true, 1, 0},
        {"a stream id cannot be mapped", [](Mpeg2PathTest &t) { t.demux->mapResult = E_INVALIDARG; }, E_INVALIDARG,
         {L"Capture", L"MPEG2 Demux"}, true, 1, 0},
        {"the video does not render",
         [](Mpeg2PathTest &t) { t.platform->answers = {VFW_E_CANNOT_RENDER}; }, VFW_E_CANNOT_RENDER,
         {L"Capture", L"MPEG2 Demux"}, true, 2, 1},
        {"the audio does not render",
         [](Mpeg2PathTest &t) { t.platform->answers = {S_OK, VFW_E_CANNOT_RENDER}; }, VFW_E_CANNOT_RENDER,
         {L"Capture", L"MPEG2 Demux"}, true, 2, 2},
        {"partial renders are success",
         [](Mpeg2PathTest &t) { t.platform->answers = {VFW_S_PARTIAL_RENDER, S_FALSE}; }, S_OK,
         {L"Capture", L"MPEG2 Demux"}, true, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        Mpeg2Source();
        c.arrange(*this);
        EXPECT_EQ(RenderPreview(), c.expected);
        EXPECT_EQ(FilterNames(), c.filtersAfter);
        EXPECT_EQ(wrapper->sinkFilter.Get(), c.demuxKept ? static_cast<IBaseFilter *>(demux.Get()) : nullptr);
        EXPECT_EQ(demux->outputs.size(), c.outputsMade);
        EXPECT_EQ(platform->history.size(), c.rendersAsked);
    }
}

TEST_F(Mpeg2PathTest, RenderStreamRefusesWhatItCannotUse)
{
    struct Case {
        const char *label;
        std::function<IUnknown *(Mpeg2PathTest &)> arrange;  // gives the source argument
        HRESULT expected;
    } const cases[] = {
        {"the platform builder has no graph",
         [](Mpeg2PathTest &t) -> IUnknown * {
             t.platform->graph = nullptr;
             // A failure from the platform builder when fetching the graph is returned as is.
             t.platform->result = E_UNEXPECTED;
             return static_cast<IBaseFilter *>(t.source.Get());
         },
         E_UNEXPECTED},
        {"the platform builder gives no graph with success",
         [](Mpeg2PathTest &t) -> IUnknown * {
             // A null graph returned with success is turned into E_UNEXPECTED.
             t.platform->graph = nullptr;
             return static_cast<IBaseFilter *>(t.source.Get());
         },
         E_UNEXPECTED},
        {"no source", [](Mpeg2PathTest &) -> IUnknown * { return nullptr; }, E_INVALIDARG},
        {"a source that is not a filter",
         [](Mpeg2PathTest &t) -> IUnknown * { return t.mapper.Get(); },
         E_INVALIDARG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        Mpeg2Source();
        IUnknown *sourceArgument = c.arrange(*this);
        // The category is null in every case, so these checks do not depend on the preview
        // category.
        EXPECT_EQ(wrapper->RenderStream(nullptr, &MEDIATYPE_Stream, sourceArgument, nullptr, nullptr), c.expected);
        // Every refusal comes before the demultiplexer is created, so nothing is added to the
        // graph.
        EXPECT_EQ(demuxFactory->created, 0);
        EXPECT_EQ(FilterNames(), std::vector<std::wstring>{L"Capture"});
        EXPECT_EQ(wrapper->sinkFilter, nullptr);
    }
}

TEST_F(Mpeg2PathTest, FileCaptureWritesThroughTheDumpFilter)
{
    const GUID published = {0x7DC2C665, 0x4033, 0x4CAF, {0x92, 0x73, 0xF7, 0xD7, 0x97, 0xFB, 0x24, 0x5C}};
    // The wrapper's exported output type must carry exactly this value.
    ASSERT_TRUE(Mpeg2OutputType == published);

    // The chain from an encoder ends in the dump filter that SetOutputFileName made.
    FakePin *video = VideoSource({});
    FakeFilter *encoder = Encoder(L"encoder", kProgramStream);
    SetCategory(kEncoderCategory, {encoder});
    wchar_t fileName[] = L"C:\\capture\\stream.mpg";
    // This pointer is only compared, never used. It shows that SetOutputFileName leaves the filter
    // out-parameter unwritten on success.
    IBaseFilter *const untouched = reinterpret_cast<IBaseFilter *>(uintptr_t(0x1234));
    IBaseFilter *filterOut = untouched;
    IFileSinkFilter *sink = nullptr;
    ASSERT_EQ(wrapper->SetOutputFileName(&Mpeg2OutputType, fileName, &filterOut, &sink), S_OK);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(filterOut, untouched);
    EXPECT_TRUE(SameObject(sink, static_cast<IBaseFilter *>(dump.Get())));
    EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"Dump"}));
    EXPECT_EQ(dump->fileName, fileName);
    // The dump filter gets the file name but no media type.
    EXPECT_FALSE(dump->typeGiven);
    EXPECT_EQ(wrapper->sinkFilter.Get(), static_cast<IBaseFilter *>(dump.Get()));
    // Setting the file name renders nothing through the platform builder.
    EXPECT_TRUE(platform->history.empty());

    // The caller takes the filter from the sink and gives it as the renderer.
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(sink->QueryInterface(IID_PPV_ARGS(&renderer)), S_OK);
    // The capture category with a renderer supplied takes the dump filter as the sink, so no
    // demultiplexer is made and nothing is rendered.
    EXPECT_EQ(wrapper->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Stream, static_cast<IBaseFilter *>(source.Get()),
                                    nullptr, renderer.Get()),
              S_OK);
    EXPECT_EQ(FilterNames(), (std::vector<std::wstring>{L"Capture", L"Dump", L"Encoder"}));
    EXPECT_EQ(Connections(), (std::vector<std::pair<IPin *, IPin *>>{{video, encoder->pins[0]},
                                                                     {encoder->pins[1], dump->pins[0]}}));
    EXPECT_EQ(demuxFactory->created, 0);
    EXPECT_TRUE(demux->outputs.empty());
    EXPECT_TRUE(platform->history.empty());  // nothing rendered
    // This releases the sink reference that SetOutputFileName handed out, before the token check.
    sink->Release();
    ExpectTypesFreed();
}

TEST_F(Mpeg2PathTest, DumpFilterFailuresHandOutNothing)
{
    struct Case {
        const char *label;
        bool present;
        std::function<void(Mpeg2PathTest &)> arrange;
        HRESULT expected;
        // The number of SetFileName calls the dump filter received.
        int namesSet;
    } const cases[] = {
        {"the dump filter is not on the machine", false, [](Mpeg2PathTest &) {}, REGDB_E_CLASSNOTREG, 0},
        {"the file name is refused", true,
         [](Mpeg2PathTest &t) { t.dump->setFileNameResult = E_ACCESSDENIED; }, E_ACCESSDENIED, 1},
        {"the graph turns the filter away", true,
         [](Mpeg2PathTest &t) { t.graph->refused.push_back(t.dump.Get()); }, E_FAIL, 1},
        {"the platform builder has no graph", true,
         [](Mpeg2PathTest &t) {
             // The graph is asked for before any file name is set, so this case never reaches the
             // dump filter's SetFileName.
             t.platform->graph = nullptr;
             t.platform->result = E_UNEXPECTED;
         },
         E_UNEXPECTED, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fresh(c.present);
        c.arrange(*this);
        wchar_t fileName[] = L"C:\\stream.mpg";
        IBaseFilter *filterOut = nullptr;
        IFileSinkFilter *sink = nullptr;
        EXPECT_EQ(wrapper->SetOutputFileName(&Mpeg2OutputType, fileName, &filterOut, &sink), c.expected);
        // On every failure both out-parameters stay null and the wrapper keeps no sink filter.
        EXPECT_EQ(sink, nullptr);
        EXPECT_EQ(filterOut, nullptr);
        EXPECT_EQ(wrapper->sinkFilter, nullptr);
        EXPECT_EQ(FilterNames(), std::vector<std::wstring>{L"Capture"});
        EXPECT_EQ(dump->setFileNameCalls, c.namesSet);
        // Only the no-graph case leaves GetFiltergraph as the recorded platform call.
        EXPECT_EQ(platform->call, c.expected == E_UNEXPECTED ? "GetFiltergraph" : "");
    }
}

}  // namespace
