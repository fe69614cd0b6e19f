// What an end-to-end test needs around the built updater: a small firmware in a folder of
// its own, simulated devices and silent ports on pseudo-terminals, and the updater run on
// the terminal with answers on its standard input.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qysim/device_record.h"
#include "qytest/child_process.h"
#include "qytest/temp_folder.h"

namespace qye2e {

using namespace std::chrono_literals;
using qytest::Process;
using qytest::ProcessResult;
using qytest::ProcessSpec;
using qytest::TempFolder;

// Long enough for a loaded machine; a run that takes longer is stuck.
inline constexpr std::chrono::milliseconds kRunLimit = 90s;

struct Page {
  uint32_t address = 0;
  std::string data;  // 256 bytes
};

// Three pages with blank pages between them: one that carries every byte value (so the
// line must pass 0x00, CR, LF, XON, XOFF and ^C unchanged), one partly set, and the last
// page of the image with a single cell set.
const std::vector<Page>& SmallFirmware();
// The pages as a firmware text file: '@' address lines, rows of "%.2X" bytes, 'q'.
std::string FirmwareText(const std::vector<Page>& pages);
bool ReadText(const std::string& path, std::string& text);

// qy-device-sim, started with these options; its port is ready when the constructor
// returns (Port() is empty when it did not start).
class SimulatedDevice {
 public:
  SimulatedDevice(const TempFolder& folder, const std::string& name, const std::vector<std::string>& options);
  ~SimulatedDevice();

  const std::string& Port() const { return port_; }
  // Ends the device unless it has ended by itself after a commit, and reads its report.
  ::testing::AssertionResult Finish(qysim::DeviceRecord& record, std::string& endReason);

 private:
  std::string report_;
  std::unique_ptr<Process> process_;
  std::string port_;
};

// A pseudo-terminal that opens and never answers.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  const std::string& Port() const { return port_; }
  // What the updater has written to it so far.
  std::string Received();

 private:
  int master_ = -1;
  int slave_ = -1;  // held, so the written bytes stay readable after the updater closes
  std::string port_;
};

// The line settings of the terminal at path, read without taking it as a terminal of ours.
bool ReadLineSettings(const std::string& path, termios& settings);
// Every field alike; the message names those that differ.
::testing::AssertionResult SameLineSettings(const termios& before, const termios& after);

struct UpdaterRun {
  std::vector<std::string> ports;  // the port list, in order
  std::string commandLine;         // the firmware path
  std::string input;               // the user's answers, a line each
  std::vector<std::pair<std::string, std::string>> env;  // on top of the terminal's
};

// The built updater program.
std::string UpdaterPath();

// The command run by a shell as `COMMAND >FILE`: its standard output into the file.
std::vector<std::string> OutputInto(const std::string& file, const std::vector<std::string>& command);

// The built updater on the terminal front end; its input stays open for Send.
std::unique_ptr<Process> StartUpdater(const UpdaterRun& run);
// The same, with run.input as all of its input, to its end or to kRunLimit.
ProcessResult RunUpdater(const UpdaterRun& run);

// Waits until the screen (the child's standard error) shows the text; false when the
// child ended first or the time ran out.
inline bool WaitForScreen(Process& process, const std::string& text, std::chrono::milliseconds limit) {
  return process.WaitForText(Process::Stream::kErr, text, limit);
}

// The commands of the "Send command: " traces, in order.
std::vector<std::string> SentCommands(const std::string& traces);

// Whether the texts appear in this order (each after the end of the one before).
::testing::AssertionResult ShownInOrder(const std::string& screen, const std::vector<std::string>& texts);

// The terminal's screen with each message's text on one line: a text wider than the frame
// goes on in indented lines, where a search for the whole text would not find it.
std::string UnwrappedMessages(const std::string& screen);

// A sanitizer's report in a child's standard error.
::testing::AssertionResult NoSanitizerReport(const std::string& err);

// "*VER", "*ADD004400", "*UPD<guard>": each command with its argument, as received.
std::vector<std::string> ReceivedCommands(const qysim::DeviceRecord& record);

// The device holds exactly these pages, each whole at its address, and committed once
// with the build's guard word.
::testing::AssertionResult CommittedExactly(const qysim::DeviceRecord& record, const std::string& endReason,
                                            const std::vector<Page>& pages);

// The updater's outputs, for a failure message.
std::string Describe(const ProcessResult& result);

// The updater ended by itself with 0, and without a sanitizer's report.
::testing::AssertionResult Succeeded(const ProcessResult& run);

// Where most updates start: the small firmware in fw_730418.txt of a folder of their own,
// and a simulated device started with the options.
struct UpdateSetup {
  explicit UpdateSetup(const std::vector<std::string>& deviceOptions = {});
  // The folder made, the firmware written and the device's port open.
  ::testing::AssertionResult Ready() const;

  TempFolder folder{"qy-e2e"};
  const std::string firmware;
  SimulatedDevice device;
};

}  // namespace qye2e
