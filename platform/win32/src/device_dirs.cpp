// The directories of terminal devices, and the test hook that moves them.
#include "device_dirs.h"

#include <mutex>

#include <qyfake/device_dirs.h>

namespace {

constexpr const char* kTtyClassDir = "/sys/class/tty";
constexpr const char* kDevDir = "/dev";

std::mutex g_lock;
std::string g_ttyClassDir = kTtyClassDir;
std::string g_devDir = kDevDir;

}  // namespace

namespace qyfake {

void SetDeviceDirs(const std::string& ttyClassDir, const std::string& devDir) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_ttyClassDir = ttyClassDir;
  g_devDir = devDir;
}

void ResetDeviceDirs() { SetDeviceDirs(kTtyClassDir, kDevDir); }

}  // namespace qyfake

namespace qywin32 {

std::string TtyClassDir() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_ttyClassDir;
}

std::string DevDir() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_devDir;
}

}  // namespace qywin32
