// Our CH375 library for real devices, on a machine without boot loaders: ids from device
// paths, absent devices, notification set-up. (The transfers need a WinUSB device; Wine's
// WinUsb_Initialize is a stub that aborts, so they are not exercised here.)
#include "ch375.h"
#include "usb_ids.h"

#include <gtest/gtest.h>

namespace {

TEST(Ch375WinUsb, IdsFromDevicePaths)
{
    const struct {
        const char *path;
        ULONG ids;
    } cases[] = {
        {"\\\\?\\usb#vid_4348&pid_55e0#5&2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 0x55E04348},
        {"\\\\?\\USB#VID_0483&PID_55E0#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 0x55E00483},
        {"\\\\?\\usb#vid_4348&pid_5537&mi_00#6&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 0x55374348},
        {"\\\\?\\root#system#0000#{whatever}", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UsbIdsFromPath(c.path), c.ids) << c.path;
}

TEST(Ch375WinUsb, OnlyBootLoadersGetAnIndex)
{
    const struct {
        ULONG ids;
        bool bootLoader;
    } cases[] = {
        {0x55E04348, true}, {0x55374348, true}, {0x55E00483, true},
        {0x00014348, true}, {0xC52B046D, false}, {0, false}, {0x434855E0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsBootLoader(c.ids), c.bootLoader) << std::hex << c.ids;
}

TEST(Ch375WinUsb, NoDevicePresent)
{
    for (ULONG index = 0; index < 16; ++index) {
        EXPECT_EQ(CH375OpenDevice(index), INVALID_HANDLE_VALUE) << index;
        EXPECT_EQ(CH375GetUsbID(index), 0u);
        EXPECT_EQ(CH375GetDeviceName(index), nullptr);
        CH375CloseDevice(index);
    }
}

VOID CALLBACK Ignore(ULONG) {}

TEST(Ch375WinUsb, NotificationStartsAndStops)
{
    EXPECT_TRUE(CH375SetDeviceNotify(0, nullptr, Ignore));
    EXPECT_TRUE(CH375SetDeviceNotify(0, nullptr, Ignore));
    EXPECT_TRUE(CH375SetDeviceNotify(0, nullptr, nullptr));
    EXPECT_TRUE(CH375SetDeviceNotify(0, nullptr, nullptr));
}

}  // namespace
