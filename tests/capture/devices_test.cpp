// The Devices menu and the opening of a device pair's capture filters against doubles of the
// system device enumerator, the monikers, the capture graph builder and the filter graph.
#include "capture_state.h"
#include "capture_test_shell.h"
#include "mpeg2_doubles.h"
#include "sequence_doubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hv::ComPtr;

namespace {

using Texts = std::vector<std::string>;

// The error expected whenever the video category yields no devices.
const char kNoVideoDevice[] = "No video capture device was found. Video preview is not available.";

using Item = MenuItem;

// n devices named "<prefix> 1" to "<prefix> n" whose filters are plain doubles.
std::vector<ComPtr<IMoniker>> Devices(const wchar_t *prefix, int n)
{
    std::vector<ComPtr<IMoniker>> monikers;
    for (int i = 1; i <= n; ++i) {
        const std::wstring name = prefix + std::wstring(L" ") + std::to_wstring(i);
        monikers.push_back(MakeDouble<FakeMoniker>(MakeDouble<FakeFilter>(name).Get(), S_OK, name));
    }
    return monikers;
}

// The expected menu items get consecutive ids from firstId; for example, Named("Camera", 10, 16)
// gives ids 16 to 25.
std::vector<Item> Named(const char *prefix, int n, UINT firstId)
{
    std::vector<Item> items;
    for (int i = 1; i <= n; ++i)
        items.push_back({firstId + UINT(i) - 1, prefix + std::string(" ") + std::to_string(i)});
    return items;
}

class DevicesMenuTest : public CaptureOnWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CaptureOnWindowTest::SetUp());
        enumerator = MakeDouble<FakeDeviceEnumerator>();
        // Creating the system device enumerator yields this double. The factory is kept so that
        // cases can make creation fail.
        factory = classes.Register(CLSID_SystemDeviceEnum, enumerator.Get());
    }
    void TearDown() override
    {
        // Capture state is reset before the class registrations go, so nothing in the state still
        // points at the doubles.
        ArrangeFreshCapture();
        classes.Clear();
        CaptureOnWindowTest::TearDown();
    }

    void Offer(const GUID &category, std::vector<ComPtr<IMoniker>> monikers, HRESULT result = S_OK)
    {
        // The enumerator answers for this category with these monikers and this result.
        enumerator->categories.push_back({category, std::move(monikers), result});
    }
    // Fills the menu anew, as after a device arrived.
    void Fill()
    {
        // Forgetting comes first, because FillDevicesMenu leaves a menu that is already built
        // untouched, as the end of the first test shows.
        ForgetDevicesMenu();
        FillDevicesMenu();
    }

    ComPtr<FakeDeviceEnumerator> enumerator;
    ClassRegistrations classes;
    FakeClassFactory *factory = nullptr;
};

TEST_F(DevicesMenuTest, TenDevicesOfEachKindAreListedAndTheRestLeftOut)
{
    // There are twelve cameras and eleven microphones, but at most ten of each are listed. Video
    // takes ids 16 to 25, then comes a separator with id 0, then audio takes 26 to 35.
    Offer(CLSID_VideoInputDeviceCategory, Devices(L"Camera", 12));
    Offer(CLSID_AudioInputDeviceCategory, Devices(L"Microphone", 11));
    Fill();
    std::vector<Item> expected = Named("Camera", 10, 16);
    expected.push_back({0, ""});
    for (const Item &item : Named("Microphone", 10, 26))
        expected.push_back(item);
    EXPECT_EQ(MenuItems(DevicesMenu()), expected);
    // Each listed entry keeps its moniker in its slot.
    for (int i = 0; i < kDeviceMenuEntries; ++i) {
        EXPECT_TRUE(g_capture.videoDeviceMenu[i]) << i;
        EXPECT_TRUE(g_capture.audioDeviceMenu[i]) << i;
    }
    EXPECT_TRUE(shell->errors.empty());
    // Each category is asked for once, with flags 0, video first.
    EXPECT_EQ(enumerator->asked, (std::vector<std::pair<GUID, DWORD>>{{CLSID_VideoInputDeviceCategory, 0},
                                                                      {CLSID_AudioInputDeviceCategory, 0}}));

    // Built already: the menu stays as it is until a device arrives or leaves.
    FillDevicesMenu();
    // The count is still 2: the enumerator was not asked again.
    EXPECT_EQ(enumerator->asked.size(), 2u);
}

