// Pictures of the resources as the toolkit's bitmaps and icons.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include <win32/types.h>

namespace qymfc::detail {

wxBitmap BitmapResource(int id);  // invalid when there is none
wxIconBundle IconBundle(HICON big, HICON small);

}  // namespace qymfc::detail
