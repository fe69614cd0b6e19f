//{{NO_DEPENDENCIES}}
// Resource identifiers of QyUpdater.rc.
//
// clang-format off
#define IDM_ABOUTBOX                    0x0010
#define IDS_ABOUTBOX                    101
#define IDD_QYUPDATER_DIALOG            102
#define IDR_MAINFRAME                   128
#define IDB_BITMAP1                     133
#define IDC_BUTTON_START                1000
#define IDC_PROGRESS                    1001
#define IDC_STATIC_STATUS               1005
// clang-format on
