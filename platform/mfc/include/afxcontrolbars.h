// Control bars: the shell manager, the visual managers and their clean-up.
#pragma once

#include <afxwin.h>
#include <qymfc/control_bars.h>
