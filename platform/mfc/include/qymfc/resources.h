// The executable's resources as the class library uses them: the extended dialog template
// that DoModal builds the window from, strings of the string tables, icon groups and
// bitmaps. Each is found with FindResourceA in the .res that the build links into the
// executable; a resource that is missing or not well formed is not there.
#pragma once

#include <string>
#include <vector>

#include <win32/types.h>

namespace qymfc::res {

struct DialogItem {
  std::string windowClass;  // "Static", "Button", "msctls_progress32", ...
  std::string text;
  bool textIsOrdinal = false;  // the control names a resource instead of a text
  int textOrdinal = 0;         // that resource (a picture's bitmap)
  int id = 0;                  // -1 for a control without an identifier
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;
  std::string fontName;  // empty without DS_SETFONT
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::vector<DialogItem> items;
};

// Texts come in the ANSI code page, as the class library's narrow calls give them.
bool LoadDialogTemplate(int id, DialogTemplate& dialog);
bool LoadResourceString(UINT id, std::string& text);

// The icon group as an icon file (its directory, then the images), for a picture reader;
// empty when the group or one of its images is missing.
std::vector<BYTE> IconFile(int id);
// The bitmap as a bitmap file (the file header, then the resource's DIB); empty when missing.
std::vector<BYTE> BitmapFile(int id);

}  // namespace qymfc::res
