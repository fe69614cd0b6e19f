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

}  // namespace qytest
