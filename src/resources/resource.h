// Identifiers of the program's resources, shared by the resource script and the code.
#pragma once

#define IDS_DESCRIPTION 1
#define IDS_SETTINGS_FILE 1001

#define IDI_VELLUMINE 100

#define DLG_SCRNSAVECONFIGURE 2003

#define IDC_STATIC (-1)
#define IDC_INTERVAL_LABEL 50
#define IDC_INTERVAL 101
#define IDC_CREATOR 1001
#define IDC_COPYRIGHT 1002
#define IDC_LOGO_FRAME 1003
#define IDC_MONITORS_LABEL 51
#define IDC_MONITORS 1004
#define IDC_SHOW_LABEL 1010
#define IDC_SHOW 1011
#define IDC_CHOOSE_SHOW 1012

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
