// Resource ids of the main window: its menu and commands, the About box and the program icon.
// Shared by vistrel.rc and the code, so it holds plain definitions only.
#pragma once

#include "capture_resource.h"

#define IDR_MAIN_MENU 1000  // also the main window's class atom
#define IDD_ABOUT 600
#define IDI_VISTREL 616

// About box controls.
#define IDC_ABOUT_TITLE 601
#define IDC_ABOUT_VERSION 602

// Submenus of the menu bar, by position.
#define MENU_FILE 0
#define MENU_DEVICES 1
#define MENU_CAPTURE 2
#define MENU_TEV 3
#define MENU_HELP 4
#define MENU_DEVELOPER 5
#define MENU_VIDEO 6  // after the classic menus
// TEV > Target Keyboard, after the classic items.
#define TEV_TARGET_KEYBOARD_POSITION 8

// File and Help; the Capture menu's commands are capture's own (capture_resource.h).
#define ID_FILE_EXIT 4
#define ID_HELP_ABOUT 36
#define ID_HELP_LOCAL 60
#define ID_HELP_ONLINE 61
#define ID_HELP_MAKER 62

// TEV.
#define ID_TEV_UPGRADE 63
#define ID_TEV_OPEN 32780
#define ID_TEV_QUERY 32783
#define ID_TEV_CLOSE 32788
#define ID_TEV_KEYCODE 32792
#define ID_TEV_SWITCH_OS 40011
#define ID_TEV_ABSOLUTE_MODE 40012

// TEV > Hot Key: Ctrl+Alt+Del, the ten Win items in menu order, Alt+Tab.
#define ID_HOTKEY_CTRL_ALT_DEL 40010
#define ID_HOTKEY_WIN 40016
#define ID_HOTKEY_WIN_D 40017
#define ID_HOTKEY_WIN_E 40018
#define ID_HOTKEY_WIN_I 40019
#define ID_HOTKEY_WIN_L 40020
#define ID_HOTKEY_WIN_M 40021
#define ID_HOTKEY_WIN_P 40022
#define ID_HOTKEY_WIN_R 40023
#define ID_HOTKEY_WIN_TAB 40024
#define ID_HOTKEY_WIN_X 40025
#define ID_HOTKEY_ALT_TAB 40026

// Developer.
#define ID_DEV_CONFIG 32784
#define ID_DEV_LED_ON 32786
#define ID_DEV_LED_OFF 32787
#define ID_DEV_TEST_MOUSE 32789
#define ID_DEV_MOUSE_TO_ZERO 32790
#define ID_DEV_SEND_KEY_EVENT 32791

// Video, from the shell's block (resource_ids.h), and its Format submenu's position.
#define ID_VIDEO_FULL_SCREEN 1001
#define ID_VIDEO_SNAPSHOT 1002
#ifndef RC_INVOKED
#include "resource_ids.h"
static_assert(kShellMenuResources.Contains(ID_VIDEO_SNAPSHOT), "the Video commands in the shell's menu block");
#endif
#define VIDEO_FORMAT_POSITION 2

// The tray icon's popup menu.
#define ID_TRAY_SHOW 32769
#define ID_TRAY_HIDE 32770
#define ID_TRAY_EXIT 32771
