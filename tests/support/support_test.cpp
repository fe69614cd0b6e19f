// The tests' own helpers, where a fault would hide others: a child that outlives its
// deadline or its object, an output reader that does not go away at its limit, a
// temporary folder that stays behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
#include "qytest/wait_until.h"

namespace qytest {
namespace {

using namespace std::chrono_literals;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A child that would run for a minute; it first tells its process id on the events.
ProcessSpec Sleeper(bool forked) {
  ProcessSpec spec;
  if (forked) {
    spec.body = [](ChildChannel& channel) {
      channel.Send(std::to_string(::getpid()));
      ::sleep(60);
    };
  } else {
    spec.argv = {"sh", "-c", "echo $$ >&3; exec sleep 60"};
    spec.eventPipe = true;
  }
  return spec;
}

struct DeadlineCase {
  const char* name;
  bool forked;
  bool byWait;  // the deadline is Wait's argument, not ProcessSpec::limit
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

class ChildDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ChildDeadline, KillsTheChildAndSaysSo) {
  ProcessSpec spec = Sleeper(GetParam().forked);
  if (!GetParam().byWait) spec.limit = 300ms;
  Process child(spec);
  ASSERT_TRUE(child.Started());
  // Before a Wait's deadline the child is known to run: what it said by then is kept.
  const std::string said = GetParam().byWait ? child.WaitForFirstLine(Process::Stream::kEvents, 30s) : "";
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult result = GetParam().byWait ? child.Wait(300ms) : child.Finish();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the child was not killed at its deadline";
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.Status(), 128 + SIGKILL);
  if (GetParam().byWait) {
    EXPECT_EQ(result.events, said + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ChildDeadline,
                         ::testing::Values(DeadlineCase{"ProgramAtItsLimit", false, false},
                                           DeadlineCase{"ProgramAtTheWaitsLimit", false, true},
                                           DeadlineCase{"ForkedAtItsLimit", true, false},
                                           DeadlineCase{"ForkedAtTheWaitsLimit", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildLifetime, TheChildEndsWithItsObject) {
  for (const bool forked : {false, true}) {
    pid_t pid = -1;
    {
      Process child(Sleeper(forked));
      pid = std::atoi(child.WaitForFirstLine(Process::Stream::kEvents, 30s).c_str());
      ASSERT_GT(pid, 0) << (forked ? "forked" : "program");
    }
    // Reaped as well: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1) << (forked ? "forked" : "program");
    EXPECT_EQ(errno, ESRCH);
  }
}

struct ReaderLimitCase {
  const char* name;
  bool onError;  // standard error's reader, else standard output's
  size_t limit;
};

void PrintTo(const ReaderLimitCase& c, std::ostream* os) { *os << c.name; }

class ReaderLimit : public ::testing::TestWithParam<ReaderLimitCase> {};

// As with "| head -c N": the reader takes N bytes and goes; the writer's next writes fail.
TEST_P(ReaderLimit, TheReaderGoesAndLaterWritesFail) {
  const ReaderLimitCase& c = GetParam();
  ProcessSpec spec;
  spec.limit = 60s;
  (c.onError ? spec.errLimit : spec.outLimit) = c.limit;
  const int fd = c.onError ? STDERR_FILENO : STDOUT_FILENO;
  spec.body = [fd](ChildChannel& channel) {
    ::signal(SIGPIPE, SIG_IGN);
    for (;;) {
      if (::write(fd, "0123456789", 10) < 0) {
        channel.Send(errno == EPIPE ? "EPIPE" : "other error");
        return;
      }
    }
  };
  const ProcessResult result = RunProcess(spec);
  EXPECT_FALSE(result.timedOut) << "the writes never failed";
  EXPECT_EQ(result.EventLines(), std::vector<std::string>{"EPIPE"});
  const std::string& taken = c.onError ? result.err : result.out;
  EXPECT_EQ(taken, std::string("0123456789").substr(0, c.limit));
}

INSTANTIATE_TEST_SUITE_P(Streams, ReaderLimit,
                         ::testing::Values(ReaderLimitCase{"OutputNoBytes", false, 0},
                                           ReaderLimitCase{"OutputFirstBytes", false, 4},
                                           ReaderLimitCase{"ErrorFirstBytes", true, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TempFolderTest, IsMadeUnderTmpdirAndGoesWithEverythingInIt) {
  TempFolder root("qy-support-root");
  ASSERT_TRUE(root.Ok());
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved ? saved : "";
  ::setenv("TMPDIR", root.Path().c_str(), 1);
  std::string path, file;
  {
    TempFolder folder("qy-support");
    path = folder.Path();
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(path.rfind(root.Path() + "/qy-support-", 0), 0u) << path;
    file = folder.Write("a.txt", "text");
    EXPECT_EQ(ReadFile(file), "text");
    ASSERT_EQ(::mkdir(folder.File("inner").c_str(), 0700), 0);
    EXPECT_FALSE(folder.Write("inner/b.txt", "more").empty());
  }
  if (saved) ::setenv("TMPDIR", savedValue.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace qytest
