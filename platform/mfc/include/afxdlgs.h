// Common dialogs: CFileDialog.
#pragma once

#include <afxwin.h>
#include <qymfc/file_dialog.h>
