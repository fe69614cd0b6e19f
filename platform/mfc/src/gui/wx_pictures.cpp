/*
 * Turns resource bytes into toolkit pictures: each resource becomes a whole BMP or ICO file in
 * memory, which the toolkit's own decoder reads. A bitmap that cannot be read comes back invalid,
 * and an icon that cannot be read is left out of its bundle.
 */
#include "wx_pictures.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <qymfc/resources.h>

#include <window_system/window_state.h>

namespace qymfc::detail {

namespace {

wxImage ImageOf(const std::vector<BYTE>& file, wxBitmapType type) {
  if (file.empty()) return wxImage();
  wxMemoryInputStream stream(file.data(), file.size());
  return wxImage(stream, type);
}

void AddIcon(wxIconBundle& bundle, HICON icon) {
  if (!icon || !icon->resource) return;
  const wxImage image = ImageOf(icon->resource->file, wxBITMAP_TYPE_ICO);
  if (!image.IsOk()) return;
  wxIcon wx;
  wx.CopyFromBitmap(wxBitmap(image));
  bundle.AddIcon(wx);
}

}  // namespace

wxBitmap BitmapResource(int id) {
  const wxImage image = ImageOf(res::BitmapFile(id), wxBITMAP_TYPE_BMP);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIconBundle IconBundle(HICON big, HICON small) {
  wxIconBundle bundle;
  AddIcon(bundle, big);
  // The same handle given for both sizes adds its image only once.
  if (small != big) AddIcon(bundle, small);
  return bundle;
}

}  // namespace qymfc::detail
