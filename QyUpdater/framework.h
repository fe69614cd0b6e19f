// The class-library headers the application uses.
#pragma once

#include <afxwin.h>
#include <afxext.h>
#include <afxdialogex.h>
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxcontrolbars.h>
