// The Capture menu's property items against doubles: a legacy capture driver's dialogs, and the
// crossbars, tuner and TV audio of a newer device, whose pages the platform's property frame shows.
#include "../shell/shell_fixture.h"
#include "capture_state.h"
#include "capture_test_shell.h"
#include "dshow_services.h"
#include "mpeg2_doubles.h"
#include "property_doubles.h"
#include "sequence_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

// A legacy driver's dialogs: HasDialog answers per dialog, ShowDialog goes into the log.
class FakeDriverDialogs : public ComDouble<IAMVfwCaptureDialogs> {
public:
    explicit FakeDriverDialogs(std::vector<std::string> &log) : log(log) {}
    HRESULT STDMETHODCALLTYPE HasDialog(int dialog) override { return has.at(dialog); }
    HRESULT STDMETHODCALLTYPE ShowDialog(int dialog, HWND) override
    {
        log.push_back("ShowDialog " + std::to_string(dialog));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SendDriverMessage(int, int, long, long) override { return E_NOTIMPL; }

    std::vector<std::string> &log;
    std::map<int, HRESULT> has = {
        {VfwCaptureDialog_Format, S_OK}, {VfwCaptureDialog_Source, S_OK}, {VfwCaptureDialog_Display, S_OK}};
};

using Item = MenuItem;

class PropertyMenuTest : public CaptureOnWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CaptureOnWindowTest::SetUp());
        builder = MakeDouble<FakeCaptureGraphBuilder>(log);
        video = MakeDouble<FakeFilter>(L"vidcap");
        builder->Name(static_cast<IBaseFilter *>(video.Get()), "vidcap");
        dialogs = MakeDouble<FakeDriverDialogs>(log);
        ArrangeGraph(builder.Get(), nullptr, static_cast<IBaseFilter *>(video.Get()));
        ArrangeDriverDialogs(static_cast<IAMVfwCaptureDialogs *>(dialogs.Get()));
    }

    std::vector<std::string> log;
    ComPtr<FakeCaptureGraphBuilder> builder;
    ComPtr<FakeFilter> video;
    ComPtr<FakeDriverDialogs> dialogs;
};

const Item kStart{7, "&Start Capture"}, kStop{8, "Sto&p Capture"};

TEST_F(PropertyMenuTest, ALegacyDeviceGetsItsDriverDialogsAndNothingElse)
{
    FillPropertyMenu();
    EXPECT_EQ(MenuItems(CaptureMenu()), (std::vector<Item>{kStart, kStop, {42, "Video Format..."},
                                                        {43, "Video Source..."}, {44, "Video Display..."}}));
    EXPECT_TRUE(log.empty());  // no crossbar or tuner looked for
    EXPECT_EQ(g_capture.formatSlot, 0);
    EXPECT_EQ(g_capture.sourceSlot, 1);
    EXPECT_EQ(g_capture.displaySlot, 2);

    // Built again for the same device: the old items go, none is listed twice.
    FillPropertyMenu();
    EXPECT_EQ(GetMenuItemCount(CaptureMenu()), 5);

    // "Video Source..." restarts the preview whatever the dialog gave.
    OpenPropertyItem(43);
    EXPECT_EQ(log, std::vector<std::string>{"ShowDialog " + std::to_string(VfwCaptureDialog_Source)});
}

TEST_F(PropertyMenuTest, WithoutTheFormatDialogTheDeviceIsAskedForCrossbarsAndTuners)
{
    dialogs->has[VfwCaptureDialog_Format] = S_FALSE;
    dialogs->has[VfwCaptureDialog_Display] = E_NOTIMPL;
    FillPropertyMenu();
    EXPECT_EQ(MenuItems(CaptureMenu()), (std::vector<Item>{kStart, kStop, {42, "Video Source..."}}));
    EXPECT_EQ(g_capture.formatSlot, -1);
    EXPECT_EQ(g_capture.sourceSlot, 0);
    EXPECT_EQ(g_capture.displaySlot, -1);
    EXPECT_FALSE(log.empty());  // the crossbar and tuner lookups, which find nothing here

    // Without a device, nothing is appended.
    ArrangeFreshCapture();
    FillPropertyMenu();
    EXPECT_EQ(MenuItems(CaptureMenu()), (std::vector<Item>{kStart, kStop}));
}

const Item kSeparator{0, ""}, kVideoInput{UINT(-1), "Video Input"};

// {5E0C7A10-2B44-4F0E-9A51-3C6D8E7F1A01} and the three after it.
constexpr CLSID PageId(BYTE n)
{
    return {0x5e0c7a10, 0x2b44, 0x4f0e, {0x9a, 0x51, 0x3c, 0x6d, 0x8e, 0x7f, 0x1a, n}};
}

