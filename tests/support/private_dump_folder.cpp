#include "qytest/private_dump_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "prgfileupdater.h"

namespace qytest {
namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

bool MountScratch(const fs::path& where) {
  return ::mount("qy-dump", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
}

// A scratch tmpfs over the dump folder; when the folder does not exist, over its parent
// with the folder made inside, unless the parent holds $HOME, which must stay visible.
bool MakePrivate(const fs::path& folder) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Without this, mounts made here would propagate back to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (IsFolder(folder)) return MountScratch(folder);
  const fs::path parent = folder.parent_path();
  const char* home = std::getenv("HOME");
  if (!IsFolder(parent) || (home && std::string(home).rfind(parent.string() + "/", 0) == 0)) return false;
  std::error_code made;
  return MountScratch(parent) && fs::create_directory(folder, made);
}

}  // namespace

DumpFolder UsePrivateDumpFolder() {
  const fs::path folder = fs::path(PrgFileUpdater::kDumpPath).parent_path();
  if (MakePrivate(folder)) return DumpFolder::kPrivate;
  // If unshare succeeded and a mount failed, this thread is in a namespace of its own that
  // still shows the machine's folder: the lock below is as good there.
  if (!IsFolder(folder)) return DumpFolder::kAbsent;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "note: %s is shared with other runs (no private folder, no lock)\n", folder.c_str());
    return DumpFolder::kShared;
  }
  // The descriptor stays open: the lock ends with the process.
  std::fprintf(stderr, "note: no private mount namespace here; runs take turns on %s\n", folder.c_str());
  return DumpFolder::kLocked;
}

}  // namespace qytest
