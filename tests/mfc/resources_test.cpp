// The program's resources as the class library finds them in the .res linked into the
// executable, and what it makes of templates, string tables and pictures that are damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <afxwin.h>
#include <qyfake/module_resources.h>
#include <qymfc/resources.h>
#include <win32/libloaderapi.h>

#include "resource.h"

namespace {

using Bytes = std::vector<BYTE>;
using qymfc::res::DialogItem;
using qymfc::res::DialogTemplate;

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(MfcResourcesTest, TheProgramsOwnResources) {
  DialogTemplate t;
  ASSERT_TRUE(qymfc::res::LoadDialogTemplate(IDD_QYUPDATER_DIALOG, t));
  EXPECT_EQ(t.id, IDD_QYUPDATER_DIALOG);
  EXPECT_EQ(t.style, 0x90CC0048u);
  EXPECT_EQ(t.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                        DS_SETFONT | DS_FIXEDSYS));
  EXPECT_EQ(t.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}), std::vector<int>({0, 0, 359, 124}));
  EXPECT_EQ(t.caption, "");
  EXPECT_EQ(t.fontName, "MS Shell Dlg");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.weight, 0);
  EXPECT_EQ(t.italic, 0);
  EXPECT_EQ(t.charset, 1);

  const DWORD child = WS_CHILD | WS_VISIBLE;
  const DialogItem expected[] = {
      {"Static",
       "Do not unplug your device or shut down your computer during this process, which should take a few minutes.",
       false, 0, IDC_STATIC, child | SS_LEFT | WS_GROUP, 0, 6, 7, 350, 11},
      {"Button", "Start update", false, 0, IDC_BUTTON_START, child | BS_PUSHBUTTON | WS_TABSTOP, 0, 101, 31, 144, 19},
      {PROGRESS_CLASS, "", false, 0, IDC_PROGRESS, child | WS_BORDER | WS_TABSTOP | PBS_SMOOTH, 0, 45, 64, 242, 14},
      {"Static", "", true, IDB_BITMAP1, IDC_STATIC, child | SS_BITMAP, 0, 256, 99, 89, 12},
      {"Static", "", false, 0, IDC_STATIC_STATUS, child | SS_LEFT | WS_GROUP, 0, 11, 95, 138, 17},
  };
  ASSERT_EQ(t.items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const DialogItem& got = t.items[i];
    const DialogItem& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(got.windowClass, want.windowClass);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.textIsOrdinal, want.textIsOrdinal);
    EXPECT_EQ(got.textOrdinal, want.textOrdinal);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.exStyle, want.exStyle);
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.cx, got.cy}), std::vector<int>({want.x, want.y, want.cx, want.cy}));
  }

  // The pictures come back as the files the script named.
  const Bytes icon = qymfc::res::IconFile(IDR_MAINFRAME);
  EXPECT_FALSE(icon.empty());
  EXPECT_TRUE(icon == FileBytes(QY_UPDATER_RES_DIR "/QyUpdater.ico"));
  const Bytes bitmap = qymfc::res::BitmapFile(IDB_BITMAP1);
  EXPECT_FALSE(bitmap.empty());
  EXPECT_TRUE(bitmap == FileBytes(QY_UPDATER_RES_DIR "/logo.bmp"));

  std::string about;
  EXPECT_TRUE(qymfc::res::LoadResourceString(IDS_ABOUTBOX, about));
  EXPECT_EQ(about, "&About QyUpdater...");

  // The version block and the manifest stay in the executable for the system to read.
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(VS_VERSION_INFO), MAKEINTRESOURCE(16) /* RT_VERSION */), nullptr);
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(CREATEPROCESS_MANIFEST_RESOURCE_ID), RT_MANIFEST), nullptr);
}