// A capture device of the newer kind: no driver dialogs, but a crossbar in front of its analog
// video input, another crossbar before that, a TV tuner, and the TV audio of an audio device.
// Each of them has a property page of its own, registered so that the platform's frame can
// show it.
class DevicePagesTest : public PropertyMenuTest {
protected:
    void SetUp() override
    {
        PropertyMenuTest::SetUp();
        ArrangeDriverDialogs(nullptr);
        graph = MakeDouble<ControlledGraph>(log);
        ArrangeGraph(builder.Get(), static_cast<IGraphBuilder *>(graph.Get()),
                     static_cast<IBaseFilter *>(video.Get()));
        analogIn = video->AddPin(PINDIR_INPUT, L"Analog Video In");
        audio = MakeDouble<FakeFilter>(L"audcap");
        builder->Name(static_cast<IBaseFilter *>(audio.Get()), "audcap");
        second = MakeDouble<FakeFilter>(L"second", true);
        tuner = MakeDouble<FakeTuner>();
        tvAudio = MakeDouble<FakeTvAudio>();
        const wchar_t *titles[] = {L"Crossbar", L"Second crossbar", L"Tuner", L"TV audio"};
        for (BYTE n = 0; n < 4; ++n) {
            pages[n] = MakeDouble<FakePropertyPage>(titles[n]);
            classes.Register(PageId(n + 1), static_cast<IPropertyPage *>(pages[n].Get()));
        }
        second->offersPages = true;
        second->pages.ids = {PageId(2)};
        tuner->pages.ids = {PageId(3)};
        tvAudio->pages.ids = {PageId(4)};
    }
    void TearDown() override
    {
        ArrangeFreshCapture();
        classes.Clear();
        PropertyMenuTest::TearDown();
    }

    // The crossbar in front of the analog video input, with these connectors, and the route list
    // over it.
    void Crossbar(std::vector<LONG> connectors)
    {
        crossbar = MakeDouble<FakeFilter>(L"crossbar", true);
        builder->Name(static_cast<IBaseFilter *>(crossbar.Get()), "crossbar");
        for (size_t i = 0; i < connectors.size(); ++i) {
            crossbar->AddPin(PINDIR_INPUT, L"in" + std::to_wstring(i));
            crossbar->crossbarInputs.push_back({connectors[i], -1});
        }
        crossbar->crossbarOutputs = {{PhysConn_Video_VideoDecoder, -1}};
        Link(crossbar->AddPin(PINDIR_OUTPUT, L"out"), analogIn);
        crossbar->offersPages = true;
        crossbar->pages.ids = {PageId(1)};
        ASSERT_EQ(ArrangeCrossbars(analogIn), S_OK);
    }

    // What the builder finds: the crossbar on the capture pin's video stream (the interleaved
    // one has none), the second crossbar upstream of the first, the tuner, the TV audio.
    void Offer(bool secondCrossbar, bool withTuner, bool withAudio, bool withTvAudio)
    {
        builder->interfaces.clear();
        builder->interfaces["FindInterface capture video vidcap IAMCrossbar"] =
            static_cast<IBaseFilter *>(crossbar.Get());
        if (secondCrossbar)
            builder->interfaces["FindInterface upstream - crossbar IAMCrossbar"] =
                static_cast<IBaseFilter *>(second.Get());
        if (withTuner)
            builder->interfaces["FindInterface capture video vidcap IAMTVTuner"] =
                static_cast<IAMTVTuner *>(tuner.Get());
        if (withTvAudio)
            builder->interfaces["FindInterface capture audio audcap IAMTVAudio"] =
                static_cast<IAMTVAudio *>(tvAudio.Get());
        ArrangeAudioFilter(withAudio ? static_cast<IBaseFilter *>(audio.Get()) : nullptr);
    }

    std::vector<Item> Inputs()
    {
        return g_capture.videoInputMenu ? MenuItems(g_capture.videoInputMenu) : std::vector<Item>{};
    }
    // The positions of the Video Input submenu that carry a check mark.
    std::vector<int> CheckedInputs()
    {
        std::vector<int> checked;
        for (int i = 0; g_capture.videoInputMenu && i < GetMenuItemCount(g_capture.videoInputMenu); ++i)
            if (GetMenuState(g_capture.videoInputMenu, UINT(i), MF_BYPOSITION) & MF_CHECKED)
                checked.push_back(i);
        return checked;
    }

