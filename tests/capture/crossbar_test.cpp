// Crossbar routes against crossbar doubles: single and chained crossbars, refusals, names, routing.
#include "capture_graph.h"
#include "graph_doubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using hv::ComPtr;

namespace {

// Short names for the connector types. Tuner, composite and S-Video are 1, 2 and 3, which the type
// check in the first test relies on.
constexpr LONG kTuner = PhysConn_Video_Tuner, kComposite = PhysConn_Video_Composite,
               kSVideo = PhysConn_Video_SVideo, kDecoder = PhysConn_Video_VideoDecoder,
               kAudioTuner = PhysConn_Audio_Tuner, kAudioDecoder = PhysConn_Audio_AudioDecoder;

// A crossbar double with its input pins first, then its output pins, as drivers order them.
ComPtr<FakeFilter> MakeCrossbar(const wchar_t *name, std::vector<FakeFilter::CrossbarPin> inputs,
                                std::vector<FakeFilter::CrossbarPin> outputs)
{
    ComPtr<FakeFilter> crossbar;
    crossbar = MakeDouble<FakeFilter>(name, true);
    // Inputs are added before outputs, so input i is pins[i] and output j is pins[inputs.size() +
    // j].
    for (size_t i = 0; i < inputs.size(); ++i)
        crossbar->AddPin(PINDIR_INPUT, L"in" + std::to_wstring(i));
    for (size_t i = 0; i < outputs.size(); ++i)
        crossbar->AddPin(PINDIR_OUTPUT, L"out" + std::to_wstring(i));
    // Each entry pairs a connector type with the index of its related pin; -1 means it has none.
    crossbar->crossbarInputs = std::move(inputs);
    crossbar->crossbarOutputs = std::move(outputs);
    return crossbar;
}

FakePin *Output(FakeFilter *crossbar, size_t index)
{
    // For example, on the tv crossbar with four inputs, output 0 is pins[4].
    return crossbar->pins[crossbar->crossbarInputs.size() + index];
}

class CrossbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = MakeDouble<FakeFilter>(L"capture");
        start = capture->AddPin(PINDIR_INPUT, L"Analog Video In");
    }

    // Reads the list's input count and then each input's name into a 260-byte buffer, expecting
    // S_OK at every step.
    std::vector<std::string> Names(CrossbarList &list)
    {
        std::vector<std::string> names;
        LONG count = 0;
        EXPECT_EQ(list.InputCount(&count), S_OK);
        for (LONG i = 0; i < count; ++i) {
            char name[260] = {};
            EXPECT_EQ(list.InputName(i, name, sizeof name), S_OK);
            names.emplace_back(name);
        }
        return names;
    }

    ComPtr<FakeFilter> capture;
    FakePin *start = nullptr;
};

// Tuner, composite, S-Video and an audio tuner in; the video decoder out, with its audio beside it.
ComPtr<FakeFilter> MakeTvCrossbar()
{
    // The tuner input is related to the audio tuner at 3, and the decoder output is related to the
    // audio decoder at 1. Composite and S-Video have no related pin.
    return MakeCrossbar(L"tv", {{kTuner, 3}, {kComposite, -1}, {kSVideo, -1}, {kAudioTuner, 0}},
                        {{kDecoder, 1}, {kAudioDecoder, 0}});
}