// Little-endian fields of a resource's data, put together one by one.
class Fields {
 public:
  Fields& W(WORD value) {
    bytes_.push_back(static_cast<BYTE>(value & 0xFF));
    bytes_.push_back(static_cast<BYTE>(value >> 8));
    return *this;
  }
  Fields& D(DWORD value) { return W(static_cast<WORD>(value & 0xFFFF)).W(static_cast<WORD>(value >> 16)); }
  Fields& B(BYTE value) {
    bytes_.push_back(value);
    return *this;
  }
  Fields& Text(const std::u16string& text) {
    for (char16_t unit : text) W(unit);
    return W(0);
  }
  Fields& Counted(const std::u16string& text) {
    W(static_cast<WORD>(text.size()));
    for (char16_t unit : text) W(unit);
    return *this;
  }
  Fields& Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Fields& Align() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

constexpr int kRtBitmap = 2, kRtIcon = 3, kRtDialog = 5, kRtString = 6, kRtGroupIcon = 14;

struct TemplateParts {
  WORD version = 1;
  WORD signature = 0xFFFF;
  bool font = true;
  WORD buttonClass = 0x0080;
};

// A template with a font, a push button and a picture: a class and a title of each kind,
// and creation data after the picture.
Bytes Template(const TemplateParts& parts = {}) {
  Fields f;
  f.W(parts.version).W(parts.signature).D(0).D(WS_EX_APPWINDOW);
  f.D(WS_POPUP | WS_CAPTION | (parts.font ? DS_SETFONT : 0)).W(2).W(1).W(2).W(30).W(40);
  f.W(0).W(0).Text(u"Caf\u00e9");  // no menu, the standard class
  if (parts.font) f.W(9).W(700).B(1).B(0).Text(u"Face");
  f.Align().D(0).D(0).D(WS_CHILD | BS_DEFPUSHBUTTON).W(3).W(4).W(50).W(14).D(IDOK);
  f.W(0xFFFF).W(parts.buttonClass).Text(u"&OK").W(0);
  f.Align().D(0).D(0).D(WS_CHILD | SS_BITMAP).W(5).W(6).W(7).W(8).D(0xFFFFFFFF);
  f.Text(u"Static").W(0xFFFF).W(133).W(3).B(1).B(2).B(3);
  return f.bytes();
}

// Resources of the test's own for as long as it exists.
class OwnResources {
 public:
  explicit OwnResources(const qyfake::ResFile& file) : resources_(file.Bytes()) {}

 private:
  qyfake::ModuleResources resources_;
};

TEST(MfcResourcesTest, ReadsAnExtendedTemplate) {
  OwnResources own(qyfake::ResFile().Add(kRtDialog, 7, Template()));
  DialogTemplate t;
  ASSERT_TRUE(qymfc::res::LoadDialogTemplate(7, t));
  EXPECT_EQ(t.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_SETFONT));
  EXPECT_EQ(t.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}), std::vector<int>({1, 2, 30, 40}));
  EXPECT_EQ(t.caption, "Caf\xe9");  // in the ANSI code page
  EXPECT_EQ(t.fontName, "Face");
  EXPECT_EQ(std::vector<int>({t.pointSize, t.weight, t.italic, t.charset}), std::vector<int>({9, 700, 1, 0}));
  ASSERT_EQ(t.items.size(), 2u);
  EXPECT_EQ(t.items[0].windowClass, "Button");
  EXPECT_EQ(t.items[0].text, "&OK");
  EXPECT_FALSE(t.items[0].textIsOrdinal);
  EXPECT_EQ(t.items[0].id, IDOK);
  EXPECT_EQ(t.items[0].style, static_cast<DWORD>(WS_CHILD | BS_DEFPUSHBUTTON));
  EXPECT_EQ(t.items[1].windowClass, "Static");
  EXPECT_TRUE(t.items[1].textIsOrdinal);
  EXPECT_EQ(t.items[1].textOrdinal, 133);
  EXPECT_EQ(t.items[1].id, -1);
  EXPECT_EQ(std::vector<int>({t.items[1].x, t.items[1].y, t.items[1].cx, t.items[1].cy}),
            std::vector<int>({5, 6, 7, 8}));

  TemplateParts noFont;
  noFont.font = false;
  OwnResources plain(qyfake::ResFile().Add(kRtDialog, 7, Template(noFont)));
  ASSERT_TRUE(qymfc::res::LoadDialogTemplate(7, t));
  EXPECT_EQ(t.fontName, "");
  EXPECT_EQ(t.pointSize, 0);
  EXPECT_EQ(t.items.size(), 2u);
}

// A template the window cannot be built from is no template: DoModal then returns -1.
TEST(MfcResourcesTest, RefusesTemplatesThatAreCutOrOfAnotherForm) {
  const Bytes whole = Template();
  for (size_t size = 0; size < whole.size(); ++size) {
    OwnResources own(qyfake::ResFile().Add(kRtDialog, 7, Cut(whole, size)));
    DialogTemplate t;
    EXPECT_FALSE(qymfc::res::LoadDialogTemplate(7, t)) << "cut to " << size << " bytes";
  }
  TemplateParts oldForm, noSignature, unknownClass;
  oldForm.version = 0;
  noSignature.signature = 0;
  unknownClass.buttonClass = 0x0086;
  for (const TemplateParts& parts : {oldForm, noSignature, unknownClass}) {
    OwnResources own(qyfake::ResFile().Add(kRtDialog, 7, Template(parts)));
    DialogTemplate t;
    EXPECT_FALSE(qymfc::res::LoadDialogTemplate(7, t))
        << parts.version << " " << parts.signature << " " << parts.buttonClass;
  }
  OwnResources none(qyfake::ResFile().Add(kRtString, 1, Fields().Counted(u"x").bytes()));
  DialogTemplate t;
  EXPECT_FALSE(qymfc::res::LoadDialogTemplate(7, t));
}

