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
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qytest/private_dump_folder.h"

extern char** environ;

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

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& in,
            const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.push_back(*e);
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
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

  char pattern[] = "/tmp/qy-bench-update-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string firmware = dir + "/fw_730418.txt";
  std::ofstream(firmware, std::ios::binary) << FirmwareText(pages);
  std::ofstream(dir + "/answers", std::ios::binary) << "y\n";

  const pid_t sim = Spawn({QY_DEVICE_SIM_PATH, "--report", dir + "/report.txt", "--timeout", "1500"}, {}, "/dev/null",
                          dir + "/sim.out", dir + "/sim.err");
  std::string port;
  for (int i = 0; i < 100 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::istringstream first(Slurp(dir + "/sim.out"));
    std::getline(first, port);
  }
  if (sim < 0 || port.empty()) {
    std::fprintf(stderr, "qy-device-sim did not start: %s\n", Slurp(dir + "/sim.err").c_str());
    return 1;
  }

  std::printf("Full update of %d written pages against qy-device-sim on %s (takes about %.0f s)...\n", pages,
              port.c_str(), (kFixedMs + pages * kWrittenPageMs + (kImagePages - pages) * kBlankPageMs) / 1000);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t updater = Spawn({QY_UPDATER_PATH, firmware}, {"QY_FRONTEND=terminal", "QY_SERIAL_PORTS=" + port},
                              dir + "/answers", dir + "/traces.txt", dir + "/screen.txt");
  int status = 0;
  rusage usage{};
  if (updater < 0 || ::wait4(updater, &status, 0, &usage) < 0) {
    std::fprintf(stderr, "QyUpdater could not be run\n");
    return 1;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;

  // The device ends by itself after the commit; otherwise it is told to end.
  int simStatus = 0;
  for (int i = 0; i < 100 && ::waitpid(sim, &simStatus, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (::kill(sim, 0) == 0) {
    ::kill(sim, SIGTERM);
    ::waitpid(sim, &simStatus, 0);
  }
  const std::string report = Slurp(dir + "/report.txt");
  int received = 0, commits = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("page ", 0) == 0) ++received;
    if (line.rfind("commits ", 0) == 0) commits = std::atoi(line.c_str() + 8);
  }

  const double floorMs = kFixedMs + pages * kWrittenPageMs + (kImagePages - pages) * kBlankPageMs;
  const double lineMs = (pages * kPageLineBytes + kOtherLineBytes) * kByteLineMs;
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("  QyUpdater exit code %d; the device received %d pages, commits %d\n", exitCode, received, commits);
  std::printf("  wall time                        %9.3f s\n", wall);
  std::printf("  floor: pauses and reply delays   %9.3f s   ratio %.4f\n", floorMs / 1000, wall * 1000 / floorMs);
  std::printf("  floor with the line time added   %9.3f s   ratio %.4f  (%d bytes a page at 57600 baud)\n",
              (floorMs + lineMs) / 1000, wall * 1000 / (floorMs + lineMs), kPageLineBytes);
  std::printf("  processor time of QyUpdater      %9.3f s   (user %.3f, system %.3f; %.2f%% of the wall time)\n", cpu,
              usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6,
              100 * cpu / wall);
  const bool ok = exitCode == 0 && received == pages && commits == 1;
  if (!ok) std::printf("  the update did not succeed; its files are kept in %s\n", dir.c_str());
  if (ok) {
    for (const char* name : {"/fw_730418.txt", "/answers", "/report.txt", "/sim.out", "/sim.err", "/traces.txt", "/screen.txt"})
      std::remove((dir + name).c_str());
    ::rmdir(dir.c_str());
  }
  return ok ? 0 : 1;
}
