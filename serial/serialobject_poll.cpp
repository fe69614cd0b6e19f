// lirn::SerialObject: the polling thread.
#include <cstdio>

#include "serialobject.h"

namespace lirn {

void SerialObject::StartListening() {
  // One polling thread at a time: an earlier one is let finish its pass and end first.
  if (m_hThread != NULL) {
    m_bListen = 0;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  m_bListen = 1;
  m_hThread = CreateThread(NULL, 0, ListenThread, this, 0, NULL);
}

void SerialObject::StopListening() { m_bListen = 0; }

DWORD WINAPI SerialObject::ListenThread(LPVOID lpParam) {
  SerialObject* pThis = static_cast<SerialObject*>(lpParam);
  std::printf("Thread inside %d \n", static_cast<int>(GetCurrentThreadId()));
  std::fflush(stdout);
  while (pThis->BeginPollPass()) {
    pThis->Receive(100);
    Pause(pThis->m_nPollDelay);
    pThis->EndPollPass();
  }
  return 0;
}

// Tests the loop's conditions and, when they hold, marks a pass as under way, in one step
// with respect to Close.
bool SerialObject::BeginPollPass() {
  std::lock_guard<std::mutex> lock(m_csLink);
  if (!IsOpen() || !m_bListen) return false;
  m_bPassRunning = true;
  return true;
}

void SerialObject::EndPollPass() {
  std::lock_guard<std::mutex> lock(m_csLink);
  m_bPassRunning = false;
  m_cvPass.notify_all();
}

}  // namespace lirn
