#include <qymfc/resources.h>

#include <win32/libloaderapi.h>
#include <win32/stringapiset.h>
#include <win32/winuser.h>

#include "resource_reader.h"

namespace qymfc::res {

namespace {

using detail::ResourceReader;

constexpr WORD kOrdinalMark = 0xFFFF;

// The bytes of a resource of the executable; none when it is missing.
ResourceReader Resource(int id, LPCSTR type) {
  const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(id), type);
  if (!found) return ResourceReader(nullptr, 0);
  return ResourceReader(LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found));
}

std::string Ansi(const std::u16string& text) {
  if (text.empty()) return std::string();
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), units, ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

// A menu, class or title field: nothing (a zero unit), a number after 0xFFFF, or a text.
struct SzOrOrd {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;
};

bool Read(ResourceReader& r, SzOrOrd& field) {
  WORD first = 0;
  if (!r.Word(first)) return false;
  if (first == kOrdinalMark) {
    field.isOrdinal = true;
    return r.Word(field.ordinal);
  }
  if (first == 0) return true;
  std::u16string rest;
  if (!r.Text(rest)) return false;
  field.text = static_cast<char16_t>(first) + rest;
  return true;
}

// The window classes that a template names by number.
const char* PredefinedClass(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return "Button";
    case 0x0081: return "Edit";
    case 0x0082: return "Static";
    case 0x0083: return "ListBox";
    case 0x0084: return "ScrollBar";
    case 0x0085: return "ComboBox";
    default: return nullptr;
  }
}

// One DLGITEMTEMPLATEEX.
bool ReadItem(ResourceReader& r, DialogItem& item) {
  DWORD helpId = 0, id = 0;
  WORD extraCount = 0;
  SzOrOrd windowClass, title;
  if (!r.Dword(helpId) || !r.Dword(item.exStyle) || !r.Dword(item.style) || !r.Short(item.x) || !r.Short(item.y) ||
      !r.Short(item.cx) || !r.Short(item.cy) || !r.Dword(id) || !Read(r, windowClass) || !Read(r, title) ||
      !r.Word(extraCount) || !r.Skip(extraCount))
    return false;
  item.id = static_cast<int>(id);
  if (windowClass.isOrdinal) {
    const char* name = PredefinedClass(windowClass.ordinal);
    if (!name) return false;
    item.windowClass = name;
  } else {
    if (windowClass.text.empty()) return false;
    item.windowClass = Ansi(windowClass.text);
  }
  item.textIsOrdinal = title.isOrdinal;
  item.textOrdinal = title.isOrdinal ? title.ordinal : 0;
  item.text = Ansi(title.text);
  return true;
}

}  // namespace

// A DLGTEMPLATEEX: the header, the menu, class and title, the font with DS_SETFONT, and
// the items, each on a DWORD boundary.
bool LoadDialogTemplate(int id, DialogTemplate& dialog) {
  ResourceReader r = Resource(id, RT_DIALOG);
  DialogTemplate d;
  d.id = id;
  WORD version = 0, signature = 0, count = 0;
  DWORD helpId = 0;
  SzOrOrd menu, windowClass;
  std::u16string caption;
  if (!r.Word(version) || !r.Word(signature) || version != 1 || signature != kOrdinalMark) return false;
  if (!r.Dword(helpId) || !r.Dword(d.exStyle) || !r.Dword(d.style) || !r.Word(count) || !r.Short(d.x) ||
      !r.Short(d.y) || !r.Short(d.cx) || !r.Short(d.cy) || !Read(r, menu) || !Read(r, windowClass) ||
      !r.Text(caption))
    return false;
  d.caption = Ansi(caption);
  if (d.style & DS_SETFONT) {
    std::u16string face;
    if (!r.Word(d.pointSize) || !r.Word(d.weight) || !r.Byte(d.italic) || !r.Byte(d.charset) || !r.Text(face))
      return false;
    d.fontName = Ansi(face);
  }
  d.items.resize(count);
  for (DialogItem& item : d.items)
    if (!r.AlignDword() || !ReadItem(r, item)) return false;
  dialog = std::move(d);
  return true;
}