TEST_F(DevicesMenuTest, WhatIsListedWhenDevicesOrTheEnumeratorAreMissing)
{
    struct {
        const char *label;
        HRESULT createResult;      // of the system device enumerator
        int video;                 // devices; 0: an empty category
        HRESULT videoResult, audioResult;
        std::vector<Item> items;
        Texts errors;
    } const cases[] = {
        {"no enumerator", REGDB_E_CLASSNOTREG, 2, S_OK, S_OK, {}, {"Error Creating Device Enumerator"}},
        {"no video device: the audio devices without a separator", S_OK, 0, S_OK, S_OK,
         Named("Microphone", 2, 26), {kNoVideoDevice}},
        {"the video category fails", S_OK, 2, E_FAIL, S_OK, Named("Microphone", 2, 26), {kNoVideoDevice}},
        {"the audio category fails silently", S_OK, 1, S_OK, E_FAIL, {{16, "Camera 1"}, {0, ""}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // What was listed before goes in any case.
        AppendMenuA(DevicesMenu(), MF_STRING, 16, "old");
        ArrangeVideoMenuEntry(3, Devices(L"Old", 1)[0].Get());
        enumerator->categories.clear();
        factory->createResult = c.createResult;
        // A video count of 0 offers an empty category.
        Offer(CLSID_VideoInputDeviceCategory, Devices(L"Camera", c.video), c.videoResult);
        Offer(CLSID_AudioInputDeviceCategory, Devices(L"Microphone", 2), c.audioResult);
        shell->errors.clear();
        Fill();
        EXPECT_EQ(MenuItems(DevicesMenu()), c.items);
        EXPECT_EQ(shell->errors, c.errors);
        EXPECT_FALSE(g_capture.videoDeviceMenu[3]);
        // The menu counts as built even when creating the enumerator failed.
        EXPECT_EQ(g_capture.deviceMenuBuilt, 1);
    }
}

TEST_F(DevicesMenuTest, ADeviceWithoutANameLeavesAGapAndTheSelectionIsChecked)
{
    std::vector<ComPtr<IMoniker>> video = Devices(L"Camera", 3);
    // A moniker built without a name: its slot stays empty and no item is made, but later devices
    // keep their ids. Camera 3 is still 18, not 17.
    video[1] = MakeDouble<FakeMoniker>(MakeDouble<FakeFilter>(L"unnamed").Get());
    Offer(CLSID_VideoInputDeviceCategory, video);
    Offer(CLSID_AudioInputDeviceCategory, Devices(L"Microphone", 2));
    // The selection is another moniker object of the same device, as after an earlier listing.
    ArrangeSelectedDevices(Devices(L"Camera", 3)[2].Get(), Devices(L"Microphone", 1)[0].Get());
    ArrangeCapturing(true);
    Fill();
    EXPECT_EQ(MenuItems(DevicesMenu()), (std::vector<Item>{{16, "Camera 1"}, {18, "Camera 3"}, {0, ""},
                                                       {26, "Microphone 1"}, {27, "Microphone 2"}}));
    EXPECT_TRUE(g_capture.videoDeviceMenu[0]);
    EXPECT_FALSE(g_capture.videoDeviceMenu[1]);
    EXPECT_TRUE(g_capture.videoDeviceMenu[2]);
    const struct {
        UINT id;
        bool checked;
    } marks[] = {{16, false}, {18, true}, {26, true}, {27, false}};
    for (const auto &m : marks) {
        const UINT state = GetMenuState(DevicesMenu(), m.id, MF_BYCOMMAND);
        EXPECT_EQ(bool(state & MF_CHECKED), m.checked) << m.id;
        // Every device item is disabled while capturing. Capturing is switched off again before
        // teardown.
        EXPECT_TRUE(state & MF_DISABLED) << m.id;  // while capturing
    }
    ArrangeCapturing(false);
}

TEST_F(DevicesMenuTest, AWindowWithoutTheDevicesMenuSaysSo)
{
    HWND bare = CreateWindowExA(0, "STATIC", "bare", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
    shell.reset();
    // The shell now sees a window with no Devices menu.
    shell = std::make_unique<CaptureShellRecorder>(bare, 20);
    Fill();
    EXPECT_EQ(shell->errors, Texts{"Error Cleaning Devices Menu"});
    EXPECT_EQ(g_capture.deviceMenuBuilt, 1);
    // The failure comes before any enumeration: no category is asked for.
    EXPECT_TRUE(enumerator->asked.empty());
    DestroyWindow(bare);
}

// OpenCaptureFilters with the platform's builder and filter graph replaced by doubles.
class OpenFiltersTest : public CaptureOnWindowTest, public ScriptedDevice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CaptureOnWindowTest::SetUp());
        MakeScriptedDevice(log);
        videoConfig = MakeDouble<FakeStreamConfig>(MEDIATYPE_Video, 320, 240);
        audioConfig = MakeDouble<FakeStreamConfig>(MEDIATYPE_Audio, 0, 0);
        // The builder double answers FindInterface by these keys. Erasing a key makes that lookup
        // fail, as some failure cases do.
        builder->interfaces["FindInterface capture video vidcap IAMStreamConfig"] =
            static_cast<IAMStreamConfig *>(videoConfig.Get());
        builder->interfaces["FindInterface capture audio audcap IAMStreamConfig"] =
            static_cast<IAMStreamConfig *>(audioConfig.Get());
        // Binding each moniker yields the scripted filter.
        videoDevice = MakeDouble<FakeMoniker>(static_cast<IBaseFilter *>(video.Get()), S_OK, L"Camera");
        audioDevice = MakeDouble<FakeMoniker>(static_cast<IBaseFilter *>(audio.Get()), S_OK, L"Microphone");
        builderFactory = classes.Register(CLSID_CaptureGraphBuilder2, static_cast<ICaptureGraphBuilder2 *>(builder.Get()));
        // The factories are kept so failure cases can make creation of the builder or the graph
        // fail.
        graphFactory = classes.Register(CLSID_FilterGraph, static_cast<IGraphBuilder *>(graph.Get()));
        ArrangeSelectedDevices(static_cast<IMoniker *>(videoDevice.Get()),
                               static_cast<IMoniker *>(audioDevice.Get()));
        // Audio and closed captions are both requested, so the tests can show when
        // OpenCaptureFilters turns them off.
        ChangeRecordingOptions([](RecordingOptions &o) {
            o.captureAudio = 1;
            o.captureCC = 1;
        });
    }
    void TearDown() override
    {
        ArrangeFreshCapture();
        classes.Clear();
        CaptureOnWindowTest::TearDown();
    }

    // Everything OpenCaptureFilters makes is released.
    void ExpectReleased()
    {
        EXPECT_FALSE(g_capture.builder);
        EXPECT_FALSE(g_capture.filterGraph);
        EXPECT_FALSE(g_capture.videoCapture);
        EXPECT_FALSE(g_capture.audioCapture);
        EXPECT_FALSE(g_capture.videoStreamConfig);
        EXPECT_FALSE(g_capture.audioStreamConfig);
    }

    // The names the filters joined the graph under.
    std::vector<std::wstring> Members()
    {
        std::vector<std::wstring> names;
        for (const auto &member : graph->filters)
            names.push_back(member.name);
        return names;
    }

public:  // the failure cases arrange these
    std::vector<std::string> log;
    ComPtr<FakeStreamConfig> videoConfig, audioConfig;
    ComPtr<FakeMoniker> videoDevice, audioDevice;
    ClassRegistrations classes;
    FakeClassFactory *builderFactory = nullptr, *graphFactory = nullptr;
};

