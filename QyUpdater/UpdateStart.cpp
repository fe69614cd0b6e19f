// The update up to the erase, on the user-interface thread: find the one device, open
// its port, compare firmware numbers, erase, then hand the port to the worker.
#include "QyUpdaterDlg.h"

#include <system_error>
#include <vector>

#include <qymfc/interruptions.h>

#include "QyProtocol.h"

namespace {
const int kBaudRate = 57600;

// Why a file is refused, on which line when the reader named one.
const struct
{
	int nRefusal;
	const char* szFormat;  // takes the line
} kLineRefusals[] = {
	{PrgFileUpdater::kRefusedNotFirmwareText, "The firmware file cannot be used: line %d is not firmware text"},
	{PrgFileUpdater::kRefusedUtf16, "The firmware file cannot be used: line %d is UTF-16 (Unicode) text"},
	{PrgFileUpdater::kRefusedLowAddress, "The firmware file cannot be used: line %d has an address of 0xFF or below"},
	{PrgFileUpdater::kRefusedAddressNotNumber, "The firmware file cannot be used: line %d has an address that is not one hexadecimal number"},
	{PrgFileUpdater::kRefusedLongLine, "The firmware file cannot be used: line %d is longer than a firmware line can be"},
	{PrgFileUpdater::kRefusedBeyondMemory, "The firmware file cannot be used: line %d puts data beyond the device's memory"},
};

CString UnusableFileMessage(const PrgFileUpdater& prgFile)
{
	int nLine = 0;
	int nError = 0;
	const int nRefusal = prgFile.GetRefusal(&nLine, &nError);
	CString szMessage;
	if (nRefusal == PrgFileUpdater::kRefusedUnreadable)
	{
		szMessage.Format("The firmware file cannot be used: it cannot be read (%s)",
			std::generic_category().message(nError).c_str());
		return szMessage;
	}
	for (const auto& refusal : kLineRefusals)
	{
		if (refusal.nRefusal == nRefusal)
		{
			szMessage.Format(refusal.szFormat, nLine);
			return szMessage;
		}
	}
	szMessage = "The firmware file cannot be used: it holds no data to write";
	return szMessage;
}
}  // namespace

void CQyUpdaterDlg::StartUpdate()
{
	// A file that could not be read, one the reader refused, or one that sets no byte,
	// leaves nothing to write: never erase the device for it.
	if (!m_bImageUsable)
	{
		AfxMessageBox(UnusableFileMessage(m_prgFile), MB_OK);
		// Forget the file, so that the next press asks for another one.
		m_strFile.Empty();
		m_bFileHasNumber = 0;
		m_btnStart.EnableWindow(TRUE);
		return;
	}

	if (DetectDevice() && OpenDevicePort() && CheckFirmwareNumber() && EraseFlash())
	{
		// Only a thread that was made writes the pages; without one the update did not happen.
		m_bWorkerStarted =
			AfxBeginThread(UpdateThreadProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr) != nullptr;
		return;
	}
	// A nested attempt (after a declined mismatch) may have started the worker already.
	if (!m_bWorkerStarted)
		m_btnStart.EnableWindow(TRUE);
}

int CQyUpdaterDlg::DetectDevice()
{
	std::vector<std::string> liste;
	ListComPorts(liste);

	int nFound = 0;
	for (const std::string& szPort : liste)
	{
		if (!Open(szPort, kBaudRate))
			continue;
		std::string szReply;
		SendCommand("*VER", "", qy::kModePaced);
		ReadReply(szReply, qy::kVerDelay);
		if (qy::HasFamilyWord(szReply))
		{
			++nFound;
			m_szDevicePort = szPort;
		}
		Close();
	}

	if (nFound == 0)
	{
		AfxMessageBox("No Device found", MB_OK);
		SetStatus("");
		return 0;
	}
	if (nFound > 1)
	{
		AfxMessageBox("Multibple Devices found! Only one device must be connected", MB_OK);
		SetStatus("");
		return 0;
	}
	CString szMessage;
	szMessage.Format("Device found at %s...", m_szDevicePort.c_str());
	const std::string sMessage(szMessage.GetString());
	SetStatus(sMessage);
	return 1;
}

int CQyUpdaterDlg::OpenDevicePort()
{
	if (Open(m_szDevicePort, kBaudRate))
		return 1;
	AfxMessageBox("Port not open", MB_OK);
	return 0;
}

void CQyUpdaterDlg::QueryFirmwareNumber()
{
	std::string szReply;
	SendCommand("*GFW", "", qy::kModePaced);
	ReadReply(szReply, qy::kGfwDelay);

	const bool bUnsupported = qy::IsFirmwareQueryUnsupported(szReply);
	m_bDeviceHasNumber = (!bUnsupported && qy::HasFirmwareNumber(szReply)) ? 1 : 0;
	if (bUnsupported)
		m_bFirmwareMatch = 0;
	else
		m_bFirmwareMatch = (m_bFileHasNumber == m_bDeviceHasNumber) ? 1 : 0;
}

int CQyUpdaterDlg::CheckFirmwareNumber()
{
	QueryFirmwareNumber();
	if (m_bAutoStart)
		return 1;
	if (m_bFirmwareMatch)
		return 1;

	if (AfxMessageBox("The firmware number does not match the detected hardware.\r\nDo you want to proceed anyway?",
					  MB_YESNO) != IDNO)
		return 1;

	SetStatus("");
	Close();
	m_strFile.Empty();
	m_bFileHasNumber = 0;
	OnStartUpdateClicked();
	return 0;
}

int CQyUpdaterDlg::EraseFlash()
{
	// A run cut short from here on may leave the device erased: a closed terminal no
	// longer ends the process, and Ctrl-C, Ctrl-\ and kill only ask the dialog to close,
	// as its close box does, which is refused while the worker runs.
	qymfc::RefuseInterruptions();
	std::string szReply;
	SendCommand("*ERF", " ", qy::kModePaced);
	ReadReply(szReply, qy::kErfDelay);
	if (qy::IsAck(szReply))
		return 1;
	AfxMessageBox("1 - NO ACK recevied", MB_OK);
	Close();
	return 0;
}
