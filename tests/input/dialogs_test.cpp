// The Health Check and key-pack dialogs, shown for real and worked through their controls on the simulated TEV.
#include "input_dialogs.h"
#include "input_fixture.h"
#include "input_resource.h"
#include "dialog_script.h"
#include "support_fixture.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using suptest::BoxText;
using inputtest::ControllerTest;
using suptest::FindBox;
using suptest::ReadBox;
using suptest::Script;
using suptest::WindowText;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Window titles that FindBox and Click use to locate the dialogs.
const char kHealth[] = "Health Check";
const char kKeyPack[] = "Customize KeyPack To Send(scan code)";

// A dialog made hidden for the test and destroyed after it.
class HiddenDialog {
public:
    // Takes the handle as given; a null handle is kept, and the destructor then skips
    // DestroyWindow.
    explicit HiddenDialog(HWND window) : window_(window) {}
    ~HiddenDialog()
    {
        if (window_)
            DestroyWindow(window_);
    }
    HiddenDialog(const HiddenDialog &) = delete;
    HiddenDialog &operator=(const HiddenDialog &) = delete;
    HWND get() const { return window_; }
    // WM_COMMAND with notification code 0 in the high word, which is how a button click arrives.
    void Press(int button) const { SendMessageA(window_, WM_COMMAND, WPARAM(button), 0); }
    void Set(int id, const char *text) const { SetDlgItemTextA(window_, id, text); }
    std::string Text(int id) const { return WindowText(GetDlgItem(window_, id)); }
    Lines Texts(int first, int last) const
    {
        Lines texts;
        for (int id = first; id <= last; ++id)
            texts.push_back(Text(id));
        return texts;
    }

private:
    HWND window_;
};

// Points the simulated TEV at fixed counters and registers so every field of the dialog has a
// known expected text, and starts each test without a save file.
class HealthCheck : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        char program[kHvPathSize];
        saveFile = fs::path(GetProgramDirectory(program)) / "save.log";
        fs::remove_all(saveFile);
        // Counters at address 0; register n answers bytes n, n+1, n+2 (plus shift).
        for (int i = 0; i < 6; ++i)
            counters.push_back(1000 * (i + 1) - (i == 5 ? 7000 : 0));
        // Answers read requests (first byte 0x06) here, and the version request as well when it is
        // set to fail; any other request returns false and gets no reply from this handler.
        sim->override_reply = [this](const tevsim::Bytes &request, tevsim::Bytes &reply) {
            if (versionFails && request[0] == 0x00 && request[1] == 0x04) {
                reply = {0xFF};
                return true;
            }
            if (request[0] != 0x06)
                return false;
            // The register address is byte 4 of the request; addresses listed in failing get a
            // one-byte 0xFF reply.
            uint8_t address = request[4];
            if (failing.count(address)) {
                reply = {0xFF};
                return true;
            }
            tevsim::Bytes data;
            // Address 0 returns all six counters, each as four bytes with the low byte first: 1000
            // = 0x3E8 gives E8 03 00 00, and 24 bytes in all.
            if (address == 0) {
                for (int32_t value : counters)
                    for (int b = 0; b < 4; ++b)
                        data.push_back(uint8_t(uint32_t(value) >> (8 * b)));
            } else {
                // Register n answers n, n+1 and n+2 plus shift: address 3 with shift 0 gives "03
                // 04 05", the TEV_REG field.
                data = {uint8_t(address + shift), uint8_t(address + shift + 1), uint8_t(address + shift + 2)};
            }
            // Header byte 1 is the data length plus 4: a register reply carries 3 data bytes and
            // so holds 7.
            reply = {0x06, uint8_t(data.size() + 4), 0, 0, 0};
            reply.insert(reply.end(), data.begin(), data.end());
            return true;
        };
    }
    void TearDown() override
    {
        fs::remove_all(saveFile);
        ControllerTest::TearDown();
    }
    static Lines Fields(const HiddenDialog &dialog) { return dialog.Texts(IDC_HEALTH_FIRST, IDC_HEALTH_VERSION); }

    // Six counters in decimal, then registers 1 to 8 as hex bytes, each followed by a space, then
    // the version text; index i+5 holds register i.
    const Lines kFilled = {"1000",      "2000",      "3000",      "4000",      "5000",
                           "-1000",     "01 02 03 ", "02 03 04 ", "03 04 05 ", "04 05 06 ",
                           "05 06 07 ", "06 07 08 ", "07 08 09 ", "08 09 0a ", "2.1.7"};
    fs::path saveFile;
    std::vector<int32_t> counters;
    std::set<uint8_t> failing;
    bool versionFails = false;
    int shift = 0;
};