    ComPtr<ControlledGraph> graph;
    ComPtr<FakeFilter> audio, crossbar, second;
    ComPtr<FakeTuner> tuner;
    ComPtr<FakeTvAudio> tvAudio;
    ComPtr<FakePropertyPage> pages[4];
    ClassRegistrations classes;
    FakePin *analogIn = nullptr;
};

constexpr LONG kTunerIn = PhysConn_Video_Tuner, kCompositeIn = PhysConn_Video_Composite,
               kSVideoIn = PhysConn_Video_SVideo;

TEST_F(DevicePagesTest, ItemsFollowTheObjectsThatHavePagesInTheirOrder)
{
    struct Case {
        const char *label;
        std::vector<LONG> connectors;
        bool secondCrossbar, withTuner, withAudio, withTvAudio;
        std::vector<Item> items;
        std::vector<Item> inputs;
        int checked;  // the default input's position; the crossbar routes it to its output 0
    } const cases[] = {
        {"crossbar of three inputs, tuner and an audio device",
         {kCompositeIn, kTunerIn, kSVideoIn}, false, true, true, false,
         {kStart, kStop, {42, "Video Crossbar..."}, {43, "TV Tuner..."}, kSeparator, kVideoInput},
         {{45, "Video Composite"}, {46, "Video Tuner"}, {47, "Video SVideo"}}, 1},
        {"the same without an audio device has no Video Input",
         {kCompositeIn, kTunerIn, kSVideoIn}, false, true, false, false,
         {kStart, kStop, {42, "Video Crossbar..."}, {43, "TV Tuner..."}}, {}, -1},
        {"every kind of page",
         {kSVideoIn, kCompositeIn}, true, true, true, true,
         {kStart, kStop, {42, "Video Crossbar..."}, {43, "Second Crossbar..."}, {44, "TV Tuner..."},
          {45, "TV Audio..."}, kSeparator, kVideoInput},
         {{47, "Video SVideo"}, {48, "Video Composite"}}, 0},
        {"no tuner input: the first input is the default",
         {kCompositeIn, kSVideoIn}, false, false, true, false,
         {kStart, kStop, {42, "Video Crossbar..."}, kSeparator, kVideoInput},
         {{44, "Video Composite"}, {45, "Video SVideo"}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(Crossbar(c.connectors));
        Offer(c.secondCrossbar, c.withTuner, c.withAudio, c.withTvAudio);
        FillPropertyMenu();
        EXPECT_EQ(MenuItems(CaptureMenu()), c.items);
        EXPECT_EQ(Inputs(), c.inputs);
        if (c.checked >= 0) {
            EXPECT_EQ(CheckedInputs(), std::vector<int>{c.checked});
            EXPECT_EQ(crossbar->routed, (std::vector<std::pair<LONG, LONG>>{{0, c.checked}}));
            EXPECT_EQ(GetSubMenu(CaptureMenu(), int(c.items.size()) - 1), g_capture.videoInputMenu);
        } else {
            EXPECT_TRUE(crossbar->routed.empty());
        }
        EXPECT_TRUE(shell->errors.empty());
    }
}

TEST_F(DevicePagesTest, ObjectsWithoutPagesGetNoItem)
{
    ASSERT_NO_FATAL_FAILURE(Crossbar({kTunerIn, kCompositeIn}));
    Offer(true, true, true, true);
    crossbar->pages.result = E_NOTIMPL;  // GetPages fails
    second->offersPages = false;         // no ISpecifyPropertyPages
    tuner->pages.ids.clear();            // an empty page list
    tvAudio->pages.result = E_FAIL;
    FillPropertyMenu();
    EXPECT_EQ(MenuItems(CaptureMenu()), (std::vector<Item>{kStart, kStop, kSeparator, kVideoInput}));
    EXPECT_EQ(Inputs(), (std::vector<Item>{{43, "Video Tuner"}, {44, "Video Composite"}}));
    for (int32_t slot : {g_capture.crossbarSlot, g_capture.secondCrossbarSlot, g_capture.tunerSlot,
                         g_capture.tvAudioSlot})
        EXPECT_EQ(slot, -1);
    EXPECT_TRUE(shell->errors.empty());
}

TEST_F(DevicePagesTest, InputsPastTheIdBlockAreLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(Crossbar(std::vector<LONG>(20, kCompositeIn)));
    Offer(true, true, true, true);
    FillPropertyMenu();
    // Four page items take ids 42 to 45; the inputs start at 47 and stop at 57.
    const std::vector<Item> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 11u);
    EXPECT_EQ(inputs.front().id, 47u);
    EXPECT_EQ(inputs.back().id, 57u);
    for (const Item &item : MenuItems(CaptureMenu()))
        EXPECT_TRUE(item.id <= 57 || item.id == UINT(-1)) << item;
}

TEST_F(DevicePagesTest, EachPageItemOpensThePagesOfItsObjectWhileThePreviewRuns)
{
    ASSERT_NO_FATAL_FAILURE(Crossbar({kCompositeIn, kTunerIn}));
    Offer(true, true, true, true);
    FillPropertyMenu();
    ArrangePreviewing(true);
    log.clear();
    const struct {
        int id;
        IUnknown *object;
        int page;
    } items[] = {{42, static_cast<IBaseFilter *>(crossbar.Get()), 0},
                 {43, static_cast<IBaseFilter *>(second.Get()), 1},
                 {44, static_cast<IAMTVTuner *>(tuner.Get()), 2},
                 {45, static_cast<IAMTVAudio *>(tvAudio.Get()), 3}};
    for (const auto &item : items) {
        SCOPED_TRACE(item.id);
        shelltest::BoxAnswerer close(IDCANCEL);
        OpenPropertyItem(item.id);
        close.Texts();
        for (int n = 0; n < 4; ++n) {
            const auto &given = pages[n]->given;
            if (n != item.page) {
                EXPECT_TRUE(given.empty()) << "page " << n;
                continue;
            }
            ASSERT_EQ(given.size(), 1u);
            ASSERT_EQ(given[0].size(), 1u);
            EXPECT_TRUE(SameObject(given[0][0].Get(), item.object));
        }
        pages[item.page]->given.clear();
    }
    // The preview was never stopped for the pages.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Stop"), 0);
    EXPECT_TRUE(g_capture.previewing);
}

TEST_F(DevicePagesTest, ChoosingAVideoInputMovesTheCheckAndRoutesIt)
{
    ASSERT_NO_FATAL_FAILURE(Crossbar({kCompositeIn, kTunerIn, kSVideoIn}));
    Offer(false, true, true, false);
    FillPropertyMenu();
    ASSERT_EQ(CheckedInputs(), std::vector<int>{1});
    crossbar->routed.clear();

    OpenPropertyItem(47);  // the third input
    EXPECT_EQ(CheckedInputs(), std::vector<int>{2});
    EXPECT_EQ(crossbar->routed, (std::vector<std::pair<LONG, LONG>>{{0, 2}}));
    OpenPropertyItem(45);
    EXPECT_EQ(CheckedInputs(), std::vector<int>{0});
    // An id past the inputs is nobody's.
    crossbar->routed.clear();
    OpenPropertyItem(48);
    EXPECT_EQ(CheckedInputs(), std::vector<int>{0});
    EXPECT_TRUE(crossbar->routed.empty());

    // Built again, the default input is checked and routed again.
    FillPropertyMenu();
    EXPECT_EQ(CheckedInputs(), std::vector<int>{1});
    EXPECT_EQ(crossbar->routed, (std::vector<std::pair<LONG, LONG>>{{0, 1}}));
}

}  // namespace