TEST_F(CrossbarTest, OneCrossbarGivesARouteForEachRoutableVideoInput)
{
    auto tv = MakeTvCrossbar();
    // The crossbar's first output feeds the capture filter's input, which is the pin CrossbarList
    // walks upstream from.
    Link(Output(tv.Get(), 0), start);
    {
        HRESULT hr = E_UNEXPECTED;
        CrossbarList list(start, &hr);
        ASSERT_EQ(hr, S_OK);
        // Only video inputs become routes; the audio tuner at index 3 is left out.
        EXPECT_EQ(Names(list), (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}));
        for (LONG i = 0; i < 3; ++i) {
            LONG type = 0;
            EXPECT_EQ(list.InputType(i, &type), S_OK);
            EXPECT_EQ(type, i + 1);
        }
        // One reference per stored hop, none left from the walk.
        EXPECT_EQ(RefCount(tv.Get()), 1u + 3u);

        // The tuner's audio travels with it; composite has no related pin.
        tv->routeResult = S_FALSE;
        // The route's result is the crossbar's result. Pairs are (output, input): the video pair
        // (0, 0) comes first, then the related pair (1, 3), because both the tuner input and the
        // decoder output have related pins.
        EXPECT_EQ(list.RouteInput(0), S_FALSE);
        EXPECT_EQ(tv->routed, (std::vector<std::pair<LONG, LONG>>{{0, 0}, {1, 3}}));
        tv->routed.clear();
        tv->routeResult = S_OK;
        // Composite's related pin is -1, so only the video pair is routed.
        EXPECT_EQ(list.RouteInput(1), S_OK);
        EXPECT_EQ(tv->routed, (std::vector<std::pair<LONG, LONG>>{{0, 1}}));
    }
    // Destroying the list releases every stored hop, leaving only the test's own reference.
    EXPECT_EQ(RefCount(tv.Get()), 1u);
}

