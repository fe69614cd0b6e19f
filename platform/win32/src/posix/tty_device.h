// Inside the Win32 layer: a serial port on a terminal device descriptor (termios).
#pragma once

#include <termios.h>

#include <memory>
#include <mutex>
#include <string>

#include "comm_device.h"

namespace qywin32 {

class DeviceSource;

class TtyDevice : public CommDevice {
 public:
  // Opens the device read-write (or as accessFlags say) without making it the controlling
  // terminal, and holds it exclusively: flock(LOCK_EX | LOCK_NB) keeps out every other
  // open by these calls, in this process or another, root included; TIOCEXCL keeps out
  // other programs that are not root. Null with the last error set on failure. Only a
  // terminal device opens: any other path (a file, a folder, a FIFO, /dev/null) is a
  // missing device, ERROR_FILE_NOT_FOUND, as "\\.\NAME" finds only devices on Windows.
  // A terminal that the system console or some session uses (source's process directory
  // tells) is held by another program: ERROR_ACCESS_DENIED, and it is not even opened.
  static std::shared_ptr<TtyDevice> Open(DeviceSource& source, const std::string& path,
                                         int accessFlags);
  // Gives the line back with the settings it had when it was opened.
  ~TtyDevice() override;
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  BOOL Read(BYTE* buffer, DWORD count, DWORD* read, const ReadPlan& plan) override;
  BOOL Write(const BYTE* bytes, DWORD count, DWORD* written, const Deadline& deadline) override;
  BOOL GetState(DCB& dcb) override;  // tty_settings.cpp
  BOOL SetState(const DCB& dcb) override;

 private:
  TtyDevice(int fd, const termios& opened);
  void RestoreOpenedSettings();  // tty_settings.cpp
  static void RestoreOpenLines();

  const int m_fd;
  const termios m_opened;
  std::mutex m_settingsLock;
  DCB m_lastSet = DefaultDcb();  // the fields that termios has no place for come from here
};

}  // namespace qywin32
