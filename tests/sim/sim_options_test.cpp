#include "sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qysim::Command;
using qysim::Fault;
using qysim::FaultKind;

TEST(SimOptions, FaultSpecs) {
  struct Case {
    const char* value;
    Command command;
    FaultKind kind;
    int occurrence;
    int64_t delayMs, splitAt, pageBytes;
    std::string text;
  } cases[] = {
      {"ADD:nack@3", Command::kAdd, FaultKind::kNack, 3, -1, -1, -1, ""},
      {"*gck:late,delay=700", Command::kGck, FaultKind::kLate, 0, 700, -1, -1, ""},
      {"ERF:split@1,split=2,delay=2500", Command::kErf, FaultKind::kSplit, 1, 2500, 2, -1, ""},
      {"FLA:hangup@2,bytes=100", Command::kFla, FaultKind::kHangUp, 2, -1, -1, 100, ""},
      {"GFW:not-supported", Command::kGfw, FaultKind::kNotSupported, 0, -1, -1, -1, ""},
      {"VER:garbage,text=a,b\\r\\n\\x00", Command::kVer, FaultKind::kGarbage, 0, -1, -1, -1,
       std::string("a,b\r\n\0", 6)},
      {"INVALID:no-answer", Command::kInvalid, FaultKind::kNoAnswer, 0, -1, -1, -1, ""},
  };
  for (const Case& c : cases) {
    Fault fault;
    std::string error;
    ASSERT_TRUE(qysim::ParseFaultText(c.value, fault, error)) << c.value << ": " << error;
    EXPECT_EQ(fault.command, c.command) << c.value;
    EXPECT_EQ(fault.kind, c.kind) << c.value;
    EXPECT_EQ(fault.occurrence, c.occurrence) << c.value;
    EXPECT_EQ(fault.delayMs, c.delayMs) << c.value;
    EXPECT_EQ(fault.splitAt, c.splitAt) << c.value;
    EXPECT_EQ(fault.pageBytes, c.pageBytes) << c.value;
    EXPECT_EQ(fault.text, c.text) << c.value;
  }
  for (const char* bad : {"ADD", "XYZ:nack", "ADD:explode", "ADD:nack@0", "ADD:nack@x", "ADD:late,delay=-5",
                          "ADD:late,speed=3", "ADD:garbage,text=\\q"}) {
    Fault fault;
    std::string error;
    EXPECT_FALSE(qysim::ParseFaultText(bad, fault, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(SimOptions, CommandLine) {
  qysim::SimOptions options;
  std::string error;
  ASSERT_TRUE(qysim::ParseSimOptions(
      {"--link", "/tmp/qy", "--report=/tmp/r", "--timeout", "1.5", "--keep-serving", "--no-firmware-number",
       "--silent-invalid", "--guard", "ABCDEFGHI", "--reply", "VER=QY-X\\r\\n", "--reply=UPD=ACK", "--latency",
       "ERF=1500", "--nack", "NAK", "--fault", "ADD:nack@3", "--fault", "GCK:wrong-checksum"},
      options, error))
      << error;
  EXPECT_EQ(options.link, "/tmp/qy");
  EXPECT_EQ(options.report, "/tmp/r");
  EXPECT_EQ(options.timeoutMs, 1500);
  EXPECT_TRUE(options.keepServing);
  EXPECT_FALSE(options.device.firmwareNumber);
  EXPECT_FALSE(options.device.answerInvalid);
  EXPECT_EQ(options.device.guardWord, "ABCDEFGHI");
  EXPECT_EQ(options.device.For(Command::kVer).reply, "QY-X\r\n");
  EXPECT_EQ(options.device.For(Command::kUpd).reply, "ACK");
  EXPECT_EQ(options.device.For(Command::kErf).latencyMs, 1500u);
  EXPECT_EQ(options.device.nack, "NAK");
  ASSERT_EQ(options.device.faults.size(), 2u);
  EXPECT_EQ(options.device.faults[1].kind, FaultKind::kWrongChecksum);

  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--link"}, {"--timeout", "soon"}, {"--timeout", "-1"}, {"--guard", "SHORT"},
      {"--reply", "VER"}, {"--reply", "XYZ=1"}, {"--latency", "ADD=fast"}, {"--keep-serving=yes"},
      {"--fault", "ADD:boom"},
  };
  for (const auto& args : bad) {
    qysim::SimOptions rejected;
    EXPECT_FALSE(qysim::ParseSimOptions(args, rejected, error)) << args[0];
  }
}

// Each refusal names the argument and what is wrong with it.
TEST(SimOptions, RefusalsSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--frobnicate=3"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"-hx"}, "unknown option -x"},
      {{"--verbose", "--link"}, "--link needs a value"},
      {{"--keep-serving=yes"}, "--keep-serving takes no value"},
      {{"--keep=yes"}, "--keep-serving takes no value"},
      {{"--help=please"}, "--help takes no value"},
      {{"--re", "x"}, "ambiguous option --re (--report, --reply)"},
      {{"--verbose", "stray", "--keep-serving"}, "unexpected argument stray"},
      {{"--", "--verbose"}, "unexpected argument --verbose"},
      {{"--timeout=", "--verbose"}, "--timeout needs a number of seconds: "},
  };
  for (const auto& c : cases) {
    qysim::SimOptions options;
    std::string error;
    EXPECT_FALSE(qysim::ParseSimOptions(c.args, options, error)) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

// Long options may be shortened while they stay unambiguous; "--" ends the options, and
// a value may start with '-'.
TEST(SimOptions, AbbreviationsAndValues) {
  qysim::SimOptions options;
  std::string error;
  ASSERT_TRUE(qysim::ParseSimOptions({"--verb", "--keep", "--no-f", "--lin", "-dash", "--repo=-r", "-h", "--"},
                                     options, error))
      << error;
  EXPECT_TRUE(options.verbose);
  EXPECT_TRUE(options.keepServing);
  EXPECT_FALSE(options.device.firmwareNumber);
  EXPECT_EQ(options.link, "-dash");
  EXPECT_EQ(options.report, "-r");
  EXPECT_TRUE(options.help);
}

// One process parses many command lines (the tests do): each starts afresh, even after
// one that stopped inside a group of short options or at a stray argument.
TEST(SimOptions, EachParseStartsAfresh) {
  const std::vector<std::vector<std::string>> before = {
      {"-xh"}, {"--verbose", "stray"}, {"--link", "/a", "--report", "/b", "--keep-serving"}, {"-hhx"}, {}};
  for (const auto& first : before) {
    qysim::SimOptions ignored;
    std::string error;
    qysim::ParseSimOptions(first, ignored, error);
    qysim::SimOptions options;
    ASSERT_TRUE(qysim::ParseSimOptions({"--verbose"}, options, error)) << error;
    EXPECT_TRUE(options.verbose);
    EXPECT_FALSE(options.help);
    qysim::SimOptions refused;
    EXPECT_FALSE(qysim::ParseSimOptions({"--verbose", "--frobnicate"}, refused, error));
    EXPECT_EQ(error, "unknown option --frobnicate");
  }
}

}  // namespace
