/*
 * Supports the end-to-end tests by building a small fixed firmware image and its text form,
 * starting the device simulator and the updater as child processes, and checking their outputs and
 * the simulator's report. A SimulatedDevice takes its port from the simulator's first output line
 * at construction, and its Finish stops the simulator with SIGTERM and parses the report file
 * named on its command line. UpdaterSpec builds the argument list and environment that both
 * StartUpdater and RunUpdater use. SilentPort opens a pseudo-terminal pair and only collects what
 * is written to it. The checks return gtest assertion results whose messages name what differs.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qy_build_config.h"
#include "qysim/device_config.h"
#include "qysim/report.h"

namespace qye2e {

namespace fs = std::filesystem;

const std::vector<Page>& SmallFirmware() {
  // Built once, on the first call, and kept for the rest of the program, so every caller gets the
  // same vector.
  static const std::vector<Page> pages = [] {
    Page every{0x004400, std::string(256, '\0')};
    // Because the multiplier is odd, i from 0 to 255 gives each byte exactly once: for example,
    // i=0 gives 0x0B and i=1 gives 0x30.
    for (int i = 0; i < 256; ++i) every.data[i] = static_cast<char>((i * 37 + 11) & 0xFF);  // 37 is odd: all values
    // The first 40 bytes hold 0 to 39, and the remaining 216 stay 0xFF.
    Page partial{0x010000, std::string(256, '\xFF')};
    for (int i = 0; i < 40; ++i) partial.data[i] = static_cast<char>(i);
    Page last{0x024300, std::string(256, '\xFF')};
    // Only the page's final byte differs from 0xFF.
    last.data[255] = 0x5A;
    return std::vector<Page>{every, partial, last};
  }();
  return pages;
}

std::string FirmwareText(const std::vector<Page>& pages) {
  std::string text;
  char field[16];
  for (const Page& page : pages) {
    // The address is written in uppercase hex without padding, so 0x004400 becomes "@4400"; the
    // 16-byte buffer holds '@', up to 8 digits, the newline and the NUL.
    std::snprintf(field, sizeof field, "@%X\n", page.address);
    text += field;
    for (size_t i = 0; i < page.data.size(); ++i) {
      std::snprintf(field, sizeof field, "%.2X", static_cast<unsigned char>(page.data[i]));
      text += field;
      // A newline follows every 16th byte and a space follows the others, so a 256-byte page makes
      // 16 rows and the next '@' starts its own line.
      text += (i % 16 == 15) ? '\n' : ' ';
    }
  }
  return text + "q\n";
}

bool ReadText(const std::string& path, std::string& text) {
  // Binary mode keeps the file's bytes unchanged, including CR.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

SimulatedDevice::SimulatedDevice(const TempFolder& folder, const std::string& name,
                                 const std::vector<std::string>& options)
    : report_(folder.File(name + ".report")) {
  ProcessSpec spec;
  // The time-out only keeps a forgotten device from lingering.
  spec.argv = {QY_DEVICE_SIM_PATH, "--report", report_, "--timeout", "300", "--verbose"};
  // The caller's options come after the defaults.
  spec.argv.insert(spec.argv.end(), options.begin(), options.end());
  process_ = std::make_unique<Process>(spec);
  // This blocks for up to 10 s for the simulator's first standard-output line, which is taken as
  // the port path.
  port_ = process_->WaitForFirstLine(Process::Stream::kOut, 10s);
}

SimulatedDevice::~SimulatedDevice() = default;  // the process ends with its object

::testing::AssertionResult SimulatedDevice::Finish(qysim::DeviceRecord& record, std::string& endReason) {
  // Exit code 0 is required afterwards, so the simulator must end cleanly on SIGTERM.
  process_->Signal(SIGTERM);
  const ProcessResult result = process_->Wait(20s);
  if (result.timedOut || result.exitCode != 0)
    return ::testing::AssertionFailure() << "qy-device-sim " << port_ << " ended with " << result.exitCode
                                         << (result.timedOut ? " (killed)" : "") << ":\n" << result.err;
  std::string text;
  if (!ReadText(report_, text)) return ::testing::AssertionFailure() << "no report " << report_;
  // This fills record and endReason from the report text.
  if (!qysim::ParseReport(text, record, endReason))
    return ::testing::AssertionFailure() << "unreadable report " << report_ << ":\n" << text;
  return ::testing::AssertionSuccess();
}

SilentPort::SilentPort() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char path[128];
  // If any step fails, port_ stays empty, and callers test Port() for that.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, path, sizeof path) != 0)
    return;
  // O_NOCTTY keeps the test process from getting this pseudo-terminal as its controlling terminal.
  slave_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  // Without O_NONBLOCK on the master, Received would block once the pending bytes were read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  port_ = path;
}

SilentPort::~SilentPort() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::string SilentPort::Received() {
  std::string bytes;
  char chunk[256];
  ssize_t n;
  while (master_ >= 0 && (n = read(master_, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

bool ReadLineSettings(const std::string& path, termios& settings) {
  // O_NONBLOCK keeps the open from waiting on a line that is not ready.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = tcgetattr(fd, &settings) == 0;
  close(fd);
  return read;
}

::testing::AssertionResult SameLineSettings(const termios& before, const termios& after) {
  std::ostringstream differ;
  // Differing values are shown in hex, for example " c_lflag 8a3b -> 8a31".
  auto field = [&](const char* name, unsigned long was, unsigned long is) {
    if (was != is) differ << " " << name << " " << std::hex << was << " -> " << is << std::dec;
  };
  field("c_iflag", before.c_iflag, after.c_iflag);
  field("c_oflag", before.c_oflag, after.c_oflag);
  field("c_cflag", before.c_cflag, after.c_cflag);
  field("c_lflag", before.c_lflag, after.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) field(("c_cc[" + std::to_string(i) + "]").c_str(), before.c_cc[i], after.c_cc[i]);
  field("input speed", cfgetispeed(&before), cfgetispeed(&after));
  field("output speed", cfgetospeed(&before), cfgetospeed(&after));
  if (differ.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the line's settings changed:" << differ.str();
}

std::string UpdaterPath() { return QY_UPDATER_PATH; }

std::vector<std::string> OutputInto(const std::string& file, const std::vector<std::string>& command) {
  // The word after the script becomes $0 (the file) and the rest become "$@". exec replaces the
  // shell, so the command's own exit status comes back, and the quotes keep blanks in paths
  // intact.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >\"$0\"", file};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

namespace {

ProcessSpec UpdaterSpec(const UpdaterRun& run) {
  std::string ports;
  // Ports are joined with ';', so {"/dev/pts/3", "/dev/pts/4"} becomes "/dev/pts/3;/dev/pts/4".
  for (const std::string& port : run.ports) ports += (ports.empty() ? "" : ";") + port;
  ProcessSpec spec;
  spec.argv = {QY_UPDATER_PATH};
  // When commandLine is empty, no argument is passed at all.
  if (!run.commandLine.empty()) spec.argv.push_back(run.commandLine);
  spec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", ports}};
  spec.env.insert(spec.env.end(), run.env.begin(), run.env.end());
  spec.input = run.input;
  spec.limit = kRunLimit;
  return spec;
}

}  // namespace

std::unique_ptr<Process> StartUpdater(const UpdaterRun& run) {
  ProcessSpec spec = UpdaterSpec(run);
  // The input stays open so the test can write further answers while the updater runs.
  spec.keepInputOpen = true;
  return std::make_unique<Process>(spec);
}

ProcessResult RunUpdater(const UpdaterRun& run) { return qytest::RunProcess(UpdaterSpec(run)); }

std::vector<std::string> SentCommands(const std::string& traces) {
  static const std::string kTrace = "Send command: ";
  std::vector<std::string> commands;
  std::istringstream lines(traces);
  for (std::string line; std::getline(lines, line);) {
    // rfind from position 0 only matches a prefix.
    if (line.rfind(kTrace, 0) != 0) continue;
    line.erase(0, kTrace.size());
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    commands.push_back(line);
  }
  return commands;
}

::testing::AssertionResult ShownInOrder(const std::string& screen, const std::vector<std::string>& texts) {
  size_t from = 0;
  for (const std::string& text : texts) {
    // Each search starts after the end of the previous match, so with texts {"ab", "b"} the screen
    // "ab" fails on "b".
    const size_t at = screen.find(text, from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << text << "\" is not shown"
                                           << (from ? " after the texts before it" : "");
    from = at + text.size();
  }
  return ::testing::AssertionSuccess();
}

std::string UnwrappedMessages(const std::string& screen) {
  static const std::string kGoesOn = "\n    ";
  std::string text = screen;
  // This turns "cannot\n    be used" into "cannot be used".
  for (size_t at = 0; (at = text.find(kGoesOn, at)) != std::string::npos;) text.replace(at, kGoesOn.size(), " ");
  return text;
}

::testing::AssertionResult NoSanitizerReport(const std::string& err) {
  for (const char* mark : {"Sanitizer", "runtime error:"})
    if (err.find(mark) != std::string::npos) return ::testing::AssertionFailure() << "sanitizer report:\n" << err;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> ReceivedCommands(const qysim::DeviceRecord& record) {
  std::vector<std::string> commands;
  for (const qysim::ReceivedCommand& c : record.commands)
    commands.push_back(std::string(qysim::CommandName(c.command)) + c.argument);
  return commands;
}

::testing::AssertionResult Succeeded(const ProcessResult& run) {
  // A timeout, a signal or a non-zero exit each fail the run before the sanitizer check.
  if (run.timedOut || run.signal != 0 || run.exitCode != 0) return ::testing::AssertionFailure() << Describe(run);
  return NoSanitizerReport(run.err);
}

UpdateSetup::UpdateSetup(const std::vector<std::string>& deviceOptions)
    : firmware(folder.Write("fw_730418.txt", FirmwareText(SmallFirmware()))), device(folder, "device", deviceOptions) {}

::testing::AssertionResult UpdateSetup::Ready() const {
  if (!folder.Ok()) return ::testing::AssertionFailure() << "no temporary folder";
  // Write gives an empty path when the file cannot be written.
  if (firmware.empty()) return ::testing::AssertionFailure() << "the firmware file cannot be written";
  if (device.Port().empty()) return ::testing::AssertionFailure() << "qy-device-sim did not start";
  return ::testing::AssertionSuccess();
}

std::string Describe(const ProcessResult& result) {
  std::ostringstream text;
  text << "exit code " << result.exitCode;
  if (result.signal) text << ", signal " << result.signal;
  if (result.timedOut) text << ", killed at its time limit";
  // The progress lines make the screen long; its last part tells most.
  const size_t keep = 6000;
  const std::string screen =
      result.err.size() > keep ? "...\n" + result.err.substr(result.err.size() - keep) : result.err;
  text << "\n--- traces (standard output) ---\n" << result.out << "\n--- screen (standard error) ---\n" << screen;
  return text.str();
}

::testing::AssertionResult CommittedExactly(const qysim::DeviceRecord& record, const std::string& endReason,
                                            const std::vector<Page>& pages) {
  if (record.pages.size() != pages.size())
    return ::testing::AssertionFailure() << record.pages.size() << " pages written, " << pages.size() << " expected";
  for (size_t i = 0; i < pages.size(); ++i) {
    // Pages are compared by position, so the written order must match the expected order.
    if (record.pages[i].address != pages[i].address)
      return ::testing::AssertionFailure() << "page " << i << " written at " << record.pages[i].address;
    if (record.pages[i].data != pages[i].data) return ::testing::AssertionFailure() << "page " << i << " differs";
  }
  // This requires exactly one guard write, carrying the build's QY_COMMIT_GUARD, and exactly one
  // commit.
  if (record.guards.size() != 1 || record.guards[0].word != QY_COMMIT_GUARD || record.commits != 1)
    return ::testing::AssertionFailure() << record.guards.size() << " commit words, " << record.commits << " commits";
  if (endReason != "commit") return ::testing::AssertionFailure() << "the device ended by " << endReason;
  return ::testing::AssertionSuccess();
}

}  // namespace qye2e
