// qy-device-sim: a QY device on a pseudo-terminal, for tests and the demo.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_port.h"
#include "qysim/device_model.h"
#include "qysim/report.h"
#include "serve.h"
#include "sim_options.h"

namespace {

// Replaces an earlier symbolic link, never a file of another kind.
bool MakeLink(const std::string& target, const std::string& link) {
  struct stat info {};
  // Only a symbolic link is removed; a file of another kind stays, and symlink then fails and is
  // reported.
  if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(link.c_str());
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "qy-device-sim: symlink %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void RemoveLink(const std::string& target, const std::string& link) {
  char pointsTo[256];
  // readlink does not terminate its result, so the returned size bounds the comparison; a link now
  // pointing elsewhere is left in place.
  ssize_t size = readlink(link.c_str(), pointsTo, sizeof pointsTo - 1);
  if (size >= 0 && std::string(pointsTo, static_cast<std::size_t>(size)) == target) unlink(link.c_str());
}

// Written beside the target and renamed, so a reader never sees half a report.
bool WriteReport(const std::string& path, const std::string& text) {
  // The temporary sits in the same directory as path, so rename replaces path in one step.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // A file that failed to open also ends here, since the stream is already failed.
    if (!out.flush()) {
      std::fprintf(stderr, "qy-device-sim: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "qy-device-sim: rename to %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qysim::SimOptions options;
  std::string error;
  // argv[0] is left out; ParseSimOptions puts its own program name in front.
  if (!qysim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "qy-device-sim: %s\nTry --help.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(qysim::SimUsage().c_str(), stdout);
    return 0;
  }

  qysim::PtyPort port;
  if (!port.Open(error)) {
    std::fprintf(stderr, "qy-device-sim: %s\n", error.c_str());
    return 1;
  }
  const std::string slave = port.SlavePath();
  if (!options.link.empty() && !MakeLink(slave, options.link)) return 1;
  // Flushed at once, so a parent reading the first line can open the slave before serving begins.
  std::printf("%s\n", slave.c_str());
  std::fflush(stdout);

  qysim::DeviceModel model(options.device);
  std::string reason = qysim::Serve(port, model, options);
  port.Close();
  if (!options.link.empty()) RemoveLink(slave, options.link);
  // The report comes after the port is closed and the link removed, with the reason Serve
  // returned.
  if (!options.report.empty() && !WriteReport(options.report, qysim::FormatReport(model.Record(), reason))) {
    return 1;
  }
  return 0;
}
