// The tool's texts in English and Chinese; the Chinese ones are code page 936 (GBK) bytes.
#include "firmware.h"

namespace {

struct Texts {
    const char *english;
    const char *chinese;
};

// In the order of Msg.
const Texts kTexts[] = {
    {"    Can`t open target file:%s",
     "    \xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe:%s"},  // CantOpenFile:     无法打开下载文件:%s
    {"    The targer file if invalid:%s",
     "    \xbf\xd5\xb0\xd7\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe%s"},  // EmptyFile:     空白下载文件%s
    {"    The hex file is invalid",
     "    \xce\xde\xd0\xa7\xb5\xc4HEX\xce\xc4\xbc\xfe"},  // HexInvalid:     无效的HEX文件
    {"    The target file can`t over %d bytes",
     "    \xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xb2\xbb\xc4\xdc\xb3\xac\xb9\xfd%d\xd7\xd6\xbd\xda"},  // FileTooLarge:     下载文件不能超过%d字节
    {"\r\n****Begin to download by USB: ",
     "\r\n****\xbf\xaa\xca\xbc\xcd\xa8\xb9\xfdUSB\xbd\xd3\xbf\xda\xbd\xf8\xd0\xd0IAP\xcf\xc2\xd4\xd8:"},  // BeginUsb: \r\n****开始通过USB接口进行IAP下载:
    {"\r\n****Begin to download by serial port: ",
     "\r\n****\xbf\xaa\xca\xbc\xcd\xa8\xb9\xfd\xb4\xae\xbf\xda\xbd\xd3\xbf\xda\xbd\xf8\xd0\xd0IAP\xcf\xc2\xd4\xd8:"},  // BeginSerial: \r\n****开始通过串口接口进行IAP下载:
    {"1.Read target file>>",
     "1.\xb6\xc1\xc8\xa1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xc4\xda\xc8\xdd>>"},  // Step1: 1.读取下载文件内容>>
    {"  Failed to read target file",
     "  \xb6\xc1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc"},  // Step1Failed:   读下载文件失败
    {"  Read length is %d bytes",
     "  \xd2\xd1\xb6\xc1\xc8\xa1\xcf\xc2\xd4\xd8\xca\xfd\xbe\xdd%d\xd7\xd6\xbd\xda"},  // Step1Done:   已读取下载数据%d字节
    {"2.Open the interface>>",
     "2.\xb4\xf2\xbf\xaa\xcf\xc2\xd4\xd8\xbd\xd3\xbf\xda>>"},  // Step2: 2.打开下载接口>>
    {"    Not choose target device",
     "    \xc3\xbb\xd3\xd0\xd1\xa1\xd4\xf1\xcf\xc2\xd4\xd8\xc9\xe8\xb1\xb8"},  // NoDeviceSelected:     没有选择下载设备
    {"    Failed to open %s",
     "    %s\xb4\xf2\xbf\xaa\xca\xa7\xb0\xdc"},  // OpenFailed:     %s打开失败
    {"    Succeed to open %s",
     "    %s\xb4\xf2\xbf\xaa\xb3\xc9\xb9\xa6"},  // OpenDone:     %s打开成功
    {"3.Erase flash",
     "3.\xb2\xc1\xb3\xfd" "FLASH>>"},  // Step3: 3.擦除FLASH>>
    {"4.Write Flash",
     "4.\xd0\xb4" "FLASH>>"},  // Step4: 4.写FLASH>>
    {"5.Verify",
     "5.\xcf\xc2\xd4\xd8\xbc\xec\xd1\xe9>>"},  // Step5: 5.下载检验>>
    {"6.Set end flag",
     "6.\xcf\xc2\xd4\xd8\xbd\xe1\xca\xf8>>"},  // Step6: 6.下载结束>>
    {"7.Close the interface>>",
     "7.\xb9\xd8\xb1\xd5\xcf\xc2\xd4\xd8\xbd\xd3\xbf\xda>>"},  // Step7: 7.关闭下载接口>>
    {"   The interface is closed",
     "    \xd2\xd1\xb9\xd8\xb1\xd5"},  // Closed:     已关闭
    {"  Succeed",
     "  \xb3\xc9\xb9\xa6"},  // StepSucceeded:   成功
    {"  Failed",
     "  \xca\xa7\xb0\xdc"},  // StepFailed:   失败
    {"****Succeed to IAP download",
     "****IAP\xcf\xc2\xd4\xd8\xb3\xc9\xb9\xa6"},  // AllDone: ****IAP下载成功
    {"****Failed to IAP download!\r\n   1.Check the interface and hardware connection;\r\n    2.Is there any IAP program programmed in the MCU;\r\n    3.Is the MCU at IAP mode;",
     "****IAP\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc!\r\n   1.\xbc\xec\xb2\xe9\xcd\xa8\xd1\xb6\xbd\xd3\xbf\xda\xd2\xd4\xbc\xb0\xc1\xac\xcf\xdf\xca\xc7\xb7\xf1\xd5\xfd\xc8\xb7;\r\n    2.MCU\xc4\xda\xd3\xd0\xc3\xbb\xd3\xd0\xc9\xd5\xc8\xebIAP\xb3\xcc\xd0\xf2;\r\n    3.MCU\xd3\xd0\xc3\xbb\xd3\xd0\xbd\xf8\xc8\xeb\xb5\xbdIAP\xcf\xc2\xd4\xd8\xc4\xa3\xca\xbd;"},  // RunFailed: ****IAP下载失败!\r\n   1.检查通讯接口以及连线是否正确;\r\n    2.MCU内有没有烧入IAP程序;\r\n    3.MCU有没有进入到IAP下载模式;
    {"    Failed to send cmd.[%X>%dB]",
     "    \xb7\xa2\xcb\xcd\xc3\xfc\xc1\xee\xb0\xfc\xca\xa7\xb0\xdc.[%X>%dB]"},  // BlockNotSent:     发送命令包失败.[%X>%dB]
    {"  Error :Status code[%X.%X]",
     "  \xd7\xb4\xcc\xac\xc2\xeb\xb7\xb5\xbb\xd8\xb4\xed\xce\xf3.[%X.%X]"},  // BlockStatus:   状态码返回错误.[%X.%X]
    {"    Failed to write data by USB",
     "    USB\xd0\xb4\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc"},  // UsbWriteFailed:     USB写数据失败
    {"    Write data timeout by USB.(%d-%d) ",
     "    USB\xd0\xb4\xb3\xac\xca\xb1.(%d-%d) "},  // UsbWriteShort:     USB写超时.(%d-%d) 
    {"    Failde to write data by serial port",
     "    \xb4\xae\xbf\xda\xd0\xb4\xca\xa7\xb0\xdc"},  // SerialWriteFailed:     串口写失败
    {"    Write data timeout by serial port(%d-%d)",
     "    \xb4\xae\xbf\xda\xd0\xb4\xb3\xac\xca\xb1(%d-%d)"},  // SerialWriteShort:     串口写超时(%d-%d)
    {"    Failed to read by USB",
     "    USB\xb6\xc1\xca\xa7\xb0\xdc"},  // UsbReadFailed:     USB读失败
    {"    Error: return length of USB option(%d-%d)",
     "    USB\xb6\xc1\xb2\xd9\xd7\xf7\xb7\xb5\xbb\xd8\xb3\xa4\xb6\xc8\xb4\xed\xce\xf3(%d-%d)"},  // UsbReadShort:     USB读操作返回长度错误(%d-%d)
    {"    Failed to read by serial port",
     "    \xb4\xae\xbf\xda\xb6\xc1\xca\xa7\xb0\xdc"},  // SerialReadFailed:     串口读失败
    {"    Error: return length of serial port option(%d-%d)",
     "    \xb4\xae\xbf\xda\xb6\xc1\xb2\xd9\xd7\xf7\xb7\xb5\xbb\xd8\xb3\xa4\xb6\xc8\xb4\xed\xce\xf3(%d-%d)"},  // SerialReadShort:     串口读操作返回长度错误(%d-%d)
    {"  McuIAP_ERASE send data failure.[%X>%dB].",
     "  McuIAP_ERASE send data failure.[%X>%dB]."},  // EraseSendFailed:   McuIAP_ERASE send data failure.[%X>%dB].
    {"  McuIAP_ERASE read status failure.[%X>%dB].",
     "  McuIAP_ERASE read status failure.[%X>%dB]."},  // EraseReadFailed:   McuIAP_ERASE read status failure.[%X>%dB].
    {"  McuIAP_ERASE failure.[%X.%X].",
     "  McuIAP_ERASE failure.[%X.%X]."},  // EraseFailed:   McuIAP_ERASE failure.[%X.%X].
    {"  McuIAP_END send data failure",
     "  McuIAP_END send data failure"},  // EndSendFailed:   McuIAP_END send data failure
    {"  Read status failure.[%X>%dB].",
     "  Read status failure.[%X>%dB]."},  // ReadStatusFailed:   Read status failure.[%X>%dB].
    {"%s:Last Err(%x)%s",
     "%s:Last Err(%x)%s"},  // LastError: %s:Last Err(%x)%s
    {"Please choose a target device or not found any device now",
     "\xc7\xeb\xcf\xc8\xd1\xa1\xd4\xf1\xcf\xc2\xd4\xd8\xc9\xe8\xb1\xb8\xbb\xf2\xd5\xdf\xb5\xb1\xc7\xb0\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd\xcf\xc2\xd4\xd8\xc9\xe8\xb1\xb8"},  // NoDeviceToProgram: 请先选择下载设备或者当前没有找到下载设备
    {"Failed,please choose a target at first",
     "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc!\xc7\xeb\xcf\xc8\xd1\xa1\xd4\xf1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe"},  // NoFileNamed: 下载失败!请先选择下载文件
    {"Failed to choose target file",
     "\xd1\xa1\xd4\xf1\xb7\xa2\xcb\xcd\xce\xc4\xbc\xfe\xb3\xf6\xb4\xed"},  // FileDialogCancelled: 选择发送文件出错
    {"Found %d USB devices",
     "\xd2\xd1\xb2\xe9\xd5\xd2\xb5\xbd%d\xb8\xf6USB\xc9\xe8\xb1\xb8"},  // UsbDevicesFound: 已查找到%d个USB设备
    {"Not found USB device,please check MCU is in IAP mode",
     "\xce\xb4\xd5\xd2\xb5\xbdUSB\xc9\xe8\xb1\xb8\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9MCU\xca\xc7\xb7\xf1\xd2\xd1\xcf\xc2\xd4\xd8IAP\xb4\xfa\xc2\xeb\xa3\xac\xd2\xd4\xbc\xb0MCU\xca\xc7\xb7\xf1\xd2\xd1\xbd\xf8\xc8\xebIAP\xc4\xa3\xca\xbd"},  // NoUsbDevice: 未找到USB设备，请检查MCU是否已下载IAP代码，以及MCU是否已进入IAP模式
    {"Found %d serial ports",
     "\xd2\xd1\xb2\xe9\xd5\xd2\xb5\xbd%d\xb8\xf6\xb4\xae\xbf\xda"},  // PortsFound: 已查找到%d个串口
    {"DlInter:",
     "\xcf\xc2\xd4\xd8\xbd\xd3\xbf\xda:"},  // LabelInterface: 下载接口:
    {"TarFile:",
     "\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe:"},  // LabelFile: 下载文件:
    {"UILangu:",
     "\xbd\xe7\xc3\xe6\xd3\xef\xd1\xd4:"},  // LabelLanguage: 界面语言:
    {"DevList:",
     "\xc9\xe8\xb1\xb8\xc1\xd0\xb1\xed:"},  // LabelDevices: 设备列表:
    {"Baud:",
     "\xb2\xa8\xcc\xd8\xc2\xca:"},  // LabelBaud: 波特率:
    {"1.Search Dev",
     "1.\xb2\xe9\xd5\xd2\xc9\xe8\xb1\xb8"},  // ButtonSearch: 1.查找设备
    {"2.Select File",
     "2.\xd6\xb8\xb6\xa8\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe"},  // ButtonSelectFile: 2.指定下载文件
    {"3.Program",
     "3.\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8"},  // ButtonProgram: 3.程序下载
    {"Clear",
     "\xc7\xe5\xbf\xd5\xbc\xc7\xc2\xbc"},  // ButtonClear: 清空记录
    {"MCUIAPDlTool_V1.10",
     "MCUIAPDlTool_V1.10"},  // Caption: MCUIAPDlTool_V1.10
    {"USB",
     "USB"},  // InterfaceUsb: USB
    {"SER PORT",
     "\xb4\xae\xbf\xda"},  // InterfaceSerial: 串口
    {"#%d device",
     "%d\xba\xc5\xc9\xe8\xb1\xb8"},  // UsbDeviceEntry: %d号设备
    {"Choose target file",
     "\xd1\xa1\xd4\xf1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe"},  // FileDialogTitle: 选择下载文件
    {"\xd6\xd0\xce\xc4",
     "\xd6\xd0\xce\xc4"},  // LanguageChinese: 中文
    {"English",
     "English"},  // LanguageEnglish: English
};
static_assert(sizeof kTexts / sizeof kTexts[0] == size_t(Msg::Count), "one row per message");

}  // namespace

const char *MessageText(Msg message, bool chinese)
{
    const Texts &texts = kTexts[size_t(message)];
    return chinese ? texts.chinese : texts.english;
}
