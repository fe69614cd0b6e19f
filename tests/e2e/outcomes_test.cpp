// The ways an update ends besides success, as a user meets them on the terminal: what is
// shown, the exit code, and what each port or device received.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_pair.h"
#include "qy_build_config.h"

namespace qye2e {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

enum class PortKind {
  kDevice,   // qy-device-sim with the options given
  kSilent,   // opens, never answers
  kSession,  // a pseudo-terminal that is the controlling terminal of another session
  kMissing,  // listed, but no such device file
  // Listed, but not a terminal device: a slip of the keyboard may name any of these.
  kFile,     // a file of the user's, with text in it
  kDevNull,  // /dev/null
  kFifo,     // a FIFO whose reading end the test holds
  kFolder,   // a folder
};

bool IsAbsent(PortKind kind) {
  return kind != PortKind::kDevice && kind != PortKind::kSilent && kind != PortKind::kSession;
}

const char kNotes[] = "the user's own notes\n";

// The reading end of a FIFO, to see what reached it.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(mkfifo(path.c_str(), 0600) == 0 ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1) {}
  ~FifoReader() {
    if (fd_ >= 0) close(fd_);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool Ok() const { return fd_ >= 0; }
  std::string Received() {
    std::string bytes;
    char chunk[256];
    ssize_t n;
    while ((n = read(fd_, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
  }

 private:
  int fd_;
};

struct PortSetup {
  PortKind kind = PortKind::kDevice;
  std::vector<std::string> options;
  std::vector<std::string> received;  // commands with their arguments, in order
};

struct Case {
  std::string name;
  std::vector<PortSetup> ports;
  std::string fileName;
  std::string input;  // the answers; at the end of input every box takes its safe answer
  int exitCode = 0;
  std::vector<std::string> shown;  // on the screen, in this order
  std::vector<std::string> notShown;
  int pagesWritten = 0;  // by every device together
  int commits = 0;
  // The device's line goes away during the update (a cable pulled): the commands sent
  // after it are traced but reach no port, and its settings go with it.
  bool lineGoes = false;
};

// A session's terminal: the pseudo-terminal, and the leader of the session that holds it.
struct SessionPort {
  qytest::PtyPair pty;
  std::unique_ptr<qytest::SessionLeader> leader =
      pty.Ok() ? std::make_unique<qytest::SessionLeader>(pty.SlaveName()) : nullptr;
  bool Ok() const { return leader && leader->Leading(); }
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::string> kProbe = {"*VER"};
const std::vector<std::string> kUpToErase = {"*VER", "*GFW", "*ERF "};
const std::vector<std::string> kWalk = {"*ADD004400", "*FLA", "*ADD010000", "*FLA", "*ADD024300", "*FLA", "*GCK"};
const std::string kCommit = std::string("*UPD") + QY_COMMIT_GUARD;
const int kPages = 3;

// After a failed start the dialog stays; the end of input closes it as Esc would.
const char kDialogCloses[] = "(end of input: the dialog closes)";

const Case kCases[] = {
    {"NoDeviceAnswers",
     {{PortKind::kSilent, {}, kProbe},
      {PortKind::kMissing, {}, {}},
      {PortKind::kDevice, {"--reply", "VER=XY Bootloader V2.1\\r\\n"}, kProbe}},
     "fw_730418.txt", "y\n\n", 1,
     {"You are about to update your QY", "No Device found", "Press Enter for OK", "Start update", kDialogCloses},
     {"Device found at", "Updating firmware"}},
    {"TwoDevicesAnswer",
     {{PortKind::kDevice, {}, kProbe}, {PortKind::kDevice, {}, kProbe}},
     "fw_730418.txt", "y\n", 1,
     {"Multibple Devices found! Only one device must be connected", "(end of input: OK)", kDialogCloses},
     {"Device found at", "Updating firmware"}},
    {"EraseNotAcknowledged",
     {{PortKind::kDevice, {"--fault", "ERF:no-answer"}, kUpToErase}},
     "fw_730418.txt", "y\n", 1,
     // The box comes before the dialog is first drawn; the status line keeps the port.
     {"1 - NO ACK recevied", "Device found at /dev/", kDialogCloses},
     {"Updating firmware"}},
    {"ChecksumDiffers",
     {{PortKind::kDevice, {"--fault", "GCK:wrong-checksum"}, Join({kUpToErase, kWalk})}},
     "fw_730418.txt", "y\n", 1,
     {"Updating firmware...", "100%", "There was a problem with the update"},
     {"update firmware", "Start commit", "Update completed!", "NO ACK"},
     kPages},
    {"ChecksumUnsupportedDeviceTellsNumber",
     {{PortKind::kDevice, {"--fault", "GCK:not-supported"}, Join({kUpToErase, kWalk, {"*GFW", kCommit}})}},
     "fw_730418.txt", "y\n", 0,
     {"Updating firmware...", "Start commit...", "Update completed!"},
     {"There was a problem"},
     kPages, 1},
    {"ChecksumUnsupportedDeviceWithoutNumber",
     {{PortKind::kDevice, {"--fault", "GCK:not-supported", "--no-firmware-number"}, Join({kUpToErase, kWalk, {"*GFW"}})}},
     "fw.txt", "y\n", 1,
     {"Updating firmware...", "There was a problem with the update firmware"},
     {"Start commit", "Update completed!", "does not match"},
     kPages},
    // The device keeps no record of the page the line went away in.
    {"CablePulledDuringAPage",
     {{PortKind::kDevice, {"--fault", "FLA:hangup@2,bytes=100"},
       Join({kUpToErase, {"*ADD004400", "*FLA", "*ADD010000"}})}},
     "fw_730418.txt", "y\n", 1,
     {"Updating firmware...", "NO ACK recevied", "There was a problem with the update"},
     {"Start commit", "Update completed!"},
     1, 0, true},
    {"StartDeclined",
     {{PortKind::kDevice, {}, {}}},
     "fw_730418.txt", "n\n", 0,
     {"You are about to update your QY", "Yes or No? (y/n)"},
     {"Start update", "No Device found"}},
    // Each is passed by as a missing device would be, before a byte is written to it.
    {"PortsThatAreNotTerminals",
     {{PortKind::kFile, {}, {}}, {PortKind::kDevNull, {}, {}}, {PortKind::kFifo, {}, {}}, {PortKind::kFolder, {}, {}}},
     "fw_730418.txt", "y\n\n", 1,
     {"You are about to update your QY", "No Device found", "Press Enter for OK", kDialogCloses},
     {"Device found at", "Updating firmware"}},
    // Passed by as a port that another program holds, before a byte is written or a setting
    // changed; the port after it is probed, and given back as it was.
    {"TerminalOfASession",
     {{PortKind::kSession, {}, {}}, {PortKind::kSilent, {}, kProbe}},
     "fw_730418.txt", "y\n\n", 1,
     {"You are about to update your QY", "No Device found", "Press Enter for OK", kDialogCloses},
     {"Device found at", "Updating firmware"}},
};

class TerminalOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalOutcome, ShowsTheEndAndTheDevicesReceivedOnlyWhatWasSent) {
  const Case& c = GetParam();
  TempFolder folder("qy-e2e");
  ASSERT_TRUE(folder.Ok());
  const std::string firmware = folder.Write(c.fileName, FirmwareText(SmallFirmware()));
  ASSERT_FALSE(firmware.empty());

  std::vector<std::unique_ptr<SimulatedDevice>> devices(c.ports.size());
  std::vector<std::unique_ptr<SilentPort>> silent(c.ports.size());
  std::vector<std::unique_ptr<SessionPort>> sessions(c.ports.size());
  std::vector<std::unique_ptr<FifoReader>> fifos(c.ports.size());
  std::vector<std::string> ports;
  for (size_t i = 0; i < c.ports.size(); ++i) {
    switch (c.ports[i].kind) {
      case PortKind::kDevice:
        devices[i] = std::make_unique<SimulatedDevice>(folder, "device" + std::to_string(i), c.ports[i].options);
        ports.push_back(devices[i]->Port());
        break;
      case PortKind::kSilent:
        silent[i] = std::make_unique<SilentPort>();
        ports.push_back(silent[i]->Port());
        break;
      case PortKind::kSession:
        sessions[i] = std::make_unique<SessionPort>();
        ports.push_back(sessions[i]->Ok() ? sessions[i]->pty.SlaveName() : "");
        break;
      case PortKind::kMissing:
        ports.push_back(folder.File("no-such-port"));
        break;
      case PortKind::kFile:
        ports.push_back(folder.Write("notes.txt", kNotes));
        break;
      case PortKind::kDevNull:
        ports.push_back("/dev/null");
        break;
      case PortKind::kFifo:
        fifos[i] = std::make_unique<FifoReader>(folder.File("fifo"));
        ports.push_back(fifos[i]->Ok() ? folder.File("fifo") : "");
        break;
      case PortKind::kFolder:
        ports.push_back(mkdir(folder.File("folder").c_str(), 0700) == 0 ? folder.File("folder") : "");
        break;
    }
    ASSERT_FALSE(ports.back().empty()) << "port " << i << " could not be made";
  }
  // Every terminal is given back with the settings it had: the devices, which set their
  // own lines raw, as much as the others. A device ends after its commit, and its line
  // with it, as a line that goes does.
  std::vector<termios> settings(c.ports.size());
  std::vector<bool> isTerminal(c.ports.size());
  for (size_t i = 0; i < c.ports.size(); ++i) {
    isTerminal[i] = !IsAbsent(c.ports[i].kind) && !c.lineGoes &&
                    !(c.ports[i].kind == PortKind::kDevice && c.commits > 0);
    if (isTerminal[i]) {
      ASSERT_TRUE(ReadLineSettings(ports[i], settings[i])) << ports[i];
    }
  }

  const ProcessResult run = RunUpdater({ports, firmware, c.input, {}});
  ASSERT_FALSE(run.timedOut) << Describe(run);
  EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
  EXPECT_TRUE(NoSanitizerReport(run.err));
  EXPECT_TRUE(ShownInOrder(run.err, c.shown)) << Describe(run);
  for (const std::string& text : c.notShown) EXPECT_THAT(run.err, Not(HasSubstr(text))) << Describe(run);

  std::vector<std::string> received;
  int pages = 0, commits = 0;
  for (size_t i = 0; i < c.ports.size(); ++i) {
    SCOPED_TRACE("port " + std::to_string(i) + " " + ports[i]);
    termios after{};
    if (isTerminal[i]) {
      EXPECT_TRUE(ReadLineSettings(ports[i], after));
      EXPECT_TRUE(SameLineSettings(settings[i], after));
    }
    std::vector<std::string> got;
    if (devices[i]) {
      qysim::DeviceRecord record;
      std::string endReason;
      ASSERT_TRUE(devices[i]->Finish(record, endReason));
      got = ReceivedCommands(record);
      EXPECT_TRUE(record.invalid.empty()) << "the device got bytes it did not understand";
      pages += static_cast<int>(record.pages.size());
      commits += record.commits;
    } else if (silent[i]) {
      got = {silent[i]->Received()};
      if (got[0].empty()) got.clear();
    } else if (sessions[i]) {
      got = {sessions[i]->pty.DeviceReadAvailable()};
      if (got[0].empty()) got.clear();
    } else if (fifos[i]) {
      got = {fifos[i]->Received()};
      if (got[0].empty()) got.clear();
    } else if (c.ports[i].kind == PortKind::kFile) {
      const std::string text = folder.Read("notes.txt");
      if (text != kNotes) got = {text};
    }
    EXPECT_THAT(got, ElementsAreArray(c.ports[i].received));
    received.insert(received.end(), got.begin(), got.end());
  }
  EXPECT_EQ(pages, c.pagesWritten);
  EXPECT_EQ(commits, c.commits);

  // Each trace names a command that reached a port, in the order they went out; once the
  // line has gone, the traces go on alone.
  std::vector<std::string> names;
  for (const std::string& command : received) names.push_back(command.substr(0, 4));
  std::vector<std::string> traced = SentCommands(run.out);
  if (c.lineGoes) {
    EXPECT_GT(traced.size(), names.size()) << Describe(run);
    traced.resize(std::min(traced.size(), names.size()));
  }
  EXPECT_THAT(traced, ElementsAreArray(names)) << Describe(run);
  for (size_t i = 0; i < c.ports.size(); ++i) {
    if (IsAbsent(c.ports[i].kind)) {
      EXPECT_THAT(run.out, HasSubstr("Error 2 opening port " + ports[i] + ": The system cannot find the file specified."))
          << Describe(run);
    }
    if (c.ports[i].kind == PortKind::kSession) {
      EXPECT_THAT(run.out, HasSubstr("Error 5 opening port " + ports[i] + ": Access is denied.")) << Describe(run);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, TerminalOutcome, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e
