// The in-process fake port behind CreateFileA/ReadFile/WriteFile, on the virtual clock.
#include <gtest/gtest.h>
#include <qyfake/fake_port.h>
#include <qyfake/virtual_clock.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Answers every write with its bytes in upper case, 3 ms later, from inside the callback.
class ShoutingPeer : public qyfake::FakePeer {
 public:
  void OnHostWrite(qyfake::FakePort& port, uint64_t atMs, std::string_view bytes) override {
    std::string answer(bytes);
    for (char& c : answer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    port.Deliver(atMs + 3, answer);
  }
};

class FakePortTest : public ::testing::Test {
 protected:
  void SetUp() override { qyfake::RegisterFakePort("COM7", port); }
  void TearDown() override {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    qyfake::UnregisterAllFakePorts();
  }
  void Open() {
    handle =
        CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle) << GetLastError();
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 10, 1000};
    ASSERT_TRUE(SetCommTimeouts(handle, &t));
  }
  std::string Read(DWORD count) {
    std::string bytes(count, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(handle, bytes.data(), count, &read, NULL));
    bytes.resize(read);
    return bytes;
  }
  void Write(const std::string& bytes) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL));
    EXPECT_EQ(bytes.size(), written);
  }

  qyfake::VirtualClock clock;
  qyfake::FakePort port;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

TEST_F(FakePortTest, WritesAreRecordedWithTheirVirtualTime) {
  Open();
  Write("*V");
  Sleep(5);
  Write("ER");
  ASSERT_EQ(2u, port.Writes().size());
  EXPECT_EQ(0u, port.Writes()[0].atMs);
  EXPECT_EQ("*V", port.Writes()[0].bytes);
  EXPECT_EQ(5u, port.Writes()[1].atMs);
  EXPECT_EQ("*VER", port.Written());
}

TEST_F(FakePortTest, ReadsTakeDueBytesInOrderUpToTheCount) {
  Open();
  port.Deliver(10, "first ");
  port.Deliver(5, "second");  // queued behind the first: not readable before it
  EXPECT_EQ("", Read(100));
  clock.Advance(10);
  EXPECT_EQ("firs", Read(4));
  EXPECT_EQ("t second", Read(100));
  EXPECT_EQ(0u, port.Queued());
  port.Deliver(20, "late");
  EXPECT_EQ("", Read(100));
  EXPECT_EQ(4u, port.Queued());
}

TEST_F(FakePortTest, PeerAnswersFromInsideTheWriteCallback) {
  ShoutingPeer peer;
  port.SetPeer(&peer);
  Open();
  Write("ack");
  EXPECT_EQ("", Read(10));
  Sleep(3);
  EXPECT_EQ("ACK", Read(10));
}

TEST_F(FakePortTest, OpensExclusivelyAndCountsOpens) {
  EXPECT_FALSE(port.IsOpen());
  Open();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                              OPEN_EXISTING, 0, NULL));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(port.IsOpen());
  Open();
  EXPECT_EQ(2, port.OpenCount());
}

TEST_F(FakePortTest, RefusedOpenAndFailingWrites) {
  port.SetRefuseOpen(true);
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                              OPEN_EXISTING, 0, NULL));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ(0, port.OpenCount());
  port.SetRefuseOpen(false);
  Open();
  port.SetFailWrites(true);
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(handle, "x", 1, &written, NULL));
  EXPECT_EQ(0u, written);
  EXPECT_TRUE(port.Writes().empty());
}

TEST_F(FakePortTest, LineSettingsAreKeptAndWaitingReadsAreNotImplemented) {
  Open();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(handle, &dcb));
  dcb.BaudRate = 57600;
  ASSERT_TRUE(SetCommState(handle, &dcb));
  DCB back{};
  ASSERT_TRUE(GetCommState(handle, &back));
  EXPECT_EQ(57600u, back.BaudRate);

  COMMTIMEOUTS waiting{0, 0, 100, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(handle, &waiting));
  char buffer[4];
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(handle, buffer, sizeof(buffer), &read, NULL));
  EXPECT_EQ(ERROR_CALL_NOT_IMPLEMENTED, GetLastError());
}

TEST_F(FakePortTest, DestroyedPortLeavesAnOpenHandleUsable) {
  auto temporary = std::make_unique<qyfake::FakePort>();
  qyfake::RegisterFakePort("COM9", *temporary);
  HANDLE h =
      CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  temporary.reset();  // also unregisters it
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "x", 1, &written, NULL));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                              OPEN_EXISTING, 0, NULL));
}

TEST_F(FakePortTest, WriterAndReaderThreadsShareThePort) {
  Open();
  constexpr int kBytes = 2000;
  std::thread device([this] {
    for (int i = 0; i < kBytes; ++i) port.Deliver(0, "d");
  });
  std::thread writer([this] {
    for (int i = 0; i < kBytes; ++i) {
      DWORD written = 0;
      WriteFile(handle, "h", 1, &written, NULL);
    }
  });
  size_t received = 0;
  for (int spins = 0; received < kBytes && spins < 1000000; ++spins) received += Read(64).size();
  device.join();
  writer.join();
  EXPECT_EQ(static_cast<size_t>(kBytes), received);
  EXPECT_EQ(static_cast<size_t>(kBytes), port.Writes().size());
}

}  // namespace
