// CreateFileA on terminals that the system console or a session uses: such a port is held
// by another program, and nothing of it is touched.
#include <gtest/gtest.h>
#include <qyfake/device_dirs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "opened_pty.h"
#include "qytest/temp_folder.h"

namespace {

using qytest::OpenComm;

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// What the device detection does with a port: open it, set the line, send "*VER", close.
// The open's error, or ERROR_SUCCESS when it opened.
DWORD Probe(const std::string& name) {
  SetLastError(ERROR_SUCCESS);
  HANDLE h = OpenComm(name);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DCB dcb{};
  GetCommState(h, &dcb);
  dcb.BaudRate = 57600;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  SetCommState(h, &dcb);
  DWORD written = 0;
  WriteFile(h, "*VER", 4, &written, NULL);
  CloseHandle(h);
  return ERROR_SUCCESS;
}

// A pseudo-terminal as a session or a user's link names it.
struct SessionCase {
  const char* what;
  bool linked;  // named by a link to it in a folder of the test's own
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.what; }

class SessionTerminalTest : public ::testing::TestWithParam<SessionCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok() && folder.Ok()); }
  qytest::PtyPair pty;
  qytest::TempFolder folder{"qy-in-use"};
};

// As a shell's terminal or a getty's line: refused before the line is opened, so that not
// a byte reaches it and its settings stay as the session set them.
TEST_P(SessionTerminalTest, IsAPortInUse) {
  termios settings = pty.SlaveSettings();
  settings.c_lflag &= ~ECHOCTL;  // the session's own settings, not a new terminal's
  ASSERT_TRUE(pty.SetSlaveSettings(settings));
  const qytest::SessionLeader session(pty.SlaveName());
  ASSERT_TRUE(session.Leading());
  std::string name = pty.SlaveName();
  if (GetParam().linked) {
    name = folder.File("by-id-link");
    ASSERT_EQ(0, symlink(pty.SlaveName().c_str(), name.c_str()));
  }

  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), Probe(name));
  EXPECT_EQ("", pty.DeviceReadAvailable());
  EXPECT_TRUE(SameSettings(settings, pty.SlaveSettings()));
}

