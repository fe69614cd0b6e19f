// What a resource script declares, as the parser reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qyrc {

struct ControlDecl {
  std::string windowClass;  // "Static", "Button", "msctls_progress32", ...
  bool hasText = true;      // false when the control names a resource instead of a text
  std::string text;
  int textOrdinal = 0;      // the resource named instead of a text
  int id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int line = 0;
};

struct DialogDecl {
  int id = 0;
  int language = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string fontName;
  int pointSize = 0, weight = 0, italic = 0, charset = 0;
  std::vector<ControlDecl> controls;
};

struct StringDecl {
  int id = 0;
  int language = 0;
  std::string text;
};

// A resource held as bytes: an icon or bitmap file, a manifest, or inline data.
struct BinaryDecl {
  std::string type;  // "ICON", "BITMAP", a named type, or "#n" for a numbered one
  int id = 0;
  int language = 0;
  std::string file;  // the file the bytes came from; empty for inline data
  std::vector<uint8_t> data;
  int width = 0, height = 0, bitsPerPixel = 0;  // pictures only
};

struct VersionDecl {
  bool present = false;
  int fileVersion[4] = {0, 0, 0, 0};
  int productVersion[4] = {0, 0, 0, 0};
  uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
  struct Value {
    std::string block;  // the language block, "040c04b0"
    std::string name;
    std::string value;
  };
  std::vector<Value> strings;
  std::vector<uint32_t> translations;  // language << 16 | code page
};

struct Script {
  std::vector<DialogDecl> dialogs;
  std::vector<StringDecl> strings;
  std::vector<BinaryDecl> binaries;
  VersionDecl version;
};

}  // namespace qyrc
