// The capture graph builder wrapper against a builder double: pass-through, arguments, members.
#include "capture_graph.h"
#include "dshow_services.h"
#include "graph_doubles.h"

#include <gtest/gtest.h>

#include <functional>

using hv::ComPtr;

namespace {

// Each test gets its own COM apartment, a fresh capture-graph-builder double and a wrapper built
// around that double.
class GraphBuilderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The apartment is entered before the double or the wrapper exists, and TearDown leaves it
        // only after both have been released.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        platform = MakeDouble<FakeCaptureGraphBuilder>();
        // The wrapper gets a raw pointer but takes its own reference: the reference-count test
        // below expects 2 while both the fixture and the wrapper live.
        wrapper = std::make_unique<ISampleCaptureGraphBuilder>(platform.Get());
    }
    void TearDown() override
    {
        // The order matters: the wrapper goes first so its reference on the builder is dropped,
        // then the fixture's own reference, and COM is uninitialized only when nothing is left
        // holding an object.
        wrapper.reset();
        platform.Reset();
        CoUninitialize();
    }

    ComPtr<FakeCaptureGraphBuilder> platform;
    std::unique_ptr<ISampleCaptureGraphBuilder> wrapper;
};

// Distinct objects whose addresses the double must see again.
GUID category = PIN_CATEGORY_PREVIEW;
GUID videoType = MEDIATYPE_Video;
GUID audioType = MEDIATYPE_Audio;
GUID interleavedType = MEDIATYPE_Interleaved;
GUID aviType = MEDIASUBTYPE_Avi;
wchar_t fileName[] = L"C:\\capture.avi";
wchar_t newName[] = L"C:\\saved.avi";
// These are real variables because the double's ControlStream reads *stop to build its log line,
// so a made-up address would not do here.
REFERENCE_TIME start = 10, stop = 20;
// These pointers are only compared as values in the recorded argument lists; each gets its own
// address so that a swapped argument shows up as a mismatch.
IBaseFilter *filterA = reinterpret_cast<IBaseFilter *>(uintptr_t(0x1000));
IBaseFilter *filterB = reinterpret_cast<IBaseFilter *>(uintptr_t(0x2000));
IUnknown *source = reinterpret_cast<IUnknown *>(uintptr_t(0x3000));
IAMCopyCaptureFileProgress *progress = reinterpret_cast<IAMCopyCaptureFileProgress *>(uintptr_t(0x4000));
void *outSlot = reinterpret_cast<void *>(uintptr_t(0x5000));

// One row per forwarded call: the call to make, the name the double must record, the arguments as
// integers (TRUE appears as 1, null as 0), and the result the double is told to return, which the
// wrapper must hand back unchanged.
struct ForwardCase {
    const char *label;
    std::function<HRESULT(ISampleCaptureGraphBuilder &)> call;
    const char *expectedCall;
    std::vector<uintptr_t> expectedArgs;
    HRESULT result;
};

