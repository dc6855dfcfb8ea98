// Test variant of our CH375 library, serving the IAP model behind plain temporary files.
#include "ch375_sim.h"

#include "ch375.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// One simulated device; identity holds the file information of the file Attach made, and is what
// transfer handles are matched against.
struct Slot {
    bool present = false;
    uint16_t vendor = 0, product = 0;
    std::string name;
    iapsim::Device device;
    BY_HANDLE_FILE_INFORMATION identity = {};
    HANDLE opened = INVALID_HANDLE_VALUE;  // by CH375OpenDevice, until CH375CloseDevice
};

constexpr int kSlots = 16;
// Guards the slots and g_held; g_routine is atomic so Notify's thread can read it without this
// lock.
std::mutex g_lock;
Slot g_slots[kSlots];
std::atomic<PCH375_NOTIFY_ROUTINE> g_routine{nullptr};
// Writers wait on this while g_held is true.
std::condition_variable g_released;
bool g_held = false;

bool Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION *info)
{
    return file != INVALID_HANDLE_VALUE && file != nullptr && GetFileInformationByHandle(file, info);
}

// The slot whose name the handle was opened on; nullptr for any other handle.
Slot *SlotOf(ULONG value)
{
    // Handle values fit in 32 bits; the sign extension keeps INVALID_HANDLE_VALUE.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
    BY_HANDLE_FILE_INFORMATION info;
    if (!Identity(handle, &info))
        return nullptr;
    // File index plus volume serial identify the file, so a handle opened on the slot's file
    // matches whatever name it was opened by.
    for (Slot &slot : g_slots)
        if (slot.present && slot.identity.nFileIndexLow == info.nFileIndexLow &&
            slot.identity.nFileIndexHigh == info.nFileIndexHigh &&
            slot.identity.dwVolumeSerialNumber == info.dwVolumeSerialNumber)
            return &slot;
    return nullptr;
}

Slot *Present(ULONG index)
{
    // Index is unsigned, so one bound check also turns away values that were negative.
    return index < kSlots && g_slots[index].present ? &g_slots[index] : nullptr;
}

}  // namespace

namespace ch375sim {

void HoldTransfers(bool held)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_held = held;
    }
    g_released.notify_all();
}

void Reset()
{
    // The hold is released first so that no waiting writer is left blocked once the slots are
    // emptied.
    HoldTransfers(false);
    for (int i = 0; i < kSlots; ++i)
        Detach(i);
    g_routine = nullptr;
}

iapsim::Device &Attach(int index, uint16_t vendor, uint16_t product)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot &slot = g_slots[index];
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // The process id and index keep names apart between processes and slots, e.g.
    // vistrel-ch375-1234-3.dev in the temp folder.
    snprintf(path, sizeof path, "%svistrel-ch375-%lu-%d.dev", folder, GetCurrentProcessId(), index);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    Identity(file, &slot.identity);
    // Only the identity is kept; CREATE_ALWAYS has already emptied any older file of that name.
    CloseHandle(file);
    slot.present = true;
    slot.vendor = vendor;
    slot.product = product;
    slot.name = path;
    slot.device = iapsim::Device();
    slot.device.framing = iapsim::Framing::Usb;
    return slot.device;
}

void Rename(int index, const char *name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Only the name changes; identity is kept, so handles already opened still match the slot.
    g_slots[index].name = name;
}

std::string Name(int index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_slots[index].name;
}

void Detach(int index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot &slot = g_slots[index];
    if (slot.opened != INVALID_HANDLE_VALUE)
        CloseHandle(slot.opened);
    if (slot.present)
        DeleteFileA(slot.name.c_str());
    // The slot is reset to its defaults after its handle is closed and its file deleted.
    slot = Slot();
}

void WithDevice(int index, const std::function<void(iapsim::Device &)> &body)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The lock is held while body runs, so transfers from other threads wait until it returns.
    body(g_slots[index].device);
}

void Notify(unsigned long eventStatus)
{
    // The routine runs on a new thread, and join blocks the caller until it returns.
    std::thread([eventStatus] {
        if (PCH375_NOTIFY_ROUTINE routine = g_routine.load())
            routine(eventStatus);
    }).join();
}

bool NotifyRegistered() { return g_routine.load() != nullptr; }

}  // namespace ch375sim

extern "C" {

HANDLE WINAPI CH375OpenDevice(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot *slot = Present(index);
    if (slot == nullptr)
        return INVALID_HANDLE_VALUE;
    // Opened once; later calls return the same handle. If the open fails, opened stays invalid and
    // the next call tries again.
    if (slot->opened == INVALID_HANDLE_VALUE)
        slot->opened = CreateFileA(slot->name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return slot->opened;
}

VOID WINAPI CH375CloseDevice(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot *slot = Present(index);
    if (slot && slot->opened != INVALID_HANDLE_VALUE) {
        CloseHandle(slot->opened);
        slot->opened = INVALID_HANDLE_VALUE;
    }
}

ULONG WINAPI CH375GetUsbID(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot *slot = Present(index);
    // Vendor in the low 16 bits, product in the high; vendor 0x1234 and product 0x5678 give
    // 0x56781234.
    return slot ? ULONG(slot->vendor) | ULONG(slot->product) << 16 : 0;
}

PVOID WINAPI CH375GetDeviceName(ULONG index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot *slot = Present(index);
    // Points into the slot's string, which Rename, Detach and Attach replace.
    return slot ? const_cast<char *>(slot->name.c_str()) : nullptr;
}

BOOL WINAPI CH375SetExclusive(ULONG, ULONG) { return TRUE; }
BOOL WINAPI CH375SetTimeout(ULONG, ULONG, ULONG) { return TRUE; }

BOOL WINAPI CH375WriteData(ULONG index, PVOID buffer, PULONG length)
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_released.wait(hold, [] { return !g_held; });
    // Here index is a handle value, not a slot number; SlotOf finds the slot whose file it was
    // opened on.
    Slot *slot = SlotOf(index);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    slot->device.Receive(static_cast<const uint8_t *>(buffer), *length);
    return TRUE;
}

BOOL WINAPI CH375ReadData(ULONG index, PVOID buffer, PULONG length)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot *slot = SlotOf(index);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *length = ULONG(slot->device.Send(static_cast<uint8_t *>(buffer), *length));
    return TRUE;
}

BOOL WINAPI CH375SetDeviceNotify(ULONG, PCHAR, PCH375_NOTIFY_ROUTINE routine)
{
    // Stored without the lock; a null routine unregisters, and NotifyRegistered then reports
    // false.
    g_routine = routine;
    return TRUE;
}

}  // extern "C"
