// The IAP run's USB transport over the CH375 library, for the download dialog.
#pragma once

#include "firmware.h"

extern const IapTransport kCh375Transport;
