#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <afxstr.h>

#include "resource.h"

namespace {

struct EditCase {
  const char* name;
  const char* start;
  std::function<int(CString&)> edit;
  int count;
  const char* result;
};

TEST(MfcCStringTest, EditsGiveTheirCountAndText) {
  const EditCase cases[] = {
      {"remove line ends", "AB\r\nCD\r\n", [](CString& s) { return s.Remove('\r') + s.Remove('\n'); }, 4, "ABCD"},
      {"remove nothing", "ABCD", [](CString& s) { return s.Remove(','); }, 0, "ABCD"},
      {"replace text", "a--b--c", [](CString& s) { return s.Replace("--", "+"); }, 2, "a+b+c"},
      {"replace with longer", "xx", [](CString& s) { return s.Replace("x", "xyz"); }, 2, "xyzxyz"},
      {"replace empty pattern", "abc", [](CString& s) { return s.Replace("", "z"); }, 0, "abc"},
      {"replace characters", "a,b,c", [](CString& s) { return s.Replace(',', ';'); }, 2, "a;b;c"},
      {"remove to empty", "   ", [](CString& s) { return s.Remove(' '); }, 3, ""},
  };
  for (const EditCase& c : cases) {
    CString s(c.start);
    EXPECT_EQ(c.edit(s), c.count) << c.name;
    EXPECT_STREQ(s.GetString(), c.result) << c.name;
    EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.result))) << c.name;
  }
}

TEST(MfcCStringTest, SearchAndPiecesUseIntIndexes) {
  const CString path("C:\\fw\\main.old.txt");
  EXPECT_EQ(path.Find('\\'), 2);
  EXPECT_EQ(path.Find('\\', 3), 5);
  EXPECT_EQ(path.Find("old"), 11);
  EXPECT_EQ(path.Find("730418"), -1);
  EXPECT_EQ(path.Find('x', 99), -1);
  EXPECT_EQ(path.ReverseFind('.'), 14);
  EXPECT_EQ(path.ReverseFind('/'), -1);
  EXPECT_STREQ(path.Mid(6).GetString(), "main.old.txt");
  EXPECT_STREQ(path.Mid(6, 4).GetString(), "main");
  EXPECT_STREQ(path.Left(2).GetString(), "C:");
  EXPECT_STREQ(path.Right(3).GetString(), "txt");
  EXPECT_STREQ(path.Mid(99).GetString(), "");
  EXPECT_STREQ(path.Left(-1).GetString(), "");
}

TEST(MfcCStringTest, FormatTakesNumbersTextsAndCStrings) {
  CString s;
  s.Format("%.6X", 0x4400u);
  EXPECT_STREQ(s, "004400");
  s.Format("%.4X", 0x1D0Fu);
  EXPECT_STREQ(s, "1D0F");
  const CString port("COM3");
  s.Format("Device found at %s...", port);
  EXPECT_STREQ(s, "Device found at COM3...");
  s.Format("%s", std::string(5000, 'x').c_str());  // longer than any fixed buffer
  EXPECT_EQ(s.GetLength(), 5000);
  s.Format("plain");
  EXPECT_STREQ(s, "plain");
}

TEST(MfcCStringTest, ComparesAndJoins) {
  const CString a("ACK"), b("ack");
  EXPECT_EQ(a.Compare("ACK"), 0);
  EXPECT_NE(a.Compare(b), 0);
  EXPECT_EQ(a.CompareNoCase(b), 0);
  EXPECT_TRUE(a == "ACK");
  EXPECT_TRUE(a != b);
  EXPECT_STREQ((CString("QY Updater  ") + a).GetString(), "QY Updater  ACK");
  EXPECT_STREQ(("x" + a + 'y').GetString(), "xACKy");
  CString empty;
  EXPECT_TRUE(empty.IsEmpty());
  CString filled("abc");
  filled.Empty();
  EXPECT_TRUE(filled.IsEmpty());
  EXPECT_STREQ(CString(static_cast<LPCTSTR>(nullptr)).GetString(), "");
}

TEST(MfcCStringTest, LoadsStringResources) {
  CString s("unchanged");
  EXPECT_TRUE(s.LoadString(IDS_ABOUTBOX));
  EXPECT_STREQ(s, "&About QyUpdater...");
  CString missing("unchanged");
  EXPECT_FALSE(missing.LoadString(4242));
  EXPECT_STREQ(missing, "unchanged");
}

}  // namespace
