// The firmware-number check: the file's mark against the device's answer, the start
// confirmed on the command line or not, and the user's answer to the question.
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace qytest {
namespace {

const char kQuestion[] = "The firmware number does not match the detected hardware.\r\nDo you want to proceed anyway?";

enum class DeviceAnswer { kNumber, kOtherNumber, kNotSupported };

struct MatrixCase {
  bool fileMark;
  DeviceAnswer device;
  bool commandLine;  // confirmed start; otherwise the Start button and the file dialog
  int answer;        // to the question, if it comes
};

std::string Name(const MatrixCase& c) {
  const char* device[] = {"DeviceNumber", "DeviceOther", "DeviceUnsupported"};
  return std::string(c.fileMark ? "FileMark" : "NoMark") + device[static_cast<int>(c.device)] +
         (c.commandLine ? "CommandLine" : "Button") + (c.answer == IDYES ? "Yes" : "No");
}

std::vector<MatrixCase> AllCases() {
  std::vector<MatrixCase> cases;
  for (bool mark : {false, true})
    for (DeviceAnswer device : {DeviceAnswer::kNumber, DeviceAnswer::kOtherNumber, DeviceAnswer::kNotSupported})
      for (bool commandLine : {false, true})
        for (int answer : {IDYES, IDNO}) cases.push_back({mark, device, commandLine, answer});
  return cases;
}

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << Name(c); }

class FirmwareNumberMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FirmwareNumberMatrix, AsksOnlyOnAnUnconfirmedMismatch) {
  const MatrixCase& c = GetParam();
  DeviceConfig device = Healthy(c.device == DeviceAnswer::kNumber);
  if (c.device == DeviceAnswer::kNotSupported) device = WithFault(device, Command::kGfw, FaultKind::kNotSupported);

  Scenario s = OneDevice(device, c.fileMark ? "fw_730418.txt" : "fw.txt");
  s.onCommandLine = c.commandLine;
  if (c.commandLine) {
    s.script.boxAnswers = {IDYES, c.answer};
  } else {
    s.script.boxAnswers = {c.answer};
    s.script.fileAnswers = {"$DIR/" + s.fileName};
    s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  }
  const Outcome o = RunScenario(s);

  const bool deviceMark = c.device == DeviceAnswer::kNumber;
  const bool match = c.device != DeviceAnswer::kNotSupported && c.fileMark == deviceMark;
  const bool asked = !c.commandLine && !match;
  const bool proceeds = !asked || c.answer == IDYES;

  const auto boxes = o.BoxTexts();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kQuestion), asked ? 1 : 0);
  EXPECT_EQ(o.devices[0].erases, proceeds ? 1 : 0);
  EXPECT_EQ(o.Committed(), proceeds);
  EXPECT_EQ(o.fileHasNumber, (asked && !proceeds) ? 0 : int(c.fileMark));
  EXPECT_EQ(o.deviceHasNumber, int(deviceMark));
  EXPECT_EQ(o.firmwareMatch, int(match));
  if (asked && !proceeds) {
    // The file is forgotten and the file dialog opens at once; cancelled here.
    EXPECT_EQ(o.exitCode, kDialogReturned);
    EXPECT_EQ(o.Of(EventKind::kFileDialog).size(), c.commandLine ? 1u : 2u);
    EXPECT_EQ(boxes.back(), "You must choose a file");
    EXPECT_EQ(LastStatus(o), "");
    EXPECT_EQ(LastButtonState(o), 1);
  } else {
    EXPECT_EQ(o.exitCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FirmwareNumberMatrix, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return Name(info.param); });

TEST(NestedAttempt, ANewFileChosenAfterNoStartsTheWorkerAndKeepsTheButtonDisabled) {
  // The file carries the number, the device does not: No, then a file without the
  // number, which matches, so the nested attempt asks nothing and updates.
  Scenario s = OneDevice(Healthy(false), "fw_730418.txt");
  s.onCommandLine = false;
  s.extraFiles = {{"plain.txt", FirmwareText({{0x8000, PagePattern(3)}})}};
  s.script.boxAnswers = {IDNO};
  s.script.fileAnswers = {"$DIR/fw_730418.txt", "$DIR/plain.txt"};
  s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{kQuestion, "Update completed!"}));
  EXPECT_EQ(CommandNames(o.devices[0]),
            (std::vector<std::string>{"*VER", "*GFW", "*VER", "*GFW", "*ERF ", "*ADD008000", "*FLA", "*GCK",
                                      CommandNames(o.devices[0]).back()}));
  EXPECT_EQ(LastButtonState(o), 0);
}

TEST(NestedAttempt, AConfirmedStartSkipsTheQuestionInLaterAttemptsToo) {
  // Confirmed on the command line, the first attempt fails at the erase; the second,
  // started with the button against a device that lacks the number, asks nothing.
  Scenario s = OneDevice(WithFault(Healthy(false), Command::kErf, FaultKind::kNoAnswer, 1), "fw_730418.txt");
  s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.BoxTexts(),
            (std::vector<std::string>{"You are about to update your QY", "1 - NO ACK recevied", "Update completed!"}));
  EXPECT_EQ(o.autoStart, 1);
}

}  // namespace
}  // namespace qytest
