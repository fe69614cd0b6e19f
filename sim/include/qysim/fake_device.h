// The simulated device behind the Win32 layer's fake port, on the port's (virtual)
// clock: every host write is fed to the model at the time it was made, and every answer
// is delivered to the port for the time the model gives it. Once the device has hung up,
// the port's writes fail.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "qyfake/fake_port.h"
#include "qysim/device_model.h"

namespace qysim {

class FakeDevice : public qyfake::FakePeer {
 public:
  explicit FakeDevice(DeviceConfig config = DeviceConfig());

  void OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) override;

  // Copies taken under the device's lock: safe while the host is still writing.
  DeviceRecord Record() const;
  std::vector<uint8_t> Flash() const;
  bool Committed() const;
  bool HungUp() const;

 private:
  mutable std::mutex mutex_;
  DeviceModel model_;
};

}  // namespace qysim
