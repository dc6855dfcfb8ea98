// vistrel-flash end to end: the real termios transport against the boot-loader model on a pty.
#include "iap_sim.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

struct Result {
    int status;
    std::string output;
};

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
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The boot-loader model served on its own thread for the test's duration.
class PtyTest : public testing::Test {
protected:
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
        if (!serving.joinable())
            return;
        stop = true;
        serving.join();
        server.Serve(50);
    }
    // A HEX file of size random bytes at address, written by srec_cat; returns its path.
    std::string MakeHex(const std::string &name, unsigned address, size_t size, std::string *image)
    {
        std::string dir = testing::TempDir();
        image->assign(size, '\0');
        for (size_t i = 0; i < size; ++i)
            (*image)[i] = char(i * 131 + 17);
        std::ofstream(dir + name + ".bin", std::ios::binary) << *image;
        std::string command = std::string(SREC_CAT) + " '" + dir + name + ".bin' -binary -offset " +
                              std::to_string(address) + " -o '" + dir + name + ".hex' -intel -CRLF";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir + name + ".hex";
    }

    iapsim::Device device;
    iapsim::PtyServer server{&device};
    std::atomic<bool> stop{false};
    std::thread serving;
};

TEST_F(PtyTest, ProgramsAHexImage)
{
    std::string image;
    std::string hex = MakeHex("cli", 0x08000000, 5000, &image);
    Result r = RunFlash("--port " + server.path() + " " + hex);
    StopServing();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              fwtest::WithoutCarriageReturns(fwtest::SucceededRun(IapInterface::Serial, 5000, server.path())));
    EXPECT_EQ(std::string(device.flash.begin(), device.flash.begin() + 5000), image);
    EXPECT_TRUE(device.ended);
}

TEST_F(PtyTest, BlockStatusFailsTheRunInChinese)
{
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
    for (const auto &c : cases) {
        Result r = RunFlash(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_EQ(r.output, c.output) << c.arguments;
    }
    std::string bin = testing::TempDir() + "cli-port.bin";
    std::ofstream(bin, std::ios::binary) << "abcd";
    Result r = RunFlash("--port /nonexistent/tty " + bin);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("2.Open the interface>>\n    Failed to open /nonexistent/tty\n6.Set end flag\n"
                            "WriteFile:Last Err(9)Bad file descriptor\n    Failde to write data by serial port\n"),
              std::string::npos)
        << r.output;
}

}  // namespace
