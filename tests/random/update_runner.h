// Runs one whole update of the updater's dialog in a child process, on the virtual clock,
// against one simulated device behind a FaultyLine, the test front end saying Yes to the
// start question and OK to every box. The child ends the way the updater ends it, so all
// that the parent checks is streamed to it while the child runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "child_run.h"
#include "faulty_line.h"
#include "qysim/device_config.h"
#include "qysim/device_record.h"

namespace qyrandom {

struct FaultyUpdate {
  std::string firmwareText;  // written to fw_730418.txt, given on the command line
  qysim::DeviceConfig device;
  std::vector<LineFault> lineFaults;
  std::vector<ReplyGarble> garbles;
};

using qytest::kDialogReturned;  // the dialog closed without the process being ended

struct UpdateOutcome {
  bool finished = false;  // the child ended within the time limit
  int exitCode = -1;      // 128 + signal when a signal ended it
  std::vector<std::string> boxes;
  std::string hostStream;  // every byte the updater wrote to the port, before any fault
  bool recordComplete = false;
  qysim::DeviceRecord record;
  std::vector<uint8_t> flash;  // the device's memory at the end
  int faultsStruck = 0;
  std::string stderrText;  // what the child wrote to standard error
};

UpdateOutcome RunFaultyUpdate(const FaultyUpdate& update, std::chrono::seconds limit);

}  // namespace qyrandom