TEST_F(CrossbarTest, InputsThatCannotRouteOrLeadNowhereAreHandledPerInput)
{
    struct Case {
        const char *label;
        // The (output, input) pairs the double refuses to route; an input whose pair is refused is
        // dropped from the names.
        std::vector<std::pair<LONG, LONG>> unroutable;
        bool compositeFedBySource;  // a plain filter upstream of the composite input
        std::vector<std::string> names;
    } const cases[] = {
        {"all routable", {}, false, {"Video Tuner", "Video Composite", "Video SVideo"}},
        {"composite refused", {{0, 1}}, false, {"Video Tuner", "Video SVideo"}},
        {"only S-Video", {{0, 0}, {0, 1}}, false, {"Video SVideo"}},
        {"none routable", {{0, 0}, {0, 1}, {0, 2}}, false, {}},
        {"composite fed by a source filter", {}, true, {"Video Tuner", "Video Composite", "Video SVideo"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto tv = MakeTvCrossbar();
        tv->unroutable = c.unroutable;
        ComPtr<FakeFilter> source;
        source = MakeDouble<FakeFilter>(L"source");
        FakePin *sourceOut = source->AddPin(PINDIR_OUTPUT, L"out");
        // pins[1] is the composite input. A plain filter upstream of it is not a crossbar, so
        // composite is still listed as an input of the tv crossbar.
        if (c.compositeFedBySource)
            Link(sourceOut, tv->pins[1]);
        // start is shared by all cases, so its previous link is broken before the new crossbar is
        // linked.
        start->Disconnect();
        Link(Output(tv.Get(), 0), start);
        HRESULT hr = E_UNEXPECTED;
        CrossbarList list(start, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(Names(list), c.names);
    }
}

TEST_F(CrossbarTest, TwoCrossbarsInSeriesGiveTwoHopRoutesNamedByTheFarConnector)
{
    // near: tuner and a second input fed by the far crossbar; far: composite and S-Video.
    auto nearBar = MakeCrossbar(L"near", {{kTuner, -1}, {PhysConn_Video_AUX, -1}}, {{kDecoder, -1}});
    auto farBar = MakeCrossbar(L"far", {{kComposite, 2}, {kSVideo, -1}, {kAudioTuner, 0}}, {{kDecoder, -1}});
    // The far crossbar's output feeds the near crossbar's AUX input (pins[1]). AUX is therefore
    // not listed itself: the far crossbar's composite and S-Video take its place.
    Link(Output(nearBar.Get(), 0), start);
    Link(Output(farBar.Get(), 0), nearBar->pins[1]);
    HRESULT hr = E_UNEXPECTED;
    CrossbarList list(start, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}));
    // The near crossbar lies on all three routes and the far one on two, which gives 1 + 3 and 1 +
    // 2 with the test's own reference.
    EXPECT_EQ(RefCount(nearBar.Get()), 1u + 3u);
    EXPECT_EQ(RefCount(farBar.Get()), 1u + 2u);

    nearBar->routeResult = VFW_E_NOT_CONNECTED;
    // Route 1 is composite: the far hop routes (0, 0), then the near hop routes (0, 1). The far
    // output's related pin is -1, so composite's related input 2 brings no audio pair.
    EXPECT_EQ(list.RouteInput(1), VFW_E_NOT_CONNECTED);  // the last hop's result
    EXPECT_EQ(farBar->routed, (std::vector<std::pair<LONG, LONG>>{{0, 0}}));
    EXPECT_EQ(nearBar->routed, (std::vector<std::pair<LONG, LONG>>{{0, 1}}));

    // A failing far hop is overwritten by the near hop's result.
    farBar->routeResult = E_FAIL;
    nearBar->routeResult = S_OK;
    // Route 2 is S-Video, which the far crossbar routes as (0, 1).
    EXPECT_EQ(list.RouteInput(2), S_OK);
    EXPECT_EQ(farBar->routed.back(), std::make_pair(LONG(0), LONG(1)));
}

TEST_F(CrossbarTest, StoredHopsAreOrderedAndLinkedFromTheConnector)
{
    auto nearBar = MakeCrossbar(L"near", {{kTuner, -1}, {PhysConn_Video_AUX, -1}}, {{kDecoder, -1}});
    auto farBar = MakeCrossbar(L"far", {{kComposite, -1}}, {{kDecoder, -1}});
    Link(Output(nearBar.Get(), 0), start);
    Link(Output(farBar.Get(), 0), nearBar->pins[1]);
    HRESULT hr = E_UNEXPECTED;
    CrossbarList list(start, &hr);
    ASSERT_EQ(hr, S_OK);
    // Routes are ordered tuner, then composite, so index 1 is the two-hop route.
    const CrossbarRoute *route = list.RouteAt(1);  // composite, through both crossbars
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->count, 2);
    // hops[0] is the crossbar farthest from start. depth counts from start, so the near hop is 0
    // and the far hop is 1.
    const CrossbarHop &farHop = route->hops[0], &nearHop = route->hops[1];
    EXPECT_EQ(farHop.crossbar.Get(), static_cast<IAMCrossbar *>(farBar.Get()));
    EXPECT_EQ(nearHop.crossbar.Get(), static_cast<IAMCrossbar *>(nearBar.Get()));
    EXPECT_EQ(farHop.upstream, nullptr);
    EXPECT_EQ(farHop.downstream, &nearHop);
    EXPECT_EQ(nearHop.upstream, &farHop);
    EXPECT_EQ(nearHop.downstream, nullptr);
    EXPECT_EQ(farHop.depth, 1);
    EXPECT_EQ(nearHop.depth, 0);
    EXPECT_EQ(farHop.videoInput, 0);
    EXPECT_EQ(farHop.inputType, kComposite);
    EXPECT_EQ(nearHop.videoInput, 1);
    EXPECT_EQ(nearHop.inputType, PhysConn_Video_AUX);
    EXPECT_EQ(nearHop.videoOutput, 0);
    EXPECT_EQ(nearHop.outputType, kDecoder);
    EXPECT_EQ(list.RouteAt(0)->count, 1);
    // The far crossbar has only composite, so there are two routes (tuner and composite) and index
    // 2 is past the end.
    EXPECT_EQ(list.RouteAt(2), nullptr);
}

TEST_F(CrossbarTest, ConstructionFailsWithoutACrossbarUpstream)
{
    HRESULT hr = S_OK;
    {
        // Construction reports failure through hr, but the list is still usable and empty.
        CrossbarList list(start, &hr);
        EXPECT_EQ(hr, E_FAIL);  // not connected
        LONG count = -1;
        EXPECT_EQ(list.InputCount(&count), S_OK);
        EXPECT_EQ(count, 0);
    }
    ComPtr<FakeFilter> source;
    source = MakeDouble<FakeFilter>(L"camera");
    Link(source->AddPin(PINDIR_OUTPUT, L"out"), start);
    CrossbarList list(start, &hr);
    EXPECT_EQ(hr, E_FAIL);  // connected to a filter without IAMCrossbar
}

