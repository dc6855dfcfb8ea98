// The tool's texts: every Chinese text is the right code page 936 text, and lines are formatted and cut.
#include "firmware.h"
#include "platform.h"
#include "sim_transport.h"

#include <gtest/gtest.h>

#include <string>


namespace {

std::string GbkToUtf8(const std::string &gbk)
{
    std::string utf8;
    return hv::Utf8FromGbk(gbk, utf8) ? utf8 : "<not GBK>";
}

// The Chinese column as it reads, in UTF-8; texts with one form show it here too.
const struct {
    Msg message;
    const char *chinese;
} kChinese[] = {
    {Msg::CantOpenFile, u8"    无法打开下载文件:%s"},
    {Msg::EmptyFile, u8"    空白下载文件%s"},
    {Msg::HexInvalid, u8"    无效的HEX文件"},
    {Msg::FileTooLarge, u8"    下载文件不能超过%d字节"},
    {Msg::BeginUsb, u8"\r\n****开始通过USB接口进行IAP下载:"},
    {Msg::BeginSerial, u8"\r\n****开始通过串口接口进行IAP下载:"},
    {Msg::Step1, u8"1.读取下载文件内容>>"},
    {Msg::Step1Failed, u8"  读下载文件失败"},
    {Msg::Step1Done, u8"  已读取下载数据%d字节"},
    {Msg::Step2, u8"2.打开下载接口>>"},
    {Msg::NoDeviceSelected, u8"    没有选择下载设备"},
    {Msg::OpenFailed, u8"    %s打开失败"},
    {Msg::OpenDone, u8"    %s打开成功"},
    {Msg::Step3, u8"3.擦除FLASH>>"},
    {Msg::Step4, u8"4.写FLASH>>"},
    {Msg::Step5, u8"5.下载检验>>"},
    {Msg::Step6, u8"6.下载结束>>"},
    {Msg::Step7, u8"7.关闭下载接口>>"},
    {Msg::Closed, u8"    已关闭"},
    {Msg::StepSucceeded, u8"  成功"},
    {Msg::StepFailed, u8"  失败"},
    {Msg::AllDone, u8"****IAP下载成功"},
    {Msg::RunFailed, u8"****IAP下载失败!\r\n   1.检查通讯接口以及连线是否正确;\r\n    2.MCU内有没有烧入IAP程序;\r\n    3.MCU有没有进入到IAP下载模式;"},
    {Msg::BlockNotSent, u8"    发送命令包失败.[%X>%dB]"},
    {Msg::BlockStatus, u8"  状态码返回错误.[%X.%X]"},
    {Msg::UsbWriteFailed, u8"    USB写数据失败"},
    {Msg::UsbWriteShort, u8"    USB写超时.(%d-%d) "},
    {Msg::SerialWriteFailed, u8"    串口写失败"},
    {Msg::SerialWriteShort, u8"    串口写超时(%d-%d)"},
    {Msg::UsbReadFailed, u8"    USB读失败"},
    {Msg::UsbReadShort, u8"    USB读操作返回长度错误(%d-%d)"},
    {Msg::SerialReadFailed, u8"    串口读失败"},
    {Msg::SerialReadShort, u8"    串口读操作返回长度错误(%d-%d)"},
    {Msg::EraseSendFailed, u8"  McuIAP_ERASE send data failure.[%X>%dB]."},
    {Msg::EraseReadFailed, u8"  McuIAP_ERASE read status failure.[%X>%dB]."},
    {Msg::EraseFailed, u8"  McuIAP_ERASE failure.[%X.%X]."},
    {Msg::EndSendFailed, u8"  McuIAP_END send data failure"},
    {Msg::ReadStatusFailed, u8"  Read status failure.[%X>%dB]."},
    {Msg::LastError, u8"%s:Last Err(%x)%s"},
    {Msg::NoDeviceToProgram, u8"请先选择下载设备或者当前没有找到下载设备"},
    {Msg::NoFileNamed, u8"下载失败!请先选择下载文件"},
    {Msg::FileDialogCancelled, u8"选择发送文件出错"},
    {Msg::UsbDevicesFound, u8"已查找到%d个USB设备"},
    {Msg::NoUsbDevice, u8"未找到USB设备，请检查MCU是否已下载IAP代码，以及MCU是否已进入IAP模式"},
    {Msg::PortsFound, u8"已查找到%d个串口"},
    {Msg::LabelInterface, u8"下载接口:"},
    {Msg::LabelFile, u8"下载文件:"},
    {Msg::LabelLanguage, u8"界面语言:"},
    {Msg::LabelDevices, u8"设备列表:"},
    {Msg::LabelBaud, u8"波特率:"},
    {Msg::ButtonSearch, u8"1.查找设备"},
    {Msg::ButtonSelectFile, u8"2.指定下载文件"},
    {Msg::ButtonProgram, u8"3.程序下载"},
    {Msg::ButtonClear, u8"清空记录"},
    {Msg::Caption, u8"MCUIAPDlTool_V1.10"},
    {Msg::InterfaceUsb, u8"USB"},
    {Msg::InterfaceSerial, u8"串口"},
    {Msg::UsbDeviceEntry, u8"%d号设备"},
    {Msg::FileDialogTitle, u8"选择下载文件"},
    {Msg::LanguageChinese, u8"中文"},
    {Msg::LanguageEnglish, u8"English"},
};

TEST(MessageText, ChineseTextsAreTheirGbkForm)
{
    static_assert(sizeof kChinese / sizeof kChinese[0] == size_t(Msg::Count), "every message");
    for (const auto &c : kChinese)
        EXPECT_EQ(GbkToUtf8(MessageText(c.message, true)), std::string(c.chinese)) << int(c.message);
}

TEST(MessageText, EnglishTextsAreAscii)
{
    for (int i = 0; i < int(Msg::Count); ++i) {
        std::string text = MessageText(Msg(i), false);
        bool ascii = true;
        for (unsigned char ch : text)
            ascii = ascii && ch < 0x80;
        // The language list names Chinese in Chinese in both languages.
        EXPECT_TRUE(ascii || Msg(i) == Msg::LanguageChinese) << i << ": " << text;
    }
}

TEST(LogMessage, FormatsArgumentsAndEndsTheLine)
{
    fwtest::CapturedLog captured;
    LogMessage(captured.log(), Msg::BlockNotSent, 65580u, 60);
    LogMessage(captured.log(), Msg::BlockStatus, 1u, 0u);
    LogMessage(captured.log(), Msg::OpenFailed, "%s%n%d");
    ASSERT_EQ(captured.lines.size(), 3u);
    EXPECT_EQ(captured.lines[0], "    Failed to send cmd.[1002C>60B]\r\n");
    EXPECT_EQ(captured.lines[1], "  Error :Status code[1.0]\r\n");
    // Outside text is an argument, never a format.
    EXPECT_EQ(captured.lines[2], "    Failed to open %s%n%d\r\n");
}

TEST(LogMessage, LongTextIsCutAndStillEndsTheLine)
{
    fwtest::CapturedLog captured;
    std::string path(20000, 'p');
    LogMessage(captured.log(), Msg::CantOpenFile, path.c_str());
    ASSERT_EQ(captured.lines.size(), 1u);
    const std::string &line = captured.lines[0];
    EXPECT_EQ(line.size(), kLogFormatSize - 1);
    EXPECT_EQ(line.substr(line.size() - 3), "p\r\n");
}

}  // namespace
