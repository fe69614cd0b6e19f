#include "wx_pictures.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <qymfc/resources.h>

#include <window_system/window_state.h>

namespace qymfc::detail {

namespace {

wxImage ImageOf(const res::BinaryResource* resource, wxBitmapType type) {
  if (!resource) return wxImage();
  wxMemoryInputStream stream(resource->data, resource->size);
  return wxImage(stream, type);
}

void AddIcon(wxIconBundle& bundle, HICON icon) {
  if (!icon) return;
  const wxImage image = ImageOf(icon->resource, wxBITMAP_TYPE_ICO);
  if (!image.IsOk()) return;
  wxIcon wx;
  wx.CopyFromBitmap(wxBitmap(image));
  bundle.AddIcon(wx);
}

}  // namespace

wxBitmap BitmapResource(int id) {
  const wxImage image = ImageOf(res::FindBinary("BITMAP", id), wxBITMAP_TYPE_BMP);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIconBundle IconBundle(HICON big, HICON small) {
  wxIconBundle bundle;
  AddIcon(bundle, big);
  if (small != big) AddIcon(bundle, small);
  return bundle;
}

}  // namespace qymfc::detail
