// The process's exit code as the application object gives it: a script that runs the
// tool with a file on its command line learns whether the update happened.
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace qytest {
namespace {

struct ExitCase {
  const char* name;
  const char* commandLine;  // "" runs without a file; "$FILE" is the firmware file
  std::vector<int> boxAnswers;
  std::vector<PortSetup> ports;
  std::vector<std::optional<std::string>> fileAnswers;  // each answers one press of Start
  const char* lastBox;  // the last message the user saw ("" for none)
  int exitCode;
  int failingThreadCreations = 0;
};

const char kFile[] = "$FILE";
const char kMissing[] = "$DIR/missing.txt";
const char kChosen[] = "$DIR/fw_730418.txt";

const std::vector<PortSetup> kOneDevice = {{"COM3", Healthy()}};

const ExitCase kExitCases[] = {
    {"YesThenNoDevice", kFile, {IDYES}, {{"COM1", std::nullopt}}, {}, "No Device found", 1},
    {"YesThenTwoDevices", kFile, {IDYES}, {{"COM1", Healthy()}, {"COM2", Healthy()}}, {},
     "Multibple Devices found! Only one device must be connected", 1},
    {"YesThenPortNotOpen", kFile, {IDYES}, {{"COM4", Healthy(), false, 1}}, {}, "Port not open", 1},
    {"YesThenEraseNotAcknowledged", kFile, {IDYES},
     {{"COM3", WithFault(Healthy(), Command::kErf, FaultKind::kNoAnswer)}}, {}, "1 - NO ACK recevied", 1},
    {"YesThenFileRefused", kMissing, {IDYES}, kOneDevice, {},
     "The firmware file cannot be used: it cannot be read (No such file or directory)", 1},
    {"YesThenChoosingCancelled", kMissing, {IDYES}, kOneDevice, {std::nullopt}, "You must choose a file", 1},
    {"YesThenUpdated", kFile, {IDYES}, kOneDevice, {}, "Update completed!", 0},
    {"YesThenNoThreadForTheWriting", kFile, {IDYES}, kOneDevice, {}, "You are about to update your QY", 1, 1},
    {"YesThenChecksumDiffers", kFile, {IDYES},
     {{"COM3", WithFault(Healthy(), Command::kGck, FaultKind::kWrongChecksum)}}, {},
     "There was a problem with the update", 1},
    {"YesThenRefusedThenChosenFileUpdated", kMissing, {IDYES}, kOneDevice, {std::string(kChosen)},
     "Update completed!", 0},
    {"No", kFile, {IDNO}, kOneDevice, {}, "You are about to update your QY", 0},
    {"NoFileClosed", "", {}, kOneDevice, {}, "", 0},
    {"NoFileThenNoDevice", "", {}, {{"COM1", std::nullopt}}, {std::string(kChosen)}, "No Device found", 0},
    {"NoFileThenUpdated", "", {}, kOneDevice, {std::string(kChosen)}, "Update completed!", 0},
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, TellsWhetherTheUpdateHappened) {
  const ExitCase& c = GetParam();
  Scenario s;
  s.throughApplication = true;
  s.ports = c.ports;
  s.fileName = "fw_730418.txt";
  s.firmwareText = FirmwareText(TwoPages());
  s.onCommandLine = std::string(c.commandLine) == kFile;
  if (!s.onCommandLine) s.commandLine = c.commandLine;
  s.script.boxAnswers.assign(c.boxAnswers.begin(), c.boxAnswers.end());
  s.script.failingThreadCreations = c.failingThreadCreations;
  for (const auto& answer : c.fileAnswers) {
    s.script.fileAnswers.push_back(answer);
    s.script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  }
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, c.exitCode);
  const std::vector<std::string> boxes = o.BoxTexts();
  EXPECT_EQ(boxes.empty() ? "" : boxes.back(), c.lastBox);
  EXPECT_EQ(o.Committed(), std::string(c.lastBox) == "Update completed!");
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitCode, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