TEST_F(GraphBuilderTest, ForwardsEveryOperationWithItsArgumentsAndResult)
{
    // The out-pointers are made-up addresses too. The double writes through out-parameters only
    // when its log member is set, or for GetFiltergraph when its graph member is set.
    auto outFilter = reinterpret_cast<IBaseFilter **>(outSlot);
    // The sink gets a different address from the filter slot so that swapping those two arguments
    // would be caught.
    auto outSink = reinterpret_cast<IFileSinkFilter **>(uintptr_t(0x6000));
    auto outPin = reinterpret_cast<IPin **>(outSlot);
    auto outGraph = reinterpret_cast<IGraphBuilder **>(outSlot);
    auto graphIn = reinterpret_cast<IGraphBuilder *>(uintptr_t(0x7000));
    // The results include success-with-information codes such as S_FALSE and VFW_S_NOPREVIEWPIN,
    // so the wrapper must pass them through rather than turn them into S_OK. The two AVI rows
    // differ only in their result, which shows that a platform error other than E_NOTIMPL comes
    // straight back.
    const ForwardCase cases[] = {
        {"AllocCapFile", [](auto &w) { return w.AllocCapFile(fileName, 12345678901ull); }, "AllocCapFile",
         {Arg(fileName), Arg(12345678901ull)}, S_OK},
        {"ControlStream",
         [](auto &w) { return w.ControlStream(&category, &videoType, filterA, &start, &stop, 7, 0xFFFF); },
         "ControlStream", {Arg(&category), Arg(&videoType), Arg(filterA), Arg(&start), Arg(&stop), 7, 0xFFFF},
         E_NOTIMPL},
        {"CopyCaptureFile", [](auto &w) { return w.CopyCaptureFile(fileName, newName, TRUE, progress); },
         "CopyCaptureFile", {Arg(fileName), Arg(newName), 1, Arg(progress)}, S_FALSE},
        {"FindInterface",
         [](auto &w) { return w.FindInterface(&category, &interleavedType, filterA, IID_IAMDroppedFrames, &outSlot); },
         "FindInterface", {Arg(&category), Arg(&interleavedType), Arg(filterA), Arg(&IID_IAMDroppedFrames),
                           Arg(&outSlot)}, E_NOINTERFACE},
        {"FindPin",
         [&](auto &w) { return w.FindPin(source, PINDIR_OUTPUT, &category, &videoType, TRUE, 2, outPin); },
         "FindPin", {Arg(source), Arg(PINDIR_OUTPUT), Arg(&category), Arg(&videoType), 1, 2, Arg(outPin)},
         VFW_E_NOT_FOUND},
        {"GetFiltergraph", [&](auto &w) { return w.GetFiltergraph(outGraph); }, "GetFiltergraph", {Arg(outGraph)},
         E_UNEXPECTED},
        {"SetFiltergraph", [&](auto &w) { return w.SetFiltergraph(graphIn); }, "SetFiltergraph", {Arg(graphIn)},
         S_OK},
        {"RenderStream without a type",
         [](auto &w) { return w.RenderStream(&category, nullptr, source, filterA, filterB); }, "RenderStream",
         {Arg(&category), 0, Arg(source), Arg(filterA), Arg(filterB)}, S_OK},
        {"RenderStream preview without a preview pin",
         [](auto &w) { return w.RenderStream(&category, &videoType, source, nullptr, nullptr); }, "RenderStream",
         {Arg(&category), Arg(&videoType), Arg(source), 0, 0}, VFW_S_NOPREVIEWPIN},
        {"RenderStream interleaved",
         [](auto &w) { return w.RenderStream(nullptr, &interleavedType, source, nullptr, filterB); },
         "RenderStream", {0, Arg(&interleavedType), Arg(source), 0, Arg(filterB)}, VFW_E_CANNOT_RENDER},
        {"RenderStream audio", [](auto &w) { return w.RenderStream(nullptr, &audioType, source, nullptr, nullptr); },
         "RenderStream", {0, Arg(&audioType), Arg(source), 0, 0}, S_FALSE},
        {"SetOutputFileName AVI", [&](auto &w) { return w.SetOutputFileName(&aviType, fileName, outFilter, outSink); },
         "SetOutputFileName", {Arg(&aviType), Arg(fileName), Arg(outFilter), Arg(outSink)}, S_OK},
        {"SetOutputFileName AVI failing",
         [&](auto &w) { return w.SetOutputFileName(&aviType, fileName, outFilter, outSink); }, "SetOutputFileName",
         {Arg(&aviType), Arg(fileName), Arg(outFilter), Arg(outSink)}, E_ACCESSDENIED},
    };
    // The recorded call and arguments are cleared for each row, so if the wrapper answered a row
    // without asking the platform, the check would find an empty name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        platform->call.clear();
        platform->args.clear();
        platform->result = c.result;
        // The same value the double was told to return must come out of the wrapper.
        EXPECT_EQ(c.call(*wrapper), c.result);
        EXPECT_EQ(platform->call, c.expectedCall);
        EXPECT_EQ(platform->args, c.expectedArgs);
    }
    // The graph given to SetFiltergraph goes to the platform only.
    EXPECT_EQ(wrapper->graph, nullptr);
}

