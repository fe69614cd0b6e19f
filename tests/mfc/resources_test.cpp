// The resource step: what the build makes of QyUpdater.rc, and what it says about
// scripts it cannot read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <afxwin.h>
#include <qymfc/resources.h>

#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
#include "resource.h"

namespace {

using qymfc::res::BinaryResource;
using qymfc::res::DialogItem;
using qymfc::res::DialogTemplate;
using qytest::ProcessResult;

constexpr WORD kFrench = 0x040C;           // LANG_FRENCH, SUBLANG_FRENCH
constexpr WORD kFrenchCanadian = 0x0C0C;   // LANG_FRENCH, SUBLANG_FRENCH_CANADIAN

TEST(MfcResourceStepTest, MainDialogTemplate) {
  const DialogTemplate* t = qymfc::res::FindDialog(IDD_QYUPDATER_DIALOG);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->language, kFrench);
  EXPECT_EQ(t->style, 0x90CC0048u);
  EXPECT_EQ(t->style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                         DS_SETFONT | DS_FIXEDSYS));
  EXPECT_EQ(t->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(t->cx, 359);
  EXPECT_EQ(t->cy, 124);
  EXPECT_STREQ(t->caption, "");
  EXPECT_STREQ(t->fontName, "MS Shell Dlg");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->weight, 0);
  EXPECT_EQ(t->italic, 0);
  EXPECT_EQ(t->charset, 1);
}

TEST(MfcResourceStepTest, MainDialogControlsInTemplateOrder) {
  const DWORD child = WS_CHILD | WS_VISIBLE;
  const DialogItem expected[] = {
      {"Static",
       "Do not unplug your device or shut down your computer during this process, which should take a few minutes.", 0,
       IDC_STATIC, child | SS_LEFT | WS_GROUP, 0, 6, 7, 350, 11},
      {"Button", "Start update", 0, IDC_BUTTON_START, child | BS_PUSHBUTTON | WS_TABSTOP, 0, 101, 31, 144, 19},
      {PROGRESS_CLASS, "", 0, IDC_PROGRESS, child | WS_BORDER | WS_TABSTOP | PBS_SMOOTH, 0, 45, 64, 242, 14},
      {"Static", nullptr, IDB_BITMAP1, IDC_STATIC, child | SS_BITMAP, 0, 256, 99, 89, 12},
      {"Static", "", 0, IDC_STATIC_STATUS, child | SS_LEFT | WS_GROUP, 0, 11, 95, 138, 17},
  };
  const DialogTemplate* t = qymfc::res::FindDialog(IDD_QYUPDATER_DIALOG);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->itemCount, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const DialogItem& got = t->items[i];
    const DialogItem& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_STREQ(got.windowClass, want.windowClass);
    if (want.text) EXPECT_STREQ(got.text, want.text);
    else EXPECT_EQ(got.text, nullptr);
    EXPECT_EQ(got.textOrdinal, want.textOrdinal);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
  }
}

TEST(MfcResourceStepTest, PicturesStringAndLayout) {
  const BinaryResource* icon = qymfc::res::FindBinary("ICON", IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->language, kFrenchCanadian);
  EXPECT_EQ(icon->width, 48);
  EXPECT_EQ(icon->height, 48);
  EXPECT_EQ(icon->bitsPerPixel, 32);

  const BinaryResource* bitmap = qymfc::res::FindBinary("BITMAP", IDB_BITMAP1);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->language, kFrenchCanadian);
  EXPECT_EQ(bitmap->width, 133);
  EXPECT_EQ(bitmap->height, 20);
  EXPECT_EQ(bitmap->bitsPerPixel, 24);

  const qymfc::res::StringEntry* about = qymfc::res::FindString(IDS_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->language, kFrench);
  EXPECT_STREQ(about->text, "&About QyUpdater...");

  // The layout resource: version 0 and no entries, so nothing moves with the frame.
  const BinaryResource* layout = qymfc::res::FindBinary("AFX_DIALOG_LAYOUT", IDD_QYUPDATER_DIALOG);
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->size, 2u);
  EXPECT_EQ(layout->data[0] | layout->data[1] << 8, 0);

  EXPECT_EQ(qymfc::res::FindDialog(4242), nullptr);
  EXPECT_EQ(qymfc::res::FindBinary("ICON", 4242), nullptr);
}

