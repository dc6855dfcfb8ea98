// The dialog helper: data reached from every message, commands by id, the data freed with a
// modeless window, modal results passed back.
#include "modal_dialog.h"
#include "modal_dialog_test.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

struct Record {
    int inits = 0, destroys = 0, freed = 0;
    std::vector<int> commands;  // id * 0x10000 + notification code, in order
};

struct TestData {
    HWND window = nullptr;
    Record *record = nullptr;
    HWND seenAtInit = nullptr;
    ~TestData() { ++record->freed; }
};

BOOL Init(TestData &data)
{
    ++data.record->inits;
    data.seenAtInit = data.window;
    // Queued so that they arrive once the dialog runs: an id with no entry, then a listed one.
    PostMessageW(data.window, WM_COMMAND, MAKEWPARAM(IDC_HELPER_OTHER + 50, BN_CLICKED), 0);
    PostMessageW(data.window, WM_COMMAND, MAKEWPARAM(IDC_HELPER_BUTTON, BN_DBLCLK), 0);
    return TRUE;
}

void Button(TestData &data, int code)
{
    data.record->commands.push_back(IDC_HELPER_BUTTON * 0x10000 + code);
    // A modal dialog ends with a result; the modeless one is left for the test to destroy.
    EndDialog(data.window, 42);
}

void Other(TestData &data, int code)
{
    data.record->commands.push_back(IDC_HELPER_OTHER * 0x10000 + code);
}

void Destroy(TestData &data)
{
    ++data.record->destroys;
}

const hv::DialogCommand<TestData> kCommands[] = {{IDC_HELPER_BUTTON, Button}, {IDC_HELPER_OTHER, Other}};
const hv::DialogProcedures<TestData> kProcedures = {Init, kCommands, std::size(kCommands), Destroy};

TEST(ModalDialog, RunsWithItsDataAndReturnsTheResult)
{
    Record record;
    {
        TestData data;
        data.record = &record;
        EXPECT_EQ(42, hv::RunModalDialog(GetModuleHandleW(nullptr), IDD_HELPER_TEST, nullptr, kProcedures, data));
        EXPECT_NE(nullptr, data.seenAtInit);
        EXPECT_FALSE(IsWindow(data.window));
    }
    EXPECT_EQ(1, record.inits);
    EXPECT_EQ(1, record.destroys);
    EXPECT_EQ(std::vector<int>{IDC_HELPER_BUTTON * 0x10000 + BN_DBLCLK}, record.commands);
    EXPECT_EQ(1, record.freed);  // the caller's own, once
}

TEST(ModalDialog, ModelessWindowOwnsAndFreesItsData)
{
    Record record;
    auto data = std::make_unique<TestData>();
    data->record = &record;
    HWND dialog = hv::CreateModelessDialog(GetModuleHandleW(nullptr), IDD_HELPER_TEST, nullptr, kProcedures,
                                           std::move(data));
    ASSERT_NE(nullptr, dialog);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_HELPER_OTHER, BN_CLICKED), 0);
    EXPECT_EQ(1, record.inits);
    EXPECT_EQ(0, record.freed);
    DestroyWindow(dialog);
    EXPECT_EQ(1, record.destroys);
    EXPECT_EQ(1, record.freed);
    EXPECT_EQ(std::vector<int>{IDC_HELPER_OTHER * 0x10000 + BN_CLICKED}, record.commands);
    // Drain what init posted to the window that is gone.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(ModalDialog, AMissingTemplateMakesNoWindowAndFreesTheData)
{
    Record record;
    auto data = std::make_unique<TestData>();
    data->record = &record;
    EXPECT_EQ(nullptr, hv::CreateModelessDialog(GetModuleHandleW(nullptr), 999, nullptr, kProcedures, std::move(data)));
    EXPECT_EQ(0, record.inits);
    EXPECT_EQ(1, record.freed);
}

}  // namespace
