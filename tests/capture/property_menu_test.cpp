// The Capture menu's property items against doubles of a legacy capture driver's dialogs.
#include "capture.h"
#include "capture_test_shell.h"
#include "sequence_doubles.h"

#include <gtest/gtest.h>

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

struct Item {
    UINT id;
    std::string text;
    bool operator==(const Item &other) const { return id == other.id && text == other.text; }
};

std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), text});
    }
    return items;
}

class PropertyMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        g_capture = CaptureState();
        window = CreateCaptureTestWindow(0);
        shell = std::make_unique<CaptureShellRecorder>(window, 20);
        builder = MakeDouble<ScriptedBuilder>(log);
        video = MakeDouble<FakeFilter>(L"vidcap");
        builder->Name(static_cast<IBaseFilter *>(video.Get()), "vidcap");
        dialogs = MakeDouble<FakeDriverDialogs>(log);
        g_capture.builder = std::make_unique<ISampleCaptureGraphBuilder>(builder.Get());
        g_capture.videoCapture = static_cast<IBaseFilter *>(video.Get());
        g_capture.vfwDialogs = static_cast<IAMVfwCaptureDialogs *>(dialogs.Get());
    }
    void TearDown() override
    {
        g_capture = CaptureState();
        shell.reset();
        DestroyWindow(window);
        CoUninitialize();
    }

    HMENU CaptureMenu() { return GetSubMenu(GetMenu(window), 2); }

    HWND window = nullptr;
    std::unique_ptr<CaptureShellRecorder> shell;
    std::vector<std::string> log;
    ComPtr<ScriptedBuilder> builder;
    ComPtr<FakeFilter> video;
    ComPtr<FakeDriverDialogs> dialogs;
};

const Item kStart{7, "&Start Capture"}, kStop{8, "Sto&p Capture"};

TEST_F(PropertyMenuTest, ALegacyDeviceGetsItsDriverDialogsAndNothingElse)
{
    FillPropertyMenu();
    EXPECT_EQ(Items(CaptureMenu()), (std::vector<Item>{kStart, kStop, {42, "Video Format..."},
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
    EXPECT_EQ(Items(CaptureMenu()), (std::vector<Item>{kStart, kStop, {42, "Video Source..."}}));
    EXPECT_EQ(g_capture.formatSlot, -1);
    EXPECT_EQ(g_capture.sourceSlot, 0);
    EXPECT_EQ(g_capture.displaySlot, -1);
    EXPECT_FALSE(log.empty());  // the crossbar and tuner lookups, which find nothing here

    // Without a device, nothing is appended.
    g_capture = CaptureState();
    FillPropertyMenu();
    EXPECT_EQ(Items(CaptureMenu()), (std::vector<Item>{kStart, kStop}));
}

}  // namespace