TEST(MfcResourceStepTest, VersionBlockAndManifest) {
  const qymfc::res::VersionInfo* version = qymfc::res::FindVersion();
  ASSERT_NE(version, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(version->fileVersion[i], i == 0 || i == 3 ? 1 : 0);
    EXPECT_EQ(version->productVersion[i], version->fileVersion[i]);
  }
  ASSERT_EQ(version->translationCount, 1u);
  EXPECT_EQ(version->translations[0], 0x040C04B0u);  // French, Unicode code page
  const char* const expected[][2] = {{"FileDescription", "QyUpdater"}, {"FileVersion", "1.0.0.1"},
                                     {"InternalName", "QyUpdater.exe"}, {"OriginalFilename", "QyUpdater.exe"},
                                     {"ProductVersion", "1.0.0.1"}};
  for (const auto& [name, value] : expected) {
    bool found = false;
    for (size_t i = 0; i < version->stringCount; ++i)
      if (std::strcmp(version->strings[i].name, name) == 0) {
        found = true;
        EXPECT_STREQ(version->strings[i].block, "040c04b0");
        EXPECT_STREQ(version->strings[i].value, value) << name;
      }
    EXPECT_TRUE(found) << name;
  }

  const BinaryResource* manifest = qymfc::res::FindBinary("#24", CREATEPROCESS_MANIFEST_RESOURCE_ID);
  ASSERT_NE(manifest, nullptr);
  const std::string text(reinterpret_cast<const char*>(manifest->data), manifest->size);
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos);
  EXPECT_EQ(text.find("Common-Controls"), std::string::npos);  // the classic look
}

// A folder with a script of the test's own, run through the resource step.
class MfcResourceToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

  void Write(const std::string& name, const std::string& text) { folder_.Write(name, text); }

  ProcessResult Compile(const std::string& script) {
    Write("test.rc", script);
    std::filesystem::remove(folder_.File("out.cpp"));
    qytest::ProcessSpec spec;
    spec.argv = {QY_RC_TOOL, folder_.File("test.rc"), "-o", folder_.File("out.cpp"), "-d", folder_.File("out.d"),
                 "-I",       QY_MFC_INCLUDE,    "-I", QY_WIN32_INCLUDE};
    spec.limit = std::chrono::seconds(60);
    return qytest::RunProcess(spec);
  }

  std::string Read(const std::string& name) { return folder_.Read(name); }
  std::string Output() { return Read("out.cpp"); }

  qytest::TempFolder folder_{"qy-rc-test"};
};

TEST_F(MfcResourceToolTest, ReportsWhereAScriptGoesWrong) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\",UNKNOWN_ID,1,1,1,1\nEND\n", "test.rc:3: error: 'UNKNOWN_ID' is not defined"},
      // The line counts on in the script after the header's lines.
      {"#include \"afxres.h\"\n1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  EDITTEXT 5,1,1,1,1\nEND\n",
       "test.rc:4: error: control 'EDITTEXT' is not supported"},
      {"STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", "test.rc:3: error: string without its closing quotation mark"},
      {"1 ICON \"missing.ico\"\n", "cannot read \"missing.ico\""},
      {"1 ICON \"not-an-icon.txt\"\n", "is not an icon file"},
      {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "string 1 declared twice"},
      {"NAMED DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", "resource names must be numbers"},
      // C left in a header that a script reads is named where it stands.
      {"#include \"decls.h\"\n", "decls.h:3: error: resource names must be numbers: 'int' is not defined"},
      {"\n#pragma code_page(1252)\n", "test.rc:2: error: '#pragma code_page(1252)' is not supported"},
      {"1 RCDATA\nBEGIN\n  1\nEND\n", "test.rc:1: error: RCDATA resources are not supported"},
  };
  Write("decls.h", "#define ID_ONE 1\n\nint Add(int a, int b);\n");
  Write("not-an-icon.txt", "hello");
  for (const Case& c : cases) {
    const ProcessResult result = Compile(c.script);
    EXPECT_EQ(result.exitCode, 1) << c.script;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.script << "\n got: " << result.err;
  }
}