// Every row nulls exactly one of the four arguments. The expected E_INVALIDARG, with nothing
// recorded on the double, shows the check runs before anything is forwarded.
TEST_F(GraphBuilderTest, SetOutputFileNameRefusesMissingArgumentsWithoutAsking)
{
    // These locals only supply valid addresses for the out-parameters in the rows that keep them.
    IBaseFilter *filter = nullptr;
    IFileSinkFilter *sink = nullptr;
    struct {
        const GUID *type;
        LPCOLESTR name;
        IBaseFilter **filter;
        IFileSinkFilter **sink;
    } const cases[] = {
        {nullptr, fileName, &filter, &sink},
        {&aviType, nullptr, &filter, &sink},
        {&aviType, fileName, nullptr, &sink},
        {&aviType, fileName, &filter, nullptr},
    };
    // The recorded call is never cleared inside this loop, so one forwarded row would leave a name
    // behind and fail that row and every later one.
    for (const auto &c : cases) {
        EXPECT_EQ(wrapper->SetOutputFileName(c.type, c.name, c.filter, c.sink), E_INVALIDARG);
        EXPECT_EQ(platform->call, "");
    }
}

// Where the platform builder has no file output, our AVI multiplexer and our file writer, whose
// input offers the IStream the multiplexer writes through, are added to the graph and connected
// by the wrapper.
TEST_F(GraphBuilderTest, AviOutputIsBuiltFromOurFiltersWhenTheBuilderHasNone)
{
    auto graph = MakeDouble<FakeGraph>();
    // With a graph set, the double's GetFiltergraph hands it back directly. E_NOTIMPL from the
    // platform's SetOutputFileName is what sends the wrapper to its own filters.
    platform->graph = graph;
    platform->result = E_NOTIMPL;
    IBaseFilter *mux = nullptr;
    IFileSinkFilter *sink = nullptr;
    // The wrapper reports S_OK even though the platform refused the request.
    ASSERT_EQ(wrapper->SetOutputFileName(&aviType, fileName, &mux, &sink), S_OK);
    ASSERT_TRUE(mux && sink);
    // The multiplexer is added before the writer, and this test relies on that order.
    ASSERT_EQ(graph->filters.size(), 2u);
    EXPECT_EQ(graph->filters[0].name, L"AVI Mux");
    EXPECT_EQ(graph->filters[1].name, L"File Writer");
    CLSID muxClass{}, writerClass{};
    graph->filters[0].filter->GetClassID(&muxClass);
    graph->filters[1].filter->GetClassID(&writerClass);
    EXPECT_TRUE(muxClass == CLSID_StreamAviMux);
    EXPECT_TRUE(writerClass == CLSID_StreamFileWriter);
    ComPtr<IPin> writerInput;
    // The writer's first input pin must also answer for IStream, which the multiplexer writes
    // through.
    ASSERT_EQ(FirstPin(graph->filters[1].filter.Get(), PINDIR_INPUT, writerInput), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(writerInput.As(&stream), S_OK);
    // The out-parameters must refer to the same objects that were added to the graph.
    EXPECT_TRUE(SameObject(mux, graph->filters[0].filter.Get()));
    EXPECT_TRUE(SameObject(sink, graph->filters[1].filter.Get()));

    // One connection, from the multiplexer's output to the writer's input.
    ASSERT_EQ(graph->connections.size(), 1u);
    // QueryPinInfo adds a reference to pFilter, which is why both filters are released below.
    PIN_INFO from{}, to{};
    ASSERT_EQ(graph->connections[0].first->QueryPinInfo(&from), S_OK);
    ASSERT_EQ(graph->connections[0].second->QueryPinInfo(&to), S_OK);
    EXPECT_EQ(from.dir, PINDIR_OUTPUT);
    EXPECT_TRUE(SameObject(from.pFilter, mux));
    EXPECT_TRUE(SameObject(to.pFilter, sink));
    from.pFilter->Release();
    to.pFilter->Release();
    // The test undoes the connection so neither pin keeps its peer, then drops the references
    // SetOutputFileName handed out.
    graph->connections[0].first->Disconnect();
    graph->connections[0].second->Disconnect();
    mux->Release();
    sink->Release();
}

TEST_F(GraphBuilderTest, AviOutputFallbackFailsCleanly)
{
    // ASF shows that only the AVI subtype triggers the fallback; for any other type the platform's
    // E_NOTIMPL stands.
    GUID asfType = MEDIASUBTYPE_Asf;
    struct {
        const char *label;
        const GUID *type;
        HRESULT platformResult;
        bool hasGraph;
        HRESULT addResult, connectResult;
        HRESULT expected;
    } const cases[] = {
        {"other file types keep the platform's answer", &asfType, E_NOTIMPL, true, S_OK, S_OK, E_NOTIMPL},
        {"other platform errors are returned", &aviType, E_ACCESSDENIED, true, S_OK, S_OK, E_ACCESSDENIED},
        {"no graph to build in", &aviType, E_NOTIMPL, false, S_OK, S_OK, E_NOTIMPL},
        {"the graph refuses filters", &aviType, E_NOTIMPL, true, E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY},
        {"the filters do not connect", &aviType, E_NOTIMPL, true, S_OK, VFW_E_CANNOT_CONNECT, VFW_E_CANNOT_CONNECT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh graph for each row lets the final check see only what that row added or removed.
        auto graph = MakeDouble<FakeGraph>();
        graph->addResult = c.addResult;
        graph->connectResult = c.connectResult;
        // Without a graph, the double's GetFiltergraph goes through Record and returns the
        // platform result, E_NOTIMPL, which then becomes the wrapper's answer.
        platform->graph = c.hasGraph ? graph : nullptr;
        platform->result = c.platformResult;
        // The filter slot is preset to a non-null value: on failure the wrapper must leave both
        // out-parameters exactly as it found them.
        IBaseFilter *mux = filterA;
        IFileSinkFilter *sink = nullptr;
        EXPECT_EQ(wrapper->SetOutputFileName(c.type, fileName, &mux, &sink), c.expected);
        EXPECT_EQ(mux, filterA);
        EXPECT_EQ(sink, nullptr);
        EXPECT_TRUE(graph->filters.empty());  // whatever was added is taken out again
    }
}

TEST_F(GraphBuilderTest, DropFiltersReleasesOnlyTheStreamPathFilters)
{
    ComPtr<FakeFilter> mux, encoder, sink;
    mux = MakeDouble<FakeFilter>(L"mux");
    encoder = MakeDouble<FakeFilter>(L"encoder");
    sink = MakeDouble<FakeFilter>(L"sink");
    ComPtr<FakeGraph> graph;
    graph = MakeDouble<FakeGraph>();

    // On a wrapper that holds none of them, nothing changes.
    wrapper->graph = graph.Get();
    // Dropping filters must never touch the platform builder or the graph, even when there is
    // nothing else to drop.
    wrapper->DropFilters();
    EXPECT_EQ(wrapper->builder2.Get(), platform.Get());
    EXPECT_EQ(wrapper->graph.Get(), graph.Get());

    // Assigning to these members takes a reference, as the count of 2 shows: one for the test's
    // ComPtr and one for the wrapper.
    wrapper->multiplexer = mux.Get();
    wrapper->encoder = encoder.Get();
    wrapper->sinkFilter = sink.Get();
    EXPECT_EQ(RefCount(mux.Get()), 2u);
    // After the drop, each filter is held only by the test, and the three members are null.
    wrapper->DropFilters();
    for (FakeFilter *filter : {mux.Get(), encoder.Get(), sink.Get()})
        EXPECT_EQ(RefCount(filter), 1u);
    EXPECT_EQ(wrapper->multiplexer, nullptr);
    EXPECT_EQ(wrapper->encoder, nullptr);
    EXPECT_EQ(wrapper->sinkFilter, nullptr);
    EXPECT_EQ(wrapper->builder2.Get(), platform.Get());
    EXPECT_EQ(wrapper->graph.Get(), graph.Get());
}

TEST_F(GraphBuilderTest, HoldsOneReferenceOnThePlatformBuilderAndDropsItAtTheEnd)
{
    // One reference belongs to the fixture and one to the wrapper.
    EXPECT_EQ(RefCount(platform.Get()), 2u);
    // These are checked on a freshly built wrapper, before any call could change them.
    EXPECT_EQ(wrapper->videoStreamId, 0xE0u);
    EXPECT_EQ(wrapper->audioStreamId, 0xC0u);
    // Destroying the wrapper gives back its single reference, leaving only the fixture's.
    wrapper.reset();
    EXPECT_EQ(RefCount(platform.Get()), 1u);
}

}  // namespace
