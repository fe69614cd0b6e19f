// A serial line with faults between the updater's fake port and the simulated device.
// Towards the device a byte can be dropped, flipped or doubled; towards the updater a byte
// of an answer can be flipped. The device's own faults (late, split, missing, garbled
// answers, a hang-up) come from its DeviceConfig.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qyfake/fake_port.h"
#include "qysim/device_model.h"

namespace qyrandom {

enum class LineFaultKind { kDrop, kFlip, kDouble };

// Strikes the byte at `index` of everything the updater writes to the port, counted from 0.
struct LineFault {
  LineFaultKind kind = LineFaultKind::kDrop;
  size_t index = 0;
  uint8_t mask = 0x01;  // kFlip: XOR-ed into the byte; never 0
};

// Flips one byte of the `reply`-th answer of the device (counted from 0); `offset` is
// taken modulo the answer's length.
struct ReplyGarble {
  size_t reply = 0;
  size_t offset = 0;
  uint8_t mask = 0x01;
};

class FaultyLine : public qyfake::FakePeer {
 public:
  FaultyLine(qysim::DeviceConfig config, std::vector<LineFault> lineFaults, std::vector<ReplyGarble> garbles);

  void OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) override;

  qysim::DeviceRecord Record() const;
  std::vector<uint8_t> Flash() const;
  int FaultsStruck() const;  // line faults and garbles that met their byte

 private:
  mutable std::mutex mutex_;
  qysim::DeviceModel model_;
  std::vector<LineFault> lineFaults_;
  std::vector<ReplyGarble> garbles_;
  size_t hostBytes_ = 0;
  size_t replies_ = 0;
  int struck_ = 0;
};

}  // namespace qyrandom
