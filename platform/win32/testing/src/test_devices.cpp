// The device source of tests: directories of their own, and fake ports first.
#include "test_devices.h"

#include <mutex>
#include <optional>

#include <qyfake/device_dirs.h>

#include "device_source.h"

namespace qyfake {
namespace {

class TestDevices : public qywin32::DeviceSource {
 public:
  void SetDirs(const std::string& ttyClassDir, const std::string& devDir) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ttyClassDir = ttyClassDir;
    m_devDir = devDir;
  }
  void SetProcDir(const std::string& procDir) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_procDir = procDir;
  }
  void ResetDirs() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ttyClassDir.reset();
    m_devDir.reset();
    m_procDir.reset();
  }

  std::string TtyClassDir() override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ttyClassDir ? *m_ttyClassDir : DeviceSource::TtyClassDir();
  }
  std::string DevDir() override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devDir ? *m_devDir : DeviceSource::DevDir();
  }
  std::string ProcDir() override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_procDir ? *m_procDir : DeviceSource::ProcDir();
  }
  std::shared_ptr<qywin32::CommDevice> Open(const std::string& name, int accessFlags) override {
    std::shared_ptr<qywin32::CommDevice> device;
    if (OpenFakePort(name, device)) return device;
    return DeviceSource::Open(name, accessFlags);
  }

 private:
  std::mutex m_lock;
  std::optional<std::string> m_ttyClassDir;
  std::optional<std::string> m_devDir;
  std::optional<std::string> m_procDir;
};

TestDevices& Installed() {
  static TestDevices* const devices = [] {
    auto* made = new TestDevices();  // installed for the rest of the process
    qywin32::InstallDeviceSource(made);
    return made;
  }();
  return *devices;
}

}  // namespace

void UseTestDevices() { Installed(); }

void SetDeviceDirs(const std::string& ttyClassDir, const std::string& devDir) {
  Installed().SetDirs(ttyClassDir, devDir);
}

void SetProcDir(const std::string& procDir) { Installed().SetProcDir(procDir); }

void ResetDeviceDirs() { Installed().ResetDirs(); }

}  // namespace qyfake
