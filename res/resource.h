// Resource ids of the program; shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_PELVARO_DIALOG 102
#define IDD_JOURNAL 103
#define IDD_JOURNAL_ENTRY 104
#define IDS_JOURNAL 105
#define IDI_PELVARO 129

#define IDC_DEVICE_LIST 1000
#define IDC_SEARCH 1001
#define IDC_SET 1002
#define IDC_TOTAL_PROGRESS 1003
#define IDC_DEVICE_PROGRESS 1004

#define IDC_JOURNAL_STATUS 1010
#define IDC_JOURNAL_LIST 1011
#define IDC_JOURNAL_DETAILS 1012
#define IDC_JOURNAL_RESTORE 1013
#define IDC_JOURNAL_SAVE 1014
// The line's view, shown only where a line is set up.
#define IDC_JOURNAL_SHOW_LOCAL 1015
#define IDC_JOURNAL_SHOW_LINE 1016
#define IDC_JOURNAL_FILTER_LABEL 1017
#define IDC_JOURNAL_FILTER 1018
#define IDC_JOURNAL_LINE_STATE 1019

#define IDC_ENTRY_ID 1020
#define IDC_ENTRY_FIELDS 1021

// System-menu command of the about box; the system uses the low four bits of such ids itself.
#define IDM_ABOUTBOX 0x0010
#define IDM_JOURNAL 0x0020

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