// The modal dialog runs inside Run; the Then step collects every field once the box appears, and
// Cancel closes it.
TEST_F(HealthCheck, OpeningFillsEveryField)
{
    Lines fields;
    Script()
        .Then([&] {
            HWND dialog = FindBox(kHealth);
            if (dialog)
                for (int id = IDC_HEALTH_FIRST; id <= IDC_HEALTH_VERSION; ++id)
                    fields.push_back(WindowText(GetDlgItem(dialog, id)));
            return dialog != nullptr;
        })
        .Click(kHealth, IDCANCEL)
        .Run([] { RunHealthCheckDialog(nullptr); });
    EXPECT_EQ(kFilled, fields);
    // Each query asked with selector byte 0x04.
    EXPECT_EQ(9u, tevsim::writes_of(0x06).size());
    for (size_t i : tevsim::writes_of(0x06))
        EXPECT_EQ(0x04, tevsim::request_of(i)[1]);
}

TEST_F(HealthCheck, FailedReadsShowErrorInTheirOwnFields)
{
    // Failing register 3 marks index 8; failing address 0 marks the first counter; registers 1 and
    // 8 plus the version mark 6, 13 and 14.
    struct Case {
        std::set<uint8_t> failing;
        bool versionFails;
        std::vector<size_t> errors;
    } cases[] = {
        {{3}, false, {8}},
        {{0}, false, {0}},
        {{1, 8}, true, {6, 13, 14}},
    };
    for (const Case &c : cases) {
        failing = c.failing;
        versionFails = c.versionFails;
        HiddenDialog dialog(CreateHealthCheckDialog(nullptr));
        ASSERT_NE(nullptr, dialog.get());
        Lines want = kFilled;
        for (size_t i : c.errors)
            want[i] = "error";
        // A failed counter read leaves the other counter fields empty.
        if (c.failing.count(0))
            std::fill(want.begin() + 1, want.begin() + 6, "");
        EXPECT_EQ(want, Fields(dialog));
    }
}

// Counters and shift change only after the dialog has opened, so the new values can come only from
// pressing Query. Registers 1 to 7 pick up the 0x10 shift (address 1 gives "11 12 13"), while the
// eighth register and the version keep their values from opening.
TEST_F(HealthCheck, QueryRefreshesCountersDecodedAndRegistersButTheLast)
{
    HiddenDialog dialog(CreateHealthCheckDialog(nullptr));
    ASSERT_NE(nullptr, dialog.get());
    counters = {7, 8, 9, 10, 11, 12};
    shift = 0x10;
    dialog.Press(IDOK);
    EXPECT_EQ((Lines{"7", "8", "9", "10", "11", "12", "11 12 13 ", "12 13 14 ", "13 14 15 ", "14 15 16 ",
                     "15 16 17 ", "16 17 18 ", "17 18 19 ", "08 09 0a ", "2.1.7"}),
              Fields(dialog));
}

TEST_F(HealthCheck, WithoutASessionEveryFieldItTriesSaysError)
{
    controller.Close();
    HiddenDialog dialog(CreateHealthCheckDialog(nullptr));
    // Every read fails, so each field shows "error", except counters 2 to 6, which are left empty
    // as in a failed counter read.
    Lines want(15, "error");
    std::fill(want.begin() + 1, want.begin() + 6, "");
    EXPECT_EQ(want, Fields(dialog));
}

