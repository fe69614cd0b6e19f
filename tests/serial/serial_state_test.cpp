// Construction, opening on a fake port, closing, and the failure texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "serial_probe.h"

namespace {

using qytest::FakeLinkTest;
using qytest::SerialProbe;

// A default object holds no handle and no listener thread, so IsOpen reports 0, and its DCB stays
// all zero, length and rate included, until a port is opened.
TEST(SerialStateTest, DefaultConstructionLeavesAClosedPortAt115200) {
  SerialProbe link;
  EXPECT_EQ(0, link.IsOpen());
  EXPECT_EQ(INVALID_HANDLE_VALUE, link.GetHandle());
  EXPECT_EQ(nullptr, link.m_hThread);
  EXPECT_EQ(0, link.m_bListen.load());
  EXPECT_EQ("", link.m_szPort);
  EXPECT_EQ(115200, link.m_nBaudRate);
  EXPECT_EQ(100, link.m_nPollDelay);
  // all_of walks the whole receive buffer, so a single stray nonzero byte anywhere fails the test,
  // not just a nonzero first byte.
  EXPECT_TRUE(std::all_of(std::begin(link.m_szBuffer), std::end(link.m_szBuffer),
                          [](char c) { return c == 0; }));
  EXPECT_EQ(0u, link.m_dcb.DCBlength);
  EXPECT_EQ(0u, link.m_dcb.BaudRate);
}

// The two-argument constructor only stores the name and rate: the fake's open count stays 0 until
// OpenPort, which opens once and writes 57600 into the DCB.
TEST(SerialStateTest, ConstructionWithPortOpensNothingUntilOpenPort) {
  qyfake::FakePort port;
  // Registering binds the name the object will open to this fake; UnregisterAllFakePorts at the
  // end clears it so later tests start with no ports registered.
  qyfake::RegisterFakePort("COM3", port);
  SerialProbe link("COM3", 57600);
  EXPECT_EQ("COM3", link.m_szPort);
  EXPECT_EQ(57600, link.m_nBaudRate);
  EXPECT_EQ(0, link.IsOpen());
  EXPECT_EQ(0, port.OpenCount());
  EXPECT_EQ(1, link.OpenPort());
  EXPECT_EQ(1, port.OpenCount());
  EXPECT_EQ(57600u, link.m_dcb.BaudRate);
  link.Close();
  qyfake::UnregisterAllFakePorts();
}

TEST(SerialStateTest, PortFromCom10UpOpensThroughTheDevicePrefix) {
  qyfake::FakePort port;
  qyfake::RegisterFakePort("COM12", port);  // reached only as \\.\COM12
  SerialProbe link;
  EXPECT_EQ(1, link.Open("COM12", 57600));
  EXPECT_TRUE(port.IsOpen());
  link.Close();
  qyfake::UnregisterAllFakePorts();
}

// The fixture starts with the link already open at 57600 on its fake port, so these checks see the
// DCB exactly as the open wrote it: 8 data bits, no parity, one stop bit, DTR and RTS enabled, and
// no hardware or software flow control.
TEST_F(FakeLinkTest, OpenAppliesTheLineSettingsAndKeepsTheRest) {
  EXPECT_EQ(1, link.IsOpen());
  EXPECT_EQ(link.m_hComm, link.GetHandle());
  const DCB& d = link.m_dcb;
  EXPECT_EQ(28u, d.DCBlength);
  EXPECT_EQ(57600u, d.BaudRate);
  EXPECT_EQ(8, d.ByteSize);
  EXPECT_EQ(NOPARITY, d.Parity);
  EXPECT_EQ(ONESTOPBIT, d.StopBits);
  EXPECT_EQ(1u, d.fBinary);
  EXPECT_EQ(0u, d.fParity);
  EXPECT_EQ(0u, d.fOutxCtsFlow);
  EXPECT_EQ(0u, d.fOutxDsrFlow);
  EXPECT_EQ(static_cast<DWORD>(DTR_CONTROL_ENABLE), d.fDtrControl);
  EXPECT_EQ(0u, d.fDsrSensitivity);
  EXPECT_EQ(1u, d.fTXContinueOnXoff);
  EXPECT_EQ(0u, d.fOutX);
  EXPECT_EQ(0u, d.fInX);
  EXPECT_EQ(0u, d.fErrorChar);
  EXPECT_EQ(0u, d.fNull);
  EXPECT_EQ(static_cast<DWORD>(RTS_CONTROL_ENABLE), d.fRtsControl);
  EXPECT_EQ(0u, d.fAbortOnError);
  // Fields outside the table keep what the port reported.
  EXPECT_EQ(2048, d.XonLim);
  EXPECT_EQ(512, d.XoffLim);
  EXPECT_EQ(0x11, d.XonChar);
  EXPECT_EQ(0x13, d.XoffChar);

  // Reading the state back from the handle and comparing every byte shows that the cached m_dcb
  // matches what the port holds, with no field left out of step.
  DCB applied{};
  ASSERT_TRUE(GetCommState(link.GetHandle(), &applied));
  EXPECT_EQ(0, std::memcmp(&applied, &link.m_dcb, sizeof(DCB)));
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(link.GetHandle(), &t));
  // A ReadIntervalTimeout of MAXDWORD with both read totals at zero makes Win32 reads return at
  // once with whatever is queued; writes get 10 ms per byte plus 1000 ms, so a 100-byte write may
  // take up to 10*100+1000 = 2000 ms.
  EXPECT_EQ(0xFFFFFFFFu, t.ReadIntervalTimeout);
  EXPECT_EQ(0u, t.ReadTotalTimeoutMultiplier);
  EXPECT_EQ(0u, t.ReadTotalTimeoutConstant);
  EXPECT_EQ(10u, t.WriteTotalTimeoutMultiplier);
  EXPECT_EQ(1000u, t.WriteTotalTimeoutConstant);
}

