// Firmware paths and files that are not what the tool expects: a folder, binary files, paths
// with blanks and quotation marks, given on the command line or through the file dialog,
// in the dialog run in process against a simulated device.
// A file that cannot be read, or that is no firmware text, is refused before any port is
// probed, naming its cause, so the device is never erased; a usable file behind an unusual
// path is updated as any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_test_support.h"

namespace qytest {
namespace {

const char kFolder[] = "The firmware file cannot be used: it cannot be read (Is a directory)";
const char kMissing[] = "The firmware file cannot be used: it cannot be read (No such file or directory)";
// Binary files, read as text, have pieces without a hexadecimal number at once.
const char kNotText[] = "The firmware file cannot be used: line 1 is not firmware text";
const char kStartQuestion[] = "You are about to update your QY";

// A binary file whose first "line" is longer than a line may be: the reading ends there,
// and the firmware text behind it is never taken.
std::string BinaryWithLongRun() {
  std::string bytes = "\x7F" "ELF\x02\x01\x01";
  bytes += std::string(3000, '\0');
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>((i * 73 + 5) & 0xFF);
  return bytes + "\n@4400\n01 02 03\nq\n";
}

struct BadInput {
  const char* name;
  const char* fileName;     // written in the folder with the firmware text (or the binary)
  bool binary;
  const char* commandLine;  // "$DIR" is the folder; empty: the file's path
  bool viaFileDialog;       // the path is chosen in the file dialog instead
  bool usable;
  const char* refused = nullptr;  // the message of an unusable file
};

const BadInput kBadInputs[] = {
    {"Folder", "fw_730418.txt", false, "$DIR", false, false, kFolder},
    {"FolderFromTheDialog", "fw_730418.txt", false, "$DIR", true, false, kFolder},
    {"BinaryFile", "fw_730418.bin", true, "", false, false, kNotText},
    {"ThisProgram", "fw_730418.txt", false, "/proc/self/exe", false, false, kNotText},
    {"BlanksInThePath", "my firmware 730418.txt", false, "", false, true},
    {"BlanksInThePathFromTheDialog", "my firmware 730418.txt", false, "$DIR/my firmware 730418.txt", true, true},
    {"BlanksInQuotationMarks", "my firmware 730418.txt", false, "\"$DIR/my firmware 730418.txt\"", false, false,
     kMissing},
    {"QuotationMarksInTheName", "fw \"new\" 730418.txt", false, "", false, true},
};

void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

class BadInputThroughTheDialog : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputThroughTheDialog, IsRefusedBeforeAnyPortOrUpdatedWhole) {
  const BadInput& b = GetParam();
  Scenario s = OneDevice(Healthy(), b.fileName);
  if (b.binary) s.firmwareText = BinaryWithLongRun();
  if (b.viaFileDialog) {
    s.onCommandLine = false;
    s.script.boxAnswers.clear();
    s.script.fileAnswers = {std::string(b.commandLine)};
    s.script.inputs = {Input::Click(IDC_BUTTON_START)};
  } else {
    s.commandLine = b.commandLine;
  }
  const Outcome o = RunScenario(s);

  std::vector<std::string> boxes;
  if (!b.viaFileDialog) boxes.push_back(kStartQuestion);
  if (!b.usable) {
    boxes.push_back(b.refused);
    EXPECT_EQ(o.BoxTexts(), boxes);
    EXPECT_EQ(o.exitCode, kDialogReturned);
    EXPECT_TRUE(o.writes[0].empty()) << "a port was probed";
    EXPECT_EQ(o.devices[0].erases, 0);
    EXPECT_EQ(LastButtonState(o), 1);
    return;
  }
  boxes.push_back("Update completed!");
  EXPECT_EQ(o.BoxTexts(), boxes);
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_EQ(o.devices[0].pages.size(), TwoPages().size());
  for (size_t i = 0; i < TwoPages().size(); ++i) {
    EXPECT_EQ(o.devices[0].pages[i].address, TwoPages()[i].first);
    EXPECT_EQ(o.devices[0].pages[i].data, TwoPages()[i].second);
  }
  EXPECT_TRUE(o.Committed());
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputThroughTheDialog, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
