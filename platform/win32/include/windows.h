// The subset of the Win32 API that this program uses, implemented on POSIX.
// Written from the public documentation of each call; values are the documented ones.
#pragma once

#include <win32/types.h>
#include <win32/errors.h>
#include <win32/handleapi.h>
#include <win32/fileapi.h>
#include <win32/commapi.h>
#include <win32/registry.h>
#include <win32/synchapi.h>
#include <win32/threads.h>
#include <win32/stringapiset.h>
#include <win32/libloaderapi.h>
#include <win32/winuser.h>
