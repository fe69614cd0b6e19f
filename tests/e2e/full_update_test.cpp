// A whole update as a user runs it on the terminal: the built updater with a firmware file
// on its command line, Yes to the start question, a simulated device on a pseudo-terminal.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "qy_build_config.h"
#include "qysim/crc16_xmodem.h"

namespace qye2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const char kDumpFile[] = "/home/root/memory.txt";
constexpr size_t kDumpLines = 148480 / 16;
constexpr size_t kDumpLineSize = 58;

// The dump's line for the 16 cells from address on, as the image holds them.
std::string DumpLine(uint32_t address, const std::string& cells) {
  char field[16];
  std::snprintf(field, sizeof field, "%.6X: ", address);
  std::string line = field;
  for (unsigned char cell : cells) {
    std::snprintf(field, sizeof field, "%.2X ", cell);
    line += field;
  }
  return line + "\r\n";
}

TEST(TerminalUpdate, WritesExactlyTheImageCommitsAndEndsWithSuccess) {
  // Every load rewrites the dump; the one found must be this run's.
  std::error_code ignored;
  fs::create_directories("/home/root", ignored);
  fs::remove(kDumpFile, ignored);

  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  const std::string& firmware = setup.firmware;
  SimulatedDevice& device = setup.device;
  std::unique_ptr<Process> updater = StartUpdater({{device.Port()}, firmware, "", {}});
  // The file is loaded and dumped before the question, and no port is touched until the
  // answer. The dump is read now: the file is shared with every other program that loads.
  ASSERT_TRUE(WaitForScreen(*updater, "Yes or No? (y/n): ", 20s)) << Describe(updater->Wait(1s));
  std::string dump;
  const bool dumped = ReadText(kDumpFile, dump);
  EXPECT_EQ(updater->OutSoFar().find("Send command"), std::string::npos);
  updater->Send("y\n", true);
  const ProcessResult run = updater->Wait(kRunLimit);
  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(device.Finish(record, endReason));
  ASSERT_TRUE(Succeeded(run));

  // What the updater says it sent is what the device received, byte for byte.
  EXPECT_THAT(SentCommands(run.out), ElementsAreArray({"*VER", "*GFW", "*ERF", "*ADD", "*FLA", "*ADD", "*FLA", "*ADD",
                                                       "*FLA", "*GCK", "*UPD"}))
      << Describe(run);
  EXPECT_THAT(ReceivedCommands(record),
              ElementsAreArray(std::vector<std::string>{"*VER", "*GFW", "*ERF ", "*ADD004400", "*FLA", "*ADD010000",
                                                        "*FLA", "*ADD024300", "*FLA", "*GCK",
                                                        std::string("*UPD") + QY_COMMIT_GUARD}));
  EXPECT_TRUE(record.invalid.empty()) << "the device got bytes it did not understand";
  EXPECT_THAT(run.out, HasSubstr("Update file: " + firmware));
  EXPECT_THAT(run.out, HasSubstr("pop Memory: 148480"));
  EXPECT_THAT(run.out, HasSubstr("memory populated"));

  // Exactly the pages that are not blank, each whole, with every byte value intact.
  const std::vector<Page>& pages = SmallFirmware();
  EXPECT_TRUE(CommittedExactly(record, endReason, pages));
  uint16_t crc = 0;
  for (const Page& page : pages) crc = qysim::Crc16Xmodem(crc, page.data);
  EXPECT_EQ(record.erases, 1);
  EXPECT_EQ(record.dataCrc, crc);

  // The user saw the question, the dialog with the file's name, the progress and the end.
  EXPECT_TRUE(ShownInOrder(run.err, {"== QyUpdater ==", "You are about to update your QY",
                                     "QY Updater  fw_730418",
                                     "Device found at " + device.Port() + "...", "Updating firmware...",
                                     "100%", "Start commit...", "== QyUpdater ==", "Update completed!"}))
      << Describe(run);
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("NO ACK")));

  // The dump of the loaded image: every row, blank rows as FF.
  ASSERT_TRUE(dumped) << kDumpFile << " was not written";
  ASSERT_EQ(dump.size(), kDumpLines * kDumpLineSize)
      << "(any other program that loads firmware meanwhile, outside this test run, rewrites the same file)";
  EXPECT_EQ(dump.substr(0, kDumpLineSize), DumpLine(0, std::string(16, '\xFF')));
  for (const Page& page : pages)
    for (uint32_t row = 0; row < 256; row += 16)
      EXPECT_EQ(dump.substr((page.address + row) / 16 * kDumpLineSize, kDumpLineSize),
                DumpLine(page.address + row, page.data.substr(row, 16)));
}

}  // namespace
}  // namespace qye2e
