// Date and time controls: nothing the program uses; here so that the usual includes build.
#pragma once

#include <afxwin.h>
