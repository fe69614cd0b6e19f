// A pseudo-terminal whose slave side plays the device's serial port. The program keeps a
// descriptor of the slave open itself, so the master never sees a hang-up while the
// updater opens and closes the slave, and the raw settings stay between its opens.
#pragma once

#include <string>

namespace qysim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool Open(std::string& error);  // master non-blocking, slave raw at 57600 baud
  void Close();                   // the updater's side then reads and writes fail

  int Master() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace qysim