// Close returns 1 even on an already closed object and keeps the port name, so OpenPort can reopen
// the same port and the fake counts two opens.
TEST_F(FakeLinkTest, CloseReleasesThePortAndCanBeRepeated) {
  EXPECT_EQ(1, link.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(0, link.IsOpen());
  EXPECT_EQ(INVALID_HANDLE_VALUE, link.GetHandle());
  EXPECT_EQ(1, link.Close());
  EXPECT_EQ(0, link.IsOpen());
  EXPECT_EQ("COM7", link.m_szPort);  // kept for the next OpenPort
  EXPECT_EQ(1, link.OpenPort());
  EXPECT_EQ(2, port.OpenCount());
}

// A second Open on an open object returns 0 with "Port already open", yet it still overwrites the
// stored name and rate; the first handle stays in use and writes still reach the first port.
TEST_F(FakeLinkTest, OpenOnAnOpenObjectKeepsTheFirstPort) {
  qyfake::FakePort other;
  qyfake::RegisterFakePort("COM8", other);
  HANDLE first = link.GetHandle();
  EXPECT_EQ(0, link.Open("COM8", 9600));
  EXPECT_EQ("Port already open", link.m_szError);
  EXPECT_EQ("COM8", link.m_szPort);
  EXPECT_EQ(9600, link.m_nBaudRate);
  EXPECT_EQ(first, link.GetHandle());
  EXPECT_EQ(0, other.OpenCount());
  EXPECT_EQ(1, link.WriteString("still here"));
  EXPECT_EQ("still here", port.Written());
}

// SetPort only stores the new name and rate: the open handle still reports 57600, not 300.
TEST_F(FakeLinkTest, SetPortLeavesTheOpenPortOnItsSettings) {
  link.SetPort("COM9", 300);
  EXPECT_EQ("COM9", link.m_szPort);
  EXPECT_EQ(300, link.m_nBaudRate);
  EXPECT_EQ(1, link.IsOpen());
  DCB applied{};
  ASSERT_TRUE(GetCommState(link.GetHandle(), &applied));
  EXPECT_EQ(57600u, applied.BaudRate);
}

// A refused open prints its message to stdout and leaves the object closed with no handle.
TEST(SerialErrorTest, RefusedOpenLeavesItsTextUntilTaken) {
  qyfake::FakePort port;
  qyfake::RegisterFakePort("COM4", port);
  port.SetRefuseOpen(true);
  SerialProbe link;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, link.Open("COM4", 57600));
  EXPECT_EQ("Error 5 opening port COM4: Access is denied.\r\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, link.IsOpen());
  EXPECT_EQ(INVALID_HANDLE_VALUE, link.GetHandle());

  // A later success does not clear the text.
  port.SetRefuseOpen(false);
  // The stored error text is "Port not open", not the printed message, and a later successful Open
  // leaves it in place; TakeError returns the text and clears it, so a second call gives "".
  EXPECT_EQ(1, link.Open("COM4", 57600));
  EXPECT_EQ("Port not open", link.TakeError());
  EXPECT_EQ("", link.TakeError());

  std::string text = "old text";
  // The overload that fills a caller's string returns 1 even when no text is stored, and
  // overwrites "old text" with "".
  EXPECT_EQ(1, link.TakeError(text));
  EXPECT_EQ("", text);
  link.m_szError = "Port already open";
  EXPECT_EQ(1, link.TakeError(text));
  EXPECT_EQ("Port already open", text);
  EXPECT_EQ("", link.m_szError);
  link.Close();
  qyfake::UnregisterAllFakePorts();
}

}  // namespace
