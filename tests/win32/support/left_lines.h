// How another program may have left a serial line before the updater opens it: the
// settings it leaves, a case each, for the tests that open such a line.
#pragma once

#include <termios.h>

#include <ostream>

namespace qytest {

struct LeftLine {
  const char* what;
  void (*leave)(termios&);
};

inline void PrintTo(const LeftLine& line, std::ostream* os) { *os << line.what; }

inline const LeftLine kLeftLines[] = {
    // stty 9600 icanon echo start undef stop undef, as a terminal program leaves it.
    {"CanonicalEcho9600WithoutStartStop",
     [](termios& t) {
       cfsetispeed(&t, B9600);
       cfsetospeed(&t, B9600);
       t.c_iflag |= ICRNL | IXON;
       t.c_oflag |= OPOST | ONLCR;
       t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
       t.c_cc[VSTART] = 0;
       t.c_cc[VSTOP] = 0;
       t.c_cc[VMIN] = 1;
     }},
    // A program that cleared the settings before it set its own.
    {"Zeroed", [](termios& t) { t = termios{}; }},
};

}  // namespace qytest