// Strings come sixteen to a block: block n + 1 holds strings 16n to 16n + 15, each a
// count of units and the units. A string of no units is not there.
bool LoadResourceString(UINT id, std::string& text) {
  ResourceReader r = Resource(static_cast<int>(id / 16 + 1), RT_STRING);
  std::u16string units;
  for (UINT i = 0; i <= id % 16; ++i) {
    WORD length = 0;
    if (!r.Word(length) || !r.Counted(length, units)) return false;
  }
  if (units.empty()) return false;
  text = Ansi(units);
  return true;
}

// A GRPICONDIR with its GRPICONDIRENTRY items, each naming an RT_ICON image, becomes an
// ICONDIR whose ICONDIRENTRY items give each image's offset in the file instead.
std::vector<BYTE> IconFile(int id) {
  ResourceReader group = Resource(id, RT_GROUP_ICON);
  WORD reserved = 0, type = 0, count = 0;
  if (!group.Word(reserved) || !group.Word(type) || !group.Word(count) || reserved != 0 || type != 1 || count == 0)
    return {};
  std::vector<BYTE> directory, images;
  auto put = [&directory](DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) directory.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  put(0, 2);
  put(1, 2);
  put(count, 2);
  const DWORD firstImage = 6 + 16 * static_cast<DWORD>(count);
  for (WORD i = 0; i < count; ++i) {
    BYTE width = 0, height = 0, colors = 0, zero = 0;
    WORD planes = 0, bitCount = 0, imageId = 0;
    DWORD bytesInRes = 0;
    if (!group.Byte(width) || !group.Byte(height) || !group.Byte(colors) || !group.Byte(zero) ||
        !group.Word(planes) || !group.Word(bitCount) || !group.Dword(bytesInRes) || !group.Word(imageId))
      return {};
    ResourceReader image = Resource(imageId, RT_ICON);
    if (image.Left() == 0) return {};
    put(width, 1);
    put(height, 1);
    put(colors, 1);
    put(0, 1);
    put(planes, 2);
    put(bitCount, 2);
    put(static_cast<DWORD>(image.Left()), 4);
    put(firstImage + static_cast<DWORD>(images.size()), 4);
    images.insert(images.end(), image.Here(), image.Here() + image.Left());
  }
  directory.insert(directory.end(), images.begin(), images.end());
  return directory;
}

// An RT_BITMAP resource is a DIB: a BITMAPINFOHEADER (or a larger header, or the old
// BITMAPCOREHEADER), the colour masks and table, the pixels. The file puts a
// BITMAPFILEHEADER in front, which says where the pixels start.
std::vector<BYTE> BitmapFile(int id) {
  ResourceReader dib = Resource(id, RT_BITMAP);
  const BYTE* const data = dib.Here();
  const size_t size = dib.Left();
  DWORD headerSize = 0;
  if (!dib.Dword(headerSize)) return {};
  WORD bitCount = 0;
  DWORD compression = 0, colorsUsed = 0;
  size_t colorBytes = 0;
  if (headerSize == 12) {
    if (!dib.Skip(6) || !dib.Word(bitCount)) return {};  // width, height, planes
    colorBytes = bitCount <= 8 ? 3u << bitCount : 0;
  } else if (headerSize >= 40) {
    if (!dib.Skip(10) || !dib.Word(bitCount) || !dib.Dword(compression) || !dib.Skip(12) || !dib.Dword(colorsUsed))
      return {};
    // clang-format off
    const size_t colors = colorsUsed ? colorsUsed : bitCount <= 8 ? size_t{1} << bitCount : 0;
    // clang-format on
    colorBytes = 4 * colors;
    // BI_BITFIELDS and BI_ALPHABITFIELDS masks follow a BITMAPINFOHEADER; larger headers hold them.
    if (headerSize == 40 && compression == 3) colorBytes += 12;
    if (headerSize == 40 && compression == 6) colorBytes += 16;
  } else {
    return {};
  }
  if (headerSize + colorBytes > size) return {};
  const DWORD fileSize = static_cast<DWORD>(14 + size);
  const DWORD pixels = static_cast<DWORD>(14 + headerSize + colorBytes);
  std::vector<BYTE> file = {'B', 'M'};
  for (DWORD value : {fileSize, DWORD{0}, pixels})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<BYTE>(value >> (8 * i)));
  file.insert(file.end(), data, data + size);
  return file;
}

}  // namespace qymfc::res
