// FindResourceA over .res files made by hand: what it finds, and what a missing resource
// or a damaged file gives.
#include <gtest/gtest.h>
#include <qyfake/module_resources.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

constexpr int kDialog = 5;
constexpr int kBitmap = 2;

Bytes Data(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The empty entry (32 bytes), a dialog 102 of six bytes padded to eight (at 32, 40 bytes),
// and a named-type resource of two bytes padded to four (at 72, a 64-byte header).
Bytes TwoResources() {
  return qyfake::ResFile()
      .Add(kDialog, 102, Data("dialog"))
      .Add(u"AFX_DIALOG_LAYOUT", 102, Data("ly"))
      .Bytes();
}
constexpr size_t kLayoutEntry = 72;

Bytes With(Bytes bytes, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<BYTE>(value >> (8 * i));
  return bytes;
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* what;
  Bytes res;
  LPCSTR name;
  LPCSTR type;
  DWORD error;        // ERROR_SUCCESS: found
  std::string data;   // what was found
};

TEST(ResourceLookupTest, FindsWhatTheFileHoldsAndNothingInADamagedOne) {
  const Bytes good = TwoResources();
  const Bytes withBitmap = qyfake::ResFile().Add(kBitmap, 133, Data("pixels")).Bytes();
  const Bytes twoLanguages =
      qyfake::ResFile().Add(kDialog, 102, Data("fr-FR"), 0x040C).Add(kDialog, 102, Data("en-US"), 0x0409).Bytes();
  const Case cases[] = {
      {"a number of a numbered type", good, MAKEINTRESOURCE(102), RT_DIALOG, ERROR_SUCCESS, "dialog"},
      {"a named type in any case", good, MAKEINTRESOURCE(102), "afx_Dialog_Layout", ERROR_SUCCESS, "ly"},
      {"numbers written as #n", good, "#102", "#5", ERROR_SUCCESS, "dialog"},
      {"the first of two languages", twoLanguages, MAKEINTRESOURCE(102), RT_DIALOG, ERROR_SUCCESS, "fr-FR"},
      {"a type the file lacks", good, MAKEINTRESOURCE(102), RT_BITMAP, ERROR_RESOURCE_TYPE_NOT_FOUND, ""},
      {"a number the type lacks", good, MAKEINTRESOURCE(103), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND, ""},
      {"a name where the file has a number", good, "DIALOG", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND, ""},
      {"no padding after the last data", Cut(good, good.size() - 2), MAKEINTRESOURCE(102), "AFX_DIALOG_LAYOUT",
       ERROR_SUCCESS, "ly"},
      {"two files one after the other", Joined(good, withBitmap), MAKEINTRESOURCE(133), RT_BITMAP, ERROR_SUCCESS,
       "pixels"},
      // A damaged file gives nothing, not even the resources in front of the damage.
      {"cut inside the last data", Cut(good, good.size() - 3), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"cut inside a header", Cut(good, kLayoutEntry + 20), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"stray bytes after the last entry", Joined(good, {0, 0}), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"a header size below the least header", With(good, kLayoutEntry + 4, 4), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"a header size off the DWORD boundary", With(good, kLayoutEntry + 4, 66), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      // Room after it for the data that the longer header would move.
      {"a header size beyond its fields", Joined(With(good, kLayoutEntry + 4, 68), {0, 0, 0, 0}), MAKEINTRESOURCE(102),
       RT_DIALOG, ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"a data size past the end", With(good, kLayoutEntry, 12), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"no empty entry in front", Bytes(good.begin() + 32, good.end()), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
      {"only the empty entry", qyfake::ResFile().Bytes(), MAKEINTRESOURCE(102), RT_DIALOG,
       ERROR_RESOURCE_DATA_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qyfake::ModuleResources resources(c.res);
    const HRSRC found = FindResourceA(nullptr, c.name, c.type);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(found, nullptr);
    const void* data = LockResource(LoadResource(nullptr, found));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(SizeofResource(nullptr, found), c.data.size());
    EXPECT_EQ(std::string(static_cast<const char*>(data), c.data.size()), c.data);
  }
}

// This program links no resources: the section is absent, and the lookup finds none.
TEST(ResourceLookupTest, AProgramWithoutResourcesFindsNone) {
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(1), RT_MANIFEST), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

}  // namespace
