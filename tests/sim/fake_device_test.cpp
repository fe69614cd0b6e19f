// The device model behind the Win32 stand-in's fake port, on the virtual clock: what a
// reader finds after each of its fixed waits.
#include "qysim/fake_device.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "qy_build_config.h"
#include "qyfake/virtual_clock.h"

namespace {

using qysim::Command;
using qysim::Fault;
using qysim::FaultKind;

// A port opened on the fake device, used the way the updater uses its serial port.
class FakeDeviceLink {
 public:
  explicit FakeDeviceLink(qysim::DeviceConfig config = qysim::DeviceConfig())
      : device_(std::move(config)), port_(&device_) {
    qyfake::RegisterFakePort("COM7", port_);
    handle_ = CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};  // a read returns at once with what is queued
    SetCommTimeouts(handle_, &timeouts);
  }
  ~FakeDeviceLink() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    qyfake::UnregisterFakePort("COM7");
  }

  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }

  // One byte a write, 5 ms after each and 10 ms more after the command.
  void Send(std::string_view command, std::string_view argument) {
    for (char c : command) WriteByte(c, 5);
    Sleep(10);
    for (char c : argument) WriteByte(c, 5);
  }

  // Gives the number of page bytes the port took.
  int SendPage(const std::string& data) {
    Send("*FLA", "");
    int taken = 0;
    for (char c : data) taken += WriteByte(c, 0) ? 1 : 0;
    return taken;
  }

  std::string Read(DWORD delayMs) {
    Sleep(delayMs);
    char buffer[2048];
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, sizeof buffer, &got, nullptr)) return "<read failed>";
    return std::string(buffer, got);
  }

  qysim::FakeDevice& Device() { return device_; }
  qyfake::VirtualClock& Clock() { return clock_; }

 private:
  bool WriteByte(char c, DWORD pauseMs) {
    DWORD written = 0;
    BOOL ok = WriteFile(handle_, &c, 1, &written, nullptr);
    Sleep(pauseMs);
    return ok && written == 1;
  }

  qyfake::VirtualClock clock_;
  qysim::FakeDevice device_;
  qyfake::FakePort port_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

Fault MakeFault(Command command, FaultKind kind) {
  Fault fault;
  fault.command = command;
  fault.kind = kind;
  return fault;
}

TEST(FakeDevice, AnswersReachTheReaderOnTheVirtualClock) {
  qysim::DeviceConfig config;
  config.For(Command::kVer).latencyMs = 50;
  FakeDeviceLink link(config);
  ASSERT_TRUE(link.Opened());
  link.Send("*VER", "");  // last byte at 15 ms, the sender's pauses end at 30 ms
  EXPECT_EQ(link.Read(0), "") << "the answer is not on the line before its latency";
  EXPECT_EQ(link.Read(200), "QY Bootloader V2.1\r\n");

  link.Send("*ERF", " ");
  EXPECT_EQ(link.Read(2000), "ACK\r\n");
  link.Send("*ADD", "004400");
  EXPECT_EQ(link.Read(200), "ACK\r\n");
  std::string page(256, '\0');
  page[255] = '\xFF';
  link.SendPage(page);
  EXPECT_EQ(link.Read(500), "ACK\r\n");
  link.Send("*UPD", QY_COMMIT_GUARD);
  EXPECT_EQ(link.Read(2000), "");

  qysim::DeviceRecord record = link.Device().Record();
  ASSERT_EQ(record.pages.size(), 1u);
  EXPECT_EQ(record.pages[0].address, 0x4400);
  EXPECT_EQ(record.pages[0].data, page);
  EXPECT_EQ(link.Device().Flash()[0x4400 + 255], 0xFF);
  EXPECT_TRUE(link.Device().Committed());
  // Each command complete at its last byte's virtual time: "*VER" took 4 bytes 5 ms apart.
  EXPECT_EQ(record.commands[0].atMs, 15u);
}

TEST(FakeDevice, LateAcknowledgementHeadsTheNextReply) {
  qysim::DeviceConfig config;
  config.faults.push_back(MakeFault(Command::kAdd, FaultKind::kLate));
  FakeDeviceLink link(config);
  link.Send("*ADD", "000100");
  EXPECT_EQ(link.Read(200), "");
  link.SendPage(std::string(256, 'x'));
  EXPECT_EQ(link.Read(500), "ACK\r\nACK\r\n");
}

TEST(FakeDevice, SplitAnswerFailsBothReads) {
  qysim::DeviceConfig config;
  config.faults.push_back(MakeFault(Command::kErf, FaultKind::kSplit));
  FakeDeviceLink link(config);
  link.Send("*ERF", " ");
  EXPECT_EQ(link.Read(2000), "AC");
  link.Send("*ADD", "000000");
  EXPECT_EQ(link.Read(200), "K\r\nACK\r\n");
}

TEST(FakeDevice, HungUpDeviceTakesNoMoreBytes) {
  qysim::DeviceConfig config;
  config.faults.push_back(MakeFault(Command::kFla, FaultKind::kHangUp));
  FakeDeviceLink link(config);
  link.Send("*ADD", "000000");
  EXPECT_EQ(link.Read(200), "ACK\r\n");
  EXPECT_EQ(link.SendPage(std::string(256, 'y')), 128) << "gone in the middle of the page";
  EXPECT_EQ(link.Read(500), "");
  link.Send("*VER", "");
  EXPECT_EQ(link.Read(200), "");
  EXPECT_TRUE(link.Device().HungUp());
}

}  // namespace
