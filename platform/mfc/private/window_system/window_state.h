// The state of one window of the window layer: the dialog or one of its controls.
// Only the window's own thread reads or writes it; other threads reach it through
// messages (window_system.h).
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <win32/types.h>

#include <qymfc/resources.h>

class CWnd;
class CMenu;

namespace qymfc::detail {

// An icon group of the resources as one icon file.
struct IconResource {
  int id;
  std::vector<BYTE> file;
};

}  // namespace qymfc::detail

// An icon of the resources, as LoadIcon hands it out.
struct HICON__ {
  const qymfc::detail::IconResource* resource;
};

// A device context for painting one window.
struct HDC__ {
  HWND hwnd;
  void* native;  // the front end's painter, if it has one
};

namespace qymfc::detail {

// clang-format off
enum class ControlKind { kDialog, kStatic, kPicture, kButton, kProgress, kOther };
// clang-format on

struct MenuItem {
  UINT flags;
  UINT_PTR id;
  std::string text;
};

struct WindowState {
  HWND handle = nullptr;
  HWND parent = nullptr;
  std::thread::id thread;
  ControlKind kind = ControlKind::kOther;
  std::string windowClass;
  int id = 0;
  std::string text;
  int bitmapId = 0;  // a picture's bitmap resource
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  bool enabled = true;

  // Progress bars.
  int rangeLower = 0, rangeUpper = 100, position = 0;

  // Dialogs.
  const res::DialogTemplate* dialogTemplate = nullptr;  // while DoModal runs
  std::vector<HWND> children;                           // in template order
  HICON bigIcon = nullptr, smallIcon = nullptr;
  std::vector<MenuItem> systemMenu;
  std::unique_ptr<CMenu> systemMenuObject;
  HWND focus = nullptr;
  bool shown = false;
  bool inModalLoop = false;
  bool ended = false;
  int result = 0;

  CWnd* object = nullptr;  // the CWnd bound to the window
  void* native = nullptr;  // the front end's own object for the window
};

}  // namespace qymfc::detail
