// Jobs of reports: the code-point typing entry, and the worker that runs jobs off the caller's
// thread, with its cancel, its queue and its news.
#include "input_fixture.h"
#include "input_modes.h"
#include "target_layout.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using inputtest::ControllerTest;
using Lines = std::vector<std::string>;

const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";

class CodePointTyping : public ControllerTest {
protected:
    void TearDown() override
    {
        SelectTargetLayout("us");
        ControllerTest::TearDown();
    }
};

TEST_F(CodePointTyping, SkipsAndCountsWhatTheLayoutCannotType)
{
    const char *p = "pause 100";
    struct Case {
        const char *layout;
        std::u32string text;
        uint32_t skipped;
        Lines transcript;
        const char *end;
    } cases[] = {
        {"us", U"a\u20ac\U0001F600B",
         2,
         {"kb 00 00 04 00 00 00 00 00", p, kNoKeys, p, "kb 02 00 05 00 00 00 00 00", p, kNoKeys, p},
         "Typed 2 characters; 2 skipped, which the us layout cannot type"},
        // Line breaks are Enter on every layout; CR LF is one.
        {"us", U"a\r\nb\n", 0,
         {"kb 00 00 04 00 00 00 00 00", p, kNoKeys, p, "kb 00 00 28 00 00 00 00 00", p, kNoKeys, p,
          "kb 00 00 05 00 00 00 00 00", p, kNoKeys, p, "kb 00 00 28 00 00 00 00 00", p, kNoKeys, p},
         "Typed 4 characters"},
        {"de", U"\u20acz", 0,
         {"kb 40 00 08 00 00 00 00 00", p, "kb 40 00 00 00 00 00 00 00", p, "kb 00 00 1c 00 00 00 00 00", p,
          kNoKeys, p},
         "Typed 2 characters"},
        {"us", U"", 0, {}, "Typed 0 characters"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTargetLayout(c.layout));
        sim->record = tevsim::Record();
        events().clear();
        statusLines().clear();
        uint32_t skipped = 99;
        EXPECT_EQ(1, controller.TypeCodePoints(c.text, &skipped));
        EXPECT_EQ(c.skipped, skipped);
        EXPECT_EQ(c.transcript, Transcript()) << c.layout;
        EXPECT_EQ(Lines{c.end}, statusLines()) << c.layout;
    }
    controller.Close();
    uint32_t skipped = 0;
    EXPECT_EQ(-1, controller.TypeCodePoints(U"abc", &skipped));
}

// The worker, as the program runs it: wake calls come from its thread, the news is taken on
// the test's.
class Worker : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        wakes() = 0;
        StartInputWorker([] { ++wakes(); });
    }
    void TearDown() override
    {
        StopInputWorker();
        g_typeDelayMs = 100;
        ControllerTest::TearDown();
    }
    static std::atomic<int> &wakes()
    {
        static std::atomic<int> w{0};
        return w;
    }
    // Takes the news until no job is pending; the status lines shown on the way.
    void WaitForTheEnd()
    {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ShowInputJobs() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(InputJobsPending());
    }
    // Reports only: the worker's pauses are its own clock's, not the platform's pause.
    Lines Reports() const
    {
        Lines reports;
        for (size_t i = 0; i < sim->record.writes.size(); ++i)
            reports.push_back(inputtest::Describe(tevsim::request_of(i)));
        return reports;
    }
};

TEST_F(Worker, SendsWhatTheCallersThreadWouldHaveSentInTheSameOrder)
{
    auto run = [&] {
        sim->record = tevsim::Record();
        controller.TypeText("aB&");
        controller.PressHotKey(40010);
        controller.HandleMouse(nullptr, kCmdMouseToZero, 0, 0);
    };
    g_absoluteMode = 0;
    g_typeDelayMs = 1;
    run();
    EXPECT_TRUE(InputJobsPending()) << "queued, not run at once";
    WaitForTheEnd();
    Lines queued = Reports();
    EXPECT_EQ(0u, events().size()) << "no pause of the caller's thread";
    EXPECT_GT(wakes().load(), 0);

    StopInputWorker();
    run();
    EXPECT_EQ(Reports(), queued);
    EXPECT_EQ(8u + 2u + 10u, queued.size());
}

TEST_F(Worker, CancelLetsGoOfEveryKeyAndDropsWhatIsQueued)
{
    g_typeDelayMs = 20;
    controller.TypeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    controller.PressHotKey(40017);
    // Cancel once the typing is under way: a few Shifted letters have gone.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (statusLines().empty() || statusLines().back().rfind("Typing 3/", 0) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
        ShowInputJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CancelInputJobs();
    WaitForTheEnd();
    Lines reports = Reports();
    ASSERT_GE(reports.size(), 7u);
    EXPECT_LT(reports.size(), 52u);
    EXPECT_EQ(kNoKeys, reports.back()) << "all released";
    EXPECT_EQ("kb 02 00 04 00 00 00 00 00", reports[0]);
    for (const std::string &r : reports)
        EXPECT_NE("kb 08 00 07 00 00 00 00 00", r) << "the queued hot key never went";
    EXPECT_EQ(0u, statusLines().back().rfind("Typing cancelled at ", 0)) << statusLines().back();
}

TEST_F(Worker, ReportsTheStepsTextsOfAMouseTestAndItsEnd)
{
    g_absoluteMode = 1;
    controller.HandleMouse(nullptr, kCmdTestMouse, 0, 0);
    // The first point goes at once, then a pause of a second: cancel inside it.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (statusLines().empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
        ShowInputJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ("MOUSE TEST MOD mouse place target(655, 655)", statusLines().back());
    CancelInputJobs();
    WaitForTheEnd();
    EXPECT_EQ((Lines{"abs 00 655 655 0", "abs 00 10 0 0"}), Reports()) << "cancelled, the test still ends at zero";
    EXPECT_EQ("Cancelled", statusLines().back());
}

}  // namespace
