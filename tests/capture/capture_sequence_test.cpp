// The capture graph and capture-to-file sequences against doubles of the builder, graph and
// filters: the calls, their order and flags, and every message where the platform fails.
#include "capture_state.h"
#include "capture_test_shell.h"
#include "sequence_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

using Log = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Compared verbatim with the error box capture shows, so its text must match character for
// character.
const char kNotBuilt[] = "Can't start capture, because of the error occured while building capture graph!";

// The builder, graph and filter doubles each record their calls as strings in log, and the tests
// compare those strings in order. Some doubles answer with HRESULTs set per call in
// builder->results, and some hand out objects from builder->interfaces.
class SequenceTest : public CaptureOnWindowTest, protected ScriptedDevice {
protected:
    // The "Sto&p Capture" item starts grayed, so a test can see capture enable it.
    SequenceTest() : CaptureOnWindowTest(MF_GRAYED) {}

    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function, so this wrapper stops
        // the fixture before it runs on without COM or a window.
        ASSERT_NO_FATAL_FAILURE(CaptureOnWindowTest::SetUp());
        MakeScriptedDevice(log);
        mux = MakeDouble<FakeFilter>(L"mux");
        builder->mux = mux;
        builder->sink = MakeDouble<FakeSink>();
        // The builder's log names this filter "mux", which is the last word of the expected
        // RenderStream entries.
        builder->Name(static_cast<IBaseFilter *>(mux.Get()), "mux");
        Attach();
        ArrangeCaptureFile("sequence.avi");
        // Saved captures land in the current directory, where SavedCaptures looks for them.
        ArrangeCaptureFolder(".");
    }

    // The doubles as the open device's builder, graph and video filter.
    void Attach()
    {
        // ArrangeGraph makes a new wrapper around the builder each time. Tests call Attach again
        // after a lost device has dropped g_capture.builder.
        ArrangeGraph(builder.Get(), static_cast<IGraphBuilder *>(graph.Get()),
                     static_cast<IBaseFilter *>(video.Get()));
    }

    // The capture graph built, and the log cleared for what follows.
    void Built()
    {
        ASSERT_TRUE(MakeCaptureGraph());
        // Clears the build's own calls and messages, such as "This graph cannot preview", so each
        // case sees only what follows the build.
        log.clear();
        shell->errors.clear();
    }

    Log log;
    ComPtr<FakeFilter> mux;
};

TEST_F(SequenceTest, TheCaptureGraphRendersEachStreamInterleavedFirst)
{
    // The interleaved capture stream fails, so the build falls back to the video stream. The
    // interleaved preview answers VFW_S_NOPREVIEWPIN, which counts as success, so no video preview
    // is tried: four calls, not five.
    builder->results["RenderStream capture interleaved vidcap - mux"] = E_FAIL;
    // The builder's own preview from the capture pin is as good as a preview pin.
    builder->results["RenderStream preview interleaved vidcap - -"] = VFW_S_NOPREVIEWPIN;
    EXPECT_TRUE(MakeCaptureGraph());
    EXPECT_EQ(log, (Log{"SetOutputFileName avi", "RenderStream capture interleaved vidcap - mux",
                        "RenderStream capture video vidcap - mux", "RenderStream preview interleaved vidcap - -"}));
    // This graph has no video window.
    EXPECT_EQ(shell->errors, Texts{"This graph cannot preview"});
    EXPECT_TRUE(g_capture.captureGraphReady);
    EXPECT_EQ(g_capture.fileMux.Get(), static_cast<IBaseFilter *>(mux.Get()));

    // Built already: nothing more to do.
    log.clear();
    // A second build finds captureGraphReady set and makes no call at all.
    EXPECT_TRUE(MakeCaptureGraph());
    EXPECT_TRUE(log.empty());
}

