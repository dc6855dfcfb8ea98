// The real dialog downloading over COM ports that are pseudo-terminals served by the native
// boot-loader simulator (set up by com_fixture.sh; VISTREL_IAP_STATE names its folder).
#include "dialog_fixture.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using dialogtest::Narrow;
using dialogtest::W;

// The fixture's folder as Wine shows the Linux file system.
std::string StatePath(const char *name)
{
    const char *state = getenv("VISTREL_IAP_STATE");
    std::string path = std::string("Z:") + (state ? state : "/nonexistent") + "/" + name;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ComTest : public dialogtest::DialogTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("VISTREL_IAP_STATE"), nullptr) << "run through CTest, which sets up the ports";
        DialogTest::SetUp();
    }
    // Runs the image over port, chosen in the serial port list; returns the log.
    std::wstring Run(const char *port)
    {
        Pump();
        ChooseInterface(1);
        SendMessageA(Item(IDC_PORT_LIST), CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(port));
        SetText(IDC_FILE, StatePath("image.hex"));
        ClearLog();
        return RunToEnd();
    }
};

TEST_F(ComTest, HexImageReachesTheSimulatorsFlash)
{
    dialogtest::ScopedSerialPort listed("VistrelIap33", "COM33");
    std::wstring log = Run("COM33");
    EXPECT_EQ(log, W(fwtest::SucceededRun(IapInterface::Serial, 20000, "COM33"))) << Narrow(log);
    // The simulator writes its flash when the end packet arrives.
    std::string flash, image = ReadFile(StatePath("flat.bin"));
    for (int i = 0; i < 200 && flash.size() != image.size(); ++i) {
        Sleep(10);
        flash = ReadFile(StatePath("flash.bin"));
    }
    ASSERT_EQ(image.size(), 20000u);
    EXPECT_TRUE(flash == image);
}

TEST_F(ComTest, BlockStatusFromTheDevice)
{
    dialogtest::ScopedSerialPort listed("VistrelIap34", "COM34");
    std::wstring log = Run("COM34");
    EXPECT_NE(log.find(L"4.Write Flash\r\n  Error :Status code[1.0]\r\n  Failed\r\n6.Set end flag\r\n  Succeed\r\n"
                       L"7.Close the interface>>\r\n   The interface is closed\r\n****Failed to IAP download!\r\n"),
              std::wstring::npos)
        << Narrow(log);
}

TEST_F(ComTest, PortThatCannotBeOpened)
{
    dialogtest::ScopedSerialPort listed("VistrelIap99", "COM99");
    std::wstring log = Run("COM99");
    EXPECT_NE(log.find(L"2.Open the interface>>\r\n    Failed to open COM99\r\n6.Set end flag\r\nWriteFile:Last Err(6)"),
              std::wstring::npos)
        << Narrow(log);
    EXPECT_NE(log.find(L"    Failde to write data by serial port\r\n  McuIAP_END send data failure\r\n  Failed\r\n"
                       L"7.Close the interface>>\r\n****Failed to IAP download!\r\n"),
              std::wstring::npos)
        << Narrow(log);
}

}  // namespace