INSTANTIATE_TEST_SUITE_P(Names, SessionTerminalTest,
                         ::testing::Values(SessionCase{"ByItsPath", false}, SessionCase{"ByALinkToIt", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The session of this process has no terminal to speak of in a test run: the terminal
// devices of the system are only opened, never written.
class SystemTerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SystemTerminalTest, IsAPortInUse) {
  struct stat device {};
  if (stat(GetParam(), &device) != 0) GTEST_SKIP() << GetParam() << " is not on this machine";
  SetLastError(ERROR_SUCCESS);
  HANDLE h = OpenComm(GetParam());
  const DWORD error = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
}

INSTANTIATE_TEST_SUITE_P(Devices, SystemTerminalTest, ::testing::Values("/dev/tty", "/dev/console", "/dev/tty0"),
                         [](const auto& info) { return std::string(info.param + 5); });

// The process directory and the device directory as a machine shows them, in folders of
// the test's own; the port is a pseudo-terminal, or a device node of any number.
struct ProcFiles {
  qytest::TempFolder proc{"qy-proc"};
  qytest::TempFolder dev{"qy-dev"};
  std::string port;  // what the port list names
  dev_t number = 0;  // the port's device number

  bool Ok() const { return proc.Ok() && dev.Ok(); }
  // A process's stat line: its name, and its terminal's number in the kernel's encoding.
  static std::string StatLine(int pid, const std::string& name, dev_t terminal) {
    const unsigned major = ::major(terminal);
    const unsigned minor = ::minor(terminal);
    const unsigned ttyNr = (minor & 0xff) | (major << 8) | ((minor & ~0xffu) << 12);
    char line[512];
    std::snprintf(line, sizeof line, "%d (%s) S 1 %d %d %u %d 4194560 0 0 0 0 0 0 0 0 20 0 1 0 100\n", pid,
                  name.c_str(), pid, pid, ttyNr, pid);
    return line;
  }
  void Process(int pid, const std::string& name, dev_t terminal) const {
    std::filesystem::create_directory(proc.File(std::to_string(pid)));
    proc.Write(std::to_string(pid) + "/stat", StatLine(pid, name, terminal));
  }
  static std::string Number(dev_t d) { return std::to_string(::major(d)) + ":" + std::to_string(::minor(d)); }
};

struct ProcCase {
  const char* what;
  std::function<bool(ProcFiles&)> make;  // false: cannot be made on this machine
  bool inUse;
};

void PrintTo(const ProcCase& c, std::ostream* os) { *os << c.what; }

const dev_t kOtherTerminal = makedev(4, 64);

const ProcCase kProcCases[] = {
    {"ConsoleListedByName",
     [](ProcFiles& f) {
       f.proc.Write("consoles", "ttyS0                -W- (EC p a)    4:64\nttyQ0                -W- (E  p  )\n");
       return symlink(f.port.c_str(), f.dev.File("ttyQ0").c_str()) == 0;
     },
     true},
    {"ConsoleListedByNumber",
     [](ProcFiles& f) {
       f.proc.Write("consoles", "netcon0              -W- (E     )\nhvc7                 -W- (EC p a)    " +
                                    ProcFiles::Number(f.number) + "\n");
       return true;
     },
     true},
    {"ConsoleNodeInAContainer",
     [](ProcFiles& f) { return symlink(f.port.c_str(), f.dev.File("console").c_str()) == 0; }, true},
    {"OtherConsolesOnly",
     [](ProcFiles& f) {
       f.proc.Write("consoles", "ttyS0                -W- (EC p a)    4:64\ntty0                 -WU (E  p  )    4:1\n");
       return symlink(f.port.c_str(), f.dev.File("ttyUSB0").c_str()) == 0;
     },
     false},
    {"TerminalOfAProcess",
     [](ProcFiles& f) {
       f.Process(1, "init", 0);
       f.Process(812, "agetty", f.number);
       return true;
     },
     true},
    // Only the last ')' ends the name: read from the first, this line says terminal 0.
    {"ProcessNameWithBlanksAndParentheses",
     [](ProcFiles& f) {
       f.Process(913, "x) R 1 1 1 0 (y", f.number);
       return true;
     },
     true},
    {"ProcessesOfOtherTerminalsAndNone",
     [](ProcFiles& f) {
       f.Process(1, "init", 0);
       f.Process(70, "bash", kOtherTerminal);
       return true;
     },
     false},
    // Processes that end while they are looked at, and entries that are no processes.
    {"VanishedAndUnreadableEntries",
     [](ProcFiles& f) {
       std::filesystem::create_directory(f.proc.File("71"));
       f.proc.Write("72", "");
       std::filesystem::create_directory(f.proc.File("73"));
       f.proc.Write("73/stat", "");
       std::filesystem::create_directory(f.proc.File("74"));
       f.proc.Write("74/stat", "74 (half");
       std::filesystem::create_directories(f.proc.File("75/stat"));
       std::filesystem::create_directory(f.proc.File("self"));
       f.proc.Write("self/stat", ProcFiles::StatLine(1, "x", f.number));
       return true;
     },
     false},
    // The minor's upper bits go after the major in the kernel's encoding. The node names a
    // terminal that need not exist: a port in use is refused before it is opened.
    {"MinorAbove255",
     [](ProcFiles& f) {
       f.port = f.dev.File("pts-300");
       f.number = makedev(136, 300);
       if (mknod(f.port.c_str(), S_IFCHR | 0600, f.number) != 0) return false;
       f.Process(77, "sh", f.number);
       return true;
     },
     true},
};

class ProcFilesTest : public ::testing::TestWithParam<ProcCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok() && files.Ok());
    struct stat slave {};
    ASSERT_EQ(0, stat(pty.SlaveName().c_str(), &slave));
    files.port = pty.SlaveName();
    files.number = slave.st_rdev;
    qyfake::SetDeviceDirs("/nonexistent", files.dev.Path());
    qyfake::SetProcDir(files.proc.Path());
  }
  void TearDown() override { qyfake::ResetDeviceDirs(); }

  qytest::PtyPair pty;
  ProcFiles files;
};

TEST_P(ProcFilesTest, TellTheTerminalsInUse) {
  if (!GetParam().make(files)) GTEST_SKIP() << "cannot be made here (no device nodes without CAP_MKNOD)";
  SetLastError(ERROR_SUCCESS);
  HANDLE h = OpenComm(files.port);
  const DWORD error = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (GetParam().inUse) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
  } else {
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, ProcFilesTest, ::testing::ValuesIn(kProcCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
