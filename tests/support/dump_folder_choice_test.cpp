// Where the private dump folder goes, seen from a test program that starts in it: a tmpfs
// over the folder (over its parent where the folder is not there) unless that would hide
// the run's own files, and a turn on the machine's folder then, which leaves the machine's
// folder as it was found. Each case lays out a machine of its own in a child process: a
// mount namespace with a scratch /home.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "prgfileupdater.h"
#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
#include "qytest/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qytest::ChildChannel;

const fs::path kFolder = fs::path(PrgFileUpdater::kDumpPath).parent_path();
const fs::path kHomes = kFolder.parent_path();
const fs::path kDeveloper = kHomes / "dev";  // a developer's home beside root's
const char kMark[] = "this run's own file";
const char kMachinesDump[] = "the machine's own dump";
const char kReport[] = "DumpFolderReport.DISABLED_FromInsideTheCasesMachine";
constexpr auto kRunLimit = 60s;

// The device a path lies on, as text; "none" when it is not there.
std::string DeviceOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::to_string(st.st_dev) : "none";
}

// Run by the cases, in their machine, after main has taken its dump folder: what the
// program still sees, whether it holds the turn on the folder, and where its dump went.
TEST(DumpFolderReport, DISABLED_FromInsideTheCasesMachine) {
  std::error_code failed;
  const char* home = std::getenv("HOME");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::pair<const char*, fs::path> own[] = {{"the working folder", fs::current_path(failed)},
                                                   {"$HOME", home ? home : ""},
                                                   {"$TMPDIR", tmpdir ? tmpdir : ""}};
  for (const auto& [what, folder] : own)
    if (folder.empty() || qytest::ReadFile(folder / "mark") != kMark) std::printf("report: lost %s\n", what);
  if (!fs::exists(fs::read_symlink("/proc/self/exe", failed), failed)) std::printf("report: lost the program\n");

  // A lock of this process's is held against a second open of the folder too.
  const int fd = ::open(kFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("report: no dump folder\n");
  } else {
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    std::printf("report: turn %s\n", held ? "held" : "free");
    ::close(fd);
  }
  qytest::WriteFile(PrgFileUpdater::kDumpPath, "the report's dump");
  std::printf("report: dump on %s\n", DeviceOf(PrgFileUpdater::kDumpPath).c_str());
  std::fflush(stdout);
}

// Where a case puts one of the things a run must keep seeing; a link lies elsewhere and
// leads into the dump folder.
enum class Place { kElsewhere, kDeveloper, kRootHome, kLinkedIntoRootHome };

// What the machine's dump folder holds before the run.
enum class Before { kNoFolder, kFolder, kFolderAndDump };

struct Layout {
  const char* name;
  Before before;
  Place cwd, home, tmpdir, program;
  bool isPrivate;  // a tmpfs of its own, or else a turn on the machine's folder
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

constexpr Place kOut = Place::kElsewhere, kDev = Place::kDeveloper, kRoot = Place::kRootHome,
                kLink = Place::kLinkedIntoRootHome;
constexpr Before kNone = Before::kNoFolder, kEmpty = Before::kFolder, kDump = Before::kFolderAndDump;

const Layout kLayouts[] = {
    {"NothingUnderHomeFolderThere", kEmpty, kOut, kOut, kOut, kOut, true},
    {"NothingUnderHomeFolderAbsent", kNone, kOut, kOut, kOut, kOut, true},
    {"CloneUnderAHomeBesideTheFolder", kDump, kDev, kDev, kDev, kDev, true},
    {"WorkingFolderUnderAHome", kNone, kDev, kOut, kOut, kOut, false},
    {"ProgramUnderAHome", kNone, kOut, kOut, kOut, kDev, false},
    {"HomeUnderHomes", kNone, kOut, kDev, kOut, kOut, false},
    {"TmpdirUnderAHome", kNone, kOut, kOut, kDev, kOut, false},
    {"WorkingFolderInTheFolder", kEmpty, kRoot, kOut, kOut, kOut, false},
    {"ProgramInTheFolder", kDump, kOut, kOut, kOut, kRoot, false},
    {"HomeIsTheFolder", kEmpty, kOut, kRoot, kOut, kOut, false},
    {"TmpdirInTheFolder", kDump, kOut, kOut, kRoot, kOut, false},
    {"HomeLinkedIntoTheFolder", kEmpty, kOut, kLink, kOut, kOut, false},
};

// The folders a run is started with.
struct RunFolders {
  fs::path cwd, home, tmpdir, program;
};

// In a forked child: a machine of its own for one case, a mount namespace with a scratch
// /home and a scratch folder elsewhere, and a copy of this program to run in it. Nothing
// made here reaches the real machine but the scratch folder's empty mount point in /tmp,
// which goes with the object.
class ScratchMachine {
 public:
  explicit ScratchMachine(Before before) : problem_(Make(before)) {}
  ~ScratchMachine() {
    if (program_ >= 0) ::close(program_);
    if (elsewhere_.empty()) return;
    ::umount2(elsewhere_.c_str(), MNT_DETACH);
    ::rmdir(elsewhere_.c_str());
  }
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;

