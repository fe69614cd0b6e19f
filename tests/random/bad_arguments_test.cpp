// The updater program with firmware paths that are not what it expects on its command
// line, as a shell hands them over: its arguments are joined by single blanks into the
// path, as the platform hands a program its whole command line. A usable file goes on to
// the device search; nothing that cannot be used reaches the device.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "qysim/device_record.h"

namespace qytest {
namespace {

const char kMissing[] = "The firmware file cannot be used: it cannot be read (No such file or directory)";
const char kFolder[] = "The firmware file cannot be used: it cannot be read (Is a directory)";
const char kNotText[] = "The firmware file cannot be used: line 1 is not firmware text";
const char kStartQuestion[] = "You are about to update your QY";
const char kNoDevice[] = "No Device found";
const char kFirmware[] = "@4400\n01 02 03\n@10000\n00 FF 7E\nq\n";

struct Arguments {
  const char* name;
  std::vector<std::string> argv;  // after the program; "$DIR" is the folder
  bool usable;
  const char* refused = kMissing;  // the message of an unusable file
};

const Arguments kArguments[] = {
    {"BlanksInOneArgument", {"$DIR/my firmware 730418.txt"}, true},
    {"BlanksSplitByTheShell", {"$DIR/my", "firmware", "730418.txt"}, true},
    {"DoubleBlankSplitByTheShell", {"$DIR/two", "blanks 730418.txt"}, false},  // the file has two blanks
    {"QuotationMarksKept", {"\"$DIR/my firmware 730418.txt\""}, false},
    {"Folder", {"$DIR"}, false, kFolder},
    {"TheUpdaterItself", {"$UPDATER"}, false, kNotText},
};

void PrintTo(const Arguments& a, std::ostream* os) { *os << a.name; }

std::string Expand(std::string text, const std::string& dir) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"$DIR", dir}, {"$UPDATER", qye2e::UpdaterPath()}})
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class BadInputOnTheCommandLine : public ::testing::TestWithParam<Arguments> {};

TEST_P(BadInputOnTheCommandLine, LoadsTheJoinedPathAndRefusesWhatCannotBeUsed) {
  const Arguments& a = GetParam();
  TempFolder folder("qy-e2e");
  ASSERT_TRUE(folder.Ok());
  const std::string text = kFirmware;
  ASSERT_FALSE(folder.Write("my firmware 730418.txt", text).empty());
  ASSERT_FALSE(folder.Write("two  blanks 730418.txt", text).empty());
  qye2e::SimulatedDevice device(folder, "device", {});
  ASSERT_FALSE(device.Port().empty());

  ProcessSpec spec;
  spec.argv = {qye2e::UpdaterPath()};
  std::string joined;
  for (const std::string& arg : a.argv) {
    spec.argv.push_back(Expand(arg, folder.Path()));
    joined += (joined.empty() ? "" : " ") + spec.argv.back();
  }
  // A usable file goes on to the device search, where no port answers; an unusable one
  // is refused before the simulated device is ever probed.
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", a.usable ? "/nonexistent/qy-port" : device.Port()}};
  spec.input = "y\n";
  spec.limit = qye2e::kRunLimit;
  const ProcessResult run = RunProcess(spec);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut) << qye2e::Describe(run);
  // Confirmed, but never updated: the dialog closes at the end of input.
  EXPECT_EQ(run.exitCode, 1) << qye2e::Describe(run);
  EXPECT_TRUE(qye2e::NoSanitizerReport(run.err));

  EXPECT_NE(run.out.find("Update file: " + joined + "\n"), std::string::npos) << qye2e::Describe(run);
  EXPECT_TRUE(qye2e::ShownInOrder(qye2e::UnwrappedMessages(run.err), {kStartQuestion, a.usable ? kNoDevice : a.refused}))
      << qye2e::Describe(run);
  EXPECT_EQ(run.err.find(a.usable ? "The firmware file cannot be used" : kNoDevice), std::string::npos)
      << qye2e::Describe(run);

  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(device.Finish(record, endReason));
  EXPECT_TRUE(record.commands.empty()) << "the device was spoken to";
  EXPECT_EQ(record.erases, 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, BadInputOnTheCommandLine, ::testing::ValuesIn(kArguments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
