// Many whole updates of random images against the simulated device, each with random
// faults on the line and in the device's answers, on the virtual clock. Whatever the
// faults, the updater must end by itself, send nothing but the image, and never let the
// device commit a memory other than the image after a checksum that it compared.
//
// QY_RANDOM_UPDATES sets the number of updates (all shards together); QY_RANDOM_SEED runs
// the one update of that seed, as printed by a failure; QY_RANDOM_VERBOSE prints every run.
//
// What the protocol cannot catch is counted, not failed, and each such run is listed with
// its seed:
// - A flipped byte of page data (a burst of at most 8 bits) is always caught by a CRC-16. A
//   dropped or doubled byte shifts the rest of its page; such a change goes unseen with a
//   chance of about 1 in 65536 (a collision).
// - The CRC starts at 0 on both sides and stays 0 over zero bytes, so page data of zeros
//   lost before the first other byte leaves no trace: a first page of nothing but 0x00
//   whose "*FLA" is mangled is committed as blank.
// - The checksum covers the page data, not the addresses: a fault in an "*ADD" can lay a
//   page elsewhere unseen.
// - A device answers a mangled "*GCK" with "Invalid Command\r\n", which reads as a device
//   without a checksum: the commit then goes unchecked.
// - "*UPD" is never answered: a mangled guard word loses the commit after "Update completed!".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qy_build_config.h"
#include "qysim/crc16_xmodem.h"
#include "random_image.h"
#include "update_runner.h"

#if defined(__SANITIZE_THREAD__)
// Each update ends its own process, and ThreadSanitizer waits a whole second at every
// process end by default; a short wait still lets it see the threads that are running on.
extern "C" const char* __tsan_default_options() { return "atexit_sleep_ms=50"; }
#endif

