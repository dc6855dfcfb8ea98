// The IAP protocol and the download run against the boot-loader model: packets, framing, logs, failures.
#include "sim_transport.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fwtest::CapturedLog;
using iapsim::Bytes;

// Joins the expected log lines, giving each one the "\r\n" that every captured line ends with; an
// empty list gives an empty string.
std::string Lines(std::initializer_list<const char *> lines)
{
    std::string text;
    for (const char *line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// The last line of every failed run. Lines adds its "\r\n" where it is used in a list, and
// EraseFailures appends it by hand.
const char kRunFailed[] =
    "****Failed to IAP download!\r\n   1.Check the interface and hardware connection;\r\n"
    "    2.Is there any IAP program programmed in the MCU;\r\n    3.Is the MCU at IAP mode;";

// A binary image of size bytes whose bytes tell their offsets apart.
std::string Pattern(size_t size)
{
    // The byte at i is (i * 7 + i / 251) & 0xFF. The i / 251 term shifts the pattern, so the byte
    // at 65536 is 5 while the byte at 0 is 0. That lets the wrap test tell a block written at the
    // wrong offset from the right one.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Each test starts from a rig freshly reset to USB framing, an empty captured log and a selected
// device. The helpers build the settings and then query what the simulated device received.
class DownloadTest : public testing::Test {
protected:
    // A run of a binary file of size bytes, over USB unless serial.
    bool Run(size_t size, bool serial = false, bool chinese = false)
    {
        // Kept so that tests can compare the device's flash with exactly the bytes that were
        // written to the file.
        image = Pattern(size);
        return RunFile(fwtest::WriteTempFile("run.bin", image), serial, chinese);
    }
    bool RunFile(const std::string &path, bool serial = false, bool chinese = false)
    {
        // The settings are zero-initialised so that fields not set here, such as the stop flag,
        // stay empty. deviceName is a fixed array filled by snprintf, which cuts the name to fit.
        DownloadSettings settings = {};
        settings.transport = serial ? &fwtest::kSerialTransport : &fwtest::kUsbTransport;
        settings.deviceSelected = deviceSelected;
        snprintf(settings.deviceName, sizeof settings.deviceName, "%s", serial ? "COM7" : "\\\\.\\IAP0");
        settings.baud = 115200;
        settings.filePath = path;
        // The captured log object receives every line the run writes; chinese selects the message
        // language.
        return RunIapDownload(settings, captured.log(chinese));
    }
    // The program or verify packets the device received, in order.
    std::vector<Bytes> Packets(uint8_t command) const
    {
        // Packets are matched on their first byte, the command. Empty packets are skipped so that
        // p[0] is never read out of range.
        std::vector<Bytes> found;
        for (const Bytes &p : rig.device.packets)
            if (!p.empty() && p[0] == command)
                found.push_back(p);
        return found;
    }

    // reset returns the one global rig, so a later fwtest::reset(IapInterface::Serial) in a test
    // refreshes the object this reference already names.
    fwtest::Rig &rig = fwtest::reset(IapInterface::Usb);
    // Copied into the settings on each run, so a test clears it before calling Run.
    bool deviceSelected = true;
    std::string image;
    CapturedLog captured;
};

TEST_F(DownloadTest, UsbRunProgramsAndVerifiesTheImage)
{
    // 1001 bytes are padded to 1004, a whole number of 4-byte words. The "Read length is 1004
    // bytes" line below reflects this.
    ASSERT_TRUE(Run(1001));
    // The one place the English transcript is written out; the other tests build it.
    EXPECT_EQ(captured.text(),
              Lines({"\r\n****Begin to download by USB: ", "1.Read target file>>", "  Read length is 1004 bytes",
                     "2.Open the interface>>", "    Succeed to open \\\\.\\IAP0", "3.Erase flash", "  Succeed",
                     "4.Write Flash", "  Succeed", "5.Verify", "  Succeed", "6.Set end flag", "  Succeed",
                     "7.Close the interface>>", "   The interface is closed", "****Succeed to IAP download"}));
    // The same run is checked against the transcript built from the message table, which shows
    // that the table and the literal lines agree.
    EXPECT_EQ(captured.text(), fwtest::SucceededRun(IapInterface::Usb, 1004, "\\\\.\\IAP0"));
    const std::vector<Bytes> &all = rig.device.packets;
    // One packet before and one after the blocks, with 17 program and 17 verify blocks in between.
    // 1004 bytes at 60 per block gives 16 full blocks (960 bytes) and one of 44.
    ASSERT_EQ(all.size(), 1u + 17 + 17 + 1);
    EXPECT_EQ(all.front(), (Bytes{0x81, 0x02, 0x00, 0x00}));
    EXPECT_EQ(all.back(), (Bytes{0x83, 0x02, 0x00, 0x00}));
    for (uint8_t command : {McuIAP_PROGRAM, McuIAP_VERIFY}) {
        std::vector<Bytes> blocks = Packets(command);
        ASSERT_EQ(blocks.size(), 17u);
        // A full block is a 4-byte header (command, length, address low byte, address high byte)
        // followed by 60 data bytes.
        EXPECT_EQ(blocks[0].size(), 64u);
        // The 17th block: 44 bytes (1001 padded to 1004) at offset 960 = 0x3C0.
        EXPECT_EQ(Bytes(blocks[16].begin(), blocks[16].begin() + 4), (Bytes{command, 44, 0xC0, 0x03}));
        EXPECT_EQ(blocks[16].size(), 48u);
    }
    std::string flash(rig.device.flash.begin(), rig.device.flash.begin() + 1004);
    // The three padding bytes reach flash as zeros.
    EXPECT_EQ(flash, image + std::string(3, '\0'));
    EXPECT_TRUE(rig.device.ended);
    // The interface is closed exactly once.
    EXPECT_EQ(rig.closes, 1);
}

TEST_F(DownloadTest, OffsetsWrapAfter64KiB)
{
    // 70000 bytes need 1167 blocks: 1166 full blocks of 60 and one of 40.
    ASSERT_TRUE(Run(70000));
    std::vector<Bytes> blocks = Packets(McuIAP_PROGRAM);
    ASSERT_EQ(blocks.size(), 1167u);
    // Block 1093 starts at image offset 65580 and carries address 44.
    EXPECT_EQ(blocks[1093][2], 44);
    EXPECT_EQ(blocks[1093][3], 0);
    EXPECT_EQ(0, memcmp(&blocks[1093][4], image.data() + 65580, 60));
    // Despite the wrapped addresses, flash still holds the whole image in order.
    EXPECT_EQ(std::string(rig.device.flash.begin(), rig.device.flash.begin() + 70000), image);
}

TEST_F(DownloadTest, SerialRunFramesEveryPacket)
{
    // This resets the same global rig the fixture's reference names, now with serial framing.
    fwtest::reset(IapInterface::Serial);
    // 120 bytes make exactly two 60-byte blocks, so there are 1 + 2 + 2 + 1 writes.
    ASSERT_TRUE(Run(120, true));
    ASSERT_EQ(rig.writes.size(), 1u + 2 + 2 + 1);
    // A frame is 0x57 0xAB, the payload, then a one-byte sum of the payload. Here 0x81 + 0x02 =
    // 0x83.
    EXPECT_EQ(rig.writes.front(), (Bytes{0x57, 0xAB, 0x81, 0x02, 0x00, 0x00, 0x83}));
    // 0x83 + 0x02 = 0x85.
    EXPECT_EQ(rig.writes.back(), (Bytes{0x57, 0xAB, 0x83, 0x02, 0x00, 0x00, 0x85}));
    // 64 payload bytes framed: 67 bytes, checksum over the payload only.
    const Bytes &second = rig.writes[2];
    ASSERT_EQ(second.size(), 67u);
    uint8_t sum = 0;
    // Bytes 2 to 65 are the 64-byte payload; the two header bytes are not included in the sum.
    for (size_t i = 2; i < 66; ++i)
        sum = uint8_t(sum + second[i]);
    EXPECT_EQ(second[66], sum);
    // Payload byte 2 is the low address byte, which is 60 for the block that starts at offset 60.
    EXPECT_EQ(second[4], 60);  // address of the second block
    // Every serial write is preceded by a purge of the port.
    EXPECT_EQ(rig.purges, 6);
    EXPECT_NE(captured.text().find("\r\n****Begin to download by serial port: \r\n"), std::string::npos);
    EXPECT_EQ(std::string(rig.device.flash.begin(), rig.device.flash.begin() + 120), image);
}

TEST_F(DownloadTest, BlockStatusEndsTheRunButStillEndsAndCloses)
{
    // Counted from zero, so the fourth program packet gets a failing status; that is why exactly
    // four program packets are expected.
    rig.device.failProgramAt = 3;
    ASSERT_FALSE(Run(1004));
    std::string log = captured.text();
    // Step 5 is missing because verifying is skipped after a failed write. Steps 6 and 7 still
    // run.
    std::string tail = Lines({"4.Write Flash", "  Error :Status code[1.0]", "  Failed", "6.Set end flag", "  Succeed",
                              "7.Close the interface>>", "   The interface is closed", kRunFailed});
    // Keeps substr in range when the log is shorter than the expected tail.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(Packets(McuIAP_PROGRAM).size(), 4u);
    EXPECT_TRUE(Packets(McuIAP_VERIFY).empty());
    EXPECT_TRUE(rig.device.ended);
}

TEST_F(DownloadTest, InterfaceThatCannotBeOpened)
{
    // Open returns a null port. Steps 3 to 5 are skipped, and step 6 tries to write to the null
    // port and fails.
    rig.openFails = true;
    ASSERT_FALSE(Run(8));
    EXPECT_EQ(captured.text(),
              Lines({"\r\n****Begin to download by USB: ", "1.Read target file>>", "  Read length is 8 bytes",
                     "2.Open the interface>>", "    Failed to open \\\\.\\IAP0", "6.Set end flag",
                     "    Failed to write data by USB", "  McuIAP_END send data failure", "  Failed",
                     "7.Close the interface>>", kRunFailed}));
    // Nothing was opened, so Close is never called, and no packet reaches the device.
    EXPECT_EQ(rig.closes, 0);
    EXPECT_TRUE(rig.device.packets.empty());
}

TEST_F(DownloadTest, NoDeviceSelectedOnTheSerialLine)
{
    fwtest::reset(IapInterface::Serial);
    deviceSelected = false;
    ASSERT_FALSE(Run(8, true));
    // Checked line by line because one line carries system error text whose wording is not fixed.
    const std::vector<std::string> &lines = captured.lines;
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[4], "    Not choose target device\r\n");
    EXPECT_EQ(lines[5], "6.Set end flag\r\n");
    // The system's own words for the failed write come first.
    EXPECT_EQ(lines[6].rfind("WriteFile:Last Err(", 0), 0u) << lines[6];
    std::string tail;
    for (size_t i = 7; i < lines.size(); ++i)
        tail += lines[i];
    EXPECT_EQ(tail, Lines({"    Failde to write data by serial port", "  McuIAP_END send data failure", "  Failed",
                           "7.Close the interface>>", kRunFailed}));
    // With no device chosen, the port is never opened.
    EXPECT_TRUE(rig.opened.empty());
}

TEST_F(DownloadTest, UnreadableFileStopsBeforeTheInterface)
{
    // An end record whose checksum has only one digit. The ".hex" name sends it to the hex parser,
    // so step 1 fails and the interface is never opened.
    ASSERT_FALSE(RunFile(fwtest::WriteTempFile("broken.hex", ":00000001F\r\n")));
    EXPECT_EQ(captured.text(),
              Lines({"\r\n****Begin to download by USB: ", "1.Read target file>>", "    The hex file is invalid",
                     "  Failed to read target file", "6.Set end flag", "    Failed to write data by USB",
                     "  McuIAP_END send data failure", "  Failed", "7.Close the interface>>", kRunFailed}));
    EXPECT_TRUE(rig.opened.empty());
}

TEST_F(DownloadTest, EraseFailures)
{
    const struct {
        const char *name;
        void (*setup)(fwtest::Rig &);
        const char *lines;
    } cases[] = {
        {"status", [](fwtest::Rig &r) { r.device.failErase = true; r.device.failStatus[0] = 0x0A; },
         "  McuIAP_ERASE failure.[A.0].\r\n"},
        {"no reply", [](fwtest::Rig &r) { r.device.replyLength = 0; },
         "    Error: return length of USB option(0-2)\r\n  McuIAP_ERASE read status failure.[0>2B].\r\n"},
        {"short reply", [](fwtest::Rig &r) { r.device.replyLength = 1; },
         "    Error: return length of USB option(1-2)\r\n  McuIAP_ERASE read status failure.[0>2B].\r\n"},
        {"write short", [](fwtest::Rig &r) { r.shortWrite = 3; },
         "    Write data timeout by USB.(3-4) \r\n  McuIAP_ERASE send data failure.[0>2B].\r\n"},
        {"write error", [](fwtest::Rig &r) { r.writeFails = true; },
         "    Failed to write data by USB\r\n  McuIAP_ERASE send data failure.[0>2B].\r\n"},
    };
    // The fixture outlives the loop, so each case resets the rig and clears the captured lines
    // before it runs.
    for (const auto &c : cases) {
        fwtest::reset(IapInterface::Usb);
        captured.lines.clear();
        c.setup(rig);
        // A 4-byte image, so each case fails at the erase step before any block is sent.
        EXPECT_FALSE(Run(4)) << c.name;
        std::string expected = std::string("3.Erase flash\r\n") + c.lines + "  Failed\r\n6.Set end flag\r\n";
        // A substring search, because only the step 3 part of the transcript differs between
        // cases.
        EXPECT_NE(captured.text().find(expected), std::string::npos) << c.name << "\n" << captured.text();
        EXPECT_EQ(captured.lines.back(), std::string(kRunFailed) + "\r\n") << c.name;
        // In every case the port was opened, so it is closed once.
        EXPECT_EQ(rig.closes, 1) << c.name;
    }
}

TEST_F(DownloadTest, BlockReadFailuresNameTheBlock)
{
    fwtest::reset(IapInterface::Serial);
    // Each status reply is one byte where the run expects two, so the first block's status read
    // fails.
    rig.device.replyLength = 1;
    uint8_t block[8] = {};
    // The link pairs the transport with the port its Open handed out.
    IapLink link = {&fwtest::kSerialTransport, fwtest::kSerialTransport.open("COM1", 9600)};
    EXPECT_FALSE(WriteImageBlocks(link, captured.log(), McuIAP_PROGRAM, 0, block, 8));
    EXPECT_EQ(captured.text(), Lines({"    Error: return length of serial port option(1-2)",
                                      "  Read status failure.[0>8B]."}));
    // With a zero-length image there is no block to send, and the call reports success.
    EXPECT_TRUE(WriteImageBlocks(link, captured.log(), McuIAP_PROGRAM, 0, block, 0));
}

TEST_F(DownloadTest, SerialShortWriteCountsTheFrame)
{
    fwtest::reset(IapInterface::Serial);
    rig.shortWrite = 5;
    // The 4-byte payload framed for serial is 7 bytes on the wire, but the transport reports only
    // 5.
    uint8_t payload[4] = {McuIAP_ERASE, 2, 0, 0};
    uint32_t length = 4;
    IapLink link = {&fwtest::kSerialTransport, fwtest::kSerialTransport.open("COM1", 9600)};
    EXPECT_FALSE(SendIapPacket(link, captured.log(), payload, &length));
    // length comes back holding the count the transport reported, and the log sets it against the
    // payload's 4 bytes.
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(captured.text(), "    Write data timeout by serial port(5-4)\r\n");
}

TEST_F(DownloadTest, ChineseRunLogsChineseSteps)
{
    // 16 bytes need no padding, and a successful run writes 16 lines.
    ASSERT_TRUE(Run(16, false, true));
    ASSERT_EQ(captured.lines.size(), 16u);
    EXPECT_EQ(captured.lines[2], u8"  已读取下载数据16字节\r\n");
    EXPECT_EQ(captured.lines[15], u8"****IAP下载成功\r\n");
}

// Set by the progress callback below once the pass of stopCommand reaches stopAt bytes.
std::atomic<bool> g_stop{false};
// Globals, because StopPartWay is a plain function whose context argument is not used.
uint8_t g_stopCommand = 0;
uint32_t g_stopAt = 0;

// The arguments are the context, the current pass's command, the bytes done so far and one further
// value that is ignored. The callback only sets g_stop; the run itself must notice the flag.
void StopPartWay(void *, uint8_t command, uint32_t done, uint32_t)
{
    if (command == g_stopCommand && done >= g_stopAt)
        g_stop = true;
}

// The 300-byte image is 5 blocks. When a stop lands between the erase and a full verify, the end
// flag is never sent. A stop before the erase still sends it, and a stop after the last verify
// block still succeeds.
TEST_F(DownloadTest, AStoppedRunNeverStartsAnIncompleteImage)
{
    struct Case {
        const char *name;
        bool stopFirst;        // stopped before the run starts
        uint8_t command;       // else stopped in this pass...
        uint32_t at;           // ...once this many bytes are through
        size_t programPackets;
        bool ended, erased, verified, succeeded;
    } cases[] = {
        {"before the erase", true, 0, 0, 0, true, false, false, false},
        {"while programming", false, McuIAP_PROGRAM, 120, 2, false, true, false, false},
        {"while verifying", false, McuIAP_VERIFY, 60, 5, false, true, false, false},
        {"after the last verify block", false, McuIAP_VERIFY, 300, 5, true, true, true, true},
    };
    for (const Case &c : cases) {
        fwtest::reset(IapInterface::Usb);
        // A fresh log for each case, since the log handed to the run points at this object.
        captured = CapturedLog();
        g_stop = c.stopFirst;
        g_stopCommand = c.command;
        g_stopAt = c.at;
        const std::string path = fwtest::WriteTempFile("stop.bin", Pattern(300));
        DownloadSettings settings = {};
        settings.transport = &fwtest::kUsbTransport;
        settings.deviceSelected = true;
        snprintf(settings.deviceName, sizeof settings.deviceName, "%s", "\\\\.\\IAP0");
        settings.filePath = path;
        // The run polls this flag between steps and blocks.
        settings.stop = &g_stop;
        IapLog log = captured.log();
        // Progress reports from the run go to StopPartWay, which trips the flag part way through.
        log.progress = StopPartWay;
        IapRunState state;
        EXPECT_EQ(RunIapDownload(settings, log, &state), c.succeeded) << c.name;
        // The state reports stopped in every case, including the one that still succeeds.
        EXPECT_TRUE(state.stopped) << c.name;
        EXPECT_EQ(state.erased, c.erased) << c.name;
        EXPECT_EQ(state.verified, c.verified) << c.name;
        EXPECT_EQ(rig.device.ended, c.ended) << c.name;
        EXPECT_EQ(Packets(McuIAP_PROGRAM).size(), c.programPackets) << c.name;
        EXPECT_EQ(rig.closes, 1) << c.name;
    }
    // Clears the flag so that it does not stay set after this test.
    g_stop = false;
}

}  // namespace
