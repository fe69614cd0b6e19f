// Test support: a pseudo-terminal whose slave is opened through CreateFileA, the way the
// serial class opens a port.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "pty_pair.h"

namespace qytest {

// The open of the serial class: "\\.\" and the name, read-write, exclusive, synchronous.
inline HANDLE OpenComm(const std::string& name) {
  return CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0,
                     NULL);
}

class OpenedPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    handle = OpenComm(pty.SlaveName());
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  }
  void TearDown() override {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }

  PtyPair pty;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// The same, with the line set as the device speaks it: 57600, and no XON/XOFF, which a new
// terminal starts with and which would take the bytes 0x11 and 0x13.
class RawLinePtyTest : public OpenedPtyTest {
 protected:
  void SetUp() override {
    OpenedPtyTest::SetUp();
    if (HasFatalFailure()) return;
    DCB dcb{};
    ASSERT_TRUE(GetCommState(handle, &dcb));
    dcb.BaudRate = 57600;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    ASSERT_TRUE(SetCommState(handle, &dcb));
  }
};

}  // namespace qytest
