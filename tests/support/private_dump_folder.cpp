#include "qytest/private_dump_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "prgfileupdater.h"

namespace qytest {
namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Links and dots resolved as far as the path exists, without a trailing separator; empty
// when it cannot be made absolute.
fs::path RealPath(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code failed;
  fs::path real = fs::weakly_canonical(path, failed);
  if (failed) return {};
  if (!real.has_filename() && real != real.root_path()) real = real.parent_path();
  return real;
}

// Whether folder is path itself or one of its ancestors.
bool Holds(const fs::path& folder, const fs::path& path) {
  if (folder.empty() || path.empty()) return false;
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// What this run must keep seeing whatever is mounted: its working folder, its own
// program, $HOME and $TMPDIR (the build, the checkout and the temporary files lie there),
// and the source tree, which the tests read their inputs from and which a build outside
// it leaves apart from all the others. A copy of a program may run where its source tree
// is not: nothing is hidden then.
std::vector<fs::path> PathsInUse() {
  std::vector<fs::path> paths;
  std::error_code failed;
  paths.push_back(fs::current_path(failed));
  paths.push_back(fs::read_symlink("/proc/self/exe", failed));
  for (const char* name : {"HOME", "TMPDIR"})
    if (const char* value = std::getenv(name); value && *value) paths.emplace_back(value);
  if (fs::exists(QY_SOURCE_DIR, failed)) paths.emplace_back(QY_SOURCE_DIR);
  for (fs::path& path : paths) path = RealPath(path);
  return paths;
}

// The first path in use that a mount over folder would hide; empty when none.
fs::path HiddenBy(const fs::path& folder) {
  const fs::path real = RealPath(folder);
  if (real.empty()) return folder;  // nothing is known of it: it might hide anything
  for (const fs::path& path : PathsInUse())
    if (Holds(real, path)) return path;
  return {};
}

bool MountScratch(const fs::path& where) {
  return ::mount("qy-dump", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
}

// A scratch tmpfs over the dump folder; when the folder does not exist, over its parent,
// with the folder made inside.
bool MakePrivate(const fs::path& folder, const fs::path& over) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Without this, mounts made here would propagate back to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (!MountScratch(over)) return false;
  std::error_code made;
  return over == folder || fs::create_directory(folder, made);
}

// What a turn on the machine's folder changed there, given back when the process ends, while
// it still holds the turn: the folder when this run made it, and the dump, which the run's
// loads replaced (the file that was there kept under another name until then) or left.
struct GivenBack {
  pid_t owner = 0;  // a forked child that calls exit() leaves the folder to its parent
  fs::path folder;
  bool madeFolder = false;
  bool hadDump = false;
  fs::path keptDump;  // empty when the earlier dump could not be kept
};

GivenBack g_givenBack;

void GiveBack() {
  const GivenBack& g = g_givenBack;
  if (g.owner != ::getpid()) return;
  const fs::path dump = PrgFileUpdater::kDumpPath;
  if (!g.keptDump.empty()) ::rename(g.keptDump.c_str(), dump.c_str());
  else if (!g.hadDump) ::unlink(dump.c_str());
  // Only an empty folder goes: anything else in it is not this run's.
  if (g.madeFolder) ::rmdir(g.folder.c_str());
}

// Remembers what is there before the run's loads, and gives it back at the end.
void KeepForGivingBack(const fs::path& folder, bool madeFolder) {
  GivenBack& g = g_givenBack;
  g.owner = ::getpid();
  g.folder = folder;
  g.madeFolder = madeFolder;
  std::error_code failed;
  const fs::path dump = PrgFileUpdater::kDumpPath;
  g.hadDump = fs::exists(fs::symlink_status(dump, failed));
  if (g.hadDump) {
    // Moved aside whole, link or not, out of the loads' way; a dump that cannot be is left.
    const fs::path kept = folder / ("." + dump.filename().string() + ".before-" + std::to_string(::getpid()));
    if (::rename(dump.c_str(), kept.c_str()) == 0) g.keptDump = kept;
  }
  std::atexit(GiveBack);
}

// Whether the descriptor's folder is the one the path names now.
bool StillThere(int fd, const fs::path& folder) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(folder.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Waits for and holds the lock on the machine's folder. A folder that is not there yet
// is made first: the tests that load firmware would make it anyway, and must meet here.
DumpFolder TakeTurn(const fs::path& folder, const char* why) {
  for (;;) {
    std::error_code failed;
    const bool made = fs::create_directory(folder, failed);
    if (!IsFolder(folder)) return DumpFolder::kAbsent;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
      if (fd >= 0) ::close(fd);
      std::fprintf(stderr, "note: %s is shared with other runs (no private folder, no lock)\n", folder.c_str());
      return DumpFolder::kShared;
    }
    // The run that made the folder removes it at its end, still holding the turn: a turn
    // then taken on it is on a folder no longer there, and is taken again.
    if (!StillThere(fd, folder)) {
      ::close(fd);
      continue;
    }
    // The descriptor stays open: the lock ends with the process.
    KeepForGivingBack(folder, made);
    std::fprintf(stderr, "note: %s; runs take turns on %s\n", why, folder.c_str());
    return DumpFolder::kLocked;
  }
}

}  // namespace

DumpFolder UsePrivateDumpFolder() {
  const fs::path folder = fs::path(PrgFileUpdater::kDumpPath).parent_path();
  const fs::path over = IsFolder(folder) ? folder : folder.parent_path();
  if (!IsFolder(over)) return DumpFolder::kAbsent;
  const fs::path hidden = HiddenBy(over);
  if (!hidden.empty()) {
    const std::string why = "a private " + over.string() + " would hide " + hidden.string();
    return TakeTurn(folder, why.c_str());
  }
  if (MakePrivate(folder, over)) return DumpFolder::kPrivate;
  // If unshare succeeded and a mount failed, this thread is in a namespace of its own that
  // still shows the machine's folder: the lock is as good there.
  return TakeTurn(folder, "no private mount namespace here");
}

}  // namespace qytest
