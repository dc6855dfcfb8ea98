// Resource ids of the device tools' dialogs, shared by their .rc file, their code and the tests.
#pragma once

// Health Check: counters 1100 to 1105, registers 1106 to 1113, firmware version 1114.
#define IDD_HEALTH_CHECK 106
#define IDC_HEALTH_SAVE 1009
#define IDC_HEALTH_FIRST 1100
#define IDC_HEALTH_REGISTERS 1106
#define IDC_HEALTH_LAST_SAVED 1113
#define IDC_HEALTH_VERSION 1114

// Customize KeyPack To Send: row r, column c is IDC_KEYPACK_FIRST + 8 * r + c.
#define IDD_KEYPACK 617
#define IDC_KEYPACK_RESET 1010
#define IDC_KEYPACK_HELP 1011
#define IDC_KEYPACK_FIRST 1012
#define IDC_KEYPACK_LAST 1043

// Main menu, TEV > Hot Key > Type Clipboard Text, after the classic items.
#define ID_HOTKEY_TYPE_CLIPBOARD 120

// Main menu, TEV > Target Keyboard, made at run time: the layouts of Windows, then macOS, then
// Linux, in menu order, one id each from the first on.
#define ID_TARGET_KEYBOARD_FIRST 121
#define ID_TARGET_KEYBOARD_LAST 199

#ifndef RC_INVOKED
#include "resource_ids.h"
static_assert(kInputResources.Contains(IDD_HEALTH_CHECK), "the health check dialog in input's block");
static_assert(kInputToolResources.Contains(IDD_KEYPACK), "the key-pack dialog in input's tool block");
static_assert(kInputResources.Contains(ID_HOTKEY_TYPE_CLIPBOARD), "Type Clipboard Text in input's block");
static_assert(kInputResources.Contains(ID_TARGET_KEYBOARD_FIRST) && kInputResources.Contains(ID_TARGET_KEYBOARD_LAST),
              "the target keyboards in input's block");
#endif
