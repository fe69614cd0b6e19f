// lirn::SerialObject: one serial port of the device link.
// Lists the COM ports of the registry, opens one at a baud rate with the line settings and
// time-outs of the device protocol, sends commands paced byte by byte, reads whatever has
// arrived after a fixed delay, and can poll the port on a thread of its own.
// Operations that can fail give 1 for success and 0 for failure; the text of the last
// failure stays in m_szError until TakeError takes it.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace lirn {

class SerialObject {
 public:
  SerialObject();
  SerialObject(const std::string& szPort, int nBaudRate);
  // Stops a polling thread and waits for it to end; an open port stays open.
  ~SerialObject();
  SerialObject(const SerialObject&) = delete;
  SerialObject& operator=(const SerialObject&) = delete;

  // Port and state (serialobject.cpp)
  static void ListComPorts(std::vector<std::string>& ports);
  int Open(const std::string& szPort, int nBaudRate);
  int OpenPort();
  int Close();
  int IsOpen() const;
  HANDLE GetHandle() const;
  void SetPort(const std::string& szPort, int nBaudRate);
  std::string TakeError();
  int TakeError(std::string& szError);

  // Commands and replies (serialobject_io.cpp)
  int SendCommand(const std::string& szCommand, const std::string& szArgument, int nMode);
  int WriteString(const std::string& szText);
  int ReadReply(std::string& szReply, int nDelay);

  // Further transfers (serialobject_transfer.cpp)
  int SendLine(const std::string& szLine, int nMode, int nPause);
  int WaitReply(std::string& szReply, int nDelay, const std::string& szExpected, int nTries);
  int WaitReceive(int nDelay, const std::string& szExpected, int nTries);
  int Receive(int nDelay);
  int TakeRx(std::string& szOut, int bClear);
  BOOL ReadRaw(LPVOID lpBuffer, DWORD dwToRead, LPDWORD lpdwRead, LPOVERLAPPED lpOverlapped);

  // Polling thread (serialobject_poll.cpp)
  void StartListening();
  void StopListening();
  static DWORD WINAPI ListenThread(LPVOID lpParam);

 protected:
  static constexpr int kBufferSize = 2048;

  HANDLE m_hComm;
  DCB m_dcb;
  HANDLE m_hThread;
  std::atomic<int> m_bListen;
  std::string m_szPort;
  int m_nBaudRate;
  std::string m_szError;
  std::string m_szRx;
  char m_szBuffer[kBufferSize];
  int m_nPollDelay;

 private:
  static void Pause(int nMilliseconds);
  int WriteBytesPaced(const std::string& szBytes);
  // Under m_csLink: one read into the cleared buffer, and the text of what it received.
  DWORD ReadIntoBuffer();
  std::string BufferText(DWORD dwRead) const;
  bool BeginPollPass();
  void EndPollPass();

  // Keeps the polling thread and the owner apart: m_hComm changes, m_szBuffer and m_szRx
  // are only touched under m_csLink, and Close waits on m_cvPass until no polling pass
  // is under way before it closes the handle.
  mutable std::mutex m_csLink;
  std::condition_variable m_cvPass;
  bool m_bPassRunning;
};

}  // namespace lirn
