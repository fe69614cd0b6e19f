// Extensions of the class library; what the program uses of them is in afxwin.h.
#pragma once

#include <afxwin.h>
