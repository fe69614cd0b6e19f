// CreateFileA and CloseHandle on serial devices, and the texts of their errors.
#include <gtest/gtest.h>
#include <qyfake/device_dirs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "opened_pty.h"
#include "qytest/temp_folder.h"

namespace {

using qytest::OpenComm;

class CommOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()); }
  qytest::PtyPair pty;
};

TEST_F(CommOpenTest, OpensAnAbsolutePathAndReleasesItOnClose) {
  HANDLE h = OpenComm(pty.SlaveName());
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(CloseHandle(h));
  // Closed, the port can be opened again; the old handle is gone for good.
  HANDLE again = OpenComm(pty.SlaveName());
  ASSERT_NE(INVALID_HANDLE_VALUE, again);
  EXPECT_NE(h, again);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_TRUE(CloseHandle(again));
}

TEST_F(CommOpenTest, SecondOpenInThisProcessIsRefused) {
  HANDLE first = OpenComm(pty.SlaveName());
  ASSERT_NE(INVALID_HANDLE_VALUE, first);
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenComm(pty.SlaveName()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(first);
}

TEST_F(CommOpenTest, PortHeldByAnotherProcessIsRefused) {
  qytest::ForeignHolder holder(pty.SlaveName());
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenComm(pty.SlaveName()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(CommOpenTest, NameResolvesInTheDeviceDirectory) {
  // COM12 as a name in a device directory of the test's own, linked to the pseudo-terminal.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qy-dev-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(pty.SlaveName(), dir / "COM12");
  qyfake::SetDeviceDirs("/nonexistent", dir.string());
  HANDLE h = OpenComm("COM12");
  const DWORD error = GetLastError();
  qyfake::ResetDeviceDirs();
  std::filesystem::remove_all(dir);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << error;
  CloseHandle(h);
}

// A port name that names something other than a terminal device, made in a folder that is
// also the device directory, so that a bare name finds it there.
struct NotATerminal {
  const char* what;
  std::string (*make)(const qytest::TempFolder& folder);  // the name as a user types it
};

void PrintTo(const NotATerminal& c, std::ostream* os) { *os << c.what; }

constexpr char kNotes[] = "notes\n";

const NotATerminal kNotTerminals[] = {
    {"RegularFile", [](const qytest::TempFolder& f) { return f.File("notes.txt"); }},
    {"RegularFileByName", [](const qytest::TempFolder&) { return std::string("notes.txt"); }},
    {"LinkToARegularFile",
     [](const qytest::TempFolder& f) {
       std::filesystem::create_symlink(f.File("notes.txt"), f.File("COM13"));
       return std::string("COM13");
     }},
    {"DevNull", [](const qytest::TempFolder&) { return std::string("/dev/null"); }},
    {"Fifo",
     [](const qytest::TempFolder& f) {
       const std::string path = f.File("fifo");
       return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
     }},
    {"Directory", [](const qytest::TempFolder& f) { return f.Path(); }},
};

// Opens of the folder or of anything in it while the watch is on. The kernel queues each
// before the open returns, so what a call did is all there when it is back.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    m_ok = m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) >= 0;
  }
  ~OpenWatch() {
    if (m_fd >= 0) close(m_fd);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Ok() const { return m_ok; }
  bool SawAnOpen() const {
    alignas(inotify_event) char events[4096];
    return read(m_fd, events, sizeof events) > 0;
  }

 private:
  int m_fd;
  bool m_ok = false;
};

class NotATerminalOpenTest : public ::testing::TestWithParam<NotATerminal> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ok());
    ASSERT_FALSE(folder.Write("notes.txt", kNotes).empty());
    qyfake::SetDeviceDirs("/nonexistent", folder.Path());
  }
  void TearDown() override { qyfake::ResetDeviceDirs(); }

  qytest::TempFolder folder{"qy-not-tty"};
};

