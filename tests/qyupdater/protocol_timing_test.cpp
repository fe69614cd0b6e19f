// Every pause and reply delay of the update, on the virtual clock: where each shows on the
// line, and that a device answering exactly at the read is heard while one answering a
// millisecond later takes that command's failure path.
#include <gtest/gtest.h>

#include <optional>

#include "qy_build_config.h"
#include "update_test_support.h"

namespace qytest {
namespace {

// Three pages: two side by side after two blank ones, then one after seven more steps.
const std::vector<std::pair<int, std::string>>& ThreePages() {
  static const std::vector<std::pair<int, std::string>> pages = {
      {0x200, PagePattern(1)}, {0x300, PagePattern(2)}, {0xA00, PagePattern(3)}};
  return pages;
}

Scenario Update(DeviceConfig device) {
  Scenario s = OneDevice(std::move(device));
  s.firmwareText = FirmwareText(ThreePages());
  return s;
}

// The read-back of the same image from a device that holds it: blocks 0x280 and 0xA80.
Scenario ReadBack(DeviceConfig device) {
  Scenario s = Update(std::move(device));
  s.script.boxAnswers = {};
  s.startValidate = true;
  s.preload = true;
  return s;
}

// A command with its argument, or the 256 bytes of a page, as the host put it on the line.
struct LineItem {
  std::string name;  // "*ADD", ..., or "page"
  uint64_t firstMs = 0, lastMs = 0;
};

std::vector<LineItem> ItemsOnTheLine(const std::vector<qyfake::WriteRecord>& writes) {
  std::vector<std::pair<char, uint64_t>> bytes;
  for (const auto& w : writes)
    for (char c : w.bytes) bytes.push_back({c, w.atMs});
  const std::vector<std::pair<std::string, size_t>> kArgumentSizes = {
      {"*VER", 0}, {"*GFW", 0}, {"*GCK", 0}, {"*ERF", 1}, {"*ADD", 6}, {"*RDP", 6}, {"*UPD", 9}, {"*FLA", 0}};
  std::vector<LineItem> items;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    std::string name;
    for (size_t i = 0; i < 4; ++i) name += bytes[at + i].first;
    size_t size = 0;
    bool known = false;
    for (const auto& [command, argument] : kArgumentSizes)
      if (command == name) known = true, size = 4 + argument;
    if (!known || at + size > bytes.size()) {
      items.push_back({"?" + name, bytes[at].second, bytes[at].second});
      break;
    }
    items.push_back({name, bytes[at].second, bytes[at + size - 1].second});
    at += size;
    if (name == "*FLA") {
      if (at + 256 > bytes.size()) break;
      items.push_back({"page", bytes[at].second, bytes[at + 255].second});
      at += 256;
    }
  }
  return items;
}

// The nth item of a name on the line; "closed" is the port's closing after the commit,
// seen as the success box that follows it.
struct Ref {
  const char* name;
  int nth = 0;
};

// What an answer that comes 1 ms after the read leads to.
struct LateAnswer {
  Command command;
  std::vector<std::string> boxes;
  bool committed;
  int deviceHasNumber;  // as the updater took it from "*GFW"; 0 when it never asked
};

struct Pause {
  const char* name;
  uint64_t ms;     // the pause, or the delay before the command's single read
  bool readBack;   // seen in the read-back rather than the update
  // On the line: from the last byte of `from` to the first byte of `to` there are
  // beforeMs (the pacing of the last byte, and 10 ms after a command's letters), the
  // pause `times` times, and afterMs (the page-walk steps that follow a read).
  Ref from, to;
  uint64_t beforeMs;
  int times;
  uint64_t afterMs;
  std::optional<LateAnswer> late;  // for a reply delay
};

const char kStart[] = "You are about to update your QY";
const char kDone[] = "Update completed!";

const Pause kPauses[] = {
    {"VER", 200, false, {"*VER"}, {"*GFW"}, 15, 1, 0,
     LateAnswer{Command::kVer, {kStart, "No Device found"}, false, 0}},
    {"GFW", 200, false, {"*GFW"}, {"*ERF"}, 15, 1, 0,
     // The number is missed, and the late reply spoils the erase's.
     LateAnswer{Command::kGfw, {kStart, "1 - NO ACK recevied"}, false, 0}},
    {"ERF", 2000, false, {"*ERF"}, {"*ADD"}, 5, 1, 2 * 5,
     LateAnswer{Command::kErf, {kStart, "1 - NO ACK recevied"}, false, 1}},
    {"ADD", 200, false, {"*ADD"}, {"*FLA"}, 5, 1, 0,
     LateAnswer{Command::kAdd, {kStart, "1 - NO ACK recevied", kDone}, true, 1}},
    {"FLA", 500, false, {"page"}, {"*ADD", 1}, 0, 1, 5,
     LateAnswer{Command::kFla, {kStart, "2 - NO ACK recevied", "", kDone}, true, 1}},
    {"GCK", 500, false, {"*GCK"}, {"*UPD"}, 15, 1, 0,
     LateAnswer{Command::kGck, {kStart, "There was a problem with the update"}, false, 1}},
    {"RDP", 1000, true, {"*RDP"}, {"*RDP", 1}, 5, 1, 0,
     LateAnswer{Command::kRdp,
                {"Error Memory block: 000280", "Error Memory block: 000A80", "There was a problem with the update"},
                false, 0}},
    {"PageBytes", 10, false, {"*FLA"}, {"page"}, 5, 1, 0, std::nullopt},
    // After a written page, and over the blank ones up to the next page and to the end.
    {"PageStepAfterAWrittenPage", 5, false, {"page"}, {"*ADD", 1}, 500, 1, 0, std::nullopt},
    {"PageStepOverBlankPages", 5, false, {"page", 1}, {"*ADD", 2}, 500, 7, 0, std::nullopt},
    {"PageStepToTheImageEnd", 5, false, {"page", 2}, {"*GCK"}, 500, 570, 0, std::nullopt},
    {"Commit", 2000, false, {"*UPD"}, {"closed"}, 5, 1, 0, std::nullopt},
};

void PrintTo(const Pause& p, std::ostream* os) { *os << p.name; }

class PauseOnTheLine : public ::testing::TestWithParam<Pause> {
 protected:
  static void SetUpTestSuite() {
    update_ = new Outcome(RunScenario(Update(Healthy())));
    readBack_ = new Outcome(RunScenario(ReadBack(Healthy())));
  }
  static void TearDownTestSuite() {
    delete update_;
    delete readBack_;
  }
  static Outcome* update_;
  static Outcome* readBack_;
};
Outcome* PauseOnTheLine::update_ = nullptr;
Outcome* PauseOnTheLine::readBack_ = nullptr;

std::optional<LineItem> Find(const std::vector<LineItem>& items, const Ref& ref) {
  int seen = 0;
  for (const LineItem& item : items)
    if (item.name == ref.name && seen++ == ref.nth) return item;
  return std::nullopt;
}

TEST_P(PauseOnTheLine, SeparatesItsNeighboursExactly) {
  const Pause& p = GetParam();
  const Outcome& o = p.readBack ? *readBack_ : *update_;
  ASSERT_TRUE(o.Committed());
  const std::vector<LineItem> items = ItemsOnTheLine(o.writes[0]);
  const std::optional<LineItem> from = Find(items, p.from);
  ASSERT_TRUE(from) << p.from.name;
  uint64_t toMs = 0;
  if (std::string(p.to.name) == "closed") {
    const std::optional<uint64_t> shown = o.BoxShownAt(kDone);
    ASSERT_TRUE(shown);
    toMs = *shown;
  } else {
    const std::optional<LineItem> to = Find(items, p.to);
    ASSERT_TRUE(to) << p.to.name;
    toMs = to->firstMs;
  }
  EXPECT_EQ(toMs - from->lastMs, p.beforeMs + p.times * p.ms + p.afterMs);
}

INSTANTIATE_TEST_SUITE_P(Table, PauseOnTheLine, ::testing::ValuesIn(kPauses),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<Pause> ReplyDelays() {
  std::vector<Pause> out;
  for (const Pause& p : kPauses)
    if (p.late) out.push_back(p);
  return out;
}

class ReplyDelay : public ::testing::TestWithParam<Pause> {
 protected:
  // From the command's last byte to its read.
  static uint64_t ReadAfter(const Pause& p) { return p.beforeMs + p.ms; }
  static Scenario For(const Pause& p, DeviceConfig device) {
    return p.readBack ? ReadBack(std::move(device)) : Update(std::move(device));
  }
};

TEST_P(ReplyDelay, AnAnswerReadyAtTheReadIsHeard) {
  const Pause& p = GetParam();
  DeviceConfig device = Healthy();
  device.For(p.late->command).latencyMs = ReadAfter(p);
  const Outcome o = RunScenario(For(p, device));
  EXPECT_TRUE(o.Committed());
  EXPECT_EQ(o.exitCode, 0);
  const std::vector<std::string> boxes = p.readBack ? std::vector<std::string>{kDone}
                                                     : std::vector<std::string>{kStart, kDone};
  EXPECT_EQ(o.BoxTexts(), boxes);
  EXPECT_EQ(o.deviceHasNumber, p.readBack ? 0 : 1);
}

TEST_P(ReplyDelay, AnAnswerAMillisecondLateTakesTheFailurePath) {
  const Pause& p = GetParam();
  const Outcome o = RunScenario(
      For(p, WithFault(Healthy(), p.late->command, FaultKind::kLate, 1, static_cast<int64_t>(ReadAfter(p) + 1))));
  EXPECT_EQ(o.BoxTexts(), p.late->boxes);
  EXPECT_EQ(o.Committed(), p.late->committed);
  EXPECT_EQ(o.deviceHasNumber, p.late->deviceHasNumber);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyDelay, ::testing::ValuesIn(ReplyDelays()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