TEST_F(OpenFiltersTest, ADevicePairJoinsTheGraphUnderItsNames)
{
    ASSERT_TRUE(OpenCaptureFilters());
    EXPECT_TRUE(shell->errors.empty()) << shell->errors.front();
    EXPECT_EQ(Members(), (std::vector<std::wstring>{L"Camera", L"Microphone"}));
    EXPECT_STREQ(g_capture.friendlyName, "Camera");
    EXPECT_EQ(g_capture.videoCapture.Get(), static_cast<IBaseFilter *>(video.Get()));
    EXPECT_EQ(g_capture.audioCapture.Get(), static_cast<IBaseFilter *>(audio.Get()));
    EXPECT_EQ(g_capture.videoStreamConfig.Get(), static_cast<IAMStreamConfig *>(videoConfig.Get()));
    EXPECT_EQ(g_capture.audioStreamConfig.Get(), static_cast<IAMStreamConfig *>(audioConfig.Get()));
    EXPECT_TRUE(g_capture.audioRelevant);
    EXPECT_TRUE(g_capture.captureAudio);
    // Neither a VBI nor a closed-caption pin: closed captions are switched off.
    EXPECT_FALSE(g_capture.ccAvailable);
    EXPECT_FALSE(g_capture.captureCC);
    EXPECT_FALSE(videoDevice->boundWithContext || audioDevice->boundWithContext);
    // The window fits the capture pin's default size.
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    // The height is the capture pin's 240 plus the status bar and one border.
    EXPECT_EQ(client.bottom, 240 + kStatusBarHeight + GetSystemMetrics(SM_CYBORDER));
}

