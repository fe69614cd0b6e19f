// GetCommState/SetCommState and GetCommTimeouts/SetCommTimeouts on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <ostream>
#include <string>

#include "opened_pty.h"
#include "qytest/child_process.h"

namespace {

class CommSettingsTest : public qytest::OpenedPtyTest {
 protected:
  DCB Current() {
    DCB dcb{};
    EXPECT_TRUE(GetCommState(handle, &dcb));
    return dcb;
  }
};

struct LineCase {
  const char* what;
  DWORD baud;
  speed_t speed;
  BYTE byteSize;
  BYTE parity;
  BYTE stopBits;
  bool ctsFlow;
  bool xonXoff;
  tcflag_t cflag;  // expected under CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS
};

class LineSettingsTest : public CommSettingsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettingsTest, ReachTheTerminalAndReadBack) {
  const LineCase& c = GetParam();
  DCB dcb = Current();
  dcb.BaudRate = c.baud;
  dcb.ByteSize = c.byteSize;
  dcb.Parity = c.parity;
  dcb.StopBits = c.stopBits;
  dcb.fOutxCtsFlow = c.ctsFlow;
  dcb.fRtsControl = c.ctsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutX = c.xonXoff;
  dcb.fInX = c.xonXoff;
  ASSERT_TRUE(SetCommState(handle, &dcb)) << GetLastError();

  const termios t = pty.SlaveSettings();
  EXPECT_EQ(c.speed, cfgetospeed(&t));
  EXPECT_EQ(c.speed, cfgetispeed(&t));
  EXPECT_EQ(c.cflag, t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS));
  EXPECT_EQ(c.xonXoff ? (IXON | IXOFF) : 0u, t.c_iflag & (IXON | IXOFF));
  // Raw: bytes pass unchanged both ways, nothing is echoed, edited or taken as a signal.
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT));
  EXPECT_EQ(CREAD | CLOCAL, t.c_cflag & (CREAD | CLOCAL));

  const DCB back = Current();
  EXPECT_EQ(sizeof(DCB), back.DCBlength);
  EXPECT_EQ(c.baud, back.BaudRate);
  EXPECT_EQ(c.byteSize, back.ByteSize);
  EXPECT_EQ(c.parity, back.Parity);
  EXPECT_EQ(c.stopBits, back.StopBits);
  EXPECT_EQ(c.ctsFlow ? 1u : 0u, back.fOutxCtsFlow);
  EXPECT_EQ(c.xonXoff ? 1u : 0u, back.fOutX);
  EXPECT_EQ(c.xonXoff ? 1u : 0u, back.fInX);
  EXPECT_EQ(1u, back.fBinary);
}

// A pseudo-terminal carries 8 data bits without parity only; the rest reaches it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSettingsTest,
    ::testing::Values(
        LineCase{"Device57600_8N1", 57600, B57600, 8, NOPARITY, ONESTOPBIT, false, false, CS8},
        LineCase{"TwoStopBitsCts9600", 9600, B9600, 8, NOPARITY, TWOSTOPBITS, true, false,
                 CS8 | CSTOPB | CRTSCTS},
        LineCase{"XonXoff115200", 115200, B115200, 8, NOPARITY, ONESTOPBIT, false, true, CS8},
        LineCase{"Fast921600", 921600, B921600, 8, NOPARITY, ONESTOPBIT, false, false, CS8}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.what); });

TEST_F(CommSettingsTest, SettingsTheDeviceDoesNotTakeAreReported) {
  // The pseudo-terminal driver keeps 8 data bits and drops the parity; reading the
  // settings back shows it.
  DCB dcb = Current();
  dcb.BaudRate = 57600;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  EXPECT_FALSE(SetCommState(handle, &dcb));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  const DCB back = Current();
  EXPECT_EQ(8, back.ByteSize);
  EXPECT_EQ(NOPARITY, back.Parity);
}

