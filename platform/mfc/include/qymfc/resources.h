// The resources of the executable, as the build's resource step lays them out from the
// resource script: dialog templates, strings, pictures and other data, and the version
// block. A generated table registers itself before main runs; the class library looks
// resources up by type and number, as FindResource does.
#pragma once

#include <cstddef>

#include <win32/types.h>

namespace qymfc::res {

struct DialogItem {
  const char* windowClass;  // "Static", "Button", "msctls_progress32", ...
  const char* text;         // nullptr when the control names a resource instead
  int textOrdinal;          // the resource named instead of a text (a picture's bitmap)
  int id;                   // -1 for a control without an identifier
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;       // dialog units
};

struct DialogTemplate {
  int id;
  WORD language;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  const char* caption;
  const char* fontName;
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charset;
  const DialogItem* items;
  size_t itemCount;
};

struct StringEntry {
  UINT id;
  WORD language;
  const char* text;
};

// Bytes of a resource: the icon or bitmap file as it was given, a manifest, or the
// inline data of a resource of another type.
struct BinaryResource {
  const char* type;  // "ICON", "BITMAP", a named type such as "AFX_DIALOG_LAYOUT", or "#24"
  int id;
  WORD language;
  const unsigned char* data;
  size_t size;
  int width, height, bitsPerPixel;  // pictures; 0 otherwise
};

struct VersionString {
  const char* block;  // the language and code page block, "040c04b0"
  const char* name;
  const char* value;
};

struct VersionInfo {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype;
  const VersionString* strings;
  size_t stringCount;
  const DWORD* translations;  // language << 16 | code page
  size_t translationCount;
};

struct ResourceTable {
  const DialogTemplate* dialogs;
  size_t dialogCount;
  const StringEntry* strings;
  size_t stringCount;
  const BinaryResource* binaries;
  size_t binaryCount;
  const VersionInfo* version;  // nullptr when the script has none
};

// Adds a table to the executable's resources for as long as it exists.
class Registration {
 public:
  explicit Registration(const ResourceTable& table);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  const ResourceTable* table_;
};

const DialogTemplate* FindDialog(int id);
const StringEntry* FindString(UINT id);
const BinaryResource* FindBinary(const char* type, int id);
const VersionInfo* FindVersion();

}  // namespace qymfc::res
