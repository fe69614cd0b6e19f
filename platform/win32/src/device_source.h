// Inside the Win32 layer: where serial devices are found and how CreateFileA opens one by
// name. The machine's own source is the terminal class directory, the device directory
// and the terminal devices in it, and the process directory that tells which terminals are
// in use; a testing library may install a source of its own.
#pragma once

#include <memory>
#include <string>

#include "comm_device.h"

namespace qywin32 {

class DeviceSource {
 public:
  virtual ~DeviceSource() = default;

  virtual std::string TtyClassDir();  // /sys/class/tty
  virtual std::string DevDir();       // /dev
  virtual std::string ProcDir();      // /proc
  // The port NAME of "\\.\NAME": the device NAME in DevDir(), or NAME itself when it is an
  // absolute path, opened with accessFlags (O_RDWR, ...). Null with the last error set.
  virtual std::shared_ptr<CommDevice> Open(const std::string& name, int accessFlags);
  // Where Open looks for the port NAME.
  std::string PathOf(const std::string& name);
};

// The installed source, or the machine's own.
DeviceSource& Devices();
// For the rest of the process (the source is never destroyed); nullptr: the machine's own.
void InstallDeviceSource(DeviceSource* source);

}  // namespace qywin32