TEST_F(CommSettingsTest, FieldsWithoutATerminalSettingAreKeptPerHandle) {
  DCB dcb = Current();
  dcb.XonLim = 1234;
  dcb.XoffLim = 99;
  dcb.EvtChar = '!';
  dcb.EofChar = 0x1A;
  dcb.XonChar = 0x01;
  dcb.XoffChar = 0x02;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  ASSERT_TRUE(SetCommState(handle, &dcb));
  const DCB back = Current();
  EXPECT_EQ(1234, back.XonLim);
  EXPECT_EQ(99, back.XoffLim);
  EXPECT_EQ('!', back.EvtChar);
  EXPECT_EQ(0x1A, back.EofChar);
  EXPECT_EQ(0x01, back.XonChar);
  EXPECT_EQ(0x02, back.XoffChar);
  EXPECT_EQ(static_cast<DWORD>(DTR_CONTROL_DISABLE), back.fDtrControl);
}

struct StartStopCase {
  const char* what;
  bool setFirst;      // SetCommState gave XonChar 0x01 and XoffChar 0x02 before
  cc_t lineStart;     // what another program then left on the line
  cc_t lineStop;
  char reportedXon;
  char reportedXoff;
};

class StartStopTest : public CommSettingsTest,
                      public ::testing::WithParamInterface<StartStopCase> {};

// Settings read and written back unchanged are taken, whatever start and stop characters
// the line was left with, and the line then holds the reported pair.
TEST_P(StartStopTest, ReportedPairIsNeverAlikeAndIsTakenBack) {
  const StartStopCase& c = GetParam();
  if (c.setFirst) {
    DCB dcb = Current();
    dcb.XonChar = 0x01;
    dcb.XoffChar = 0x02;
    ASSERT_TRUE(SetCommState(handle, &dcb));
  }
  termios left = pty.SlaveSettings();
  left.c_cc[VSTART] = c.lineStart;
  left.c_cc[VSTOP] = c.lineStop;
  ASSERT_TRUE(pty.SetSlaveSettings(left));

  DCB dcb = Current();
  EXPECT_EQ(c.reportedXon, dcb.XonChar);
  EXPECT_EQ(c.reportedXoff, dcb.XoffChar);
  dcb.BaudRate = 57600;
  ASSERT_TRUE(SetCommState(handle, &dcb)) << GetLastError();
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(static_cast<speed_t>(B57600), cfgetospeed(&t));
  EXPECT_EQ(static_cast<cc_t>(c.reportedXon), t.c_cc[VSTART]);
  EXPECT_EQ(static_cast<cc_t>(c.reportedXoff), t.c_cc[VSTOP]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartStopTest,
    ::testing::Values(
        StartStopCase{"UndefinedGiveTheDefaultPair", false, 0, 0, 0x11, 0x13},
        StartStopCase{"AlikeGiveTheDefaultPair", false, 0x11, 0x11, 0x11, 0x13},
        StartStopCase{"UndefinedGiveThePairLastSet", true, 0, 0, 0x01, 0x02},
        StartStopCase{"DistinctAreTheLines", true, 0x05, 0x06, 0x05, 0x06}),
    [](const ::testing::TestParamInfo<StartStopCase>& info) { return std::string(info.param.what); });

struct RefusedCase {
  const char* what;
  void (*change)(DCB&);
  DWORD error;
};

class RefusedSettingsTest : public CommSettingsTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettingsTest, FailAndLeaveTheLineAsItWas) {
  DCB good = Current();
  good.BaudRate = 57600;
  ASSERT_TRUE(SetCommState(handle, &good));
  DCB bad = good;
  GetParam().change(bad);
  EXPECT_FALSE(SetCommState(handle, &bad));
  EXPECT_EQ(GetParam().error, GetLastError());
  const termios t = pty.SlaveSettings();
  EXPECT_EQ(static_cast<speed_t>(B57600), cfgetospeed(&t));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSettingsTest,
    ::testing::Values(
        RefusedCase{"UnknownSpeed", [](DCB& d) { d.BaudRate = 12345; }, ERROR_INVALID_PARAMETER},
        RefusedCase{"NineBits", [](DCB& d) { d.ByteSize = 9; }, ERROR_INVALID_PARAMETER},
        RefusedCase{"ParityFive", [](DCB& d) { d.Parity = 5; }, ERROR_INVALID_PARAMETER},
        RefusedCase{"XonIsXoff", [](DCB& d) { d.XoffChar = d.XonChar; }, ERROR_INVALID_PARAMETER},
        RefusedCase{"OneAndHalfStop", [](DCB& d) { d.StopBits = ONE5STOPBITS; },
                    ERROR_NOT_SUPPORTED},
        RefusedCase{"DsrFlow", [](DCB& d) { d.fOutxDsrFlow = 1; }, ERROR_NOT_SUPPORTED},
        RefusedCase{"DtrHandshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; },
                    ERROR_NOT_SUPPORTED},
        RefusedCase{"RtsToggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; },
                    ERROR_NOT_SUPPORTED},
        RefusedCase{"NotBinary", [](DCB& d) { d.fBinary = 0; }, ERROR_NOT_SUPPORTED}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.what); });