  const std::string& Problem() const { return problem_; }

  // The folders of a run laid out as the case has them, each but the program's with its
  // mark in it, and the program copied there; false when they cannot be.
  bool Lay(Place cwd, Place home, Place tmpdir, Place program, RunFolders& f) const {
    f = RunFolders{Where(cwd, "work", kDeveloper / "clone", kFolder / "clone"),
                   Where(home, "home", kDeveloper, kFolder),
                   Where(tmpdir, "tmp", kDeveloper / "tmp", kFolder / "tmp"),
                   Where(program, "bin", kDeveloper / "clone/build", kFolder / "clone/build") / "choice_tests"};
    std::error_code failed;
    for (const fs::path& folder : {f.cwd, f.home, f.tmpdir, f.program.parent_path()})
      fs::create_directories(folder, failed);
    for (const fs::path& folder : {f.cwd, f.home, f.tmpdir})
      if (!qytest::WriteFile(folder / "mark", kMark)) return false;
    return CopyProgram(f.program);
  }

 private:
  // What stands in the way; empty when the machine is ready.
  std::string Make(Before before) {
    // This program may itself lie under the /home about to be covered.
    program_ = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (program_ < 0) return "this program cannot be read";
    if (!fs::is_directory(kHomes)) return kHomes.string() + " is not there";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "no mount namespace here (root and unshare needed)";
    char elsewhere[] = "/tmp/qy-elsewhere-XXXXXX";
    if (!::mkdtemp(elsewhere)) return "no scratch folder in /tmp";
    elsewhere_ = elsewhere;
    if (!Scratch(elsewhere_) || !Scratch(kHomes)) return "no tmpfs here";
    std::error_code failed;
    if (before != Before::kNoFolder && !fs::create_directory(kFolder, failed)) return "the dump folder cannot be made";
    if (before == Before::kFolderAndDump && !qytest::WriteFile(PrgFileUpdater::kDumpPath, kMachinesDump))
      return "the machine's dump cannot be written";
    return "";
  }
  static bool Scratch(const fs::path& where) {
    return ::mount("qy-scratch", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
  }
  // Where a run's folder goes; a link is made as it is named.
  fs::path Where(Place place, const char* elsewhere, const fs::path& developer, const fs::path& rootHome) const {
    switch (place) {
      case Place::kElsewhere: return elsewhere_ / elsewhere;
      case Place::kDeveloper: return developer;
      case Place::kRootHome: return rootHome;
      case Place::kLinkedIntoRootHome: break;
    }
    const fs::path link = elsewhere_ / (std::string(elsewhere) + "-link");
    std::error_code failed;
    fs::create_directories(rootHome, failed);
    fs::create_directory_symlink(rootHome, link, failed);
    return link;
  }
  bool CopyProgram(const fs::path& to) const {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) return false;
    char chunk[1 << 16];
    off_t at = 0;
    bool ok = true;
    for (ssize_t n; ok && (n = ::pread(program_, chunk, sizeof chunk, at)) > 0; at += n)
      ok = ::write(out, chunk, static_cast<size_t>(n)) == n;
    return ::close(out) == 0 && ok && at > 0;
  }

