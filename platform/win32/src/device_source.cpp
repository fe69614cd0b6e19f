// The machine's serial devices, and the one place that says which source is in use.
#include "device_source.h"

#include <atomic>

#include "posix/tty_device.h"

namespace qywin32 {
namespace {

std::atomic<DeviceSource*> g_installed{nullptr};

}  // namespace

std::string DeviceSource::TtyClassDir() { return "/sys/class/tty"; }

std::string DeviceSource::DevDir() { return "/dev"; }

std::string DeviceSource::ProcDir() { return "/proc"; }

std::shared_ptr<CommDevice> DeviceSource::Open(const std::string& name, int accessFlags) {
  return TtyDevice::Open(*this, PathOf(name), accessFlags);
}

std::string DeviceSource::PathOf(const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : DevDir() + "/" + name;
}

DeviceSource& Devices() {
  static DeviceSource* const machine = new DeviceSource();  // outlives every static destructor
  DeviceSource* installed = g_installed.load();
  return installed ? *installed : *machine;
}

void InstallDeviceSource(DeviceSource* source) { g_installed.store(source); }

}  // namespace qywin32