// As a device that is not there: the serial class then passes the port by, and nothing
// is ever written to a file that a slip of the keyboard names. Nothing but a character
// device is even opened: a FIFO's writer waiting for a reader would be let go.
TEST_P(NotATerminalOpenTest, FailsAsAMissingDevice) {
  const std::string name = GetParam().make(folder);
  ASSERT_FALSE(name.empty());
  const OpenWatch watch(folder.Path());
  ASSERT_TRUE(watch.Ok());
  SetLastError(ERROR_SUCCESS);
  HANDLE h = OpenComm(name);
  EXPECT_FALSE(watch.SawAnOpen()) << "opened before it was known to be a device";
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_EQ(kNotes, folder.Read("notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NotATerminalOpenTest, ::testing::ValuesIn(kNotTerminals),
    [](const ::testing::TestParamInfo<NotATerminal>& info) {
      return std::string(info.param.what);
    });

}  // namespace

// Refusals that need no device.
struct OpenRefusal {
  const char* what;
  const char* name;
  DWORD access;
  DWORD share;
  DWORD disposition;
  DWORD flags;
  DWORD error;
};

class CreateFileRefusalTest : public ::testing::TestWithParam<OpenRefusal> {};

TEST_P(CreateFileRefusalTest, FailsWithTheDocumentedCode) {
  const OpenRefusal& c = GetParam();
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileA(c.name, c.access, c.share, NULL, c.disposition, c.flags, NULL));
  EXPECT_EQ(c.error, GetLastError());
}

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateFileRefusalTest,
    ::testing::Values(OpenRefusal{"MissingDevice", "\\\\.\\ttyQYnotthere", kRW, 0, OPEN_EXISTING, 0,
                                  ERROR_FILE_NOT_FOUND},
                      OpenRefusal{"MissingPath", "\\\\.\\/dev/qy/none", kRW, 0, OPEN_EXISTING, 0,
                                  ERROR_FILE_NOT_FOUND},
                      OpenRefusal{"PlainFileName", "notes.txt", kRW, 0, OPEN_EXISTING, 0,
                                  ERROR_CALL_NOT_IMPLEMENTED},
                      OpenRefusal{"SharedOpen", "\\\\.\\ttyS0", kRW, FILE_SHARE_READ, OPEN_EXISTING,
                                  0, ERROR_CALL_NOT_IMPLEMENTED},
                      OpenRefusal{"CreateDisposition", "\\\\.\\ttyS0", kRW, 0, CREATE_ALWAYS, 0,
                                  ERROR_CALL_NOT_IMPLEMENTED},
                      OpenRefusal{"Overlapped", "\\\\.\\ttyS0", kRW, 0, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, ERROR_CALL_NOT_IMPLEMENTED},
                      OpenRefusal{"NoAccess", "\\\\.\\ttyS0", 0, 0, OPEN_EXISTING, 0,
                                  ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<OpenRefusal>& info) { return std::string(info.param.what); });

TEST(FormatMessageTest, GivesTheSystemTextOfACode) {
  char text[256];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      NULL, ERROR_ACCESS_DENIED, 0, text, sizeof(text), NULL);
  EXPECT_EQ(std::string("Access is denied.\r\n"), std::string(text, length));
  EXPECT_EQ(length, std::string(text).size());
}

TEST(FormatMessageTest, FailsLoudlyWhereItHasNoAnswer) {
  char text[256];
  EXPECT_EQ(0u,
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, 99999, 0, text, sizeof(text), NULL));
  EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());
  EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND, 0, text, 10,
                               NULL));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(0u, FormatMessageA(0x00000100 /* allocate buffer */ | FORMAT_MESSAGE_FROM_SYSTEM, NULL,
                               ERROR_FILE_NOT_FOUND, 0, text, sizeof(text), NULL));
  EXPECT_EQ(ERROR_CALL_NOT_IMPLEMENTED, GetLastError());
}