// Block 7 holds strings 96 to 111; string 96 has no units and so is not there.
TEST(MfcResourcesTest, FindsStringsInTheirBlockOfSixteen) {
  Fields block;
  for (int i = 0; i < 5; ++i) block.Counted(u"");
  block.Counted(u"&About").Counted(u"\u00e9t\u00e9").Counted(u"gone");
  const Bytes cut = Cut(block.bytes(), block.bytes().size() - 2);  // string 103 runs past the end
  struct Case {
    UINT id;
    bool found;
    const char* text;
  };
  const Case cases[] = {{101, true, "&About"}, {102, true, "\xe9t\xe9"}, {103, false, ""}, {96, false, ""},
                        {111, false, ""},      {100 + 16, false, ""}};
  OwnResources own(qyfake::ResFile().Add(kRtString, 7, cut));
  for (const Case& c : cases) {
    CString s("unchanged");
    EXPECT_EQ(s.LoadString(c.id), c.found ? TRUE : FALSE) << c.id;
    EXPECT_STREQ(s, c.found ? c.text : "unchanged") << c.id;
  }
}

// An icon group names its images; the file holds them one after the other, each entry
// giving the image's size and place.
TEST(MfcResourcesTest, PicturesBecomeTheFilesAPictureReaderTakes) {
  const Bytes small = {1, 2, 3}, large = {4, 5, 6, 7, 8};
  Fields group;
  group.W(0).W(1).W(2);
  group.B(16).B(16).B(0).B(0).W(1).W(32).D(99).W(11);  // the size comes from the image
  group.B(32).B(32).B(0).B(0).W(1).W(32).D(5).W(12);
  Fields expected;
  expected.W(0).W(1).W(2);
  expected.B(16).B(16).B(0).B(0).W(1).W(32).D(3).D(38);
  expected.B(32).B(32).B(0).B(0).W(1).W(32).D(5).D(41);
  expected.Raw(small).Raw(large);

  // A BITMAPINFOHEADER: width, height, planes, bit count, compression, size, resolution,
  // colours used and important.
  auto dib = [](WORD bitCount, DWORD compression, DWORD colorsUsed, size_t rest) {
    Fields f;
    f.D(40).D(2).D(2).W(1).W(bitCount).D(compression).D(0).D(0).D(0).D(colorsUsed).D(0);
    return f.Raw(Bytes(rest, 0xAB)).bytes();
  };
  struct Case {
    const char* what;
    Bytes dib;
    DWORD pixelsAt;  // 0: no file
  };
  const Case bitmaps[] = {
      {"24 bits, no colour table", dib(24, 0, 0, 16), 54},
      {"8 bits, a full table", dib(8, 0, 0, 1024 + 4), 54 + 1024},
      {"8 bits, the colours used", dib(8, 0, 2, 8 + 4), 54 + 8},
      {"16 bits with colour masks", dib(16, 3, 0, 12 + 8), 54 + 12},
      {"a table longer than the resource", dib(8, 0, 0, 100), 0},
      {"a header cut short", Cut(dib(24, 0, 0, 0), 30), 0},
  };

  qyfake::ResFile file;
  file.Add(kRtGroupIcon, 9, group.bytes()).Add(kRtIcon, 11, small).Add(kRtIcon, 12, large);
  file.Add(kRtGroupIcon, 10, Fields().W(0).W(1).W(1).B(16).B(16).B(0).B(0).W(1).W(32).D(3).W(13).bytes());
  for (size_t i = 0; i < std::size(bitmaps); ++i) file.Add(kRtBitmap, static_cast<int>(20 + i), bitmaps[i].dib);
  OwnResources own(file);

  EXPECT_EQ(qymfc::res::IconFile(9), expected.bytes());
  EXPECT_TRUE(qymfc::res::IconFile(10).empty()) << "an image of the group is missing";
  EXPECT_TRUE(qymfc::res::IconFile(11).empty()) << "an image is no group";
  for (size_t i = 0; i < std::size(bitmaps); ++i) {
    const Case& c = bitmaps[i];
    const Bytes got = qymfc::res::BitmapFile(static_cast<int>(20 + i));
    if (!c.pixelsAt) {
      EXPECT_TRUE(got.empty()) << c.what;
      continue;
    }
    Fields header;
    header.B('B').B('M').D(static_cast<DWORD>(14 + c.dib.size())).D(0).D(c.pixelsAt).Raw(c.dib);
    EXPECT_EQ(got, header.bytes()) << c.what;
  }
  EXPECT_TRUE(qymfc::res::BitmapFile(19).empty());
}

}  // namespace
