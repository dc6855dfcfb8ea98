// The diagnostic log: line layout, routing by level, file names, rotation and the exclusive file.
#include "log.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#ifdef _WIN32
#include "debug_monitor.h"
#include "win32_support.h"

#include <chrono>
#include <memory>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using suptest::LogCapture;
using suptest::ReadText;
using suptest::TempFolder;
using suptest::WriteText;
namespace fs = std::filesystem;

// Formats with a fixed time, 2024-03-15 14:07:09, which gives the stamp "240315140709#". It also
// checks that the returned length matches the text written.
std::string Line(const char *tag, const char *format, ...)
{
    char line[hv::kLogLineSize];
    va_list args;
    va_start(args, format);
    size_t length = hv::FormatLogLine(line, {2024, 3, 15, 14, 7, 9}, tag, format, args);
    va_end(args);
    EXPECT_EQ(strlen(line), length);
    return line;
}

TEST(LogLine, StampTagMessageAndOneLineEnd)
{
    const std::string stamp = "240315140709#";
    EXPECT_EQ(stamp + "HV:Config file inited as C:\\Tools\\vistrel.cfg\r\n",
              Line("HV", "Config file inited as %s", "C:\\Tools\\vistrel.cfg"));
    // A single trailing LF or CR LF in the message becomes the line's one CR LF. Only one is
    // taken, so "\n\n" leaves "\n" before the "\r\n".
    EXPECT_EQ(stamp + "HV:ends in LF\r\n", Line("HV", "ends in LF\n"));
    EXPECT_EQ(stamp + "HV:ends in CR LF\r\n", Line("HV", "ends in CR LF\r\n"));
    EXPECT_EQ(stamp + "HV:\r\n", Line("HV", "%s", ""));
    EXPECT_EQ(stamp + "Dev:\n\r\n", Line("Dev", "\n\n"));
}

TEST(LogLine, LongMessagesAreCutTo2045CharactersEndingInDots)
{
    const size_t prefix = strlen("240315140709#HV:");
    struct Case {
        size_t message;
        bool cut;
    } cases[] = {{5000, true}, {hv::kLogTextMax - prefix, false}, {hv::kLogTextMax - prefix + 1, true}};
    // With the 16-character prefix "240315140709#HV:", a message of kLogTextMax - 16 fills the
    // line exactly. One character more gets the end replaced by "...". Either way the line is
    // kLogTextMax characters plus the CR LF.
    for (const Case &c : cases) {
        std::string message(c.message, 'm');
        std::string line = Line("HV", "%s", message.c_str());
        ASSERT_EQ(hv::kLogTextMax + 2, line.size()) << c.message;
        EXPECT_EQ(c.cut ? "...\r\n" : "mmm\r\n", line.substr(line.size() - 5)) << c.message;
    }
    // A cut message that ended in LF still gets exactly one line end.
    std::string withLineFeed = std::string(3000, 'm') + "\n";
    EXPECT_EQ("...\r\n", Line("HV", "%s", withLineFeed.c_str()).substr(hv::kLogTextMax - 3));
    std::string exactLineFeed = std::string(hv::kLogTextMax - prefix - 1, 'm') + "\n";
    // The trailing LF is removed before the length check, so this message fits without a cut. The
    // line is then one character shorter than full.
    EXPECT_EQ("mm\r\n", Line("HV", "%s", exactLineFeed.c_str()).substr(hv::kLogTextMax - 3));
}

TEST(LogNames, ComposedFromTheProgramNameOrTheProcessId)
{
    const std::string s(1, hv::kPathSeparator);
    struct Case {
        std::string program, data;
        bool fits;
        std::string current, previous;
    } cases[] = {
        {s + "opt" + s + "vistrel.exe", s + "data", true, s + "data" + s + "vistrel_s1.log",
         s + "data" + s + "vistrel_s1_last.log"},
        {s + "a.b" + s + "my.tool.exe", s + "d", true, s + "d" + s + "my_s1.log", s + "d" + s + "my_s1_last.log"},
        {"vistrel.exe", s + "d", true, s + "d" + s + "hvb_p4242.log", ""},
        // 259 characters fit; the previous name is the longer one.
        {s + "p" + s + "v.exe", std::string(245, 'd'), true, std::string(245, 'd') + s + "v_s1.log",
         std::string(245, 'd') + s + "v_s1_last.log"},
        {s + "p" + s + "v.exe", std::string(246, 'd'), false, "", ""},
        {"v.exe", std::string(250, 'd'), false, "", ""},
    };
    for (const Case &c : cases) {
        hv::LogNames names;
        ASSERT_EQ(c.fits, hv::ComposeLogNames(c.program.c_str(), c.data.c_str(), 4242, names)) << c.program;
        if (c.fits) {
            EXPECT_EQ(c.current, names.current);
            EXPECT_EQ(c.previous, names.previous);
        }
    }
}