TEST_F(OpenFiltersTest, EachFailureSaysWhatAndReleasesOrGoesOn)
{
    struct Case {
        const char *label;
        // Runs after the fixture is rebuilt and breaks exactly one step.
        void (*arrange)(OpenFiltersTest &);
        bool opened;
        Texts errors;
        bool withAudio;  // the audio filter is open afterwards
    } const cases[] = {
        {"no platform builder",
         [](OpenFiltersTest &t) { t.builderFactory->createResult = REGDB_E_CLASSNOTREG; }, false,
         {"Cannot instantiate graph builder"}, false},
        {"no video device", [](OpenFiltersTest &t) {
             ArrangeSelectedDevices(nullptr, static_cast<IMoniker *>(t.audioDevice.Get()));
         }, false,
         {"Error 0: Cannot create video capture filter"}, false},
        {"the video device cannot be bound",
         [](OpenFiltersTest &t) { t.videoDevice->bindResult = E_ACCESSDENIED; }, false,
         {"Error 80070005: Cannot create video capture filter"}, false},
        {"no filter graph", [](OpenFiltersTest &t) { t.graphFactory->createResult = E_OUTOFMEMORY; }, false,
         {"Cannot instantiate filtergraph"}, false},
        {"the builder refuses the graph",
         [](OpenFiltersTest &t) { t.builder->results["SetFiltergraph"] = E_UNEXPECTED; }, false,
         {"Cannot give graph to builder"}, false},
        {"the video filter is not added",
         [](OpenFiltersTest &t) { t.graph->refused = {static_cast<IBaseFilter *>(t.video.Get())}; }, false,
         {"Error 80004005: Cannot add vidcap to filtergraph"}, false},
        {"no video stream configuration goes on",
         [](OpenFiltersTest &t) { t.builder->interfaces.erase("FindInterface capture video vidcap IAMStreamConfig"); },
         true, {"Error 80004002: Cannot find VCapture:IAMStreamConfig"}, true},
        {"the audio device cannot be bound: audio capture off",
         [](OpenFiltersTest &t) { t.audioDevice->bindResult = E_FAIL; }, true,
         {"Cannot create audio capture filter"}, false},
        {"the audio filter is not added",
         [](OpenFiltersTest &t) { t.graph->refused = {static_cast<IBaseFilter *>(t.audio.Get())}; }, false,
         {"Error 80004005: Cannot add audio capture filter to filtergraph"}, false},
        {"no audio stream configuration goes on",
         [](OpenFiltersTest &t) { t.builder->interfaces.erase("FindInterface capture audio audcap IAMStreamConfig"); },
         true, {"Cannot find ACapture:IAMStreamConfig"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a freshly built fixture, so what one case arranged cannot leak
        // into the next.
        TearDown();
        SetUp();
        c.arrange(*this);
        IMoniker *selected = g_capture.videoDevice.Get();
        EXPECT_EQ(OpenCaptureFilters(), c.opened);
        EXPECT_EQ(g_capture.videoDevice.Get(), selected);  // the selection stays in any case
        EXPECT_EQ(shell->errors, c.errors);
        EXPECT_EQ(bool(g_capture.audioCapture), c.withAudio);
        // A failure that stops the open releases everything. One that goes on keeps the filters,
        // and captureAudio then follows whether the audio filter is open.
        if (!c.opened)
            ExpectReleased();
        else
            EXPECT_EQ(bool(g_capture.captureAudio), c.withAudio);
    }
}

TEST_F(OpenFiltersTest, AudioIsCapturedOnlyBesideAPlainVideoStream)
{
    // A device whose stream carries its own audio: the audio device is not even opened.
    builder->interfaces["FindInterface capture video vidcap IAMStreamConfig"] =
        static_cast<IAMStreamConfig *>(MakeDouble<FakeStreamConfig>(MEDIATYPE_Interleaved, 720, 480).Get());
    ASSERT_TRUE(OpenCaptureFilters());
    EXPECT_FALSE(g_capture.audioRelevant);
    EXPECT_FALSE(g_capture.captureAudio);
    EXPECT_FALSE(g_capture.audioCapture);
    EXPECT_EQ(audioDevice->binds, 0);
    EXPECT_TRUE(shell->errors.empty());

    // No audio device selected: audio capture is switched off, whatever the setting said.
    TearDown();
    SetUp();
    // No audio device is selected, so only the camera joins the graph.
    ArrangeSelectedDevices(static_cast<IMoniker *>(videoDevice.Get()), nullptr);
    ASSERT_TRUE(OpenCaptureFilters());
    EXPECT_TRUE(g_capture.audioRelevant);
    EXPECT_FALSE(g_capture.captureAudio);
    EXPECT_EQ(Members(), std::vector<std::wstring>{L"Camera"});
    EXPECT_TRUE(shell->errors.empty());
}

}  // namespace

// Capture finds the main window's menus only through the shell: the Format menu is filled where
// the shell keeps it, and its item in the Video menu is grayed at whatever position it has.
TEST(CaptureMenus, TheFormatItemIsFoundWhereverTheShellKeepsIt)
{
    // These are static so the lambda below, which captures nothing, can still reach the menus.
    static HMENU video, formats;
    for (int position : {0, 1, 3}) {
        SCOPED_TRACE(position);
        video = CreatePopupMenu();
        formats = CreatePopupMenu();
        // The Format popup sits at the tested position; the other positions hold plain items with
        // ids 2000 + i.
        for (int i = 0; i < 4; ++i) {
            if (i == position)
                AppendMenuA(video, MF_POPUP, reinterpret_cast<UINT_PTR>(formats), "&Format");
            else
                AppendMenuA(video, MF_STRING, UINT(2000 + i), "other");
        }
        CaptureShellRecorder shell;
        g_captureShell.menu = [](CaptureMenu which) {
            return which == CaptureMenu::Video ? video : which == CaptureMenu::Format ? formats : HMENU(nullptr);
        };
        ArrangeFreshCapture();
        FillFormatMenu();
        // With fresh capture state, the Format menu holds only "(none)" with id 0.
        EXPECT_EQ(MenuItems(formats), (std::vector<MenuItem>{{0, "(none)"}}));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((GetMenuState(video, UINT(i), MF_BYPOSITION) & MF_GRAYED) != 0, i == position) << i;
        // Destroying the Video menu also destroys the Format popup attached to it.
        DestroyMenu(video);
    }
}
