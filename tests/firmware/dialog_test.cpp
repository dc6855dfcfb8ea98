// The download dialog in-process under Wine: texts read back as UTF-16, searches, runs over the
// simulated CH375 devices, device events, the log pane and closing.
#include "ch375_sim.h"
#include "download_dialog.h"
#include "dialog_fixture.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using dialogtest::DialogTest;
using dialogtest::Count;
using dialogtest::W;
using dialogtest::WindowText;

// The nine labelled controls, in the same order as the English and Chinese text tables below,
// which the loops walk in step.
const int kStaticTexts[] = {IDC_LABEL_INTERFACE, IDC_LABEL_FILE,  IDC_LABEL_LANGUAGE,
                            IDC_LABEL_DEVICES,   IDC_LABEL_BAUD,  IDC_SEARCH,
                            IDC_SELECT_FILE,     IDC_PROGRAM,     IDC_CLEAR};

TEST_F(DialogTest, OpensInEnglishWithTheLogEmpty)
{
    // The point of the wide texts: this system's ANSI code page is not the Chinese one.
    ASSERT_NE(GetACP(), 936u);
    EXPECT_EQ(Text(IDC_LOG), L"");
    EXPECT_EQ(Items(IDC_LANGUAGE_LIST), (std::vector<std::wstring>{W(u8"中文"), L"English"}));
    // English is entry 1 of the language list and is chosen at start on this non-Chinese system.
    EXPECT_EQ(Selected(IDC_LANGUAGE_LIST), 1);
    const wchar_t *english[] = {L"DlInter:", L"TarFile:", L"UILangu:", L"DevList:", L"Baud:",
                                L"1.Search Dev", L"2.Select File", L"3.Program", L"Clear"};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(Text(kStaticTexts[i]), english[i]) << kStaticTexts[i];
    EXPECT_EQ(WindowText(dialog), L"MCUIAPDlTool_V1.10");
    EXPECT_EQ(Items(IDC_INTERFACE_LIST), (std::vector<std::wstring>{L"USB", L"SER PORT"}));
    EXPECT_EQ(Selected(IDC_INTERFACE_LIST), 0);
    // Interface entry 0, USB, is chosen, so only the USB device list is shown. The port list, baud
    // list and baud label appear only with interface 1.
    EXPECT_TRUE(Shown(IDC_USB_LIST));
    EXPECT_FALSE(Shown(IDC_PORT_LIST));
    EXPECT_FALSE(Shown(IDC_BAUD_LIST));
    EXPECT_FALSE(Shown(IDC_LABEL_BAUD));
    // Device notification is registered as soon as the dialog exists, before any search.
    EXPECT_TRUE(ch375sim::NotifyRegistered());
    // The first search runs once the dialog is up.
    Pump();
    // No simulated device is attached, so the first search reports none.
    EXPECT_EQ(Text(IDC_LOG), L"Not found USB device,please check MCU is in IAP mode\r\n");
}

TEST_F(DialogTest, ChineseTextsReadBackAsUtf16)
{
    // One device with vendor 0x4348 is attached before the first search runs.
    ch375sim::Attach(0, 0x4348, 0x5537);
    Pump();
    ChooseLanguage(0);
    const char *chinese[] = {u8"下载接口:", u8"下载文件:", u8"界面语言:", u8"设备列表:", u8"波特率:",
                             u8"1.查找设备", u8"2.指定下载文件", u8"3.程序下载", u8"清空记录"};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(Text(kStaticTexts[i]), W(chinese[i])) << kStaticTexts[i];
    EXPECT_EQ(Items(IDC_INTERFACE_LIST), (std::vector<std::wstring>{L"USB", W(u8"串口")}));
    EXPECT_EQ(Selected(IDC_INTERFACE_LIST), 0);
    // Switching the language empties the log.
    EXPECT_EQ(Text(IDC_LOG), L"");
    // The search line and the device entry both follow the chosen language, and the device is
    // numbered from 0.
    Click(IDC_SEARCH);
    EXPECT_EQ(Text(IDC_LOG), W(u8"已查找到1个USB设备\r\n"));
    EXPECT_EQ(Items(IDC_USB_LIST), (std::vector<std::wstring>{W(u8"0号设备")}));
    ChooseLanguage(1);
    EXPECT_EQ(Text(IDC_PROGRAM), L"3.Program");
}

