// Two programs that load firmware at the same time each find their own dump, and the
// machine's dump folder sees neither.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "prgfileupdater.h"
#include "qytest/private_dump_folder.h"
#include "qytest/temp_folder.h"

namespace {

std::string ReadDump() { return qytest::ReadFile(PrgFileUpdater::kDumpPath); }

// Exit codes of the child that writes, waits for its neighbour, then reads back.
enum : int { kSame = 0, kNotPrivate = 10, kOverwritten = 11 };

pid_t StartWriter(const std::string& text, int waitFd, int readyFd) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (qytest::UsePrivateDumpFolder() != qytest::DumpFolder::kPrivate) ::_exit(kNotPrivate);
  qytest::WriteFile(PrgFileUpdater::kDumpPath, text);
  char byte = 0;
  if (readyFd >= 0) (void)!::write(readyFd, "x", 1);
  if (waitFd >= 0) (void)!::read(waitFd, &byte, 1);
  ::_exit(ReadDump() == text ? kSame : kOverwritten);
}

int ExitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrivateDumpFolder, NeighboursDoNotSeeEachOthersDump) {
  const std::string before = ReadDump();
  int release[2], ready[2];
  ASSERT_EQ(::pipe(release), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = StartWriter("first run's dump", release[0], ready[1]);
  // Only the child keeps these ends: a first writer that ends early closes the pipe.
  ::close(release[0]);
  ::close(ready[1]);
  char byte = 0;
  const bool firstWrote = ::read(ready[0], &byte, 1) == 1;
  // The second writes while the first still holds its dump open to be read back.
  const int secondCode = firstWrote ? ExitCode(StartWriter("second run's dump", -1, -1)) : kSame;
  if (firstWrote) (void)!::write(release[1], "x", 1);
  const int firstCode = ExitCode(first);
  ::close(release[1]);
  ::close(ready[0]);

  if (firstCode == kNotPrivate) GTEST_SKIP() << "no private mount namespace here (root and unshare needed)";
  EXPECT_EQ(firstCode, kSame) << "the second run's load overwrote the first run's dump";
  EXPECT_EQ(secondCode, kSame);
  EXPECT_EQ(ReadDump(), before) << "a private dump reached the machine's folder";
}

}  // namespace
