// Inside the stand-in: opening a registered qyfake::FakePort.
#pragma once

#include <memory>
#include <string>

#include "comm_device.h"

namespace qywin32 {

// Whether a FakePort is registered under the name; if so, device is the opened port,
// or null with the last error set when it refuses the open.
bool OpenFakePort(const std::string& name, std::shared_ptr<CommDevice>& device);

}  // namespace qywin32
