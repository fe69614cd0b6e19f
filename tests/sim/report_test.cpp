#include "qysim/report.h"

#include <gtest/gtest.h>

#include <string>

#include "qysim/device_model.h"

namespace {

TEST(DeviceReport, RoundTripsWhatTheDeviceSaw) {
  qysim::DeviceConfig config;
  config.guardWord = "GUARD\\*9 ";  // a backslash and a blank must survive the escaping
  qysim::DeviceModel model(config);
  std::string page;
  for (int i = 0; i < 256; ++i) page += static_cast<char>(i);
  model.Feed("junk\\*VER*ERF *ADD000200*FLA" + page + "*FLA" + page, 0);  // the same address twice
  model.Feed("*ADD999999*FLA" + page + "*GCK*UPDGUARD\\*9 *UPDwrongword", 10);

  std::string text = qysim::FormatReport(model.Record(), "commit");
  qysim::DeviceRecord parsed;
  std::string reason;
  ASSERT_TRUE(qysim::ParseReport(text, parsed, reason)) << text;
  EXPECT_EQ(reason, "commit");

  const qysim::DeviceRecord& record = model.Record();
  ASSERT_EQ(parsed.commands.size(), record.commands.size());
  for (std::size_t i = 0; i < record.commands.size(); ++i) {
    EXPECT_EQ(parsed.commands[i].command, record.commands[i].command) << i;
    EXPECT_EQ(parsed.commands[i].argument, record.commands[i].argument) << i;
  }
  ASSERT_EQ(parsed.pages.size(), 3u);
  EXPECT_EQ(parsed.pages[0].address, 0x200);
  EXPECT_EQ(parsed.pages[1].address, 0x200);
  EXPECT_EQ(parsed.pages[2].address, -1);
  EXPECT_EQ(parsed.pages[2].data, page);
  EXPECT_EQ(parsed.invalid, record.invalid);
  EXPECT_EQ(parsed.crcAnswered, record.crcAnswered);
  ASSERT_EQ(parsed.guards.size(), 2u);
  EXPECT_EQ(parsed.guards[0].word, "GUARD\\*9 ");
  EXPECT_TRUE(parsed.guards[0].committed);
  EXPECT_FALSE(parsed.guards[1].committed);
  EXPECT_EQ(parsed.erases, 1);
  EXPECT_EQ(parsed.commits, 1);
  EXPECT_EQ(parsed.dataCrc, record.dataCrc);
  EXPECT_FALSE(parsed.hungUp);

  // Lines a reader can take in at a glance.
  EXPECT_NE(text.find("\ncommand *ERF \\x20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ncommand *ADD 000200\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ninvalid junk\\x5C\n"), std::string::npos) << text;
}

TEST(DeviceReport, RefusesWhatIsNotAWholeReport) {
  std::string whole = qysim::FormatReport(qysim::DeviceRecord(), "timeout");
  qysim::DeviceRecord record;
  std::string reason;
  ASSERT_TRUE(qysim::ParseReport(whole, record, reason));
  EXPECT_EQ(reason, "timeout");

  const std::string broken[] = {
      "",
      whole.substr(0, whole.find("end ")),                    // cut before its last line
      "qy-device-sim report 2\nend commit\n",                 // another version
      "qy-device-sim report 1\ncommand *XYZ\nend commit\n",   // an unknown command
      "qy-device-sim report 1\npage 000100 ABC\nend commit\n",  // odd digits
      "qy-device-sim report 1\nend commit\nerases 1\n",       // something after the end
      "qy-device-sim report 1\ncommand *UPD bad\\q\nend commit\n",
  };
  for (const std::string& text : broken) EXPECT_FALSE(qysim::ParseReport(text, record, reason)) << text;
}

}  // namespace
