// Firmware files that are not firmware text, as a user picks them by mistake: another
// tool's format, a "Unicode" save, a TI-TXT file whose first section starts at 0, and
// text that a hand or a script got wrong (an '@' line without its address, bytes run
// together). Each carries the firmware number in its name, so nothing but its content can
// stop it: it is refused after the start question, naming the line, nothing reaches the
// device, and the run ends with 1.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace qye2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kStartQuestion[] = "You are about to update your QY";

// What srec_cat (the SRecord tools) makes of its input in the output format. The input
// is its arguments one by one: a folder's path may hold blanks.
::testing::AssertionResult SrecCat(const TempFolder& folder, const std::vector<std::string>& input,
                                   const std::string& format, const std::string& output) {
  const std::string srecCat = qytest::FindOnPath("srec_cat");
  if (srecCat.empty()) return ::testing::AssertionFailure() << "srec_cat is not installed";
  ProcessSpec spec;
  spec.argv = {srecCat};
  spec.argv.insert(spec.argv.end(), input.begin(), input.end());
  spec.argv.insert(spec.argv.end(), {"-o", folder.File(output), format});
  spec.limit = kRunLimit;
  const ProcessResult run = qytest::RunProcess(spec);
  if (run.exitCode != 0) return ::testing::AssertionFailure() << "srec_cat: " << run.err;
  return ::testing::AssertionSuccess();
}

// The firmware text as a Windows editor saves it as "Unicode": UTF-16, its mark in front.
std::string Utf16LittleEndian(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (const char c : text) wide += std::string{c, '\0'};
  return wide;
}

struct ForeignFile {
  const char* name;
  const char* fileName;
  // Writes fileName into the folder; the small firmware's text is in source.txt.
  std::function<::testing::AssertionResult(const TempFolder&, const char*)> make;
  const char* refusal;
  bool bySrecCat = true;  // make runs srec_cat
};

// Makes a file that holds text.
std::function<::testing::AssertionResult(const TempFolder&, const char*)> Text(const char* text) {
  return [text](const TempFolder& folder, const char* name) {
    return ::testing::AssertionResult(!folder.Write(name, text).empty());
  };
}

void PrintTo(const ForeignFile& f, std::ostream* os) { *os << f.name; }

const ForeignFile kForeignFiles[] = {
    {"IntelHex", "fw_730418.hex",
     [](const TempFolder& folder, const char* name) {
       return SrecCat(folder, {folder.File("source.txt"), "-Texas_Instruments_TeXT"}, "-Intel", name);
     },
     "The firmware file cannot be used: line 1 is not firmware text"},
    {"SRecord", "fw_730418.s19",
     [](const TempFolder& folder, const char* name) {
       return SrecCat(folder, {folder.File("source.txt"), "-Texas_Instruments_TeXT"}, "-Motorola", name);
     },
     "The firmware file cannot be used: line 1 is not firmware text"},
    {"Utf16", "fw_730418.txt",
     [](const TempFolder& folder, const char* name) {
       return ::testing::AssertionResult(!folder.Write(name, Utf16LittleEndian(folder.Read("source.txt"))).empty());
     },
     "The firmware file cannot be used: line 1 is UTF-16 (Unicode) text", false},
    {"AddressZero", "fw_730418.txt",
     [](const TempFolder& folder, const char* name) {
       return SrecCat(folder, {"-generate", "0", "0x400", "-repeat-data", "0x31", "0x40", "0x00", "0x44"},
                      "-Texas_Instruments_TeXT", name);
     },
     "The firmware file cannot be used: line 1 has an address of 0xFF or below"},
    {"AtAlone", "fw_730418.txt", Text("@4400\n31 40 00 44\n@\n55 66\nq\n"),
     "The firmware file cannot be used: line 3 has an address that is not one hexadecimal number", false},
    {"AtWithoutNumber", "fw_730418.txt", Text("@xyz\n31 40 00 44\nq\n"),
     "The firmware file cannot be used: line 1 has an address that is not one hexadecimal number", false},
    {"LettersAfterDigits", "fw_730418.txt", Text("12G 1F,20 33\n"),
     "The firmware file cannot be used: line 1 is not firmware text", false},
};

class ForeignFirmware : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignFirmware, IsRefusedAndTheDeviceGetsNothing) {
  const ForeignFile& f = GetParam();
  if (f.bySrecCat && !qytest::OnPath("srec_cat")) GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  TempFolder folder("qy-e2e");
  ASSERT_TRUE(folder.Ok());
  ASSERT_FALSE(folder.Write("source.txt", FirmwareText(SmallFirmware())).empty());
  ASSERT_TRUE(f.make(folder, f.fileName));
  SimulatedDevice device(folder, "device", {});
  ASSERT_FALSE(device.Port().empty());

  const ProcessResult run = RunUpdater({{device.Port()}, folder.File(f.fileName), "y\n", {}});
  ASSERT_FALSE(run.timedOut) << Describe(run);
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(NoSanitizerReport(run.err));
  EXPECT_TRUE(ShownInOrder(UnwrappedMessages(run.err), {kStartQuestion, f.refusal})) << Describe(run);
  EXPECT_THAT(run.err, Not(HasSubstr("Device found"))) << Describe(run);
  EXPECT_TRUE(SentCommands(run.out).empty()) << Describe(run);

  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(device.Finish(record, endReason));
  EXPECT_TRUE(record.commands.empty() && record.invalid.empty()) << "the device was spoken to";
  EXPECT_EQ(record.erases, 0);
  EXPECT_TRUE(record.pages.empty());
  EXPECT_EQ(record.commits, 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ForeignFirmware, ::testing::ValuesIn(kForeignFiles),
                         [](const ::testing::TestParamInfo<ForeignFile>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e
