// Our CH375 USB driver library: the calls the download tool makes to reach IAP boot loaders.
// Device indexes 0 to 15 name present devices; the transfer calls take the value of a handle
// opened with CreateFile on a device name, as the tool passes it.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Event statuses passed to a notification routine.
#define CH375_DEVICE_ARRIVAL 3
#define CH375_DEVICE_REMOVE 0

typedef VOID(CALLBACK *PCH375_NOTIFY_ROUTINE)(ULONG eventStatus);

// Opens device index; INVALID_HANDLE_VALUE when there is no such device.
HANDLE WINAPI CH375OpenDevice(ULONG index);
VOID WINAPI CH375CloseDevice(ULONG index);
// Vendor id in the low 16 bits, product id in the high 16 bits; 0 without a device.
ULONG WINAPI CH375GetUsbID(ULONG index);
// The zero-terminated name CreateFile opens the device by; NULL without a device.
PVOID WINAPI CH375GetDeviceName(ULONG index);
BOOL WINAPI CH375SetExclusive(ULONG index, ULONG exclusive);
BOOL WINAPI CH375SetTimeout(ULONG index, ULONG writeTimeout, ULONG readTimeout);
// Bulk transfers; length holds the bytes wanted and returns the bytes moved.
BOOL WINAPI CH375WriteData(ULONG index, PVOID buffer, PULONG length);
BOOL WINAPI CH375ReadData(ULONG index, PVOID buffer, PULONG length);
// Calls routine on a library thread when a device arrives or leaves; NULL stops it.
BOOL WINAPI CH375SetDeviceNotify(ULONG index, PCHAR deviceId, PCH375_NOTIFY_ROUTINE routine);

#ifdef __cplusplus
}
#endif
