// CDialogEx, the extended dialog.
#pragma once

#include <afxwin.h>
