// The forms a device's reply to "*VER", "*GFW" and "*RDP" may take, each with what the
// updater concludes from it, through a whole run of the dialog.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "update_test_support.h"

namespace qytest {
namespace {

const char kStart[] = "You are about to update your QY";
const char kDone[] = "Update completed!";

struct FamilyWordForm {
  const char* name;
  const char* reply;  // "": no answer at all
  bool found;
};

const FamilyWordForm kFamilyWordForms[] = {
    {"WordFirst", "QY Bootloader V2.1\r\n", true},
    {"WordInside", "Bootloader QY V2.1\r\n", true},
    {"WordLast", "Bootloader V2.1 QY", true},
    {"LowerCase", "qy Bootloader V2.1\r\n", false},
    {"MixedCase", "Qy Bootloader V2.1\r\n", false},
    {"Parted", "Q Y Bootloader\r\n", false},
    {"Empty", "", false},
};

void PrintTo(const FamilyWordForm& f, std::ostream* os) { *os << f.name; }

class FamilyWordReply : public ::testing::TestWithParam<FamilyWordForm> {};

TEST_P(FamilyWordReply, DecidesWhetherTheDeviceIsFound) {
  const FamilyWordForm& f = GetParam();
  DeviceConfig device = Healthy();
  device.For(Command::kVer).reply = f.reply;
  const Outcome o = RunScenario(OneDevice(device));
  if (f.found) {
    EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{kStart, kDone}));
    EXPECT_TRUE(o.Committed());
  } else {
    EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{kStart, "No Device found"}));
    EXPECT_EQ(o.devices[0].erases, 0);
    EXPECT_EQ(LastStatus(o), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FamilyWordReply, ::testing::ValuesIn(kFamilyWordForms),
                         [](const auto& info) { return std::string(info.param.name); });

// The device does not support "*GCK" either, so that whether the update is committed
// shows what the updater took from the "*GFW" reply: it commits only for a device that
// gave the number.
struct FirmwareNumberForm {
  const char* name;
  const char* reply;
  bool fileMark;  // the file's name carries the number
  int deviceHasNumber;
  int firmwareMatch;
};

const FirmwareNumberForm kFirmwareNumberForms[] = {
    {"Number", "FW 730418\r\n", true, 1, 1},
    {"OtherNumber", "FW 730400\r\n", true, 0, 0},
    {"NoNumberForAFileWithout", "FW 730400\r\n", false, 0, 1},
    {"NotSupported", "Command Invalid\r\n", false, 0, 0},
    {"NotSupportedThenTheNumber", "Command Invalid 730418\r\n", true, 0, 0},
    {"NotSupportedLaterInTheReply", "FW Command Invalid\r\n", false, 0, 1},
    {"NumberThenNotSupported", "730418 Command Invalid\r\n", true, 1, 1},
    {"LowerCaseInvalid", "Command invalid\r\n", false, 0, 1},
    {"LowerCaseInvalidThenTheNumber", "Command invalid 730418\r\n", true, 1, 1},
};

void PrintTo(const FirmwareNumberForm& f, std::ostream* os) { *os << f.name; }

class FirmwareNumberReply : public ::testing::TestWithParam<FirmwareNumberForm> {};

TEST_P(FirmwareNumberReply, DecidesTheDevicesNumberAndTheMatch) {
  const FirmwareNumberForm& f = GetParam();
  DeviceConfig device = WithFault(Healthy(), Command::kGck, FaultKind::kNotSupported);
  device.For(Command::kGfw).reply = f.reply;
  const Outcome o = RunScenario(OneDevice(device, f.fileMark ? "fw_730418.txt" : "fw.txt"));
  EXPECT_EQ(o.deviceHasNumber, f.deviceHasNumber);
  EXPECT_EQ(o.firmwareMatch, f.firmwareMatch);
  EXPECT_EQ(o.Committed(), f.deviceHasNumber == 1);
  EXPECT_EQ(o.BoxTexts(),
            (std::vector<std::string>{
                kStart, f.deviceHasNumber ? kDone : "There was a problem with the update firmware"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, FirmwareNumberReply, ::testing::ValuesIn(kFirmwareNumberForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A block as rows of 16 two-digit cells, each row ending in CR LF.
std::string BlockText(const std::string& block, const char* separator, bool lowerCase) {
  std::string text;
  char cell[4];
  for (size_t i = 0; i < block.size(); ++i) {
    std::snprintf(cell, sizeof cell, lowerCase ? "%.2x" : "%.2X", static_cast<unsigned char>(block[i]));
    text += cell;
    text += i % 16 == 15 ? "\r\n" : separator;
  }
  return text;
}

// One page at 0x280: exactly one block of the read-back.
const std::string& TheBlock() {
  static const std::string block = PagePattern(5);
  return block;
}

struct ReadBackForm {
  const char* name;
  std::string reply;  // to every "*RDP" for TheBlock(); empty: the device's own rows and "ACK"
  std::optional<qysim::Fault> fault;  // for the image of two blocks instead
  std::vector<std::string> differing;
};

qysim::Fault LateTail() {
  // The first block's answer: 200 bytes at once, the rest 1100 ms after the command, past
  // its read at 1005 ms and before the next block's.
  qysim::Fault f;
  f.command = Command::kRdp;
  f.kind = FaultKind::kSplit;
  f.occurrence = 1;
  f.splitAt = 200;
  f.delayMs = 1100;
  return f;
}

const std::vector<ReadBackForm>& ReadBackForms() {
  static const std::vector<ReadBackForm> forms = {
      {"BlankSeparatedRows", BlockText(TheBlock(), " ", false) + "ACK\r\n", std::nullopt, {}},
      {"RowsWithoutBlanks", BlockText(TheBlock(), "", false) + "ACK", std::nullopt, {}},
      {"Commas", BlockText(TheBlock(), ",", false) + "ACK\r\n", std::nullopt, {"000280"}},
      {"LowerCaseDigits", BlockText(TheBlock(), " ", true) + "ACK\r\n", std::nullopt, {"000280"}},
      {"NoClosingAck", BlockText(TheBlock(), " ", false), std::nullopt, {"000280"}},
      {"AnotherBlock", BlockText(PagePattern(6), " ", false) + "ACK\r\n", std::nullopt, {"000280"}},
      {"LateTailIntoTheNextRead", "", LateTail(), {"004480", "010080"}},
  };
  return forms;
}

void PrintTo(const ReadBackForm& f, std::ostream* os) { *os << f.name; }

class ReadBackReply : public ::testing::TestWithParam<ReadBackForm> {};

TEST_P(ReadBackReply, IsComparedCellByCellWithTheImage) {
  const ReadBackForm& f = GetParam();
  DeviceConfig device = Healthy();
  if (!f.reply.empty()) device.For(Command::kRdp).reply = f.reply;
  if (f.fault) device.faults.push_back(*f.fault);
  Scenario s = OneDevice(device);
  if (!f.fault) s.firmwareText = FirmwareText({{0x280, TheBlock()}});
  s.script.boxAnswers = {};
  s.startValidate = true;
  s.preload = true;
  const Outcome o = RunScenario(s);

  std::vector<std::string> boxes;
  for (const std::string& block : f.differing) boxes.push_back("Error Memory block: " + block);
  boxes.push_back(f.differing.empty() ? kDone : "There was a problem with the update");
  EXPECT_EQ(o.BoxTexts(), boxes);
  EXPECT_EQ(o.Committed(), f.differing.empty());
  EXPECT_EQ(o.exitCode, f.differing.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadBackReply, ::testing::ValuesIn(ReadBackForms()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
