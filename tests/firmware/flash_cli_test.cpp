// vistrel-flash end to end: the real termios transport against the boot-loader model on a pty.
#include "iap_sim.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    int status;
    std::string output;
};

// Runs through the shell with 2>&1, so standard output and standard error come back as one string,
// and the shell splits arguments on spaces.
Result RunFlash(const std::string &arguments)
{
    Result result{-1, ""};
    FILE *pipe = popen((std::string(VISTREL_FLASH) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    int status = pclose(pipe);
    // status stays -1 when popen fails or the tool did not exit normally, for example when a
    // signal ended it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A run with standard output and standard error apart; standard error may be a terminal.
struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Stops at the first read that returns zero or an error and keeps everything read before it.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Starts vistrel-flash with arguments; started receives its process id.
Outcome RunSeparately(std::vector<std::string> arguments, bool errorIsTerminal = false,
                  std::atomic<pid_t> *started = nullptr)
{
    Outcome run;
    int out[2], err[2] = {-1, -1}, terminal = -1;
    if (pipe(out) != 0)
        return run;
    // With a pty as standard error the tool sees a terminal there; the master side stays in
    // terminal and is read after the run.
    if (errorIsTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(terminal);
        unlockpt(terminal);
        err[1] = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    } else if (pipe(err) != 0) {
        return run;
    }
    // execv does not search PATH, so argv[0] must be the tool's full path.
    arguments.insert(arguments.begin(), VISTREL_FLASH);
    pid_t child = fork();
    // In the child, the pipe ends become descriptors 1 and 2; _exit(127) after a failed execv ends
    // the child without running the test process's exit handlers.
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Published only in the parent after fork, so a watching thread that sees a nonzero pid can
    // signal the child.
    if (started)
        *started = child;
    // The parent closes its copies of the write ends; otherwise ReadAll would never see end of
    // file, since the parent itself would still hold them open.
    close(out[1]);
    close(err[1]);
    int status = 0;
    // Standard output is read to end of file before the wait, so the child never blocks on a full
    // output pipe; standard error is read after it has ended.
    run.out = ReadAll(out[0]);
    waitpid(child, &status, 0);
    run.err = ReadAll(errorIsTerminal ? terminal : err[0]);
    close(out[0]);
    close(errorIsTerminal ? terminal : err[0]);
    // A signal is reported as 128 plus its number, so SIGINT gives the 130 the interrupt test
    // expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The boot-loader model served on its own thread for the test's duration.
class PtyTest : public testing::Test {
protected:
    // ASSERT_TRUE returns from SetUp, so no serving thread starts when the pty could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        serving = std::thread([this] {
            while (!stop)
                server.Serve(20);
        });
    }
    void TearDown() override { StopServing(); }
    // Ends the serving thread and takes in what the tool wrote last, before the model is read.
    void StopServing()
    {
        // The joinable check lets a test stop serving early and TearDown call this again without
        // harm.
        if (!serving.joinable())
            return;
        stop = true;
        serving.join();
        // One more poll after the join takes in bytes the tool wrote at the very end, so device
        // fields are final before tests read them.
        server.Serve(50);
    }
    // A HEX file of size random bytes at address, written by srec_cat; returns its path.
    std::string MakeHex(const std::string &name, unsigned address, size_t size, std::string *image)
    {
        std::string dir = testing::TempDir();
        image->assign(size, '\0');
        // The bytes follow i * 131 + 17 truncated to 8 bits and are handed back through image, so
        // tests can compare the device's flash with them.
        for (size_t i = 0; i < size; ++i)
            (*image)[i] = char(i * 131 + 17);
        std::ofstream(dir + name + ".bin", std::ios::binary) << *image;
        // Paths are single-quoted for the shell; -offset places the data at address, for example
        // 0x08000000 is passed as 134217728.
        std::string command = std::string(SREC_CAT) + " '" + dir + name + ".bin' -binary -offset " +
                              std::to_string(address) + " -o '" + dir + name + ".hex' -intel -CRLF";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir + name + ".hex";
    }

    iapsim::Device device;
    // Declared after device so the model exists when the server is built, and the server is
    // destroyed first.
    iapsim::PtyServer server{&device};
    std::atomic<bool> stop{false};
    std::thread serving;
};

TEST_F(PtyTest, ProgramsAHexImage)
{
    std::string image;
    std::string hex = MakeHex("cli", 0x08000000, 5000, &image);
    // A HEX image at 0x08000000 is expected to land at offset 0 of the model's flash, as the
    // comparison below checks.
    Result r = RunFlash("--port " + server.path() + " " + hex);
    // Stops the model before its flash and ended flag are read.
    StopServing();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              fwtest::WithoutCarriageReturns(fwtest::SucceededRun(IapInterface::Serial, 5000, server.path())));
    EXPECT_EQ(std::string(device.flash.begin(), device.flash.begin() + 5000), image);
    EXPECT_TRUE(device.ended);
}

