/*
 * Puts a DeviceModel behind a mutex so host writes and queries from other threads see it
 * consistently, and hands its replies to a FakePort.
 */
#include "qysim/fake_device.h"

#include <utility>

namespace qysim {

FakeDevice::FakeDevice(DeviceConfig config) : model_(std::move(config)) {}

void FakeDevice::OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) {
  std::vector<Reply> replies;
  bool hungUp = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replies = model_.Feed(bytes, atMs);
    hungUp = model_.HungUp();
  }
  // Replies are delivered after the lock is released, keeping port work out of the locked section.
  for (const Reply& reply : replies) port.Deliver(reply.atMs, reply.bytes);
  // A device that has gone from the line takes no more writes, as an unplugged adapter.
  if (hungUp) port.SetFailWrites(true);
}

DeviceRecord FakeDevice::Record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.Record();
}

std::vector<uint8_t> FakeDevice::Flash() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.Flash();
}

bool FakeDevice::Committed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.Committed();
}

bool FakeDevice::HungUp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.HungUp();
}

}  // namespace qysim