TEST(LogRouting, LevelsDecideWhereALineGoes)
{
    struct Case {
        unsigned objectLevel, messageLevel;
        int result;
        bool toFile, toDebugger;
    } cases[] = {
        {4, 4, 0, true, true}, {4, 1, 0, true, true}, {3, 4, 0, false, true},
        {1, 1, 0, true, true}, {0, 1, 1, false, false},
    };
    for (const Case &c : cases) {
        HvObject object;
        object.level = c.objectLevel;
        object.tag = "Tst";
        LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, object.Log(c.messageLevel, "level %u message", c.messageLevel));
        std::string debugger = testing::internal::GetCapturedStderr();
        std::string file = log.Text();
        std::string line = "#Tst:level " + std::to_string(c.messageLevel) + " message\r\n";
        EXPECT_EQ(c.toFile, file.find(line) != std::string::npos) << c.objectLevel << "/" << c.messageLevel;
        // The stamp's 12 digits come before the line's '#', so a written line makes the file
        // exactly 12 characters longer than the line.
        EXPECT_EQ(c.toFile ? 12 + line.size() : 0u, file.size()) << c.objectLevel << "/" << c.messageLevel;
#ifndef _WIN32
        // Off Windows the debugger output is standard error.
        EXPECT_EQ(c.toDebugger, debugger.find(line) != std::string::npos) << c.objectLevel << "/" << c.messageLevel;
#endif
    }
}

#ifdef _WIN32
LONG g_debugOutputRaised = 0;

// The platform raises an exception for each text handed to the debugger output, listened to or
// not: the costly part of a line nobody reads.
LONG CALLBACK CountDebugOutput(EXCEPTION_POINTERS *exception)
{
    // Only the debugger-output exception is counted. CONTINUE_SEARCH lets the platform go on
    // handling it as usual.
    if (exception->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C)
        ++g_debugOutputRaised;
    return EXCEPTION_CONTINUE_SEARCH;
}

// Lines go to the debugger output only while someone listens there, and to the file regardless.
TEST(LogRouting, DebuggerOutputOnlyWhileSomeoneListens)
{
    // No debugger may be attached here, because an attached debugger counts as a listener.
    ASSERT_FALSE(IsDebuggerPresent());
    // The handler goes first in the chain (argument 1) and is removed when the unique_ptr leaves
    // scope.
    std::unique_ptr<void, ULONG(WINAPI *)(PVOID)> handler(AddVectoredExceptionHandler(1, CountDebugOutput),
                                                          RemoveVectoredExceptionHandler);
    HvObject object;
    object.tag = "Tst";
    {
        LogCapture log;
        EXPECT_EQ(0, object.Log(4, "nobody listens"));
        // Zero exceptions means the logger did not hand the text to the debugger output at all.
        EXPECT_EQ(0, g_debugOutputRaised);
        EXPECT_NE(std::string::npos, log.Text().find("#Tst:nobody listens\r\n"));
    }
    {
        suptest::DebugMonitor monitor;
        ASSERT_TRUE(monitor.Ready());
        // The next look for a listener happens within a second or so.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 20 ms, giving up after ten seconds.
        while (!hv::HasDebugListener() && std::chrono::steady_clock::now() < giveUp)
            Sleep(20);
        LogCapture log;
        EXPECT_EQ(0, object.Log(4, "a monitor listens"));
        DWORD process = 0;
        EXPECT_NE(std::string::npos, monitor.Next(&process).find("#Tst:a monitor listens\r\n"));
        EXPECT_EQ(GetCurrentProcessId(), process);
        EXPECT_NE(std::string::npos, log.Text().find("#Tst:a monitor listens\r\n"));
    }
}
#endif

TEST(LogRouting, TheDefaultsReachTheFile)
{
    HvObject object;
    // The defaults are level 4 and tag "HV". g_log writes through the same log as objects do.
    EXPECT_EQ(4u, object.level);
    EXPECT_STREQ("HV", object.tag);
    LogCapture log;
    g_log.Log(4, "through %s", "g_log");
    EXPECT_NE(std::string::npos, log.Text().find("#HV:through g_log\r\n"));
}

TEST(LogWrite, RefusesALengthThatIsNotTheText)
{
    LogCapture log;
    // Both a shorter and a longer length are refused, and nothing is written for them, so the file
    // ends up holding "abc" exactly once.
    EXPECT_EQ(kHvFail, g_logger.Write("abc", 2));
    EXPECT_EQ(kHvFail, g_logger.Write("abc", 4));
    EXPECT_EQ(kHvOk, g_logger.Write("abc", 3));
    EXPECT_EQ("abc", log.Text());
}