TEST_F(HealthCheck, TwoSavesAppendTwoBlocks)
{
    HiddenDialog dialog(CreateHealthCheckDialog(nullptr));
    std::string success[2];
    for (std::string &text : success)
        Script().Then(ReadBox("Success", &text)).Run([&] { dialog.Press(IDC_HEALTH_SAVE); });
    EXPECT_EQ("Save successfully in " + saveFile.string(), success[0]);
    EXPECT_EQ(success[0], success[1]);
    // Two identical blocks with CR LF line ends, laid out as the Block helper in the device tools
    // test builds them.
    std::string block =
        "BLK_DOG_MICE_CNT_RECV:1000\r\nBLK_DOG_MICE_CNT_SENT:2000\r\nBLK_DOG_MICE_CNT_FAILURE:3000\r\n"
        "BLK_DOG_KB_CNT_RECV:4000\r\nBLK_DOG_KB_CNT_SENT:5000\r\nBLK_DOG_KB_CNT_FAILURE:-1000\r\n"
        "MOUSE:01 02 03 \r\nKEYBOARD:02 03 04 \r\nTEV_REG:03 04 05 \r\nHID REPORT BUF:04 05 06 \r\n"
        "HID TX BUF:05 06 07 \r\nHID IDLE COUNT:06 07 08 \r\nHID IN REPORT07 08 09 \r\nEPT_STA_COPY08 09 0a \r\n"
        "*********************\r\n\r\n\r\n\r\n";
    EXPECT_EQ(block + block, suptest::ReadText(saveFile.string()));
}

TEST_F(HealthCheck, ASaveThatCannotWriteSaysSoAndNotSuccess)
{
    // A folder at the save path makes the open fail.
    fs::create_directories(saveFile);  // a folder where the file should go
    HiddenDialog dialog(CreateHealthCheckDialog(nullptr));
    std::string error;
    bool succeeded = false;
    Script()
        .Then([&] {
            // The flag stays true once a Success box has been seen, so a success shown at any
            // point fails the test.
            succeeded = succeeded || FindBox("Success");
            return ReadBox("Error", &error)();
        })
        .Run([&] { dialog.Press(IDC_HEALTH_SAVE); });
    EXPECT_EQ("Error in saving", error);
    EXPECT_FALSE(succeeded);
}

// Swaps the error box for a recorder so messages are collected instead of shown, and restores it
// after each test.
class KeyPack : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        errors().clear();
        savedErrorBox = g_inputErrorBox;
        g_inputErrorBox = [](const char *text) { errors().push_back(text); };
    }
    void TearDown() override
    {
        g_inputErrorBox = savedErrorBox;
        ControllerTest::TearDown();
    }
    // A function-local static, because g_inputErrorBox is a plain function pointer and the lambda
    // assigned to it cannot capture anything.
    static Lines &errors()
    {
        static Lines e;
        return e;
    }
    // Eight columns per row over four rows: row 2, column 7 is IDC_KEYPACK_FIRST + 23.
    static int Field(int row, int column) { return IDC_KEYPACK_FIRST + 8 * row + column; }
    // Fills fields (row, column, text) and presses Send.
    Lines SendGrid(const std::vector<std::tuple<int, int, const char *>> &fields)
    {
        HiddenDialog dialog(CreateKeyPackDialog(nullptr));
        for (const auto &f : fields)
            dialog.Set(Field(std::get<0>(f), std::get<1>(f)), std::get<2>(f));
        dialog.Press(IDOK);
        return Transcript();
    }
    void (*savedErrorBox)(const char *) = nullptr;
};

const char kWrong[] = "Input Data Is Wrong, Please Use Hex Number Such As 0f/0F Which Presents L In Scancode";

