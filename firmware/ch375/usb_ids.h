// Vendor and product ids read from a USB device path, as our CH375 library reports them.
#pragma once

#include <windows.h>

// "...vid_4348&pid_55e0..." in any case: vendor id in the low 16 bits, product id in the
// high 16 bits; a missing id reads as 0.
ULONG UsbIdsFromPath(const char *path);

// Boot-loader devices: the maker's vendor id, or the boot loader's product id.
constexpr ULONG kBootLoaderVendor = 0x4348, kBootLoaderProduct = 0x55E0;
bool IsBootLoader(ULONG ids);
