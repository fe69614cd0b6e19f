// Test support: the line the device speaks, as the serial class must leave a terminal
// whatever it found there.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

namespace qytest {

// 57600 8N1, raw both ways, no flow control, and reads that never wait in the terminal
// itself (the class waits by its own time-outs).
inline void ExpectTheDeviceLine(const termios& t) {
  EXPECT_EQ(static_cast<speed_t>(B57600), cfgetospeed(&t));
  EXPECT_EQ(static_cast<speed_t>(B57600), cfgetispeed(&t));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
  EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | INPCK | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0, t.c_cc[VMIN]);
  EXPECT_EQ(0, t.c_cc[VTIME]);
}

}  // namespace qytest
