// Runs a program as a child process with its standard streams on pipes (standard error
// on a terminal if asked): the input given up front, the outputs collected, and an extra pipe on descriptor 3 (a test double
// streams its events there; Xvfb tells its display number there).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ChildRun {
  std::vector<std::string> argv;                         // argv[0] is looked up in PATH
  std::vector<std::pair<std::string, std::string>> env;  // set (or, with an empty value, unset)
  std::string input;        // written to standard input, which is then closed
  // Standard error on a pseudo-terminal in raw mode instead of a pipe: err gets the bytes
  // as they were written to the terminal.
  bool errOnTerminal = false;
  int timeoutSeconds = 60;  // then the child is killed
};

struct ChildResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timedOut = false;
  std::string out, err, events;  // standard output, standard error, descriptor 3
};

// A child that runs while the test goes on; its outputs are collected meanwhile.
class Child {
 public:
  explicit Child(const ChildRun& run);
  ~Child();  // kills the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // What descriptor 3 has carried so far.
  std::string EventsSoFar();
  bool Running();
  void Kill();
  // Waits for the end (the timeout kills it) and gives everything.
  ChildResult Finish();

 private:
  void Collect(int inputFd, int outFd, int errFd, int eventsFd, std::string input, int timeoutSeconds);

  pid_t pid_ = -1;
  std::mutex lock_;
  ChildResult result_;
  bool done_ = false;
  std::thread collector_;
};

ChildResult RunChild(const ChildRun& run);

// This test program again, running only the named test (which may be disabled), with
// the environment given.
ChildResult RunThisTest(const std::string& testName, std::vector<std::pair<std::string, std::string>> env);
