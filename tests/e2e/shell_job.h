// A command as a shell with job control runs it in a terminal window: the shell leads the
// terminal's session, and the command is a job in a process group of its own, the
// terminal's foreground group. Unlike the leader of a session of its own, such a job is
// stopped by Ctrl-Z, since its group has a parent outside it in the same session.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qytest/child_process.h"

namespace qye2e {

// The body of a forked child on a terminal (ProcessSpec::body with Terminal::kControlling):
// the shell. It runs argv as its foreground job with the signals a job starts with, sends
// the job's process id (also its group's) as the first event line, outlives its terminal,
// and ends as the job ends: with its exit code, or by the same signal.
std::function<void(qytest::ChildChannel&)> ShellJob(std::vector<std::string> argv);

// Whether the process is stopped (by Ctrl-Z, or any stop signal).
bool IsStopped(pid_t pid);

}  // namespace qye2e