// What the preprocessor refuses stops the step: its own message names the place, and
// no table is written.
TEST_F(MfcResourceToolTest, PreprocessorFailureStopsTheStep) {
  for (const char* script : {"#if 1\n1 BITMAP \"x.bmp\"\n", "#include \"nowhere.h\"\n",
                             "#error stop here\nSTRINGTABLE\nBEGIN\n 1 \"a\"\nEND\n"}) {
    const ProcessResult result = Compile(script);
    EXPECT_EQ(result.exitCode, 1) << script;
    EXPECT_NE(result.err.find("test.rc:1:"), std::string::npos) << script << "\n got: " << result.err;
    EXPECT_NE(result.err.find("test.rc: error: the preprocessor"), std::string::npos) << script << "\n got: " << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder_.File("out.cpp"))) << script;
  }
}

// The build remakes the table when any of these changes: the script, the headers it
// reads, however deep, and the files it names.
TEST_F(MfcResourceToolTest, DependencyFileNamesEveryFileRead) {
  Write("ids.h", "#define ID_DATA 3\n");
  Write("data.bin", "bytes");
  const ProcessResult result = Compile("#include \"ids.h\"\n#include <afxres.h>\nID_DATA PAYLOAD \"data.bin\"\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string dep = Read("out.d");
  std::istringstream words(dep);
  std::vector<std::string> entries;
  for (std::string word; words >> word;)
    if (word != "\\") entries.push_back(word);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0], folder_.File("out.cpp") + ":");
  auto named = [&](const std::string& tail) {
    for (size_t i = 1; i < entries.size(); ++i)
      if (entries[i].size() >= tail.size() && entries[i].compare(entries[i].size() - tail.size(), tail.size(), tail) == 0)
        return entries[i][0] == '/';
    return false;
  };
  for (const std::string& file : {folder_.File("test.rc"), folder_.File("ids.h"), folder_.File("data.bin"),
                                  std::string("/afxres.h"), std::string("/winuser.h"), std::string("/commctrl.h")})
    EXPECT_TRUE(named(file)) << file << " missing from\n" << dep;
  EXPECT_EQ(dep.find('<'), std::string::npos) << dep;  // no <built-in> or <command-line>
}

// RC_INVOKED hides a header's C from the script, and a host's macros do not reach it:
// "linux" stays a type name instead of becoming 1.
TEST_F(MfcResourceToolTest, ReadsTheScriptAsAResourceCompiler) {
  Write("guarded.h", "#ifndef RC_INVOKED\nstruct Ids { int data; };\n#endif\n#define ID_DATA 4\n");
  const ProcessResult result = Compile("#include \"guarded.h\"\nID_DATA linux\nBEGIN\n  1\nEND\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(Output().find("{\"linux\", 4, 0, kData0, 2,"), std::string::npos) << Output();
}

TEST_F(MfcResourceToolTest, DefaultStylesConditionalsAndEscapes) {
  const ProcessResult result = Compile(
      "#include \"afxres.h\"\n"
      "#define IDC_OK 1\n"
      "#ifdef NOT_DEFINED\n"
      "#define CAPTION_TEXT \"wrong\"\n"
      "#elif defined(IDC_OK) && IDC_OK == 1\n"
      "#define CAPTION_TEXT \"Say \"\"hi\"\"\\tnow\"\n"
      "#endif\n"
      "7 DIALOGEX 1, 2, 30, 40\n"
      "CAPTION CAPTION_TEXT\n"
      "BEGIN\n"
      "  DEFPUSHBUTTON \"&OK\",IDC_OK,1,2,3,4\n"
      "  CTEXT \"c\",IDC_STATIC,5,6,7,8,NOT WS_GROUP\n"
      "  CONTROL \"\",2,\"Button\",BS_PUSHBUTTON | NOT WS_VISIBLE,9,10,11,12\n"
      "END\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string out = Output();
  // No STYLE: popup, border and system menu; CAPTION adds the caption.
  EXPECT_NE(out.find("{7, 0, 0x80C80000, 0x00000000, 1, 2, 30, 40, \"Say \\\"hi\\\"\\011now\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"Button\", \"&OK\", 0, 1, 0x50010001,"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"Static\", \"c\", 0, -1, 0x50000001,"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"Button\", \"\", 0, 2, 0x40000000,"), std::string::npos) << out;
}

}  // namespace
