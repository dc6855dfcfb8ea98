// The download dialog on a system whose default language is Chinese (PRC): it opens in Chinese.
#include "dialog_fixture.h"

#include <gtest/gtest.h>

namespace {

using dialogtest::DialogTest;
using dialogtest::W;

TEST_F(DialogTest, OpensInChineseOnAChineseSystem)
{
    ASSERT_EQ(GetSystemDefaultLangID(), 0x0804) << "run through CTest, which sets the Chinese locale";
    EXPECT_EQ(Selected(IDC_LANGUAGE_LIST), 0);
    EXPECT_EQ(Text(IDC_PROGRAM), W(u8"3.程序下载"));
    EXPECT_EQ(Text(IDC_LOG), L"");
    Pump();
    EXPECT_EQ(Text(IDC_LOG), W(u8"未找到USB设备，请检查MCU是否已下载IAP代码，"
                           u8"以及MCU是否已进入IAP模式\r\n"));
}

}  // namespace