TEST_F(CrossbarTest, QueriesCheckTheirArgumentsAndIndexes)
{
    auto tv = MakeTvCrossbar();
    Link(Output(tv.Get(), 0), start);
    HRESULT hr = E_UNEXPECTED;
    CrossbarList list(start, &hr);
    ASSERT_EQ(hr, S_OK);
    LONG value = 0;
    char name[6];
    EXPECT_EQ(list.InputCount(nullptr), E_POINTER);
    EXPECT_EQ(list.InputType(0, nullptr), E_POINTER);
    // The valid indexes are 0 to 2 for the three video inputs. Out-of-range indexes fail without
    // routing anything, as the empty routed list then shows.
    for (LONG bad : {-1, 3, 100}) {
        EXPECT_EQ(list.InputType(bad, &value), E_FAIL);
        EXPECT_EQ(list.InputName(bad, name, sizeof name), E_FAIL);
        EXPECT_EQ(list.RouteInput(bad), E_FAIL);
    }
    EXPECT_EQ(list.InputName(0, nullptr, 6), E_FAIL);
    EXPECT_EQ(tv->routed.size(), 0u);

    // "Video Tuner" in six characters is cut to "Video".
    EXPECT_EQ(list.InputName(0, name, sizeof name), E_FAIL);
    EXPECT_STREQ(name, "Video");
}

TEST(ConnectorNameTest, NamesEveryTypeAndCutsToTheBuffer)
{
    struct {
        LONG type;
        const char *name;
    } const cases[] = {
        {1, "Video Tuner"},       {3, "Video SVideo"},   {7, "Video ParallelDigital"},
        {12, "Video Decoder"},    {13, "Video Encoder"}, {0x1000, "Audio Tuner"},
        {0x1004, "Audio SPDIFDigital"}, {0x1009, "Audio Decoder"}, {0, "Unknown"},
        {14, "Unknown"},          {15, "Unknown"},       {0x100A, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto &c : cases) {
        char buffer[260];
        // The cases cover types both inside and outside the named ranges; every type outside them
        // is named "Unknown".
        EXPECT_TRUE(ConnectorName(buffer, sizeof buffer, c.type)) << c.type;
        EXPECT_STREQ(buffer, c.name) << c.type;
    }

    char exact[12], cut[3], untouched[4] = "abc";
    // Twelve bytes fit exactly, so the call succeeds.
    EXPECT_TRUE(ConnectorName(exact, sizeof exact, 1));  // 11 characters and the terminator
    EXPECT_STREQ(exact, "Video Tuner");
    // Three bytes hold two characters of type 2's name, and a cut name returns false.
    EXPECT_FALSE(ConnectorName(cut, sizeof cut, 2));
    EXPECT_STREQ(cut, "Vi");
    // With a size of zero nothing is written, so the buffer keeps "abc".
    EXPECT_FALSE(ConnectorName(untouched, 0, 1));
    EXPECT_STREQ(untouched, "abc");
    EXPECT_FALSE(ConnectorName(nullptr, 10, 1));
}

TEST(RoutingListTest, KeepsUpToFiveFreedNodesForReuse)
{
    RoutingList list;
    // Each route's count is set to its position, so the lookups below can be checked by value.
    for (LONG i = 0; i < 8; ++i) {
        CrossbarRoute route;
        route.count = i;
        ASSERT_TRUE(list.AddTail(std::move(route)));
    }
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.At(7)->count, 7);
    EXPECT_EQ(list.At(8), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(list.RemoveHead());
    // Seven nodes were freed, but only five are kept as spares.
    EXPECT_EQ(list.SpareCount(), 5);
    EXPECT_EQ(list.At(0)->count, 7);

    CrossbarRoute again;
    again.count = 42;
    ASSERT_TRUE(list.AddTail(std::move(again)));
    // The new route reuses a spare, leaving four, and goes after the one remaining route (count
    // 7).
    EXPECT_EQ(list.SpareCount(), 4);
    EXPECT_EQ(list.At(1)->count, 42);
    ASSERT_TRUE(list.RemoveHead());
    ASSERT_TRUE(list.RemoveHead());
    // RemoveHead reports false once the list is empty.
    EXPECT_FALSE(list.RemoveHead());
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