TEST_F(PtyTest, BlockStatusFailsTheRunInChinese)
{
    // The model is set to fail at program step 2, and the run must end with status 1 and the
    // Chinese failure text.
    device.failProgramAt = 2;
    std::string image;
    std::string hex = MakeHex("cli-fail", 0, 400, &image);
    Result r = RunFlash("--lang zh --baud 9600 --port " + server.path() + " " + hex);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\n  状态码返回错误.[1.0]\n  失败\n6.下载结束>>\n  成功\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("****IAP下载失败!\n   1.检查通讯接口以及连线是否正确;\n"), std::string::npos) << r.output;
}

TEST_F(PtyTest, NoReplyTimesOutAndFails)
{
    // The model sends no replies, so the tool's first read after erase times out with 0 of the 2
    // bytes it expects.
    device.replyLength = 0;
    std::string image;
    std::string hex = MakeHex("cli-silent", 0, 8, &image);
    Result r = RunFlash("--port " + server.path() + " " + hex);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("3.Erase flash\n    Error: return length of serial port option(0-2)\n"
                            "  McuIAP_ERASE read status failure.[0>2B].\n  Failed\n"),
              std::string::npos)
        << r.output;
}

TEST(FlashCommandLine, UsageAndPortErrors)
{
    const struct {
        const char *arguments;
        int status;
        const char *output;
    } cases[] = {
        {"", 2, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"},
        {"firmware.hex", 2, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"},
        {"--port /dev/null --lang fr x.hex", 2, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"},
        {"--port /dev/null --baud fast x.hex", 2, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"},
        {"--port /dev/null a.hex b.hex", 2, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"},
    };
    // Every malformed command line exits with 2, and the usage line is the whole combined output.
    for (const auto &c : cases) {
        Result r = RunFlash(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_EQ(r.output, c.output) << c.arguments;
    }
    std::string bin = testing::TempDir() + "cli-port.bin";
    std::ofstream(bin, std::ios::binary) << "abcd";
    // The open's own reason, and no run over a port that is not there.
    Outcome r = RunSeparately({"--port", "/nonexistent/tty", bin});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vistrel-flash: cannot open /nonexistent/tty: No such file or directory\n");
}

TEST(FlashCommandLine, HelpVersionAndSpeeds)
{
    Outcome help = RunSeparately({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only fragments of the help text are checked, so its wording elsewhere can change.
    for (const char *part : {"usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n", "default 115200",
                             "921600", "\".hex\" in any case", "Exit status: 0", "130 interrupted"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    Outcome version = RunSeparately({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vistrel-flash " VISTREL_VERSION "\n");
    // A speed the line cannot take is a usage error, not a run at the old speed.
    for (const char *baud : {"12345", "0", "115201", "-9600"}) {
        Outcome r = RunSeparately({"--baud", baud, "--port", "/dev/null", "x.hex"});
        EXPECT_EQ(r.status, 2) << baud;
        EXPECT_EQ(r.err, "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n") << baud;
    }
}

TEST(FlashCommandLine, OnlyTerminalsAreTakenAsPorts)
{
    std::string bin = testing::TempDir() + "cli-notport.bin", notes = testing::TempDir() + "notes.txt";
    std::ofstream(bin, std::ios::binary) << "abcd";
    const std::string text = "my notes, not a port\n";
    std::ofstream(notes, std::ios::binary) << text;
    Outcome r = RunSeparately({"--port", notes, bin});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("vistrel-flash: cannot open " + notes + ": "), std::string::npos) << r.err;
    // The regular file given as a port must keep its exact contents after the refusal.
    EXPECT_EQ(FileText(notes), text);
}

TEST(FlashCommandLine, AMissingFileIsSaidPlainlyAndNotCreated)
{
    std::string typo = testing::TempDir() + "typo.hex";
    // Removed first so the file is surely absent; the access check below proves the tool did not
    // create it.
    std::remove(typo.c_str());
    Outcome r = RunSeparately({"--port", "/dev/null", typo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vistrel-flash: cannot read " + typo + ": No such file or directory\n");
    EXPECT_EQ(access(typo.c_str(), F_OK), -1);
}

TEST_F(PtyTest, ArgumentsKeepTheirOwnEncodingInChineseLines)
{
    std::string image;
    std::string hex = MakeHex("cli-zh-name", 0, 64, &image);
    const std::string port = testing::TempDir() + "端口.x";
    std::remove(port.c_str());
    // A symlink with a non-ASCII name leads to the pty, so the tool opens the real port under that
    // name.
    ASSERT_EQ(symlink(server.path().c_str(), port.c_str()), 0);
    Outcome r = RunSeparately({"--lang", "zh", "--port", port, hex});
    std::remove(port.c_str());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The path must appear byte for byte inside the Chinese lines.
    EXPECT_NE(r.out.find("\n    " + port + "打开成功\n3.擦除FLASH>>\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("****IAP下载成功\n"), std::string::npos) << r.out;
}

TEST_F(PtyTest, APortInUseIsNotShared)
{
    std::string image;
    std::string hex = MakeHex("cli-busy", 0, 64, &image);
    int other = open(server.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // The test holds an exclusive lock on the pty, and the tool must refuse the port without
    // sending a single packet.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    Outcome r = RunSeparately({"--port", server.path(), hex});
    close(other);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open " + server.path() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("another program is using the port"), std::string::npos) << r.err;
    EXPECT_TRUE(device.packets.empty());
}

TEST_F(PtyTest, ProgressGoesToATerminalOnly)
{
    std::string image;
    std::string hex = MakeHex("cli-progress", 0, 6000, &image);
    Outcome quiet = RunSeparately({"--port", server.path(), hex});
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.err, "");
    // The same image again, this time with a terminal as standard error; standard output must
    // match the quiet run.
    Outcome shown = RunSeparately({"--port", server.path(), hex}, true);
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(shown.out, quiet.out);
    for (const char *percent : {"\r      1%", "\r     50%", "\r     99%"})
        EXPECT_NE(shown.err.find(percent), std::string::npos) << percent << " in " << shown.err;
}

// Ctrl-C in the middle of programming: the line is given back as it was, no end packet
// starts an incomplete image, and the next run recovers the board.
TEST(FlashInterrupted, MidImageLeavesTheBoardInItsBootLoader)
{
    iapsim::Device device;
    iapsim::PtyServer server(&device);
    ASSERT_TRUE(server.ok());
    // The test's own descriptor on the line, used to read its termios settings before and after
    // the interrupted run.
    int line = open(server.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    termios before, after;
    ASSERT_EQ(tcgetattr(line, &before), 0);
    std::string dir = testing::TempDir(), image(30000, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 3);
    std::ofstream(dir + "cli-stop.bin", std::ios::binary) << image;

    std::atomic<pid_t> child{0};
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        bool sent = false;
        while (!stop) {
            server.Serve(20);
            // The erase and a few blocks are through.
            if (!sent && device.packets.size() >= 20 && child > 0) {
                kill(child, SIGINT);
                sent = true;
            }
        }
    });
    Outcome r = RunSeparately({"--port", server.path(), dir + "cli-stop.bin"}, false, &child);
    stop = true;
    serving.join();
    // Takes in the tool's last bytes after the join, before the model is checked.
    server.Serve(50);

    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_NE(r.err.find("the board stays in its boot loader. A new run programs it."), std::string::npos) << r.err;
    EXPECT_TRUE(device.erased);
    EXPECT_FALSE(device.ended);
    // programmedEnd below the image size shows the image was cut off partway.
    EXPECT_LT(device.programmedEnd, image.size());
    ASSERT_EQ(tcgetattr(line, &after), 0);
    // Speed and the control and local flags must be back to what they were before the run.
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(line);

    std::atomic<bool> stopAgain{false};
    // A new serving thread, since the first one has been joined; the rerun must program the whole
    // image over the same model.
    std::thread again([&] {
        while (!stopAgain)
            server.Serve(20);
    });
    Outcome rerun = RunSeparately({"--port", server.path(), dir + "cli-stop.bin"});
    stopAgain = true;
    again.join();
    server.Serve(50);
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(std::string(device.flash.begin(), device.flash.begin() + 30000), image);
    EXPECT_TRUE(device.ended);
}

}  // namespace
