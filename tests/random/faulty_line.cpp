#include "faulty_line.h"

#include <utility>

namespace qyrandom {

FaultyLine::FaultyLine(qysim::DeviceConfig config, std::vector<LineFault> lineFaults, std::vector<ReplyGarble> garbles)
    : model_(std::move(config)), lineFaults_(std::move(lineFaults)), garbles_(std::move(garbles)) {}

void FaultyLine::OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) {
  std::vector<qysim::Reply> replies;
  bool hungUp = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string arriving;
    for (char byte : bytes) {
      std::string taken(1, byte);
      for (const LineFault& fault : lineFaults_) {
        if (fault.index != hostBytes_) continue;
        ++struck_;
        switch (fault.kind) {
          case LineFaultKind::kDrop: taken.clear(); break;
          case LineFaultKind::kFlip: taken = std::string(1, static_cast<char>(byte ^ fault.mask)); break;
          case LineFaultKind::kDouble: taken = std::string(2, byte); break;
        }
      }
      arriving += taken;
      ++hostBytes_;
    }
    replies = model_.Feed(arriving, atMs);
    for (qysim::Reply& reply : replies) {
      for (const ReplyGarble& garble : garbles_) {
        if (garble.reply != replies_ || reply.bytes.empty()) continue;
        ++struck_;
        reply.bytes[garble.offset % reply.bytes.size()] ^= static_cast<char>(garble.mask);
      }
      ++replies_;
    }
    hungUp = model_.HungUp();
  }
  for (const qysim::Reply& reply : replies) port.Deliver(reply.atMs, reply.bytes);
  // A device gone from the line takes no more writes, as an unplugged adapter.
  if (hungUp) port.SetFailWrites(true);
}

qysim::DeviceRecord FaultyLine::Record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.Record();
}

std::vector<uint8_t> FaultyLine::Flash() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.Flash();
}

int FaultyLine::FaultsStruck() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return struck_;
}

}  // namespace qyrandom
