// A whole update against a healthy device: what goes on the line, in which order, at
// which virtual time, and what the user sees.
#include <gtest/gtest.h>

#include "qy_build_config.h"
#include "update_test_support.h"

namespace qytest {
namespace {

class FullUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Scenario s = OneDevice();
    s.ports.insert(s.ports.begin(), PortSetup{"COM1", std::nullopt});  // a port where nothing answers
    outcome_ = new Outcome(RunScenario(s));
  }
  static void TearDownTestSuite() { delete outcome_; }
  static Outcome* outcome_;
};
Outcome* FullUpdate::outcome_ = nullptr;

TEST_F(FullUpdate, CommitsAndEndsWithSuccess) {
  const Outcome& o = *outcome_;
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.workerStarted, 1);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"You are about to update your QY", "Update completed!"}));
  ASSERT_EQ(o.devices.size(), 2u);
  const qysim::DeviceRecord& device = o.devices[1];
  ASSERT_EQ(device.guards.size(), 1u);
  EXPECT_EQ(device.guards[0].word, QY_COMMIT_GUARD);
  EXPECT_EQ(device.commits, 1);
  EXPECT_EQ(LastStatus(o), "Start commit...");
  // Each command is traced as it goes out, the argument left out.
  EXPECT_NE(o.stdoutText.find("Send command: *ERF\n"), std::string::npos);
  EXPECT_NE(o.stdoutText.find("Send command: *UPD\n"), std::string::npos);
}

TEST_F(FullUpdate, SendsTheCommandsInOrder) {
  EXPECT_EQ(CommandNames(outcome_->devices[1]),
            (std::vector<std::string>{"*VER", "*GFW", "*ERF ", "*ADD004400", "*FLA", "*ADD010000", "*FLA", "*GCK",
                                      std::string("*UPD") + QY_COMMIT_GUARD}));
  // The silent port was probed and nothing else.
  std::string silent;
  for (const auto& w : outcome_->writes[0]) silent += w.bytes;
  EXPECT_EQ(silent, "*VER");
}

TEST_F(FullUpdate, WritesExactlyTheNonBlankPages) {
  const qysim::DeviceRecord& device = outcome_->devices[1];
  ASSERT_EQ(device.pages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(device.pages[i].address, TwoPages()[i].first);
    EXPECT_EQ(device.pages[i].data, TwoPages()[i].second);
  }
  ASSERT_EQ(device.crcAnswered.size(), 1u);
}

TEST_F(FullUpdate, PacesEveryByteInAWriteOfItsOwn) {
  const auto& writes = outcome_->writes[1];
  for (const auto& w : writes) ASSERT_EQ(w.bytes.size(), 1u);

  // Locate "*ADD004400" and the page that follows it by content.
  std::string line;
  for (const auto& w : writes) line += w.bytes;
  const size_t add = line.find("*ADD004400");
  ASSERT_NE(add, std::string::npos);
  // Mode 1: 5 ms after every byte, 10 ms more after the command.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(writes[add + i].atMs - writes[add + i - 1].atMs, 5u);
  EXPECT_EQ(writes[add + 4].atMs - writes[add + 3].atMs, 15u);
  for (size_t i = 5; i < 10; ++i) EXPECT_EQ(writes[add + i].atMs - writes[add + i - 1].atMs, 5u);
  // The reply is read 200 ms after the pause of the last byte, then "*FLA" follows at once.
  const size_t fla = add + 10;
  EXPECT_EQ(line.substr(fla, 4), "*FLA");
  EXPECT_EQ(writes[fla].atMs - writes[add + 9].atMs, 5u + 200u);
  // Mode 2: the command alone, then 10 ms before the page's first byte, none between bytes.
  EXPECT_EQ(writes[fla + 4].atMs - writes[fla + 3].atMs, 5u + 10u);
  EXPECT_EQ(writes[fla + 4 + 255].atMs, writes[fla + 4].atMs);
}

TEST_F(FullUpdate, MovesTheBarOnePageBehindTheWalk) {
  const auto ranges = outcome_->Of(EventKind::kProgressRange);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].value, 0);
  EXPECT_EQ(ranges[0].value2, 148480);
  std::vector<int> positions;
  for (const Event& e : outcome_->Of(EventKind::kProgressPos)) positions.push_back(e.value);
  std::vector<int> expected = {0};
  for (int address = 0; address < 148480; address += 256) expected.push_back(address);
  expected.push_back(148480);
  EXPECT_EQ(positions, expected);
}

TEST_F(FullUpdate, KeepsTheButtonDisabledFromTheStart) {
  EXPECT_EQ(LastButtonState(*outcome_), 0);
}

}  // namespace
}  // namespace qytest