TEST(LogFile, EachStartKeepsThePreviousRunOnly)
{
    TempFolder folder;
    std::string current = folder.File("v_s1.log"), previous = folder.File("v_s1_last.log");
    for (const char *run : {"first", "second", "third"}) {
        // Each start moves the current file over the previous one and opens a new empty file. The
        // object is destroyed at the end of each pass, before the next start.
        hv::File log = hv::CreateExclusiveLog(current.c_str(), previous.c_str());
        ASSERT_TRUE(log.IsOpen()) << run;
        EXPECT_EQ(0u, fs::file_size(current)) << run;
        EXPECT_TRUE(hv::WriteAndFlush(log, run, strlen(run)));
    }
    EXPECT_EQ("second", ReadText(previous));
    EXPECT_EQ("third", ReadText(current));
}

TEST(LogFile, AHeldLogCannotBeTakenOrMovedAway)
{
    TempFolder folder;
    std::string current = folder.File("v_s1.log"), previous = folder.File("v_s1_last.log");
    WriteText(previous, "older run");
    hv::File held = hv::CreateExclusiveLog(current.c_str(), previous.c_str());
    ASSERT_TRUE(held.IsOpen());
    hv::WriteAndFlush(held, "running", 7);
    // A second open while the first is held fails, and neither the current file nor the previous
    // one is touched.
    hv::File second = hv::CreateExclusiveLog(current.c_str(), previous.c_str());
    EXPECT_FALSE(second.IsOpen());
    held = hv::File();
    EXPECT_EQ("running", ReadText(current));
    EXPECT_EQ("older run", ReadText(previous));
    // Once the first is closed the file can be taken again.
    EXPECT_TRUE(hv::CreateExclusiveLog(current.c_str(), previous.c_str()).IsOpen());
    EXPECT_EQ("running", ReadText(previous));
}

// Starts this test program again, as a second copy, and returns its exit status.
int RunSecondCopy(const std::string &program)
{
#ifdef _WIN32
    // The child only lists its tests, so its exit status comes from its start-up rather than from
    // running tests.
    std::string command = "\"" + program + "\" --gtest_list_tests";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // A child that cannot be started gives 0, which the caller's expectation of -1 rejects.
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0;
    // Both handles are owned here and closed when they leave scope.
    hv::Handle child(process.hProcess), thread(process.hThread);
    WaitForSingleObject(child.get(), INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.get(), &status);
    return int(status);
#else
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "--gtest_list_tests", static_cast<char *>(nullptr));
        // Reached only if execl fails.
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The status is read as a signed char, so exit status 255 comes back as -1.
    return WIFEXITED(status) ? int(static_cast<signed char>(WEXITSTATUS(status))) : 0;
#endif
}

TEST(LogFile, ASecondCopyOfTheProgramEndsWithStatusMinusOne)
{
    char program[kHvPathSize];
    // Fills program with the full program path.
    GetProgramDirectory(program);
    EXPECT_EQ(-1, RunSecondCopy(program));
}

#ifndef _WIN32
// A second copy of the program cannot take the log (above), so this runs in a forked child only.
TEST(LogRouting, ALineAfterTheLogIsGoneIsDropped)
{
    TempFolder folder;
    const std::string other = folder.File("other.txt");
    // The death-test child destroys g_logger and opens other.txt up to 64 times until the
    // descriptor the log used is handed out again. It exits with 5 only if that reuse happened and
    // the later log line wrote nothing into that file.
    EXPECT_EXIT(
        {
            // As a global destroyed after g_logger, such as the device controller, would log;
            // meanwhile another file has taken the log's descriptor.
            const int logged = g_logger.file->get();
            g_logger.~HvLogger();
            int fd = -1;
            for (int i = 0; i < 64 && fd != logged; ++i)
                fd = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            g_log.Log(4, "closing the session");
            std::_Exit(fd == logged && fs::file_size(other) == 0 ? 5 : 6);
        },
        testing::ExitedWithCode(5), "");
}
#endif

TEST(ProgramDirectory, IsTheProgramPathCutAtItsLastSeparator)
{
    char program[kHvPathSize];
    std::string directory = GetProgramDirectory(program);
    std::string path = program;
    ASSERT_FALSE(directory.empty());
    // The directory is the path up to, not including, its last separator, so it never ends in a
    // separator.
    EXPECT_EQ(path.substr(0, path.rfind(hv::kPathSeparator)), directory);
    EXPECT_NE(hv::kPathSeparator, directory.back());
    EXPECT_EQ(0u, fs::path(path).stem().string().rfind("support_tests", 0));
}

}  // namespace
