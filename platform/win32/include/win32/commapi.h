// Placeholder: filled in by its owner.
#pragma once
#include <win32/types.h>