TEST_F(CommSettingsTest, TimeoutsStartAtZeroAndAreKeptPerHandle) {
  COMMTIMEOUTS t{1, 2, 3, 4, 5};
  ASSERT_TRUE(GetCommTimeouts(handle, &t));
  EXPECT_EQ(0u, t.ReadIntervalTimeout);
  EXPECT_EQ(0u, t.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(0u, t.ReadTotalTimeoutConstant);
  EXPECT_EQ(0u, t.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(0u, t.WriteTotalTimeoutConstant);

  COMMTIMEOUTS set{MAXDWORD, 0, 0, 10, 1000};
  ASSERT_TRUE(SetCommTimeouts(handle, &set));
  COMMTIMEOUTS back{};
  ASSERT_TRUE(GetCommTimeouts(handle, &back));
  EXPECT_EQ(MAXDWORD, back.ReadIntervalTimeout);
  EXPECT_EQ(10u, back.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(1000u, back.WriteTotalTimeoutConstant);
}

TEST_F(CommSettingsTest, ReadTimeoutsOutsideTheImplementedTableFailLoudly) {
  const COMMTIMEOUTS cases[] = {
      {MAXDWORD, MAXDWORD, 100, 0, 0},  // wait for the first byte only
      {50, 0, 0, 0, 0},                 // interval time-out
      {MAXDWORD, 0, 100, 0, 0},
  };
  for (COMMTIMEOUTS c : cases) {
    SCOPED_TRACE(c.ReadIntervalTimeout);
    EXPECT_FALSE(SetCommTimeouts(handle, &c));
    EXPECT_EQ(ERROR_CALL_NOT_IMPLEMENTED, GetLastError());
  }
}

// A line as another program left it, before a probe.
struct GivenBackCase {
  const char* what;
  void (*leave)(termios&);
};

void PrintTo(const GivenBackCase& c, std::ostream* os) { *os << c.what; }

const GivenBackCase kGivenBackCases[] = {
    {"NewTerminal", [](termios&) {}},
    {"RawAt9600WithTimedReads",
     [](termios& t) {
       cfmakeraw(&t);
       cfsetispeed(&t, B9600);
       cfsetospeed(&t, B9600);
       t.c_cc[VMIN] = 1;
       t.c_cc[VTIME] = 5;
     }},
    {"ALoginLineWithFlowControlAndSplitSpeeds",
     [](termios& t) {
       t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | IMAXBEL;
       t.c_oflag |= OPOST | ONLCR;
       t.c_cflag |= CSTOPB | CRTSCTS | HUPCL;
       t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
       t.c_cc[VINTR] = 0x02;
       t.c_cc[VSTART] = 0;
       t.c_cc[VSTOP] = 0;
       cfsetispeed(&t, B1200);
       cfsetospeed(&t, B19200);
     }},
};

// Every field, so that a failure names the one that differs.
void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_line, after.c_line);
  for (size_t i = 0; i < NCCS; ++i) EXPECT_EQ(before.c_cc[i], after.c_cc[i]) << "c_cc[" << i << "]";
  EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after));
  EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
}

// What the device detection does with a port whose peer never answers: open it, set the
// line as the serial class does, send "*VER", read nothing.
void ProbeWithoutAnswer(HANDLE h) {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  GetCommState(h, &dcb);
  dcb.BaudRate = 57600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  EXPECT_TRUE(SetCommState(h, &dcb)) << GetLastError();
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 10, 1000};
  SetCommTimeouts(h, &timeouts);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "*VER", 4, &written, NULL));
  char reply[16];
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, reply, sizeof reply, &read, NULL));
  EXPECT_EQ(0u, read);
}