TEST_F(KeyPack, SendsFourRowsWithAPauseAfterEach)
{
    suptest::LogCapture log;
    // Row 1 is left empty and sends zeros; one digit and two digits of either case both become 0f.
    Lines sent = SendGrid({{0, 0, "2"}, {0, 2, "4"}, {2, 7, "F"}, {3, 3, "0f"}, {3, 4, "0F"}, {1, 0, ""}});
    const char *p = "pause 100";
    // One kb report per row, in row order, each followed by "pause 100".
    EXPECT_EQ((Lines{"kb 02 00 04 00 00 00 00 00", p, "kb 00 00 00 00 00 00 00 00", p,
                     "kb 00 00 00 00 00 00 00 0f", p, "kb 00 00 00 0f 0f 00 00 00", p}),
              sent);
    EXPECT_EQ(Lines{}, errors());
    // The log shows each pack's bytes in decimal, so 0f appears as 15.
    EXPECT_EQ((Lines{"pack is 2, 0, 4, 0, 0, 0, 0, 0", "pack is 0, 0, 0, 0, 0, 0, 0, 0",
                     "pack is 0, 0, 0, 0, 0, 0, 0, 15", "pack is 0, 0, 0, 15, 15, 0, 0, 0"}),
              inputtest::LogMessages(log.Text()));
}

TEST_F(KeyPack, AWrongFieldStopsTheSendBeforeAnyReport)
{
    struct Case {
        int row, column;
        const char *text;
    } cases[] = {{3, 7, "1g"}, {0, 0, "100"}, {1, 4, "x"}, {2, 2, " 1"}, {3, 0, "1234"}};
    for (const Case &c : cases) {
        errors().clear();
        // Clears the record so the transcript holds only this case.
        sim->record = tevsim::Record();
        // A valid row 0 is sent nowhere, so the check of every field comes before any report is
        // sent.
        EXPECT_EQ(Lines{}, SendGrid({{0, 0, "2"}, {c.row, c.column, c.text}})) << c.text;
        EXPECT_EQ(Lines{kWrong}, errors()) << c.text;
    }
}

TEST_F(KeyPack, ReservedColumnIsReadOnlyAndNeverSent)
{
    HiddenDialog dialog(CreateKeyPackDialog(nullptr));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog.get(), Field(row, 1)), GWL_STYLE) & ES_READONLY) << row;
    // Text set on a read-only field still changes it, yet "zz" raises no error and "7" is not
    // sent: byte 1 of each row stays 00.
    dialog.Set(Field(0, 1), "zz");
    dialog.Set(Field(1, 1), "7");
    dialog.Press(IDOK);
    EXPECT_EQ(Lines{}, errors());
    Lines sent = Transcript();
    ASSERT_EQ(8u, sent.size());
    EXPECT_EQ("kb 00 00 00 00 00 00 00 00", sent[0]);
    EXPECT_EQ("kb 00 00 00 00 00 00 00 00", sent[2]);
}

TEST_F(KeyPack, WithoutASessionSaysTevIsNull)
{
    controller.Close();
    sim->record = tevsim::Record();
    // Nothing is sent and only the TEV IS NULL message is recorded.
    EXPECT_EQ(Lines{}, SendGrid({}));
    EXPECT_EQ(Lines{"TEV IS NULL"}, errors());
}

TEST_F(KeyPack, OpeningResetAndCancelShowZeroes)
{
    HiddenDialog dialog(CreateKeyPackDialog(nullptr));
    EXPECT_EQ(Lines(32, "0"), dialog.Texts(IDC_KEYPACK_FIRST, IDC_KEYPACK_LAST));
    // Reset and Cancel each return every field, edited or emptied, to "0" without sending
    // anything.
    for (int button : {IDC_KEYPACK_RESET, IDCANCEL}) {
        dialog.Set(Field(0, 0), "ab");
        dialog.Set(Field(3, 7), "");
        dialog.Press(button);
        EXPECT_EQ(Lines(32, "0"), dialog.Texts(IDC_KEYPACK_FIRST, IDC_KEYPACK_LAST)) << button;
    }
    EXPECT_EQ(Lines{}, Transcript());
}

// Help opens a box titled "Scancode Set" from the modal dialog, and its text must contain "9.6".
TEST_F(KeyPack, RunsModalAndHelpHasItsTitle)
{
    std::string help;
    Script()
        .Click(kKeyPack, IDC_KEYPACK_HELP)
        .Then(ReadBox("Scancode Set", &help))
        .Click(kKeyPack, IDCANCEL)
        .Run([] { RunKeyPackDialog(nullptr); });
    EXPECT_NE(std::string::npos, help.find("9.6")) << help;
    EXPECT_EQ(Lines{}, Transcript());
}

}  // namespace
