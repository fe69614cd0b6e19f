// Test support: the serial class with its members in view, and a link on a fake port
// under the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <qyfake/fake_port.h>
#include <qyfake/virtual_clock.h>

#include <string>
#include <vector>

#include "serialobject.h"

namespace qytest {

class SerialProbe : public lirn::SerialObject {
 public:
  using SerialObject::m_bListen;
  using SerialObject::m_dcb;
  using SerialObject::m_hComm;
  using SerialObject::m_hThread;
  using SerialObject::m_nBaudRate;
  using SerialObject::m_nPollDelay;
  using SerialObject::m_szBuffer;
  using SerialObject::m_szError;
  using SerialObject::m_szPort;
  using SerialObject::m_szRx;
  using SerialObject::SerialObject;
};

// The writes of a fake port as "time:bytes", for comparing with a table.
inline std::vector<std::string> WritesOf(const qyfake::FakePort& port) {
  std::vector<std::string> writes;
  for (const qyfake::WriteRecord& w : port.Writes()) {
    writes.push_back(std::to_string(w.atMs) + ":" + w.bytes);
  }
  return writes;
}

// An open link on the fake port COM7; time stands still unless something sleeps.
class FakeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qyfake::RegisterFakePort("COM7", port);
    ASSERT_EQ(1, link.Open("COM7", 57600));
  }
  void TearDown() override {
    link.Close();
    qyfake::UnregisterAllFakePorts();
  }

  qyfake::VirtualClock clock;
  qyfake::FakePort port;
  SerialProbe link;
};

}  // namespace qytest
