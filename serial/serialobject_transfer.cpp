// lirn::SerialObject: lines in pieces, waiting reads, and plain reads.
#include "serialobject.h"

namespace lirn {

int SerialObject::SendLine(const std::string& szLine, int nMode, int nPause) {
  switch (nMode) {
    case 0: {
      int nResult = 0;
      for (size_t nPos = 0; nPos < szLine.size(); nPos += 2) {
        nResult |= WriteString(szLine.substr(nPos, 2));
        Pause(nPause);
      }
      return nResult;
    }
    case 1:
      return szLine.empty() ? 0 : WriteString(szLine);
    default:
      m_szError = "SendLine error: Mode not supported";
      return 0;
  }
}

// Gathers the chunks in the reply and searches all of it, so a text split over two
// reads is found.
int SerialObject::WaitReply(std::string& szReply, int nDelay, const std::string& szExpected,
                            int nTries) {
  Pause(nDelay);
  szReply.clear();
  for (int nTry = 0; nTry < nTries; ++nTry) {
    std::string szChunk;
    if (ReadReply(szChunk, 1)) szReply += szChunk;
    if (szReply.find(szExpected) != std::string::npos) return 1;
  }
  return 0;
}

// Gathers the chunks in m_szRx but searches each chunk alone.
int SerialObject::WaitReceive(int nDelay, const std::string& szExpected, int nTries) {
  Pause(nDelay);
  std::string szGathered;
  for (int nTry = 0; nTry < nTries; ++nTry) {
    std::string szChunk;
    if (ReadReply(szChunk, 1)) {
      szGathered += szChunk;
      std::lock_guard<std::mutex> lock(m_csLink);
      m_szRx = szGathered;
    }
    if (szChunk.find(szExpected) != std::string::npos) return 1;
  }
  return 0;
}

int SerialObject::Receive(int nDelay) {
  Pause(nDelay);
  std::lock_guard<std::mutex> lock(m_csLink);
  m_szRx.clear();
  const DWORD dwRead = ReadIntoBuffer();
  if (dwRead == 0) return 0;
  m_szRx = BufferText(dwRead);
  return 1;
}

int SerialObject::TakeRx(std::string& szOut, int bClear) {
  std::lock_guard<std::mutex> lock(m_csLink);
  if (m_szRx.empty()) return 0;
  szOut = m_szRx;
  if (bClear) m_szRx.clear();
  return 1;
}

BOOL SerialObject::ReadRaw(LPVOID lpBuffer, DWORD dwToRead, LPDWORD lpdwRead,
                           LPOVERLAPPED lpOverlapped) {
  return ReadFile(m_hComm, lpBuffer, dwToRead, lpdwRead, lpOverlapped);
}

}  // namespace lirn