TEST_F(SequenceTest, TheCaptureGraphsFailuresAreShownAndTakeItApart)
{
    // Each case gives the builder's answers, the options, whether the build succeeds and the error
    // boxes expected. A closed-caption failure is reported after both cc and vbi fail, but it does
    // not fail the build.
    struct {
        const char *label;
        std::map<std::string, HRESULT> results;
        bool withAudio, withCaptions;
        bool built;
        Texts errors;
    } const cases[] = {
        {"output file", {{"SetOutputFileName avi", E_ACCESSDENIED}}, false, false, false, {"Cannot set output file"}},
        {"capture stream",
         {{"RenderStream capture interleaved vidcap - mux", E_FAIL}, {"RenderStream capture video vidcap - mux", E_FAIL}},
         false, false, false, {"Cannot render video capture stream"}},
        {"preview stream",
         {{"RenderStream preview interleaved vidcap - -", E_FAIL}, {"RenderStream preview video vidcap - -", E_FAIL}},
         false, false, false, {"Cannot render video preview stream"}},
        {"audio stream", {{"RenderStream capture audio audcap - mux", E_FAIL}}, true, false, false,
         {"Cannot render audio capture stream"}},
        {"closed captions go on without",
         {{"RenderStream cc - vidcap - mux", E_FAIL}, {"RenderStream vbi - vidcap - mux", E_FAIL}}, false, true, true,
         {"Cannot render closed captioning", "This graph cannot preview"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Taken apart first, so each case builds from scratch rather than finding the previous
        // case's graph ready.
        DismantleGraph();
        shell->errors.clear();
        builder->results = c.results;
        ChangeRecordingOptions([&](RecordingOptions &o) {
            o.captureAudio = c.withAudio;
            o.captureCC = c.withCaptions;
        });
        // The audio filter is present only where audio is wanted. Wanting audio without its filter
        // is refused before any call, as NoCaptureGraphWithoutItsFilters shows.
        ArrangeAudioFilter(c.withAudio ? static_cast<IBaseFilter *>(audio.Get()) : nullptr);
        EXPECT_EQ(MakeCaptureGraph(), c.built);
        EXPECT_EQ(shell->errors, c.errors);
        // A failed build leaves neither the ready flag nor a file multiplexer behind.
        EXPECT_EQ(bool(g_capture.captureGraphReady), c.built);
        EXPECT_EQ(bool(g_capture.fileMux), c.built);
    }
}

TEST_F(SequenceTest, NoCaptureGraphWithoutItsFilters)
{
    struct {
        const char *label;
        bool capturing, withVideo, audioWanted;
    } const cases[] = {
        {"capturing", true, true, false},
        {"no video filter", false, false, false},
        {"audio wanted without its filter", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ArrangeCapturing(c.capturing);
        ArrangeVideoFilter(c.withVideo ? static_cast<IBaseFilter *>(video.Get()) : nullptr);
        ChangeRecordingOptions([&](RecordingOptions &o) { o.captureAudio = c.audioWanted; });
        EXPECT_FALSE(MakeCaptureGraph());
        EXPECT_FALSE(MakePreviewGraph());
        // Every refusal comes before any call on the doubles.
        EXPECT_TRUE(log.empty());
    }
    ArrangeCapturing(false);
}

TEST_F(SequenceTest, ACaptureRunsUnderStreamControlAndCountsFromItsStart)
{
    ASSERT_NO_FATAL_FAILURE(Built());
    auto counts = MakeDouble<FakeCounts>();
    counts->dropped = 2;
    counts->delivered = 40;
    builder->interfaces["FindInterface capture interleaved vidcap IAMDroppedFrames"] =
        static_cast<IAMDroppedFrames *>(counts.Get());

    EXPECT_TRUE(BeginCapture());
    // The stream-control stop time is MAXLONGLONG, so the capture runs until it is stopped.
    EXPECT_EQ(log, (Log{"SetOutputFileName avi", "RenderStream capture video vidcap - mux", "Run",
                        "FindInterface capture interleaved vidcap IAMDroppedFrames",
                        "ControlStream capture - - now 7fffffffffffffff 0 0"}));
    EXPECT_TRUE(g_capture.capturing);
    // Counts read at the start become the bases: 2 dropped and 40 delivered.
    EXPECT_EQ(g_capture.droppedBase, 2);
    EXPECT_EQ(g_capture.notDroppedBase, 40);
    EXPECT_TRUE(shell->errors.empty());

    // Against the bases, 100 - 40 gives 60 frames captured and 5 - 2 gives 3 dropped.
    counts->dropped = 5;
    counts->delivered = 100;
    ShowCaptureStatistics(false);
    EXPECT_EQ(shell->statuses.back().rfind("Captured 60 frames (3 dropped) ", 0), 0u) << shell->statuses.back();

    // Already capturing: nothing more.
    log.clear();
    // Already capturing: BeginCapture returns true and makes no call.
    EXPECT_TRUE(BeginCapture());
    EXPECT_TRUE(log.empty());

    counts->averageSize = 460800;
    EXPECT_TRUE(EndCapture());
    // Ending the capture stops the graph and nothing more. The final status keeps the counts taken
    // against the start.
    EXPECT_EQ(log, Log{"Stop"});
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_EQ(shell->statuses.back().rfind("Captured 60 frames in ", 0), 0u) << shell->statuses.back();
    EXPECT_NE(shell->statuses.back().find("(3 dropped)"), std::string::npos);
}

TEST_F(SequenceTest, ACaptureThatCannotStartSaysWhy)
{
    struct {
        const char *label;
        bool built, control, streamControl;
        HRESULT pause, run;
        bool started;
        Log calls;
        Texts errors;
    } const cases[] = {
        {"no capture graph", false, true, true, S_OK, S_OK, false, {}, {kNotBuilt}},
        {"no media control", true, false, true, S_OK, S_OK, false, {"SetOutputFileName avi",
         "RenderStream capture video vidcap - mux"}, {"Error 80004002: Cannot get IMediaControl"}},
        {"the graph does not run", true, true, true, S_OK, E_FAIL, false, {"SetOutputFileName avi",
         "RenderStream capture video vidcap - mux", "Run", "Stop"}, {"Error 80004005: Cannot start graph"}},
        {"without stream control the graph pauses first", true, true, false, S_OK, S_OK, true,
         {"SetOutputFileName avi", "RenderStream capture video vidcap - mux", "Pause", "Run"}, {}},
        {"the graph does not pause", true, true, false, E_UNEXPECTED, S_OK, false, {"SetOutputFileName avi",
         "RenderStream capture video vidcap - mux", "Pause", "Stop"}, {"Error 8000ffff: Cannot start graph"}},
        {"the paused graph does not run", true, true, false, S_OK, E_FAIL, false, {"SetOutputFileName avi",
         "RenderStream capture video vidcap - mux", "Pause", "Run", "Stop"}, {"Error 80004005: Cannot run graph"}},
    };
    // Capturing is cleared and the graph taken apart so each case starts from nothing built. The
    // builder's answers are also cleared so earlier cases do not leak in.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ArrangeCapturing(false);
        DismantleGraph();
        builder->results.clear();
        if (c.built) {
            ASSERT_NO_FATAL_FAILURE(Built());
        }
        log.clear();
        shell->errors.clear();
        graph->hasControl = c.control;
        graph->pauseResult = c.pause;
        graph->runResult = c.run;
        // A VFW_E_NOT_CONNECTED answer to this call gives a graph without stream control. The
        // expected calls then show Pause before Run, and each failure after Pause or Run ends with
        // Stop.
        if (!c.streamControl)
            builder->results["RenderStream capture video vidcap - mux"] = VFW_E_NOT_CONNECTED;
        EXPECT_EQ(BeginCapture(), c.started);
        EXPECT_EQ(bool(g_capture.capturing), c.started);
        EXPECT_EQ(log, c.calls);
        // Errors carry the HRESULT in hex: E_NOINTERFACE as 80004002, E_FAIL as 80004005,
        // E_UNEXPECTED as 8000ffff.
        EXPECT_EQ(shell->errors, c.errors);
    }
}

TEST_F(SequenceTest, StoppingWhatDoesNotRunIsSilentAndAStopThatFailsKeepsTheState)
{
    // With nothing running, both return false, call nothing and show nothing.
    EXPECT_FALSE(EndCapture());
    EXPECT_FALSE(HaltPreview());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(shell->errors.empty());

    // A failing Stop leaves the capturing and previewing flags set. Each failure shows its own
    // message.
    graph->stopResult = E_FAIL;
    ArrangeCapturing(true);
    EXPECT_FALSE(EndCapture());
    EXPECT_TRUE(g_capture.capturing);
    ArrangePreviewing(true);
    EXPECT_FALSE(HaltPreview());
    EXPECT_TRUE(g_capture.previewing);
    EXPECT_EQ(shell->errors, (Texts{"Error 80004005: Cannot stop graph", "Error 80004005: Cannot stop preview graph"}));

    graph->stopResult = S_OK;
    EXPECT_TRUE(HaltPreview());
    EXPECT_FALSE(g_capture.previewing);
    ArrangeCapturing(false);
}

TEST_F(SequenceTest, StatisticsComeFromTheInterleavedOrTheVideoStream)
{
    auto counts = MakeDouble<FakeCounts>();
    counts->delivered = 30;
    counts->dropped = 1;
    builder->interfaces["FindInterface capture video vidcap IAMDroppedFrames"] = static_cast<IAMDroppedFrames *>(counts.Get());
    ShowCaptureStatistics(false);
    // Counts are looked for on the interleaved stream first, then on the video stream, which
    // answers here.
    EXPECT_EQ(log, (Log{"FindInterface capture interleaved vidcap IAMDroppedFrames",
                        "FindInterface capture video vidcap IAMDroppedFrames"}));
    EXPECT_EQ(shell->statuses.back().rfind("Captured 30 frames (1 dropped) ", 0), 0u) << shell->statuses.back();

    // Counters that cannot be read leave the status as it is.
    counts->result = E_FAIL;
    ShowCaptureStatistics(false);
    EXPECT_EQ(shell->statuses.size(), 1u);

    // The counters found earlier are dropped, so the next call looks again and, finding none, says
    // the filter cannot report.
    ForgetDroppedFrames();
    builder->interfaces.clear();
    ShowCaptureStatistics(true);
    EXPECT_EQ(shell->statuses.back(), "Filter cannot report capture information");
}

TEST_F(SequenceTest, StartCaptureWithoutADeviceSwapsTheMenuAndSaysWhy)
{
    ArrangeVideoFilter(nullptr);
    // There is no video filter, so no capture graph. Items 7 and 8 are Start and Stop in the test
    // window's Capture menu: Start ends up grayed and Stop enabled even though nothing started.
    StartCapture();
    EXPECT_EQ(shell->errors, Texts{kNotBuilt});
    EXPECT_TRUE(GetMenuState(CaptureMenu(), 7, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(CaptureMenu(), 8, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(g_capture.capturing);
}

TEST_F(SequenceTest, AMissingCaptureFolderIsMadeWithItsParents)
{
    char here[MAX_PATH];
    GetCurrentDirectoryA(sizeof here, here);
    const std::string top = std::string(here) + "\\sequence_folder";
    const std::string folder = top + "\\made\\again";
    // RemoveDirectoryA removes only empty folders, so the deepest goes first. Leftovers from an
    // earlier run are cleared before the test.
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA((top + "\\made").c_str());
    RemoveDirectoryA(top.c_str());

    struct {
        std::string folder;
        Texts errors;
        bool made;
    } const cases[] = {
        {folder, {}, true},
        // A folder that cannot be made is reported, and the capture starts all the same.
        {"Q:\\no drive\\here", {"Error In Capture Temp File Save Folder, Please Check"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        ArrangeCapturing(false);
        DismantleGraph();
        ASSERT_NO_FATAL_FAILURE(Built());
        ArrangeCaptureFolder(c.folder);
        EXPECT_TRUE(BeginCapture());
        EXPECT_EQ(shell->errors, c.errors);
        DWORD attributes = GetFileAttributesA(c.folder.c_str());
        // True only when the path exists and is a folder.
        EXPECT_EQ(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY), c.made);
    }
    ArrangeCapturing(false);
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA((top + "\\made").c_str());
    RemoveDirectoryA(top.c_str());
}

// Only a capture whose graph has stopped is saved: one that does not stop goes on, with its
// device and its Stop Capture.
TEST_F(SequenceTest, AStopThatFailsSavesNothingAndTheCaptureGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(Built());
    ASSERT_TRUE(BeginCapture());
    graph->stopResult = E_FAIL;
    shell->statuses.clear();
    StopCapture();
    EXPECT_TRUE(g_capture.capturing);
    EXPECT_EQ(shell->errors, Texts{"Error 80004005: Cannot stop graph"});
    // No status at all shows that no save began.
    EXPECT_TRUE(shell->statuses.empty()) << shell->statuses.front();
    EXPECT_TRUE(g_capture.builder);
    EXPECT_TRUE(g_capture.captureGraphReady);

    // Stop works again so the capture can end before TearDown.
    graph->stopResult = S_OK;
    EXPECT_TRUE(EndCapture());
}

std::string Chunk(const std::string &id, const std::string &body)
{
    const uint32_t size = uint32_t(body.size());
    // Builds a RIFF chunk from a four-character id, the size's bytes in memory order
    // (little-endian on Windows), the body and a pad byte when the size is odd. A 301-byte body
    // gives 8 + 301 + 1 = 310 bytes.
    return id + std::string(reinterpret_cast<const char *>(&size), 4) + body + std::string(size & 1, '\0');
}

// An AVI as its multiplexer leaves it at the stop: headers, frames and index inside the RIFF chunk.
std::string FinishedAvi(const std::string &lists)
{
    // RIFF's body is "AVI ", then the lists, then a 16-byte idx1. With kHeaders and kMovie this
    // comes to 434 bytes: 8 + 4 + 76 + 322 + 24.
    return Chunk("RIFF", "AVI " + lists + Chunk("idx1", std::string(16, '\1')));
}

const std::string kHeaders = Chunk("LIST", "hdrl" + Chunk("avih", std::string(56, '\0')));
// One frame chunk of odd length, so Chunk adds its pad byte.
const std::string kMovie = Chunk("LIST", "movi" + Chunk("00dc", std::string(301, 'f')));

// The saved copies in the capture folder, not the temporary file.
std::vector<std::string> SavedCaptures()
{
    return FilesMatching(".", "VistrelCapturedVideo_*.avi");
}

// A device lost under a capture: whatever the graph's Stop answers, the capture is over and its
// timer gone; a finished recording is saved, an unfinished one said to be lost, with why.
TEST_F(SequenceTest, ALostDeviceEndsTheCaptureAndKeepsWhatWasRecorded)
{
    const char kUnfinished[] = "The recording was lost: the video device was removed before the file was complete";
    const std::string finished = FinishedAvi(kHeaders + kMovie);
    struct {
        const char *label;
        std::string file;
        HRESULT stop;
        bool saved;
        std::string lost;
    } const cases[] = {
        {"finished", finished, S_OK, true, ""},
        {"finished, and the graph does not stop", finished, E_FAIL, true, ""},
        {"no header written yet", std::string(finished.size(), '\0'), S_OK, false, kUnfinished},
        {"cut short", finished.substr(0, finished.size() - 9), E_FAIL, false, kUnfinished},
        {"without its movie list", FinishedAvi(kHeaders), S_OK, false, kUnfinished},
        {"sizes of a longer file", finished + std::string(20, 'z'), S_OK, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Saved files from the previous case are deleted, so the count is this case's alone.
        for (const std::string &name : SavedCaptures())
            DeleteFileA(name.c_str());
        // DropLostDevice drops the builder, so the doubles are attached again before the next
        // build.
        Attach();
        DismantleGraph();
        ASSERT_NO_FATAL_FAILURE(Built());
        graph->stopResult = S_OK;
        ASSERT_TRUE(BeginCapture());
        // Written after the start, standing for what the multiplexer left in the temporary file.
        std::ofstream(g_capture.captureFile, std::ios::binary) << c.file;
        graph->stopResult = c.stop;
        shell->statuses.clear();
        EXPECT_EQ(DropLostDevice(), c.lost);
        EXPECT_FALSE(g_capture.capturing);
        // KillTimer fails when no timer with id 1 is left on the window.
        EXPECT_FALSE(KillTimer(window, 1)) << "the statistics timer still runs";
        EXPECT_FALSE(g_capture.builder);
        // A lost device shows no error box: what happened to the recording goes to the status bar.
        EXPECT_TRUE(shell->errors.empty()) << shell->errors.front();
        const std::vector<std::string> saved = SavedCaptures();
        EXPECT_EQ(saved.size(), c.saved ? 1u : 0u);
        const auto said = [&](const std::string &text) {
            return std::find(shell->statuses.begin(), shell->statuses.end(), text) != shell->statuses.end();
        };
        EXPECT_EQ(said("Capture file saved"), c.saved);
        if (!c.lost.empty()) {
            EXPECT_TRUE(said(c.lost));
        }
        // Guarded so that saved[0] exists when the count check has already failed.
        if (c.saved && saved.size() == 1) {
            EXPECT_TRUE(FileContent(saved[0]) == finished);
        }
    }
    for (const std::string &name : SavedCaptures())
        DeleteFileA(name.c_str());
    DeleteFileA(g_capture.captureFile);
}

TEST_F(SequenceTest, NothingToSaveWithoutADevice)
{
    // Without a builder there is no capture to save, and nothing is shown.
    ArrangeGraph(nullptr, static_cast<IGraphBuilder *>(graph.Get()), static_cast<IBaseFilter *>(video.Get()));
    EXPECT_FALSE(SaveCapturedVideo());
    EXPECT_TRUE(shell->statuses.empty());
}

}  // namespace
