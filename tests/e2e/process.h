// A program run as a child process, as a user's shell would run it: standard input a pipe
// that carries the given text and is then closed, standard output and standard error
// collected while it runs; or all three on a terminal of its own. Whatever happens, the
// child never outlives this object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qye2e {

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is a path, or a name looked up in PATH
  // Set, or with an empty value removed, on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string input;  // written to standard input, which is then closed
  bool keepInputOpen = false;  // more comes through Send
  // The readers of standard output and standard error go away after this many bytes, as
  // "| head -c N" does (0: before the child writes anything); later writes find no reader.
  size_t outLimit = kNoLimit;
  size_t errLimit = kNoLimit;
  // Standard input, output and error on a pseudo-terminal that is the child's controlling
  // terminal, in a session of its own, as a terminal window runs a shell's command: the
  // input is typed into it (Send), what it shows is collected as err, out stays empty.
  bool onTerminal = false;

  static constexpr size_t kNoLimit = static_cast<size_t>(-1);
};

struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // it was killed at the end of the wait
  int exitCode = -1;      // -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

class Process {
 public:
  explicit Process(const ProcessSpec& spec);
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string OutSoFar();
  std::string ErrSoFar();
  bool Running();
  // Writes to standard input after what was given before; lastInput closes it then.
  void Send(const std::string& text, bool lastInput);
  // Sends sig unless the child has already ended.
  void Signal(int sig);
  // Closes the terminal (onTerminal) as a closed terminal window does: the child, which
  // leads the terminal's session, gets SIGHUP, and its reads there find the end. Returns
  // once the terminal is closed.
  void HangUp();
  // Waits for the end; at the limit the child is killed and the result says so.
  ProcessResult Wait(std::chrono::milliseconds limit);

 private:
  void Collect(int inputFd, int outFd, int errFd, size_t outLimit, size_t errLimit);

  pid_t pid_ = -1;
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;  // the child has ended (it may still wait to be reaped)
  std::string pending_;  // input not yet written
  bool closeInput_ = true;  // once pending_ is written
  bool hangUp_ = false;      // asked for; the collector closes the terminal
  bool hungUp_ = false;
  ProcessResult result_;
  std::thread collector_;
};

// Runs to the end, or for at most limit.
ProcessResult RunProcess(const ProcessSpec& spec, std::chrono::milliseconds limit);

// The first line of the child's standard output, without its line end; empty when none
// came within limit or the child ended first.
std::string WaitForFirstLine(Process& process, std::chrono::milliseconds limit);

// Whether a program of that name is on PATH.
bool OnPath(const std::string& program);

}  // namespace qye2e