TEST_F(DialogTest, UsbSearchListsBootLoadersByVendorOrProduct)
{
    ch375sim::Attach(0, 0x1111, 0x2222);  // neither id
    ch375sim::Attach(2, 0x4348, 0x1234);  // the vendor
    ch375sim::Attach(5, 0x0483, 0x55E0);  // the product
    ch375sim::Attach(6, 0x4348, 0x55E0);
    ch375sim::Rename(6, "");              // nothing to open it by
    Pump();
    ClearLog();
    Click(IDC_SEARCH);
    // Only the devices in slots 2 and 5 are listed. The one matching neither id is skipped, and
    // the one in slot 6 has an empty name. The list numbers them 0 and 1, not by slot.
    EXPECT_EQ(Text(IDC_LOG), L"Found 2 USB devices\r\n");
    EXPECT_EQ(Items(IDC_USB_LIST), (std::vector<std::wstring>{L"#0 device", L"#1 device"}));
    EXPECT_EQ(Selected(IDC_USB_LIST), 0);
}

TEST_F(DialogTest, SerialSearchListsTheSystemsPorts)
{
    // COM42 is listed in the registry only while port lives; its destructor deletes the value.
    dialogtest::ScopedSerialPort port("VistrelTest0", "COM42");
    Pump();
    ClearLog();
    ChooseInterface(1);
    EXPECT_TRUE(Shown(IDC_PORT_LIST));
    EXPECT_TRUE(Shown(IDC_BAUD_LIST));
    EXPECT_TRUE(Shown(IDC_LABEL_BAUD));
    EXPECT_FALSE(Shown(IDC_USB_LIST));
    // The baud list offers five rates and starts at 115200.
    EXPECT_EQ(Items(IDC_BAUD_LIST), (std::vector<std::wstring>{L"9600", L"19200", L"57600", L"115200", L"460800"}));
    EXPECT_EQ(Text(IDC_BAUD_LIST), L"115200");
    std::vector<std::wstring> ports = Items(IDC_PORT_LIST);
    EXPECT_NE(std::find(ports.begin(), ports.end(), L"COM42"), ports.end());
    // The count covers every port the system lists, which may be more than COM42.
    EXPECT_EQ(Text(IDC_LOG), L"Found " + std::to_wstring(ports.size()) + L" serial ports\r\n");
    // Back on USB the device text is numbered from 0 again.
    ch375sim::Attach(0, 0x4348, 1);
    // Choosing USB again runs a USB search.
    ChooseInterface(0);
    EXPECT_EQ(Items(IDC_USB_LIST), (std::vector<std::wstring>{L"#0 device"}));
    EXPECT_FALSE(Shown(IDC_PORT_LIST));
}

TEST_F(DialogTest, ProgramNeedsADeviceAndAFile)
{
    Pump();
    ClearLog();
    // Without any device the run is refused with one message. Once a search has found a device,
    // the empty file field is refused with another. In both cases no run starts, so the button
    // stays enabled.
    Click(IDC_PROGRAM);
    EXPECT_EQ(Text(IDC_LOG), L"Please choose a target device or not found any device now\r\n");
    ch375sim::Attach(0, 0x4348, 1);
    Click(IDC_SEARCH);
    ClearLog();
    Click(IDC_PROGRAM);
    EXPECT_EQ(Text(IDC_LOG), L"Failed,please choose a target at first\r\n");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_PROGRAM)));
}

TEST_F(DialogTest, UsbRunProgramsTheDevice)
{
    ch375sim::Attach(0, 0x4348, 0x55E0);
    std::string image = ChooseImage("dialog.hex", 3000, 0x08000000);
    Click(IDC_PROGRAM);
    // The button is disabled for the whole run, and WaitForRun polls for it to come back on.
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_PROGRAM)));
    WaitForRun();
    std::wstring log = Text(IDC_LOG);
    // The whole log must equal the transcript of a successful 3000-byte USB run on this device.
    EXPECT_EQ(log, W(fwtest::SucceededRun(IapInterface::Usb, 3000, ch375sim::Name(0))));
    ch375sim::WithDevice(0, [&](iapsim::Device &d) {
        // The simulator's flash holds the image from its start, even though the HEX file placed it
        // at 0x08000000.
        EXPECT_TRUE(std::string(d.flash.begin(), d.flash.begin() + 3000) == image);
        EXPECT_TRUE(d.ended);
    });
}

