// Shared pieces of the update tests: devices, firmware and what to look for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "QyUpdaterDlg.h"
#include "qysim/crc16_xmodem.h"
#include "resource.h"
#include "update_harness.h"

namespace qytest {

using qymfc::test::Event;
using qymfc::test::EventKind;
using qymfc::test::Input;
using qysim::Command;
using qysim::DeviceConfig;
using qysim::FaultKind;

inline DeviceConfig Healthy(bool firmwareNumber = true) {
  DeviceConfig config;
  config.firmwareNumber = firmwareNumber;
  return config;
}

inline DeviceConfig WithFault(DeviceConfig config, Command command, FaultKind kind, int occurrence = 0,
                              int64_t delayMs = -1, int64_t splitAt = -1) {
  qysim::Fault fault;
  fault.command = command;
  fault.kind = kind;
  fault.occurrence = occurrence;
  fault.delayMs = delayMs;
  fault.splitAt = splitAt;
  config.faults.push_back(fault);
  return config;
}

// Two pages with a gap of blank pages between them.
inline const std::vector<std::pair<int, std::string>>& TwoPages() {
  static const std::vector<std::pair<int, std::string>> pages = {{0x4400, PagePattern(1)}, {0x10000, PagePattern(2)}};
  return pages;
}

// The checksum of the first count pages of TwoPages() as four upper-case digits, computed
// as the device does it, apart from the updater's own code.
inline std::string ChecksumText(size_t count = TwoPages().size()) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = qysim::Crc16Xmodem(crc, TwoPages()[i].second);
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(crc));
  return text;
}

inline Scenario OneDevice(DeviceConfig device = Healthy(), std::string fileName = "fw_730418.txt") {
  Scenario s;
  s.ports = {{"COM3", device}};
  s.fileName = std::move(fileName);
  s.firmwareText = FirmwareText(TwoPages());
  s.script.boxAnswers = {IDYES};  // the start question
  return s;
}

inline std::vector<std::string> CommandNames(const qysim::DeviceRecord& record) {
  std::vector<std::string> out;
  for (const auto& c : record.commands) out.push_back(std::string(qysim::CommandName(c.command)) + c.argument);
  return out;
}

// The Start button's state at the end: 1 enabled (as the dialog starts), 0 disabled.
inline int LastButtonState(const Outcome& o) {
  int state = 1;
  for (const Event& e : o.Of(EventKind::kEnable))
    if (e.id == IDC_BUTTON_START) state = e.value;
  return state;
}

inline std::string LastStatus(const Outcome& o) {
  std::string status = "<never set>";
  for (const Event& e : o.Of(EventKind::kControlText))
    if (e.id == IDC_STATIC_STATUS) status = e.text;
  return status;
}

}  // namespace qytest
