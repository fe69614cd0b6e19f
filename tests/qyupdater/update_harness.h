// Runs the updater's dialog in a child process, on the virtual clock, against simulated
// devices on fake ports, with the test front end answering its boxes. The child's process
// ends the way the updater ends it (exit from the worker, or the dialog closing), so
// everything the parent checks is streamed to it while the child runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "qyfake/fake_port.h"
#include "qymfc/test_front_end.h"
#include "qysim/device_config.h"
#include "qysim/device_record.h"

namespace qytest {

// One entry of the port list.
struct PortSetup {
  std::string name;                        // as listed, e.g. COM3
  std::optional<qysim::DeviceConfig> device;  // nullopt: nothing answers on it
  bool refuseOpen = false;                  // held by another program
  int refuseAfterOpens = -1;                // opens that succeed before it refuses (-1: never)
  // Once this many bytes have gone out on it, the next write fails and the ones after it
  // go through again (-1: never).
  int failWriteAfter = -1;
};

struct Scenario {
  std::vector<PortSetup> ports;
  std::string firmwareText;       // written to a temporary file named fileName
  std::string fileName = "fw.txt";
  bool onCommandLine = true;      // the path is the command line; otherwise empty
  std::string commandLine;        // when set, used as it is instead of the path
  // More files beside the firmware file: name and text.
  std::vector<std::pair<std::string, std::string>> extraFiles;
  // The listener is set by the harness. In fileAnswers and commandLine, "$DIR" stands
  // for the folder that holds the files.
  qymfc::test::Script script;
  // Instead of an update: load the firmware file, open the first port, write the image's pages to the device
  // when preload is set, then start the read-back worker.
  bool startValidate = false;
  bool preload = false;
  // The program's application object runs the dialog and gives the exit code; the test
  // program must link it. Otherwise the dialog is run directly.
  bool throughApplication = false;
};

struct Outcome {
  int exitCode = -1;  // the child's exit code; kDialogReturned when DoModal returned
                      // (unless the application object ran it)
  std::vector<qymfc::test::Event> events;
  std::vector<uint64_t> eventAtMs;  // the virtual time of each event
  std::vector<qysim::DeviceRecord> devices;      // per port (empty record for none)
  std::vector<std::vector<qyfake::WriteRecord>> writes;  // per port
  std::string stdoutText;
  int fileHasNumber = -1, deviceHasNumber = -1, firmwareMatch = -1, autoStart = -1;
  // Whether the dialog counts the writing worker as started: the application reads it
  // for the exit code.
  int workerStarted = -1;
  std::string crcText;  // the dialog's checksum of the pages it sent, as it compares it

  std::vector<qymfc::test::Event> Of(qymfc::test::EventKind kind) const;
  std::vector<std::string> BoxTexts() const;
  // The virtual time at which the box with this text was shown first; nullopt if never.
  std::optional<uint64_t> BoxShownAt(const std::string& text) const;
  bool Committed() const;
};

Outcome RunScenario(const Scenario& scenario);

// A firmware text with the given pages (address, 256 bytes each) in TI-TXT layout.
std::string FirmwareText(const std::vector<std::pair<int, std::string>>& pages);
// 256 bytes that differ from page to page; 0x00 and 0xFF among them.
std::string PagePattern(int seed);

}  // namespace qytest