TEST_F(DialogTest, BlockStatusFailsTheRunInChinese)
{
    // failProgramAt makes the simulated device report an error status while programming. Step 4
    // fails, yet steps 6 and 7 still run and the download is reported failed.
    ch375sim::Attach(0, 0x4348, 0x55E0).failProgramAt = 1;
    Pump();
    ChooseLanguage(0);
    Click(IDC_SEARCH);
    ChooseImage("dialog-fail.hex", 200);
    std::wstring log = RunToEnd();
    EXPECT_NE(log.find(W(u8"4.写FLASH>>\r\n  状态码返回错误.[1.0]\r\n  失败\r\n6.下载结束>>\r\n  成功\r\n"
                         u8"7.关闭下载接口>>\r\n    已关闭\r\n****IAP下载失败!\r\n")),
              std::wstring::npos)
        << log.size();
}

TEST_F(DialogTest, FileNamesOutsideTheAnsiCodePageOpenAndReadAsTheyAre)
{
    ch375sim::Attach(0, 0x4348, 0x55E0);
    Pump();
    ChooseLanguage(0);
    Click(IDC_SEARCH);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The folder name contains characters outside this system's ANSI code page.
    const std::wstring folder = std::wstring(temp) + L"\u56fa\u4ef6\u03a9";
    CreateDirectoryW(folder.c_str(), nullptr);
    // A missing file is made under its own name, which the Chinese line carries unchanged.
    const std::wstring missing = folder + L"\\\u7f3a.hex";
    DeleteFileW(missing.c_str());
    // The path is set through the wide API, because SetText goes through the ANSI one and could
    // not carry these characters.
    SetWindowTextW(Item(IDC_FILE), missing.c_str());
    ClearLog();
    std::wstring log = RunToEnd();
    // The empty-file line must carry the path unchanged, here compared through its UTF-8 form.
    EXPECT_NE(log.find(W(fwtest::TranscriptLine(true, Msg::EmptyFile, dialogtest::Narrow(missing).c_str()))),
              std::wstring::npos)
        << dialogtest::Narrow(log);
    // The run has created the missing file under its wide name.
    EXPECT_NE(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    // An image under such a name programs the device.
    std::string image;
    const std::wstring named = folder + L"\\\u6620\u50cf.hex";
    // WriteHexFile writes under a plain temp name, and the move gives the image the wide name.
    ASSERT_TRUE(MoveFileExW(W(dialogtest::WriteHexFile("dialog-wide.hex", 500, 0, &image)).c_str(), named.c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    SetWindowTextW(Item(IDC_FILE), named.c_str());
    ClearLog();
    log = RunToEnd();
    EXPECT_NE(log.find(W(fwtest::TranscriptLine(true, Msg::AllDone))), std::wstring::npos) << dialogtest::Narrow(log);
    ch375sim::WithDevice(0, [&](iapsim::Device &d) {
        EXPECT_TRUE(std::string(d.flash.begin(), d.flash.begin() + 500) == image);
    });
    DeleteFileW(missing.c_str());
    DeleteFileW(named.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(DialogTest, DeviceEventsSearchAtOnceOrAfterTheRun)
{
    ch375sim::Attach(0, 0x4348, 0x55E0);
    Pump();
    ClearLog();
    const std::wstring found = L"Found 1 USB devices\r\n";
    // Idle: arrival and removal search, other events and the serial interface do not.
    for (unsigned long event : {3ul, 0ul, 1ul, 2ul}) {
        ch375sim::Notify(event);
        Pump();
    }
    EXPECT_EQ(Count(Text(IDC_LOG), found), 2u);
    // During a run any number of events make one search, after the run.
    ChooseImage("dialog-events.hex", 64);
    // Held transfers keep the run going while the events arrive.
    ch375sim::HoldTransfers(true);
    Click(IDC_PROGRAM);
    for (int i = 0; i < 3; ++i)
        ch375sim::Notify(3);
    Pump();
    // No search happens while the run is in progress.
    EXPECT_EQ(Count(Text(IDC_LOG), found), 0u);
    ch375sim::HoldTransfers(false);
    WaitForRun();
    Pump();
    std::wstring log = Text(IDC_LOG);
    EXPECT_EQ(Count(log, found), 1u) << log.size();
    // The single deferred search comes after the success line.
    EXPECT_GT(log.find(found), log.find(L"****Succeed to IAP download"));
}

TEST_F(DialogTest, NoInterfaceWhenTheDeviceIsGone)
{
    ch375sim::Attach(0, 0x4348, 0x55E0);
    ChooseImage("dialog-gone.hex", 64);
    // The name is read before Detach because the expected failure line contains it.
    std::string name = ch375sim::Name(0);
    ch375sim::Detach(0);
    // After the open fails, step 6 still tries to send the end flag over USB and fails, and step 7
    // logs no closed line.
    EXPECT_NE(RunToEnd().find(L"2.Open the interface>>\r\n    Failed to open " + W(name) +
                             L"\r\n6.Set end flag\r\n    Failed to write data by USB\r\n"
                             L"  McuIAP_END send data failure\r\n  Failed\r\n7.Close the interface>>\r\n****Failed"),
              std::wstring::npos)
        << dialogtest::Narrow(Text(IDC_LOG));
}

TEST_F(DialogTest, LongLinesAreCutInThePane)
{
    Pump();
    ClearLog();
    std::string path(600, 'x');
    // A 600-character line appears in the pane as its first 510 characters followed by a bare line
    // feed.
    LogLine("%s", path.c_str());
    EXPECT_EQ(Text(IDC_LOG), std::wstring(510, L'x') + L"\n");
}

TEST_F(DialogTest, CloseBoxEndsTheTool)
{
    Pump();
    // Handling IDCANCEL destroys the dialog, drops the notification registration and posts the
    // quit message before SendMessageW returns.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(ch375sim::NotifyRegistered());
    EXPECT_TRUE(Pump());  // the quit message: the program's loop ends too
}

// The threads of this process now.
size_t ThreadCount()
{
    // The snapshot lists the threads of every process, so the loop keeps only those owned by this
    // one.
    hv::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

TEST_F(DialogTest, DestroyedDuringARunItStopsTheRunAndLeavesNoThread)
{
    ch375sim::Attach(0, 0x4348, 0x55E0);
    const std::string image = ChooseImage("dialog-close.hex", 60000);
    ASSERT_TRUE(ch375sim::NotifyRegistered());
    // The count is taken before the run, so the count after destruction shows any thread the run
    // left behind.
    const size_t threads = ThreadCount();
    ch375sim::HoldTransfers(true);
    Click(IDC_PROGRAM);
    // The held transfer goes on once the window is on its way out.
    std::thread release([] {
        Sleep(100);
        ch375sim::HoldTransfers(false);
    });
    DestroyWindow(dialog);
    release.join();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(ch375sim::NotifyRegistered());
    EXPECT_EQ(ThreadCount(), threads);
    ch375sim::WithDevice(0, [&](iapsim::Device &d) {
        // Stopped before the erase the board keeps its firmware and leaves the boot loader;
        // after it, the incomplete image is never started.
        EXPECT_FALSE(d.erased && d.ended);
        // The run is cut short, so the programmed end stays below the 60000-byte image.
        EXPECT_LT(d.programmedEnd, image.size());
    });
}

TEST(DownloadResource, TemplateIsChineseInItsOwnLanguage)
{
    // Resource type 5 is RT_DIALOG. The template is looked up under the Simplified Chinese
    // language id, not the default one.
    HRSRC found = FindResourceExW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(IDD_DOWNLOAD),
                                  MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    ASSERT_NE(found, nullptr);
    const wchar_t *bytes = static_cast<const wchar_t *>(LockResource(LoadResource(nullptr, found)));
    // Dialog templates store their texts as UTF-16, so the raw body, sized in bytes, is read as
    // wchar_t and searched as wide text.
    std::wstring body(bytes, SizeofResource(nullptr, found) / sizeof(wchar_t));
    for (const char *text : {u8"3.程序下载", u8"下载接口:", u8"2.指定下载文件", u8"Fixedsys", u8"MCUIAPDlTool_V1.10"})
        EXPECT_NE(body.find(W(text)), std::wstring::npos) << text;
}

}  // namespace
