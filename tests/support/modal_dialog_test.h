// Ids of the template the dialog-helper tests run.
#pragma once

#define IDD_HELPER_TEST 100
#define IDC_HELPER_BUTTON 101
#define IDC_HELPER_OTHER 102
