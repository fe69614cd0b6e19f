// How an update starts: the command line or the file dialog, the title and the
// firmware-number mark of the chosen name, and the images that must never be flashed.
#include <gtest/gtest.h>

#include "update_test_support.h"

namespace qytest {
namespace {

std::string LastTitle(const Outcome& o) {
  const auto titles = o.Of(EventKind::kTitle);
  return titles.empty() ? "<none>" : titles.back().text;
}

struct TitleCase {
  const char* commandLine;
  const char* title;
  int fileHasNumber;
};

const TitleCase kTitleCases[] = {
    {R"(C:\fw\main.730418.txt)", "QY Updater  main.730418", 1},
    {R"(C:\fw\main.txt)", "QY Updater  main", 0},
    {R"(C:\fw\730418)", "QY Updater  730418", 1},
    {R"(C:\fw\main.old.txt)", "QY Updater  main.old", 0},
    {R"(C:\fw\.730418)", "QY Updater V1.00.02", 0},
    {R"(C:\fw\)", "QY Updater V1.00.02", 0},
    {"C:/fw/main.txt", "QY Updater  main", 0},
    {R"("C:\My Files\fw.txt")", "QY Updater  fw", 0},
    {R"(C:\730418\main.txt)", "QY Updater  main", 0},
    {R"(C:\fw\qy_730418.txt)", "QY Updater  qy_730418", 1},
    {"/home/u/730418-old/fw.txt", "QY Updater  fw", 0},
    {"/home/u/fw/qy.730418.txt", "QY Updater  qy.730418", 1},
    {"qy_730418.txt", "QY Updater  qy_730418", 1},
    {R"(/home/u/730418\fw.txt)", "QY Updater  fw", 0},
    {R"(C:\fw\730418/main.txt)", "QY Updater  main", 0},
    {"/home/u/730418/", "QY Updater V1.00.02", 0},
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.commandLine; }

class TitleFromCommandLine : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromCommandLine, NamesTheFileAndMarksTheNumber) {
  Scenario s;
  s.commandLine = GetParam().commandLine;
  s.script.boxAnswers = {IDNO};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, 0);  // No to the start question
  EXPECT_EQ(LastTitle(o), GetParam().title);
  EXPECT_EQ(o.fileHasNumber, GetParam().fileHasNumber);
  EXPECT_EQ(o.BoxTexts(), std::vector<std::string>{"You are about to update your QY"});
}

INSTANTIATE_TEST_SUITE_P(Table, TitleFromCommandLine, ::testing::ValuesIn(kTitleCases));

TEST(StartQuestion, NoEndsTheProcessBeforeAnythingIsSent) {
  Scenario s = OneDevice();
  s.script.boxAnswers = {IDNO};
  const Outcome o = RunScenario(s);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(o.writes[0].empty());
  EXPECT_TRUE(o.Of(EventKind::kDialogShown).empty());
}

TEST(StartButton, WithoutAFileOpensTheFileDialogAndCancelAsksForOne) {
  Scenario s = OneDevice();
  s.onCommandLine = false;
  s.script.inputs = {Input::Click(IDC_BUTTON_START), Input::Click(IDC_BUTTON_START)};
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, kDialogReturned);
  EXPECT_EQ(LastTitle(o), "QY Updater V1.00.02");
  const auto dialogs = o.Of(EventKind::kFileDialog);
  ASSERT_EQ(dialogs.size(), 2u);  // cancelled, so the second press asks again
  EXPECT_EQ(dialogs[0].caption, "tex");
  EXPECT_EQ(dialogs[0].text, "text");
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"You must choose a file", "You must choose a file"}));
  EXPECT_EQ(LastButtonState(o), 1);
  EXPECT_TRUE(o.writes[0].empty());
}

// A refused file is forgotten: the next press asks for another one, and the file chosen
// there is updated, whatever the forgotten name carried.
struct RefusedThenChosen {
  const char* name;
  const char* commandLine;                       // "" for none
  std::vector<std::optional<std::string>> files;  // answers of the file dialog, one per press
  const char* chosen;                              // the file that is updated
  bool deviceHasNumber;
};

const RefusedThenChosen kRefusedThenChosen[] = {
    {"OnTheCommandLine", "$DIR/missing.txt", {"$DIR/fw_730418.txt"}, "fw_730418.txt", true},
    {"ThroughTheFileDialog", "", {"$DIR/missing_730418.txt", "$DIR/fw.txt"}, "fw.txt", false},
};

void PrintTo(const RefusedThenChosen& r, std::ostream* os) { *os << r.name; }

class RefusedFile : public ::testing::TestWithParam<RefusedThenChosen> {};

