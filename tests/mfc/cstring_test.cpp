#include <gtest/gtest.h>

#include <afxstr.h>

#include "resource.h"

namespace {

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

TEST(MfcCStringTest, JoinsAndEmpties) {
  const CString a("ACK");
  EXPECT_STREQ((CString("QY Updater  ") + a).GetString(), "QY Updater  ACK");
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
