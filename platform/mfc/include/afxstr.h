// CString.
#pragma once

#include <qymfc/str.h>
