// Inside the testing library: the device source that tests install, and opening a
// registered qyfake::FakePort through it.
#pragma once

#include <memory>
#include <string>

#include "comm_device.h"

namespace qyfake {

// Installs, once for the process, the device source of tests: the directories that
// SetDeviceDirs gives, and registered fake ports before the terminal devices.
void UseTestDevices();

// Whether a FakePort is registered under the name; if so, device is the opened port,
// or null with the last error set when it refuses the open.
bool OpenFakePort(const std::string& name, std::shared_ptr<qywin32::CommDevice>& device);

}  // namespace qyfake