namespace qyrandom {
namespace {

constexpr uint64_t kBaseSeed = 0x51595550;  // "QYUP"
constexpr int kShards = 4;
constexpr int kMaxPages = 10;
constexpr auto kRunLimit = std::chrono::seconds(60);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultUpdates = 120;
#else
constexpr int kDefaultUpdates = 500;
#endif

const char kStartQuestion[] = "You are about to update your QY";
const char kCompleted[] = "Update completed!";

int Pick(std::mt19937_64& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Where a byte of the updater's stream lies: which command, or page data.
enum class Segment { kVer, kGfw, kErf, kAdd, kFlaHeader, kPageData, kGck, kUpd };

struct Span {
  Segment segment;
  size_t begin;
  size_t size;
};

std::vector<Span> Spans(const RandomImage& image) {
  std::vector<Span> spans = {{Segment::kVer, 0, 4}, {Segment::kGfw, 4, 4}, {Segment::kErf, 8, 5}};
  size_t at = 13;
  for (size_t i = 0; i < image.WrittenPages().size(); ++i) {
    spans.push_back({Segment::kAdd, at, 10});
    spans.push_back({Segment::kFlaHeader, at + 10, 4});
    spans.push_back({Segment::kPageData, at + 14, 256});
    at += 270;
  }
  spans.push_back({Segment::kGck, at, 4});
  spans.push_back({Segment::kUpd, at + 4, 13});
  return spans;
}

struct Plan {
  RandomImage image;
  FaultyUpdate update;
  std::string faults;         // what was armed, for the failure message
  int armed = 0;              // all faults
  int onLine = 0;             // line faults and garbled answers, which FaultyLine counts when they strike
  bool addressFault = false;  // a line fault aimed at an "*ADD" command or its address
};

void ArmLineFault(std::mt19937_64& rng, Plan& plan) {
  static const std::pair<Segment, int> kWeights[] = {
      {Segment::kPageData, 40}, {Segment::kAdd, 15}, {Segment::kFlaHeader, 10}, {Segment::kGck, 10},
      {Segment::kUpd, 10},      {Segment::kErf, 5},  {Segment::kGfw, 5},        {Segment::kVer, 5}};
  int roll = Pick(rng, 0, 99);
  Segment target = Segment::kPageData;
  for (const auto& [segment, weight] : kWeights) {
    if (roll < weight) {
      target = segment;
      break;
    }
    roll -= weight;
  }
  std::vector<Span> candidates;
  for (const Span& span : Spans(plan.image))
    if (span.segment == target) candidates.push_back(span);
  const Span& span = candidates[static_cast<size_t>(Pick(rng, 0, static_cast<int>(candidates.size()) - 1))];

  LineFault fault;
  fault.kind = static_cast<LineFaultKind>(Pick(rng, 0, 2));
  fault.index = span.begin + static_cast<size_t>(Pick(rng, 0, static_cast<int>(span.size) - 1));
  fault.mask = static_cast<uint8_t>(Pick(rng, 1, 255));
  plan.update.lineFaults.push_back(fault);
  plan.addressFault |= target == Segment::kAdd;
  static const char* const kKinds[] = {"drop", "flip", "double"};
  static const char* const kSegments[] = {"*VER", "*GFW", "*ERF", "*ADD", "*FLA", "page", "*GCK", "*UPD"};
  char text[96];
  std::snprintf(text, sizeof text, " line:%s@%zu(%s+%zu, mask %02X)", kKinds[static_cast<int>(fault.kind)],
                fault.index, kSegments[static_cast<int>(target)], fault.index - span.begin, fault.mask);
  plan.faults += text;
  ++plan.armed;
  ++plan.onLine;
}

void ArmDeviceFault(std::mt19937_64& rng, Plan& plan) {
  using qysim::Command;
  using qysim::FaultKind;
  static const std::pair<Command, int> kWeights[] = {{Command::kFla, 30}, {Command::kAdd, 25}, {Command::kGck, 20},
                                                     {Command::kGfw, 10}, {Command::kErf, 5},  {Command::kVer, 5},
                                                     {Command::kInvalid, 5}};
  int roll = Pick(rng, 0, 99);
  qysim::Fault fault;
  for (const auto& [command, weight] : kWeights) {
    if (roll < weight) {
      fault.command = command;
      break;
    }
    roll -= weight;
  }
  const int pages = static_cast<int>(plan.image.WrittenPages().size());
  switch (fault.command) {
    case Command::kAdd:
    case Command::kFla: fault.occurrence = Pick(rng, 0, 9) == 0 ? 0 : Pick(rng, 1, pages); break;
    case Command::kGfw: fault.occurrence = Pick(rng, 1, 2); break;
    case Command::kInvalid: fault.occurrence = 0; break;
    default: fault.occurrence = 1; break;
  }
  static const FaultKind kKinds[] = {FaultKind::kLate,    FaultKind::kSplit,         FaultKind::kNoAnswer,
                                     FaultKind::kGarbage, FaultKind::kNack,          FaultKind::kHangUp,
                                     FaultKind::kNotSupported, FaultKind::kWrongChecksum};
  fault.kind = kKinds[Pick(rng, 0, 7)];
  if (fault.kind == FaultKind::kLate || fault.kind == FaultKind::kSplit) {
    const int reader = static_cast<int>(qysim::ReaderDelayMs(fault.command));
    fault.delayMs = Pick(rng, 0, 1) ? -1 : Pick(rng, reader + 1, reader + 700);
    fault.splitAt = Pick(rng, -1, 4);
  }
  if (fault.kind == FaultKind::kHangUp) fault.pageBytes = Pick(rng, 0, 255);
  if (fault.kind == FaultKind::kGarbage && Pick(rng, 0, 1)) fault.text = "AC";
  plan.update.device.faults.push_back(fault);
  plan.faults += " device:" + std::string(qysim::CommandName(fault.command)) + ":" +
                 std::string(qysim::FaultKindName(fault.kind)) + "@" + std::to_string(fault.occurrence);
  ++plan.armed;
}

void ArmGarble(std::mt19937_64& rng, Plan& plan) {
  ReplyGarble garble;
  garble.reply = static_cast<size_t>(Pick(rng, 0, 2 * static_cast<int>(plan.image.WrittenPages().size()) + 3));
  garble.offset = static_cast<size_t>(Pick(rng, 0, 7));
  garble.mask = static_cast<uint8_t>(Pick(rng, 1, 255));
  plan.update.garbles.push_back(garble);
  plan.faults += " garble:answer" + std::to_string(garble.reply) + "@" + std::to_string(garble.offset);
  ++plan.armed;
  ++plan.onLine;
}

Plan MakePlan(uint64_t seed) {
  std::mt19937_64 rng(seed);
  Plan plan;
  plan.image = MakeRandomImage(rng, kMaxPages);
  plan.update.firmwareText = plan.image.text;
  // About one run in eight has no fault at all: the baseline that must always succeed.
  if (Pick(rng, 0, 7) != 0) {
    for (int n = Pick(rng, 0, 2); n > 0; --n) ArmLineFault(rng, plan);
    for (int n = Pick(rng, 0, 2); n > 0; --n) ArmDeviceFault(rng, plan);
    if (Pick(rng, 0, 3) == 0) ArmGarble(rng, plan);
    if (plan.armed == 0) ArmLineFault(rng, plan);
  }
  return plan;
}

struct Tally {
  int runs = 0, faultsArmed = 0, lineFaults = 0, lineFaultsStruck = 0, faultless = 0;
  int commits = 0, checkedCommits = 0, endedEarly = 0;
  int collisions = 0, leadingZeros = 0, misplaced = 0, unchecked = 0, uncheckedWrong = 0, lostCommits = 0;
  std::string notes;
  std::map<std::string, int> noted;

  // The first few seeds of each kind, to look into with QY_RANDOM_SEED.
  void Note(const char* what, uint64_t seed) {
    if (++noted[what] <= 3) notes += std::string("  ") + what + ": seed " + std::to_string(seed) + "\n";
  }
};

// A CRC started at 0 stays 0 over zero bytes: those before the first other byte leave no trace.
std::string WithoutLeadingZeros(const std::string& data) {
  return data.substr(std::min(data.find_first_not_of('\0'), data.size()));
}

std::string Joined(const std::vector<std::string>& boxes) {
  std::string out;
  for (const std::string& box : boxes) {
    out += "[";
    for (char c : box) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    out += "] ";
  }
  return out;
}

void CheckRun(uint64_t seed, const Plan& plan, const UpdateOutcome& o, Tally& tally) {
  SCOPED_TRACE(::testing::Message() << "seed " << seed << " (QY_RANDOM_SEED=" << seed << " repeats it); faults:"
                                    << (plan.faults.empty() ? " none" : plan.faults) << "; boxes: " << Joined(o.boxes));
  ++tally.runs;
  tally.faultsArmed += plan.armed;
  tally.lineFaults += plan.onLine;
  tally.lineFaultsStruck += o.faultsStruck;

  ASSERT_TRUE(o.finished) << "the update did not end within " << kRunLimit.count() << " s";
  ASSERT_EQ(o.stderrText.find("Sanitizer"), std::string::npos) << o.stderrText;
  ASSERT_EQ(o.stderrText.find("runtime error"), std::string::npos) << o.stderrText;
  ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 1 || o.exitCode == kDialogReturned) << "exit code " << o.exitCode;
  ASSERT_TRUE(o.recordComplete);
  ASSERT_FALSE(o.boxes.empty());
  EXPECT_EQ(o.boxes.front(), kStartQuestion);

  // The updater sends the image and nothing else, whatever came back.
  const std::string plain = ExpectedHostStream(plan.image, QY_COMMIT_GUARD, false);
  const std::string fallback = ExpectedHostStream(plan.image, QY_COMMIT_GUARD, true);
  EXPECT_TRUE(plain.compare(0, o.hostStream.size(), o.hostStream) == 0 ||
              fallback.compare(0, o.hostStream.size(), o.hostStream) == 0)
      << "the updater wrote bytes that are not the image's update";

  const bool committed = o.record.commits > 0;
  const bool completed = o.boxes.back() == kCompleted;
  if (o.exitCode == 0 || committed) {
    EXPECT_TRUE(completed);
    EXPECT_EQ(o.exitCode, 0);
  }
  if (o.exitCode == 1) {
    EXPECT_TRUE(o.boxes.back() == "There was a problem with the update" ||
                o.boxes.back() == "There was a problem with the update firmware");
  }
  if (o.exitCode == kDialogReturned) ++tally.endedEarly;
  if (completed && !committed) {
    ++tally.lostCommits;  // "*UPD" is never answered: a mangled guard word goes unseen
    tally.Note("success shown, commit lost", seed);
  }

  const std::string image = plan.image.Cells();
  const bool memoryMatches = std::string(o.flash.begin(), o.flash.end()) == image;
  if (plan.armed == 0) {
    ++tally.faultless;
    EXPECT_EQ(o.hostStream, plain);
    EXPECT_TRUE(committed);
    EXPECT_TRUE(memoryMatches);
    EXPECT_EQ(o.boxes, (std::vector<std::string>{kStartQuestion, kCompleted}));
    return;
  }
  if (!committed) return;
  ++tally.commits;

  // The updater compared a checksum unless it took the path of a device without one:
  // "*GFW" again after "*GCK".
  if (o.hostStream != plain) {
    ++tally.unchecked;
    if (!memoryMatches) {
      ++tally.uncheckedWrong;
      tally.Note("committed without a checksum, memory differs", seed);
    }
    return;
  }
  ++tally.checkedCommits;
  std::string sent, received;
  for (int address : plan.image.WrittenPages()) sent += plan.image.pages.at(address);
  for (const qysim::PageWrite& page : o.record.pages) received += page.data;
  if (received != sent) {
    ASSERT_EQ(qysim::Crc16Xmodem(0, received), qysim::Crc16Xmodem(0, sent))
        << "the device committed page data whose checksum differs from the updater's";
    if (WithoutLeadingZeros(received) == WithoutLeadingZeros(sent)) {
      ++tally.leadingZeros;
      tally.Note("page of zeros lost before any other byte, committed", seed);
    } else {
      ++tally.collisions;
      tally.Note("CRC-16 collision", seed);
    }
    return;
  }
  if (!memoryMatches) {
    ASSERT_TRUE(plan.addressFault) << "the device committed a memory other than the image";
    ++tally.misplaced;
    tally.Note("address fault, page laid elsewhere and committed", seed);
  }
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

class RandomUpdates : public ::testing::TestWithParam<int> {};

TEST_P(RandomUpdates, NeverCommitAnythingButTheImageAfterAComparedChecksum) {
  const int shard = GetParam();
  std::vector<uint64_t> seeds;
  if (const char* one = std::getenv("QY_RANDOM_SEED"); one && *one) {
    if (shard == 0) seeds.push_back(std::strtoull(one, nullptr, 0));
  } else {
    const int total = EnvInt("QY_RANDOM_UPDATES", kDefaultUpdates);
    for (int i = shard; i < total; i += kShards) seeds.push_back(kBaseSeed + static_cast<uint64_t>(i));
  }

  Tally tally;
  for (uint64_t seed : seeds) {
    const Plan plan = MakePlan(seed);
    const UpdateOutcome outcome = RunFaultyUpdate(plan.update, kRunLimit);
    CheckRun(seed, plan, outcome, tally);
    if (std::getenv("QY_RANDOM_VERBOSE")) {
      std::string sent, received;
      for (int address : plan.image.WrittenPages()) sent += std::string(" ") + std::to_string(address);
      for (const qysim::PageWrite& page : outcome.record.pages) received += std::string(" ") + std::to_string(page.address);
      std::printf("seed %llu: exit %d, commits %d; faults:%s; boxes: %s\n  pages sent at:%s\n  pages laid at:%s\n",
                  static_cast<unsigned long long>(seed), outcome.exitCode, outcome.record.commits,
                  plan.faults.empty() ? " none" : plan.faults.c_str(), Joined(outcome.boxes).c_str(), sent.c_str(),
                  received.c_str());
    }
  }
  std::printf(
      "shard %d: %d updates, %d without faults; %d faults armed, of which %d on the line (%d of them struck "
      "before the update ended) and %d in the device\n"
      "  %d commits (%d after a compared checksum), %d ended before the worker started\n"
      "  not caught by the protocol: %d CRC collisions, %d pages of zeros lost at the start, %d pages laid "
      "elsewhere, %d commits without a checksum (%d with a memory that differs), %d commits lost after "
      "\"Update completed!\"\n%s",
      shard, tally.runs, tally.faultless, tally.faultsArmed, tally.lineFaults, tally.lineFaultsStruck,
      tally.faultsArmed - tally.lineFaults, tally.commits, tally.checkedCommits, tally.endedEarly, tally.collisions,
      tally.leadingZeros, tally.misplaced, tally.unchecked, tally.uncheckedWrong, tally.lostCommits, tally.notes.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomUpdates, ::testing::Range(0, kShards));

}  // namespace
}  // namespace qyrandom