  int program_ = -1;
  fs::path elsewhere_;
  std::string problem_;
};

// Starts the copy of this program with args in the run's folders, its output going to this
// child's.
pid_t StartCopy(const RunFolders& f, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::chdir(f.cwd.c_str()) != 0) ::_exit(126);
    ::setenv("HOME", f.home.c_str(), 1);
    ::setenv("TMPDIR", f.tmpdir.c_str(), 1);
    std::vector<std::string> all{f.program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The copy's exit code, or -1 when it had not ended within the limit (it is killed then).
int WaitForCopy(pid_t pid) {
  int status = 0;
  if (pid < 0) return -1;
  if (!qytest::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kRunLimit)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCopy(const RunFolders& f, const std::vector<std::string>& args) { return WaitForCopy(StartCopy(f, args)); }

const std::vector<std::string> kReportArgs = {"--gtest_filter=" + std::string(kReport), "--gtest_also_run_disabled_tests"};

// What the machine's dump folder holds after a run, a line each: whether the folder is
// there, and the dump's text ("none" when there is none).
void SendWhatIsLeft(ChildChannel& channel) {
  std::error_code failed;
  channel.Send(std::string("left: folder ") + (fs::exists(kFolder, failed) ? "there" : "absent"));
  const bool dump = fs::exists(fs::symlink_status(PrgFileUpdater::kDumpPath, failed));
  channel.Send("left: dump " + (dump ? qytest::ReadFile(PrgFileUpdater::kDumpPath) : std::string("none")));
}

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

std::string SkipReason(const qytest::ProcessResult& r) {
  const std::vector<std::string> skip = Lines(r.events, "skip: ");
  return skip.empty() ? std::string() : skip.front();
}

class DumpFolderChoice : public ::testing::TestWithParam<Layout> {};

TEST_P(DumpFolderChoice, NeverHidesTheRunsOwnFilesAndTakesTheTurnInstead) {
  const Layout& layout = GetParam();
  qytest::ProcessSpec spec;
  spec.body = [&layout](ChildChannel& channel) {
    ScratchMachine machine(layout.before);
    if (!machine.Problem().empty()) return channel.Send("skip: " + machine.Problem());
    RunFolders f;
    if (!machine.Lay(layout.cwd, layout.home, layout.tmpdir, layout.program, f)) return channel.Send("not laid out");
    channel.Send("machine's homes on " + DeviceOf(kHomes));
    const ino_t dumpBefore = InodeOf(PrgFileUpdater::kDumpPath);
    channel.Send("report ended: " + std::to_string(RunCopy(f, kReportArgs)));
    SendWhatIsLeft(channel);
    if (dumpBefore) channel.Send(InodeOf(PrgFileUpdater::kDumpPath) == dumpBefore ? "left: the same file" : "left: another file");
  };
  spec.limit = kRunLimit + 30s;
  const qytest::ProcessResult r = qytest::RunProcess(spec);
  if (!SkipReason(r).empty()) GTEST_SKIP() << SkipReason(r);

  const std::string output = "\n(what the case saw:\n" + r.events + r.out + r.err + ")";
  ASSERT_EQ(r.exitCode, 0) << output;
  ASSERT_EQ(Lines(r.events, "report ended: "), std::vector<std::string>{"0"}) << output;
  EXPECT_EQ(Lines(r.out, "report: lost "), std::vector<std::string>{}) << output;
  EXPECT_EQ(Lines(r.out, "report: turn "), std::vector<std::string>{layout.isPrivate ? "free" : "held"}) << output;
  // The dump went into the machine's folder exactly when the run took its turn there.
  EXPECT_EQ(Lines(r.out, "report: dump on ") == Lines(r.events, "machine's homes on "), !layout.isPrivate) << output;

  // Whatever the choice, the machine's folder is left as it was found.
  std::vector<std::string> left = {layout.before == Before::kNoFolder ? "folder absent" : "folder there",
                                   layout.before == Before::kFolderAndDump ? "dump " + std::string(kMachinesDump)
                                                                           : "dump none"};
  if (layout.before == Before::kFolderAndDump) left.push_back("the same file");
  EXPECT_EQ(Lines(r.events, "left: "), left) << output;
}

INSTANTIATE_TEST_SUITE_P(Machines, DumpFolderChoice, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Test discovery lists the cases while the project builds, perhaps while another run holds
// the machine's folder.
TEST(DumpFolderListing, NeverWaitsForTheTurn) {
  qytest::ProcessSpec spec;
  spec.body = [](ChildChannel& channel) {
    ScratchMachine machine(Before::kFolder);
    if (!machine.Problem().empty()) return channel.Send("skip: " + machine.Problem());
    RunFolders f;
    if (!machine.Lay(kOut, kRoot, kOut, kOut, f)) return channel.Send("not laid out");
    const int held = ::open(kFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) return channel.Send("the folder cannot be locked");
    channel.Send("listing ended: " + std::to_string(RunCopy(f, {"--gtest_list_tests"})));
  };
  spec.limit = kRunLimit + 30s;
  const qytest::ProcessResult r = qytest::RunProcess(spec);
  if (!SkipReason(r).empty()) GTEST_SKIP() << SkipReason(r);
  ASSERT_EQ(Lines(r.events, "listing ended: "), std::vector<std::string>{"0"})
      << "the listing did not end (-1: it waited for the turn)\n" << r.events;
  EXPECT_NE(r.out.find("DumpFolderListing."), std::string::npos) << r.out;
}

// Whether the process waits for a lock held by another (a "->" line of /proc/locks).
bool WaitsForLock(pid_t pid) {
  std::istringstream locks(qytest::ReadFile("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, owner;
    if (fields >> number >> arrow >> kind >> mode >> access >> owner && arrow == "->" && owner == std::to_string(pid))
      return true;
  }
  return false;
}

// A run that made the machine's folder removes it at its end, while the next run waits for
// the turn on it: the next run takes its turn again, on a folder it makes itself, and
// removes that one at its own end.
TEST(DumpFolderTurn, IsTakenAgainWhenTheFolderWaitedOnGoes) {
  qytest::ProcessSpec spec;
  spec.body = [](ChildChannel& channel) {
    ScratchMachine machine(Before::kNoFolder);
    if (!machine.Problem().empty()) return channel.Send("skip: " + machine.Problem());
    RunFolders f;
    if (!machine.Lay(kOut, kOut, kOut, kOut, f)) return channel.Send("not laid out");
    channel.Send("machine's homes on " + DeviceOf(kHomes));
    // The first run: it made the folder and holds the turn. The next one takes turns too,
    // as its $TMPDIR would lie in the folder, which stays empty all the same.
    std::error_code failed;
    fs::create_directory(kFolder, failed);
    f.tmpdir = kFolder / "tmp";
    const int first = ::open(kFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (first < 0 || ::flock(first, LOCK_EX) != 0) return channel.Send("the folder cannot be locked");
    const pid_t next = StartCopy(f, kReportArgs);
    channel.Send(std::string("waited for the turn: ") + (qytest::WaitUntil([&] { return WaitsForLock(next); }, kRunLimit) ? "yes" : "no"));
    ::rmdir(kFolder.c_str());
    ::close(first);
    channel.Send("report ended: " + std::to_string(WaitForCopy(next)));
    SendWhatIsLeft(channel);
  };
  spec.limit = kRunLimit * 2 + 30s;
  const qytest::ProcessResult r = qytest::RunProcess(spec);
  if (!SkipReason(r).empty()) GTEST_SKIP() << SkipReason(r);

  const std::string output = "\n(what the case saw:\n" + r.events + r.out + r.err + ")";
  ASSERT_EQ(Lines(r.events, "waited for the turn: "), std::vector<std::string>{"yes"}) << output;
  ASSERT_EQ(Lines(r.events, "report ended: "), std::vector<std::string>{"0"}) << output;
  EXPECT_EQ(Lines(r.out, "report: turn "), std::vector<std::string>{"held"}) << output;
  EXPECT_EQ(Lines(r.out, "report: dump on "), Lines(r.events, "machine's homes on ")) << output;
  EXPECT_EQ(Lines(r.events, "left: "), (std::vector<std::string>{"folder absent", "dump none"})) << output;
}

}  // namespace
