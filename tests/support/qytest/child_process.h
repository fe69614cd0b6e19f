// A child process as a user's shell would run it: a program (or, forked, a function of this
// test program), its standard input given as text, standard output and standard error
// collected while it runs, optionally an extra pipe on descriptor 3 for events, or its
// streams on a pseudo-terminal. Whatever happens, the child never outlives its object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qytest {

// The child's end of the event stream of a forked function: a line a call, whole, from
// any thread of the child.
class ChildChannel {
 public:
  explicit ChildChannel(int fd) : fd_(fd) {}
  void Send(const std::string& line);

 private:
  int fd_;
};

enum class Terminal {
  kNone,
  // Standard input, output and error on a pseudo-terminal that is the child's controlling
  // terminal, in a session of its own, as a terminal window runs a shell's command: the
  // input is typed into it (Send), what it shows is collected as err, out stays empty.
  kControlling,
  // Only standard error on a pseudo-terminal in raw mode: err gets the bytes as written.
  kRawErrorOnly,
};

struct ProcessSpec {
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  std::vector<std::string> argv;  // argv[0] is a path, or a name looked up in PATH
  // Instead of argv: fork, and run this in the child, which then exits with 0 unless the
  // function ends the process itself. What it sends on the channel comes as events.
  std::function<void(ChildChannel&)> body;
  // Set, or with an empty value removed, on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string input;           // written to standard input, which is then closed
  bool keepInputOpen = false;  // more comes through Send
  // The readers of standard output and standard error go away after this many bytes, as
  // "| head -c N" does (0: before the child writes anything); later writes find no reader.
  size_t outLimit = kNoLimit;
  size_t errLimit = kNoLimit;
  bool eventPipe = false;  // descriptor 3 of a program is a pipe, collected as events
  Terminal terminal = Terminal::kNone;
  unsigned short columns = 0;  // the terminal's width; 0: none, as a new pseudo-terminal has
  // From the start; then the child is killed and the result says it timed out.
  std::chrono::milliseconds limit = std::chrono::minutes(10);
};

struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // killed at its deadline or at the end of a Wait
  int exitCode = -1;      // -1 when a signal ended it
  int signal = 0;
  std::string out, err, events;
  double userSeconds = 0, systemSeconds = 0;  // the child's processor time

  // The exit code, or 128 + the signal, as a shell reports it.
  int Status() const { return signal ? 128 + signal : exitCode; }
  // The events, a line each, without the line ends.
  std::vector<std::string> EventLines() const;
};

class Process {
 public:
  enum class Stream { kOut, kErr, kEvents };

  explicit Process(const ProcessSpec& spec);
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started();
  bool Running();
  // The child's process id while it runs (its files are under /proc); -1 when it did not start.
  pid_t Pid() const { return pid_; }
  std::string OutSoFar() { return SoFar(Stream::kOut); }
  std::string ErrSoFar() { return SoFar(Stream::kErr); }
  std::string EventsSoFar() { return SoFar(Stream::kEvents); }
  std::string SoFar(Stream stream);
  // Whether the stream holds text within limit; false when the child ended without it.
  bool WaitForText(Stream stream, const std::string& text, std::chrono::milliseconds limit);
  // The stream's first line without its line end; "" when none came within limit or the
  // child ended first.
  std::string WaitForFirstLine(Stream stream, std::chrono::milliseconds limit);

  // Writes to standard input after what was given before; lastInput closes it then.
  void Send(const std::string& text, bool lastInput);
  // Sends sig unless the child has already ended.
  void Signal(int sig);
  void Kill();
  // The terminal's width changes, as a terminal window's when it is resized; false without
  // a terminal.
  bool Resize(unsigned short columns);
  // Closes the terminal (Terminal::kControlling) as a closed terminal window does: the
  // child, which leads the terminal's session, gets SIGHUP, and its reads there find the
  // end. Returns once the terminal is closed.
  void HangUp();
  // Whether the child ends within limit; it is left running otherwise.
  bool EndsWithin(std::chrono::milliseconds limit);
  // Waits for the end, at most limit: then the child is killed and the result says so.
  ProcessResult Wait(std::chrono::milliseconds limit);
  // Waits for the end, at most ProcessSpec::limit from the start.
  ProcessResult Finish();

 private:
  struct Descriptors;
  void Collect(Descriptors fds, size_t outLimit, size_t errLimit, std::chrono::steady_clock::time_point deadline);
  std::string& Sink(Stream stream);
  void Wake();

  pid_t pid_ = -1;
  int wake_[2] = {-1, -1};  // Send and HangUp wake the collector through it
  std::string terminalName_;  // the slave side's, when there is a terminal
  bool forked_ = false;
  std::mutex lock_;
  std::condition_variable changed_;  // more output came, the terminal closed, or the child ended
  bool done_ = false;                // the child has ended and is reaped
  std::string pending_;              // input not yet written
  bool closeInput_ = true;           // once pending_ is written
  bool hangUp_ = false;              // asked for; the collector closes the terminal
  bool hungUp_ = false;
  ProcessResult result_;
  std::thread collector_;
};

// Runs to the end, at most ProcessSpec::limit.
ProcessResult RunProcess(const ProcessSpec& spec);

// This test program again, running only the named test (which may be disabled), with the
// environment given and an event pipe on descriptor 3.
ProcessResult RunThisTest(const std::string& testName, std::vector<std::pair<std::string, std::string>> env,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// The path of the program found on PATH under that name; "" when there is none.
std::string FindOnPath(const std::string& program);
inline bool OnPath(const std::string& program) { return !FindOnPath(program).empty(); }

}  // namespace qytest
