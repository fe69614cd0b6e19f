// A whole update in real time, as a user runs it: the built QyUpdater on the terminal front
// end with the firmware path on its command line and "y" on its standard input, against
// qy-device-sim on a pseudo-terminal. Its wall time is set against the protocol's floor,
// and its processor time is reported beside it.
//
//   bench_full_update [--pages N]   N written pages from address 0 (default 580: the whole image)
//
// The floor, from what the updater does (every pause is a sleep, every reply is read once
// after its delay; a mode-1 byte is followed by 5 ms, a mode-1 command by 10 ms more):
//   "*VER" 4 x 5 + 10 + 200, "*GFW" 4 x 5 + 10 + 200, "*ERF " 5 x 5 + 10 + 2000,
//   each written page: "*ADD" and 6 digits 10 x 5 + 10, 200; "*FLA" 4 x 5; 10; the 256 page
//   bytes, each a write of its own followed by a yield; 500; 5 after the step,
//   each blank page: 5, "*GCK" 4 x 5 + 10 + 500, "*UPD" and the guard word 13 x 5 + 10 + 2000.
// On a real line the bytes of a page also take their line time (10 bits a byte at 57600
// baud); the updater does not wait for it (the reply delay runs meanwhile), and a
// pseudo-terminal has none, so it is shown as a second, stricter bound.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "qytest/child_process.h"
#include "qytest/private_dump_folder.h"
#include "qytest/temp_folder.h"

namespace {

constexpr int kImagePages = 580;
constexpr double kFixedMs = (4 * 5 + 10 + 200) + (4 * 5 + 10 + 200) + (5 * 5 + 10 + 2000) + (4 * 5 + 10 + 500) +
                            (13 * 5 + 10 + 2000);
constexpr double kWrittenPageMs = (10 * 5 + 10) + 200 + 4 * 5 + 10 + 500 + 5;
constexpr double kBlankPageMs = 5;
constexpr double kByteLineMs = 10.0 * 1000.0 / 57600.0;
constexpr int kPageLineBytes = 4 + 6 + 4 + 256;
constexpr int kOtherLineBytes = 4 + 4 + 5 + 4 + 13;

std::string FirmwareText(int pages) {
  std::mt19937 rng(580);
  std::string text;
  char field[16];
  for (int page = 0; page < pages; ++page) {
    if (page > 0) {
      std::snprintf(field, sizeof field, "@%X\n", page * 256);
      text += field;
    }
    for (int i = 0; i < 256; ++i) {
      std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(rng() & 0xFF));
      text += field;
      text += (i % 16 == 15) ? '\n' : ' ';
    }
  }
  return text + "q\n";
}

}  // namespace

int main(int argc, char** argv) {
  qytest::UsePrivateDumpFolder();  // the updater it runs loads firmware
  int pages = kImagePages;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--pages N]   (1 <= N <= %d)\n", argv[0], kImagePages);
      return 2;
    }
  }
  if (pages < 1 || pages > kImagePages) pages = kImagePages;

  qytest::TempFolder dir("qy-bench-update");
  const std::string firmware = dir.Write("fw_730418.txt", FirmwareText(pages));
  if (firmware.empty()) return 1;

  qytest::ProcessSpec simSpec;
  simSpec.argv = {QY_DEVICE_SIM_PATH, "--report", dir.File("report.txt"), "--timeout", "1500"};
  simSpec.limit = std::chrono::seconds(1600);
  qytest::Process sim(simSpec);
  const std::string port = sim.WaitForFirstLine(qytest::Process::Stream::kOut, std::chrono::seconds(5));
  if (port.empty()) {
    std::fprintf(stderr, "qy-device-sim did not start: %s\n", sim.ErrSoFar().c_str());
    return 1;
  }

  std::printf("Full update of %d written pages against qy-device-sim on %s (takes about %.0f s)...\n", pages,
              port.c_str(), (kFixedMs + pages * kWrittenPageMs + (kImagePages - pages) * kBlankPageMs) / 1000);
  std::fflush(stdout);
  qytest::ProcessSpec updaterSpec;
  updaterSpec.argv = {QY_UPDATER_PATH, firmware};
  updaterSpec.env = {{"QY_FRONTEND", "terminal"}, {"QY_SERIAL_PORTS", port}};
  updaterSpec.input = "y\n";
  updaterSpec.limit = std::chrono::seconds(1500);
  const auto start = std::chrono::steady_clock::now();
  const qytest::ProcessResult run = qytest::RunProcess(updaterSpec);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!run.started) {
    std::fprintf(stderr, "QyUpdater could not be run: %s\n", run.err.c_str());
    return 1;
  }
  const double cpu = run.userSeconds + run.systemSeconds;

  // The device ends by itself after the commit; otherwise it is told to end.
  if (!sim.EndsWithin(std::chrono::seconds(5))) sim.Signal(SIGTERM);
  sim.Wait(std::chrono::seconds(30));
  const std::string report = dir.Read("report.txt");
  int received = 0, commits = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("page ", 0) == 0) ++received;
    if (line.rfind("commits ", 0) == 0) commits = std::atoi(line.c_str() + 8);
  }

  const double floorMs = kFixedMs + pages * kWrittenPageMs + (kImagePages - pages) * kBlankPageMs;
  const double lineMs = (pages * kPageLineBytes + kOtherLineBytes) * kByteLineMs;
  const int exitCode = run.Status();
  std::printf("  QyUpdater exit code %d; the device received %d pages, commits %d\n", exitCode, received, commits);
  std::printf("  wall time                        %9.3f s\n", wall);
  std::printf("  floor: pauses and reply delays   %9.3f s   ratio %.4f\n", floorMs / 1000, wall * 1000 / floorMs);
  std::printf("  floor with the line time added   %9.3f s   ratio %.4f  (%d bytes a page at 57600 baud)\n",
              (floorMs + lineMs) / 1000, wall * 1000 / (floorMs + lineMs), kPageLineBytes);
  std::printf("  processor time of QyUpdater      %9.3f s   (user %.3f, system %.3f; %.2f%% of the wall time)\n", cpu,
              run.userSeconds, run.systemSeconds, 100 * cpu / wall);
  const bool ok = exitCode == 0 && received == pages && commits == 1;
  if (!ok) {
    dir.Write("traces.txt", run.out);
    dir.Write("screen.txt", run.err);
    dir.Write("sim.err", sim.ErrSoFar());
    dir.Keep();
    std::printf("  the update did not succeed; its files are kept in %s\n", dir.Path().c_str());
  }
  return ok ? 0 : 1;
}