namespace {

// A window whose menu bar wraps onto more lines the narrower the window gets.
HWND WrappingMenuWindow(int width)
{
    HMENU bar = CreateMenu();
    for (int i = 0; i < 8; ++i)
        AppendMenuA(bar, MF_STRING, UINT(100 + i), ("&Long menu title " + std::to_string(i)).c_str());
    return CreateWindowExA(0, "STATIC", "sizing", WS_OVERLAPPEDWINDOW, 0, 0, width, 400, nullptr, bar, nullptr,
                           nullptr);
}

// The frame's height: title, menu bar and borders.
int FrameHeight(HWND window)
{
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    return (outer.bottom - outer.top) - client.bottom;
}

TEST(FitWindowToVideo, TheSecondPassCorrectsForAMenuBarThatWrapsDifferently)
{
    const struct {
        const char *label;
        int startWidth;
        int width, height;
        bool frameChanges;  // without a second pass the height would be off by the change
    } cases[] = {
        {"narrowed: the menu bar takes more lines", 1200, 240, 180, true},
        {"widened: the menu bar takes fewer lines", 240, 1000, 300, true},
        {"a width that keeps the lines", 1200, 1100, 200, false},
    };
    const int statusBar = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        HWND window = WrappingMenuWindow(c.startWidth);
        CaptureShellRecorder shell(window, statusBar);
        const int frameBefore = FrameHeight(window);
        FitWindowToVideo(c.width, c.height);
        EXPECT_EQ(FrameHeight(window) != frameBefore, c.frameChanges);
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height + statusBar + GetSystemMetrics(SM_CYBORDER));
        DestroyWindow(window);
    }
}

}  // namespace
