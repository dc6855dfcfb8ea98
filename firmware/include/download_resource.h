// Resource ids of the firmware download dialog, shared by its .rc file and its code.
#pragma once

#define IDD_DOWNLOAD 700
#define IDC_LABEL_INTERFACE 701
#define IDC_LABEL_FILE 702
#define IDC_LABEL_LANGUAGE 703
#define IDC_LABEL_DEVICES 704
#define IDC_LABEL_BAUD 705
#define IDC_PROGRAM 706
#define IDC_SEARCH 707
#define IDC_CLEAR 708
#define IDC_SELECT_FILE 709
#define IDC_PORT_LIST 710
#define IDC_BAUD_LIST 711
#define IDC_INTERFACE_LIST 712
#define IDC_USB_LIST 713
#define IDC_LOG 714
#define IDC_LANGUAGE_LIST 715
#define IDC_FILE 716
#define IDC_FRAME 606

#ifndef RC_INVOKED
#include "resource_ids.h"
static_assert(kFirmwareResources.Contains(IDD_DOWNLOAD), "the download dialog in firmware's block");
#endif
