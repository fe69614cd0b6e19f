/*
 * Drives DeviceModel with timed inputs while one or more faults are armed, and checks each reply's
 * time and bytes against a table. Each case feeds its inputs in order through Feed, collects every
 * Reply, compares the count and then each atMs and bytes, and may run an extra check on the
 * model's record. A fault applies to one command kind and, through occurrence, to every use or a
 * single numbered use of it. The second test arms garbage with no text set and checks that the
 * default bytes look like no answer the updater accepts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qysim/crc16_xmodem.h"
#include "qysim/device_model.h"

namespace {

using qysim::Command;
using qysim::DeviceConfig;
using qysim::DeviceModel;
using qysim::Fault;
using qysim::FaultKind;
using qysim::Reply;

const std::string kPage(256, '\x11');
const std::string kAck = "ACK\r\n";
const std::string kNack = "NACK\r\n";
const std::string kVer = "QY Bootloader V2.1\r\n";

// An occurrence of 0 arms the fault for every use of the command, as the "first fault that fits"
// case shows with NACKs on the 1st and 3rd *ADD; a positive number picks one use, counted from 1.
Fault MakeFault(Command command, FaultKind kind, int occurrence = 0) {
  Fault fault;
  fault.command = command;
  fault.kind = kind;
  fault.occurrence = occurrence;
  return fault;
}

// Takes the fault by value, lets the lambda set the fields MakeFault does not take (delayMs,
// splitAt, text, pageBytes), and returns the changed copy.
Fault With(Fault fault, const std::function<void(Fault&)>& change) {
  change(fault);
  return fault;
}

// The ".4" precision pads to four upper-case hex digits, so 0x5 becomes "0005" and 0x31C3 stays
// "31C3"; eight chars leave room for the NUL.
std::string Crc4(uint16_t crc) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(crc));
  return digits;
}

// The expected read-back under the wrong-checksum fault: an erased block of 0xFF with its first
// byte changed to 0x00, formatted into rows by BlockRows and followed by ACK.
std::string AllFfBlockWithFirstByteZero() {
  uint8_t block[256];
  std::fill(std::begin(block), std::end(block), uint8_t{0xFF});
  block[0] = 0x00;
  return qysim::BlockRows(block) + "ACK\r\n";
}

struct FaultCase {
  const char* name;
  std::vector<Fault> faults;
  std::vector<std::pair<uint64_t, std::string>> input;
  std::vector<Reply> expected;
  std::function<void(const DeviceModel&)> check;
};

// Healthy latencies: ADD 5, FLA 20, GCK 10, GFW/VER 10, ERF 300, RDP 40, junk 5 ms. A late
// answer by default comes 150 ms after the updater's read: ADD 350, ERF 2150 ms.
std::vector<FaultCase> Cases() {
  // Worked times: a late *ADD sent at 0 answers at 350, and the *FLA at 265 would answer at 285
  // but is held back behind it, so both come at 350. In the first-fits case the 2nd *ADD matches
  // the late fault (1000+350 = 1350), while the 1st and 3rd get the NACK. A split *ERF sends "AC"
  // at its normal 300 ms and the rest at 2150.
  return {
      {"no answer to the 2nd *ADD, whose address still counts",
       {MakeFault(Command::kAdd, FaultKind::kNoAnswer, 2)},
       {{0, "*ADD000100"}, {1000, "*ADD000200"}, {1500, "*FLA" + kPage}, {2000, "*ADD000300"}},
       {{5, kAck}, {1520, kAck}, {2005, kAck}},
       [](const DeviceModel& m) { EXPECT_EQ(m.Record().pages.at(0).address, 0x200); }},
      {"late *ADD answer, after the read, holds back the next one",
       {MakeFault(Command::kAdd, FaultKind::kLate)},
       {{0, "*ADD000100"}, {265, "*FLA" + kPage}},
       {{350, kAck}, {350, kAck}},
       nullptr},
      {"late *GCK answer with its own delay",
       {With(MakeFault(Command::kGck, FaultKind::kLate), [](Fault& f) { f.delayMs = 700; })},
       {{0, "*GCK"}},
       {{700, "0000\r\n"}},
       nullptr},
      {"split *ERF answer: half now, the rest after the read",
       {MakeFault(Command::kErf, FaultKind::kSplit)},
       {{0, "*ERF "}},
       {{300, "AC"}, {2150, "K\r\n"}},
       [](const DeviceModel& m) { EXPECT_EQ(m.Record().erases, 1); }},
      {"split *ADD answer after one byte, rest at a given delay",
       {With(MakeFault(Command::kAdd, FaultKind::kSplit), [](Fault& f) { f.splitAt = 1; f.delayMs = 400; })},
       {{0, "*ADD000100"}},
       {{5, "A"}, {400, "CK\r\n"}},
       nullptr},
      {"NACK for the 1st *FLA only",
       {MakeFault(Command::kFla, FaultKind::kNack, 1)},
       {{0, "*ADD000100"}, {100, "*FLA" + kPage}, {200, "*ADD000200"}, {300, "*FLA" + kPage}},
       {{5, kAck}, {120, kNack}, {205, kAck}, {320, kAck}},
       nullptr},
      {"NACK for the 3rd *ADD only",
       {MakeFault(Command::kAdd, FaultKind::kNack, 3)},
       {{0, "*ADD000100"}, {100, "*ADD000200"}, {200, "*ADD000300"}, {300, "*ADD000400"}},
       {{5, kAck}, {105, kAck}, {205, kNack}, {305, kAck}},
       nullptr},
      {"the first fault that fits wins",
       {MakeFault(Command::kAdd, FaultKind::kLate, 2), MakeFault(Command::kAdd, FaultKind::kNack)},
       {{0, "*ADD000100"}, {1000, "*ADD000200"}, {2000, "*ADD000300"}},
       {{5, kNack}, {1350, kAck}, {2005, kNack}},
       nullptr},
      {"*GFW not supported",
       {MakeFault(Command::kGfw, FaultKind::kNotSupported)},
       {{0, "*GFW"}},
       {{10, "Command Invalid\r\n"}},
       nullptr},
      {"*GCK not supported",
       {MakeFault(Command::kGck, FaultKind::kNotSupported)},
       {{0, "*GCK"}},
       {{10, "Invalid Command\r\n"}},
       [](const DeviceModel& m) { EXPECT_TRUE(m.Record().crcAnswered.empty()); }},
      {"wrong checksum",
       {MakeFault(Command::kGck, FaultKind::kWrongChecksum)},
       {{0, "*ERF "}, {1000, "*ADD000000*FLA" + kPage}, {2000, "*GCK"}},
       {{300, kAck}, {1005, kAck}, {1020, kAck}, {2010, Crc4(qysim::Crc16Xmodem(0, kPage) ^ 0xFFFF) + "\r\n"}},
       [](const DeviceModel& m) {
         // The model still holds the true checksum of the page; only the sent text is its
         // complement (XOR 0xFFFF), and crcAnswered records that sent text.
         EXPECT_EQ(m.Record().dataCrc, qysim::Crc16Xmodem(0, kPage));
         EXPECT_EQ(m.Record().crcAnswered, std::vector<std::string>{Crc4(qysim::Crc16Xmodem(0, kPage) ^ 0xFFFF)});
       }},
      {"wrong block read back",
       {MakeFault(Command::kRdp, FaultKind::kWrongChecksum)},
       {{0, "*RDP000000"}},
       {{40, AllFfBlockWithFirstByteZero()}},
       nullptr},
      {"garbage of a given text instead of the acknowledgement",
       {With(MakeFault(Command::kAdd, FaultKind::kGarbage), [](Fault& f) { f.text = "\x01?"; })},
       {{0, "*ADD000100"}},
       {{5, "\x01?"}},
       [](const DeviceModel& m) { EXPECT_EQ(m.Record().commands.size(), 1u); }},
      {"hang-up after 100 bytes of a page",
       {With(MakeFault(Command::kFla, FaultKind::kHangUp), [](Fault& f) { f.pageBytes = 100; })},
       {{0, "*ADD000100"}, {100, "*FLA" + kPage.substr(0, 100)}, {200, kPage.substr(100) + "*VER"}},
       {{5, kAck}},
       [](const DeviceModel& m) {
         // The link dropped after 100 bytes of the page, so no page is recorded and flash at 0x100
         // stays erased; the rest of the page and the later *VER get no answer and leave no
         // command entry, only the *ADD.
         EXPECT_TRUE(m.HungUp());
         EXPECT_TRUE(m.Record().pages.empty());
         EXPECT_EQ(m.Record().commands.size(), 1u);
         EXPECT_EQ(m.Flash()[0x100], 0xFF);
       }},
      {"hang-up at the 2nd *VER",
       {MakeFault(Command::kVer, FaultKind::kHangUp, 2)},
       {{0, "*VER"}, {100, "*VER"}, {200, "*VER"}},
       {{10, kVer}},
       [](const DeviceModel& m) { EXPECT_TRUE(m.HungUp()); }},
      {"late answer to bytes not understood delays the next",
       {With(MakeFault(Command::kInvalid, FaultKind::kLate), [](Fault& f) { f.delayMs = 50; })},
       {{0, "x*VER"}},
       {{50, "Invalid Command\r\n"}, {50, kVer}},
       nullptr},
  };
}

// Each case builds a fresh model, so armed faults and use counts never carry over from one case to
// the next; SCOPED_TRACE tags any failure with the case name.
TEST(DeviceModelFaults, EachFaultAnswersAsArmed) {
  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    DeviceConfig config;
    config.faults = c.faults;
    DeviceModel model(config);
    std::vector<Reply> replies;
    for (const auto& [at, bytes] : c.input) {
      for (Reply& r : model.Feed(bytes, at)) replies.push_back(std::move(r));
    }
    // ASSERT ends the case on a count mismatch before the loop indexes both vectors.
    ASSERT_EQ(replies.size(), c.expected.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].atMs, c.expected[i].atMs) << i;
      EXPECT_EQ(replies[i].bytes, c.expected[i].bytes) << i;
    }
    if (c.check) c.check(model);
  }
}

// With no text set, garbage for these four commands must not start with ACK or contain "QY",
// "730418" or a NUL, so none of it can pass for a real version, firmware, acknowledgement or
// checksum answer.
TEST(DeviceModelFaults, DefaultGarbageReadsAsNothingTheUpdaterKnows) {
  DeviceConfig config;
  for (Command command : {Command::kVer, Command::kGfw, Command::kAdd, Command::kGck}) {
    config.faults.push_back(MakeFault(command, FaultKind::kGarbage));
  }
  DeviceModel model(config);
  for (const char* command : {"*VER", "*GFW", "*ADD000000", "*GCK"}) {
    std::vector<Reply> replies = model.Feed(command, 0);
    ASSERT_EQ(replies.size(), 1u) << command;
    const std::string& bytes = replies[0].bytes;
    EXPECT_FALSE(bytes.starts_with("ACK")) << command;
    EXPECT_EQ(bytes.find("QY"), std::string::npos) << command;
    EXPECT_EQ(bytes.find("730418"), std::string::npos) << command;
    EXPECT_EQ(bytes.find('\0'), std::string::npos) << command;
  }
}

}  // namespace