class LineGivenBackTest : public ::testing::TestWithParam<GivenBackCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    termios left = pty.SlaveSettings();
    GetParam().leave(left);
    ASSERT_TRUE(pty.SetSlaveSettings(left));
    before = pty.SlaveSettings();
  }
  qytest::PtyPair pty;
  termios before{};
};

// Nothing the probe set outlives it, and what it sent is not cut off.
TEST_P(LineGivenBackTest, WithTheSettingsItHadWhenOpened) {
  HANDLE h = qytest::OpenComm(pty.SlaveName());
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ProbeWithoutAnswer(h);
  EXPECT_TRUE(CloseHandle(h));
  ExpectSameSettings(before, pty.SlaveSettings());
  EXPECT_EQ("*VER", pty.DeviceRead(4));
}

// The system closes every handle when the process ends: a line that the program leaves
// open (an update that failed ends so) is given back then too.
TEST_P(LineGivenBackTest, WhenTheProcessEndsWithItOpen) {
  const qytest::ProcessResult child = qytest::RunThisTest(
      "LineGivenBack.DISABLED_ProbeAndEnd", {{"QY_TEST_PORT", pty.SlaveName()}});
  ASSERT_EQ(0, child.exitCode) << child.out << child.err;
  ASSERT_EQ("probed\n", child.events);
  ExpectSameSettings(before, pty.SlaveSettings());
  EXPECT_EQ("*VER", pty.DeviceRead(4));
}

INSTANTIATE_TEST_SUITE_P(Lines, LineGivenBackTest, ::testing::ValuesIn(kGivenBackCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The system closes the handles of a process ended from outside too (Ctrl-C, kill, a
// closed terminal): the line is given back, and the signal still ends the process.
class LineGivenBackAtKillTest : public ::testing::TestWithParam<int> {};

TEST_P(LineGivenBackAtKillTest, AndTheSignalStillEndsTheProcess) {
  using namespace std::chrono_literals;
  qytest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  const termios before = pty.SlaveSettings();
  char self[4096] = {0};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  qytest::ProcessSpec spec;
  spec.argv = {self, "--gtest_filter=LineGivenBack.DISABLED_ProbeAndEnd", "--gtest_also_run_disabled_tests"};
  spec.env = {{"QY_TEST_PORT", pty.SlaveName()}, {"QY_TEST_AWAIT_SIGNAL", "1"}};
  spec.eventPipe = true;
  spec.limit = 60s;
  qytest::Process child(spec);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitForText(qytest::Process::Stream::kEvents, "probed\n", 30s)) << child.ErrSoFar();
  child.Signal(GetParam());
  const qytest::ProcessResult result = child.Wait(30s);
  EXPECT_EQ(GetParam(), result.signal) << "exit code " << result.exitCode << "\n" << result.out << result.err;
  ExpectSameSettings(before, pty.SlaveSettings());
  EXPECT_EQ("*VER", pty.DeviceRead(4));
}

INSTANTIATE_TEST_SUITE_P(Signals, LineGivenBackAtKillTest, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace

// Run in a process of its own: probes QY_TEST_PORT and leaves it open, then ends with
// exit(0) (WhenTheProcessEndsWithItOpen) or, with QY_TEST_AWAIT_SIGNAL set, waits for the
// signal that ends it (AndTheSignalStillEndsTheProcess).
TEST(LineGivenBack, DISABLED_ProbeAndEnd) {
  const char* port = std::getenv("QY_TEST_PORT");
  ASSERT_NE(nullptr, port);
  const bool awaitSignal = std::getenv("QY_TEST_AWAIT_SIGNAL") != nullptr;
  if (awaitSignal) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default effect writes none here
  }
  HANDLE h = qytest::OpenComm(port);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ProbeWithoutAnswer(h);
  if (HasFailure()) return;
  qytest::ChildChannel(3).Send("probed");
  if (!awaitSignal) std::exit(0);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  FAIL() << "no signal came";
}

TEST(CommSettingsHandleTest, NonPortHandlesAreRefused) {
  DCB dcb{};
  COMMTIMEOUTS t{};
  HANDLE notOpen = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FF0));
  EXPECT_FALSE(GetCommState(notOpen, &dcb));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(SetCommState(INVALID_HANDLE_VALUE, &dcb));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(GetCommTimeouts(notOpen, &t));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(SetCommTimeouts(notOpen, &t));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}
