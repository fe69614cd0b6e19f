// ReadFile and WriteFile on a pseudo-terminal, under the time-outs of the handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <memory>

#include "opened_pty.h"
#include "pending_call.h"

namespace {

class CommIoTest : public qytest::RawLinePtyTest {
 protected:
  void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(handle, &t));
  }
  std::string Read(DWORD count) {
    std::string bytes(count, '\0');
    DWORD read = 12345;
    EXPECT_TRUE(ReadFile(handle, bytes.data(), count, &read, NULL)) << GetLastError();
    bytes.resize(read);
    return bytes;
  }
};

TEST_F(CommIoTest, ReadAtOnceGivesWhatHasArrivedOrNothing) {
  SetTimeouts(MAXDWORD, 0, 0);
  EXPECT_EQ("", Read(100));
  ASSERT_TRUE(pty.DeviceWrite("ACK\r\n"));
  ASSERT_TRUE(pty.WaitForHostInput(5));
  EXPECT_EQ("AC", Read(2));  // at most the count asked for; the rest stays queued
  EXPECT_EQ("K\r\n", Read(100));
  EXPECT_EQ("", Read(100));
}

TEST_F(CommIoTest, ReadWithoutTimeoutsWaitsForTheFullCount) {
  SetTimeouts(0, 0, 0);
  ASSERT_TRUE(pty.DeviceWrite("ab"));
  ASSERT_TRUE(pty.WaitForHostInput(2));
  auto got = std::make_shared<std::string>();
  qytest::PendingCall read([h = handle, got] {
    std::string bytes(4, '\0');
    DWORD count = 0;
    if (ReadFile(h, bytes.data(), 4, &count, NULL)) got->assign(bytes.data(), count);
  });
  ASSERT_TRUE(read.WaitUntilAsleep()) << "the read does not wait for the rest";
  ASSERT_TRUE(pty.DeviceWrite("cd"));
  ASSERT_TRUE(read.WaitUntilReturned()) << "the read did not end with the rest";
  EXPECT_EQ("abcd", *got);
}

TEST_F(CommIoTest, TotalTimeoutEndsInAShortReadNoEarlierThanItsTime) {
  SetTimeouts(0, 10, 30);  // 10 x 4 + 30 = 70 ms for 4 bytes
  ASSERT_TRUE(pty.DeviceWrite("xy"));
  ASSERT_TRUE(pty.WaitForHostInput(2));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("xy", Read(4));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(70));
}

TEST_F(CommIoTest, BytesPassUnchangedBothWays) {
  SetTimeouts(MAXDWORD, 0, 0);
  const std::string bytes("\r\n\0\x11\x13\x03\x04\x7f\xff\n", 10);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL));
  EXPECT_EQ(bytes.size(), written);
  EXPECT_EQ(bytes, pty.DeviceRead(bytes.size()));
  EXPECT_EQ("", pty.DeviceReadAvailable());  // nothing added, nothing echoed

  ASSERT_TRUE(pty.DeviceWrite(bytes));
  ASSERT_TRUE(pty.WaitForHostInput(bytes.size()));
  EXPECT_EQ(bytes, Read(100));
}

TEST_F(CommIoTest, EmptyWriteAndNullArguments) {
  DWORD count = 7;
  EXPECT_TRUE(WriteFile(handle, "", 0, &count, NULL));
  EXPECT_EQ(0u, count);
  char buffer[4];
  EXPECT_FALSE(ReadFile(handle, buffer, sizeof(buffer), NULL, NULL));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(WriteFile(handle, NULL, 4, &count, NULL));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(CommIoTest, ClosedHandleIsRefused) {
  HANDLE closed = handle;
  ASSERT_TRUE(CloseHandle(handle));
  handle = INVALID_HANDLE_VALUE;
  char buffer[4];
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(closed, buffer, sizeof(buffer), &count, NULL));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(WriteFile(closed, "x", 1, &count, NULL));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, sizeof(buffer), &count, NULL));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
