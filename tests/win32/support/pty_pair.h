// Test support: a pseudo-terminal whose master end plays the device, and processes that
// hold a port the way another program or a session would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qytest {

class Process;

// A pseudo-terminal pair. The slave is what the code under test opens (by its absolute
// path); the fixture keeps a second slave descriptor of its own, opened first, to look at
// the line settings and the input queue without taking any bytes.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return m_master >= 0 && m_monitor >= 0; }
  const std::string& SlaveName() const { return m_slaveName; }

  // The device side: bytes that the host will read, and bytes that the host wrote.
  bool DeviceWrite(std::string_view bytes);
  // Reads exactly count bytes from the master, waiting up to five seconds for them.
  std::string DeviceRead(size_t count);
  // Whatever the host has written by now, without waiting.
  std::string DeviceReadAvailable();

  // Waits (up to five seconds) until the slave's input queue holds at least count bytes.
  bool WaitForHostInput(size_t count);
  size_t HostInputQueued() const;
  termios SlaveSettings() const;
  // Sets the line as another program would have left it.
  bool SetSlaveSettings(const termios& settings);

  // The two ways a line goes. HangUp is what the kernel does when a USB adapter is pulled
  // out (TIOCVHANGUP, which needs CAP_SYS_ADMIN: see CanHangUp); CloseDevice closes the
  // master, and the kernel then hangs the slave up as well.
  static bool CanHangUp();
  bool HangUp();
  void CloseDevice();

 private:
  int m_master = -1;
  int m_monitor = -1;
  std::string m_slaveName;
};

// A child process that opens a device and holds it as another program would: exclusively
// (flock) until the holder is destroyed.
class ForeignHolder {
 public:
  explicit ForeignHolder(const std::string& path);
  ~ForeignHolder();
  ForeignHolder(const ForeignHolder&) = delete;
  ForeignHolder& operator=(const ForeignHolder&) = delete;

  bool Holding() const { return m_holding; }

 private:
  std::unique_ptr<Process> m_child;  // goes when its standard input ends
  bool m_holding = false;
};

// A child process that leads a session of its own whose controlling terminal is the
// device, as a shell or a getty holds its terminal, until the leader is destroyed.
class SessionLeader {
 public:
  explicit SessionLeader(const std::string& path);
  ~SessionLeader();
  SessionLeader(const SessionLeader&) = delete;
  SessionLeader& operator=(const SessionLeader&) = delete;

  bool Leading() const { return m_leading; }

 private:
  std::unique_ptr<Process> m_child;  // goes when its standard input ends
  bool m_leading = false;
};

// Sets an environment variable (or unsets it, for a null value) and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  bool m_had = false;
  std::string m_old;
};

}  // namespace qytest
