// Line settings of a terminal device: DCB <-> termios and the modem lines.
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <win32/errors.h>

#include "deadline.h"
#include "last_error.h"
#include "tty_device.h"

namespace qywin32 {
namespace {

struct Speed {
  DWORD baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    // clang-format off
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
    // clang-format on
};

bool SpeedCode(DWORD baud, speed_t& code) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) {
      code = s.code;
      return true;
    }
  }
  return false;
}

DWORD BaudOf(speed_t code) {
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.baud;
  }
  return 0;
}

constexpr tcflag_t kCflagBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr tcflag_t kIflagBits = IXON | IXOFF | INPCK;

tcflag_t SizeBits(BYTE byteSize) {
  switch (byteSize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

BYTE ByteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

tcflag_t ParityBits(BYTE parity) {
  switch (parity) {
    case ODDPARITY:
      return PARENB | PARODD;
    case EVENPARITY:
      return PARENB;
    case MARKPARITY:
      return PARENB | CMSPAR | PARODD;
    case SPACEPARITY:
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

BYTE ParityOf(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return NOPARITY;
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

void SetModemLine(int fd, int line, bool on) {
  // A device without modem lines (a pseudo-terminal) refuses; the settings still hold.
  ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// A character takes at most 12 bits on the line: start, 8 data, parity, 2 stop bits.
constexpr uint64_t kMostBitsPerByte = 12;
// Beyond the time the queued bytes take: a line that has not sent them by then is held up
// by flow control, and may keep them for ever.
constexpr uint64_t kDrainSlackMs = 1000;
constexpr uint64_t kDrainStepMs = 2;

// Waits until the bytes written have left the output queue, as long as they take at the
// line's speed and the slack after it; whether they have.
bool WaitForOutputQueue(int fd, const termios& line) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return false;
  const uint64_t baud = BaudOf(::cfgetospeed(&line));
  const uint64_t sendingMs =
      baud == 0 ? 0 : static_cast<uint64_t>(queued) * kMostBitsPerByte * 1000 / baud;
  const Deadline deadline = Deadline::AfterMs(sendingMs + kDrainSlackMs);
  while (queued > 0) {
    if (deadline.Passed()) return false;
    Deadline::AfterMs(kDrainStepMs).SleepUntil();
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return false;
  }
  return true;
}

}  // namespace

// Only the settings are given back. The modem lines are the driver's: it raises DTR and RTS
// when the line opens and drops them at the last close when HUPCL (among the settings given
// back) says so.
void TtyDevice::RestoreOpenedSettings() {
  termios now{};
  if (::tcgetattr(m_fd, &now) != 0 || SameSettings(now, m_opened)) return;  // gone, or unchanged
  // The last bytes written (a commit) leave at the speed they were written for. TCSADRAIN
  // waits without a time-out: it is left only the character in the transmitter to wait for.
  const int when = WaitForOutputQueue(m_fd, now) ? TCSADRAIN : TCSANOW;
  RetryOnEintr([&] { return ::tcsetattr(m_fd, when, &m_opened); });
}

BOOL TtyDevice::GetState(DCB& dcb) {
  termios t{};
  if (::tcgetattr(m_fd, &t) != 0) return FailLineWithErrno();
  std::lock_guard<std::mutex> lock(m_settingsLock);
  dcb = m_lastSet;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = BaudOf(::cfgetospeed(&t));
  dcb.fBinary = 1;
  dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
  dcb.ByteSize = ByteSizeOf(t.c_cflag);
  dcb.Parity = ParityOf(t.c_cflag);
  dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  // A line left with its start and stop characters undefined (both 0) or alike holds no
  // pair that SetCommState would take: the pair last set stands for them, so that settings
  // read, changed and written back are applied.
  if (t.c_cc[VSTART] != t.c_cc[VSTOP]) {
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  }
  const bool hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
  dcb.fOutxCtsFlow = hardwareFlow ? 1 : 0;
  if (hardwareFlow) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  int lines = 0;
  if (::ioctl(m_fd, TIOCMGET, &lines) == 0) {
    dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (!hardwareFlow) {
      dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
  } else if (!hardwareFlow && dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  }
  return TRUE;
}

BOOL TtyDevice::SetState(const DCB& dcb) {
  speed_t speed = B0;
  if (!SpeedCode(dcb.BaudRate, speed)) return Fail(ERROR_INVALID_PARAMETER);

  termios t{};
  if (::tcgetattr(m_fd, &t) != 0) return FailLineWithErrno();
  // Raw 8-bit transfer: no line editing, echo, signals, or translation either way.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | kIflagBits);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~kCflagBits;
  t.c_cflag |= CREAD | CLOCAL | SizeBits(dcb.ByteSize) | ParityBits(dcb.Parity);
  if (dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  if (dcb.fParity) t.c_iflag |= INPCK;
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  t.c_cc[VMIN] = 0;  // reads never block in the driver; ReadFile does the waiting
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (RetryOnEintr([&] { return ::tcsetattr(m_fd, TCSANOW, &t); }) != 0) {
    return FailLineWithErrno();
  }

  // tcsetattr succeeds when any part was taken; what the driver refused shows on reading back.
  termios back{};
  if (::tcgetattr(m_fd, &back) != 0) return FailLineWithErrno();
  if (::cfgetospeed(&back) != speed || (back.c_cflag & kCflagBits) != (t.c_cflag & kCflagBits) ||
      (back.c_iflag & kIflagBits) != (t.c_iflag & kIflagBits)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  if (dcb.fDtrControl == DTR_CONTROL_ENABLE) SetModemLine(m_fd, TIOCM_DTR, true);
  if (dcb.fDtrControl == DTR_CONTROL_DISABLE) SetModemLine(m_fd, TIOCM_DTR, false);
  if (dcb.fRtsControl == RTS_CONTROL_ENABLE) SetModemLine(m_fd, TIOCM_RTS, true);
  if (dcb.fRtsControl == RTS_CONTROL_DISABLE) SetModemLine(m_fd, TIOCM_RTS, false);

  std::lock_guard<std::mutex> lock(m_settingsLock);
  m_lastSet = dcb;
  return TRUE;
}

}  // namespace qywin32
