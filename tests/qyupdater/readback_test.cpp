// The read-back worker: which blocks it reads, how it judges them, the bar, and that it
// commits only what matched.
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace qytest {
namespace {

Scenario ReadBack(DeviceConfig device, bool preload) {
  Scenario s = OneDevice(device);
  s.script.boxAnswers = {};
  s.startValidate = true;
  s.preload = preload;
  return s;
}

std::vector<std::string> BlocksRead(const Outcome& o) {
  std::vector<std::string> blocks;
  for (const auto& c : o.devices[0].commands)
    if (c.command == Command::kRdp) blocks.push_back(c.argument);
  return blocks;
}

TEST(ReadBack, ReadsTheBlocksThatHoldDataAndCommitsWhenAllMatch) {
  const Outcome o = RunScenario(ReadBack(Healthy(), true));
  EXPECT_EQ(o.exitCode, 0);
  // Blocks start at 128 and every 512 bytes: the pages at 0x4400 and 0x10000 show in
  // the blocks at 0x4480 and 0x10080.
  EXPECT_EQ(BlocksRead(o), (std::vector<std::string>{"004480", "010080"}));
  EXPECT_EQ(o.BoxTexts(), std::vector<std::string>{"Update completed!"});
  EXPECT_TRUE(o.Committed());

  const auto ranges = o.Of(EventKind::kProgressRange);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].value2, 1000);
  std::vector<int> positions;
  for (const Event& e : o.Of(EventKind::kProgressPos)) positions.push_back(e.value);
  EXPECT_EQ(positions, (std::vector<int>{0, 1000 * 0x4480 / 148480, 1000 * 0x10080 / 148480, 1000}));
  bool validating = false;
  for (const Event& e : o.Of(EventKind::kControlText)) validating |= e.text == "Start validate...";
  EXPECT_TRUE(validating);
}

TEST(ReadBack, ReportsEveryDifferingBlockAndDoesNotCommit) {
  const Outcome o = RunScenario(ReadBack(Healthy(), false));  // the device holds nothing
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"Error Memory block: 004480", "Error Memory block: 010080",
                                                    "There was a problem with the update"}));
  EXPECT_FALSE(o.Committed());
  EXPECT_TRUE(o.devices[0].guards.empty());
}

TEST(ReadBack, ABlockReadBackWrongIsNamed) {
  const Outcome o = RunScenario(ReadBack(WithFault(Healthy(), Command::kRdp, FaultKind::kWrongChecksum, 2), true));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.BoxTexts(),
            (std::vector<std::string>{"Error Memory block: 010080", "There was a problem with the update"}));
}

TEST(ReadBack, AnImageOutsideEveryBlockSendsNothingAndCommits) {
  // Cells 0 to 127 and 384 to 511 of each stretch of 512 lie outside every block.
  Scenario s = ReadBack(Healthy(), false);
  std::string half(128, '\x5A');
  s.firmwareText = FirmwareText({{0x180, half}});
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(BlocksRead(o).empty());
  std::vector<int> positions;
  for (const Event& e : o.Of(EventKind::kProgressPos)) positions.push_back(e.value);
  EXPECT_EQ(positions, (std::vector<int>{0, 1000}));
  EXPECT_TRUE(o.Committed());
}

}  // namespace
}  // namespace qytest
