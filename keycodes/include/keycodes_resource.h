// Resource ids of the key code dialogs, shared by their .rc file, their code and the tests.
#pragma once

#define IDD_MANAGE_KEYCODES 800
#define IDC_KEYCODE_LIST 0
#define IDC_KEYCODE_ADD 1021
#define IDC_KEYCODE_EDIT 1022
#define IDC_KEYCODE_DELETE 1024

#define IDD_ADD_KEYCODE 801
#define IDC_ADD_SHOW 1000
#define IDC_ADD_CTRL 1040
#define IDC_ADD_ALT 1041
#define IDC_ADD_SHIFT 1042
#define IDC_ADD_KEY 1043
#define IDC_ADD_NAME 1044
#define IDC_ADD_TEXT 1045

#define IDD_EDIT_KEYCODE 802
#define IDC_EDIT_SHOW 1001
#define IDC_EDIT_CTRL 1031
#define IDC_EDIT_ALT 1032
#define IDC_EDIT_SHIFT 1033
#define IDC_EDIT_KEY 1034
#define IDC_EDIT_NAME 1035
#define IDC_EDIT_TEXT 1036