TEST_P(RefusedFile, IsForgottenSoThatTheNextPressChoosesAnother) {
  const RefusedThenChosen& r = GetParam();
  Scenario s = OneDevice(Healthy(r.deviceHasNumber), r.chosen);
  s.onCommandLine = false;
  s.commandLine = r.commandLine;
  if (s.commandLine.empty()) s.script.boxAnswers.clear();
  for (const auto& file : r.files) {
    s.script.fileAnswers.push_back(file);
    s.script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  }
  const Outcome o = RunScenario(s);

  std::vector<std::string> boxes;
  if (!s.commandLine.empty()) boxes.push_back("You are about to update your QY");
  boxes.push_back("The firmware file cannot be used: it cannot be read (No such file or directory)");
  boxes.push_back("Update completed!");
  EXPECT_EQ(o.BoxTexts(), boxes);
  EXPECT_EQ(o.Of(EventKind::kFileDialog).size(), r.files.size());
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.fileHasNumber, r.deviceHasNumber ? 1 : 0);
  const std::string chosen = r.chosen;
  EXPECT_EQ(LastTitle(o), "QY Updater  " + chosen.substr(0, chosen.rfind('.')));
  ASSERT_EQ(o.devices[0].pages.size(), TwoPages().size());
  EXPECT_EQ(o.devices[0].commits, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(kRefusedThenChosen),
                         [](const auto& info) { return std::string(info.param.name); });

const char kNoData[] = "The firmware file cannot be used: it holds no data to write";
const char kMissing[] = "The firmware file cannot be used: it cannot be read (No such file or directory)";

// The text as a Windows editor saves it as "Unicode".
std::string Utf16LittleEndian(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (const char c : text) wide += std::string{c, '\0'};
  return wide;
}

struct UnusableImage {
  const char* name;
  const char* fileName;
  std::string text;
  const char* commandLine;  // empty: the file's path
  const char* message = kNoData;
};

// Each cause is named: only a file that was read whole and sets no byte holds no data.
const UnusableImage kUnusable[] = {
    {"Missing", "fw.txt", "", "$DIR/missing.txt", kMissing},
    {"QuotedPath", "fw.txt", "@4400\n01\nq\n", "\"$DIR/fw.txt\"", kMissing},
    {"Folder", "fw.txt", "@4400\n01\nq\n", "$DIR", "The firmware file cannot be used: it cannot be read (Is a directory)"},
    {"ThroughAFile", "fw.txt", "@4400\n01\nq\n", "$DIR/fw.txt/x",
     "The firmware file cannot be used: it cannot be read (Not a directory)"},
    {"Empty", "fw.txt", "", ""},
    {"OnlyBlankBytes", "fw.txt", "@4400\nFF FF FF FF\nq\n", ""},
    {"BeyondTheImage", "fw.txt", "@24400\n01 02\nq\n", "",
     "The firmware file cannot be used: line 2 puts data beyond the device's memory"},
    {"RunsPastTheImage", "fw.txt", "@243F0\r\n11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11\r\n01 02\r\nq\r\n", "",
     "The firmware file cannot be used: line 3 puts data beyond the device's memory"},
    {"LineTooLong", "fw.txt", "@4400\n01\n" + std::string(2100, '1') + "\nq\n", "",
     "The firmware file cannot be used: line 3 is longer than a firmware line can be"},
    // Files the reader refuses are named with the line it refused.
    {"AtAlone", "fw_730418.txt", "@4400\n31 40 00 44\n@\n55 66\n", "",
     "The firmware file cannot be used: line 3 has an address that is not one hexadecimal number"},
    {"AtWithoutNumber", "fw_730418.txt", "@xyz\n31 40\nq\n", "",
     "The firmware file cannot be used: line 1 has an address that is not one hexadecimal number"},
    {"LettersAfterDigits", "fw_730418.txt", "12G 1F,20 33\n", "",
     "The firmware file cannot be used: line 1 is not firmware text"},
    {"IntelHex", "fw_730418.hex", ":10440000314000440102030405060708090A0B0C3D\n:00000001FF\n", "",
     "The firmware file cannot be used: line 1 is not firmware text"},
    {"LetterInALaterLine", "fw_730418.txt", "@4400\r\n31 40\r\n00 44 O1\r\nq\r\n", "",
     "The firmware file cannot be used: line 3 is not firmware text"},
    {"Utf16", "fw_730418.txt", Utf16LittleEndian("@4400\r\n31 40\r\nq\r\n"), "",
     "The firmware file cannot be used: line 1 is UTF-16 (Unicode) text"},
    {"AddressZero", "fw_730418.txt", "@0000\n31 40\nq\n", "",
     "The firmware file cannot be used: line 1 has an address of 0xFF or below"},
    {"LowAddressLater", "fw_730418.txt", "@4400\n01\n@0080\n02\nq\n", "",
     "The firmware file cannot be used: line 3 has an address of 0xFF or below"},
};

void PrintTo(const UnusableImage& u, std::ostream* os) { *os << u.name; }

class NeverErased : public ::testing::TestWithParam<UnusableImage> {};

TEST_P(NeverErased, RefusesTheFileBeforeAnyPortIsProbed) {
  const UnusableImage& u = GetParam();
  Scenario s = OneDevice();
  s.fileName = u.fileName;
  s.firmwareText = u.text;
  s.commandLine = u.commandLine;
  const Outcome o = RunScenario(s);

  EXPECT_EQ(o.exitCode, kDialogReturned);
  ASSERT_EQ(o.BoxTexts().size(), 2u);
  EXPECT_EQ(o.BoxTexts()[0], "You are about to update your QY");
  EXPECT_EQ(o.BoxTexts()[1], u.message);
  EXPECT_TRUE(o.writes[0].empty());
  EXPECT_EQ(LastButtonState(o), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, NeverErased, ::testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
