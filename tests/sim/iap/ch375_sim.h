// Test variant of our CH375 library: up to 16 simulated boot loaders, each behind a file name
// that CreateFile opens, with the IAP model answering the transfers made on that handle.
#pragma once

#include "iap_sim.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ch375sim {

// Empties every slot and forgets the notification routine.
void Reset();
// Puts a device with these ids in slot index; returns its model (USB framing).
iapsim::Device &Attach(int index, uint16_t vendor, uint16_t product);
// Gives the slot a name of its own (an empty name is allowed).
void Rename(int index, const char *name);
// The name CreateFile opens the slot's device by.
std::string Name(int index);
void Detach(int index);
// Runs body with the slot's model locked against the transfers of other threads.
void WithDevice(int index, const std::function<void(iapsim::Device &)> &body);
// Calls the registered routine with an event status from another thread, as a driver would.
void Notify(unsigned long eventStatus);
// While held, transfers wait; releasing lets them go on.
void HoldTransfers(bool held);
// Whether a routine is registered now.
bool NotifyRegistered();

}  // namespace ch375sim
