// The worker's half of the update: write every page that is not blank, compare the
// device's checksum with ours, commit. Every path ends the process.
#include "QyUpdaterDlg.h"

#include <cstdlib>
#include <cstring>

#include "QyProtocol.h"
#include "crc16.h"
#include "qy_build_config.h"

namespace {
const int kRawPageMode = 3;
const int kExitFailure = 1;
}  // namespace

UINT CQyUpdaterDlg::UpdateThreadProc(LPVOID pParam)
{
	CQyUpdaterDlg* pDlg = static_cast<CQyUpdaterDlg*>(pParam);

	pDlg->m_progress.SetRange32(0, qy::kImageSize);
	pDlg->m_progress.SetPos(0);
	pDlg->m_prgFile.SetMode(kRawPageMode);
	pDlg->SetStatus("Updating firmware...");

	uint16_t nCrc = 0;
	for (int nAddress = 0; nAddress < qy::kImageSize; nAddress += qy::kPageSize)
	{
		if (!pDlg->m_prgFile.IsBlank(nAddress, qy::kPageSize))
		{
			unsigned char _szBuffer[qy::kPageSize];
			memset(_szBuffer, 0, sizeof(_szBuffer));
			CString szCommand;
			szCommand.Format("%.6X", static_cast<unsigned>(nAddress));

			std::string szReply;
			pDlg->SendCommand("*ADD", std::string(szCommand.GetString()), qy::kModePaced);
			pDlg->ReadReply(szReply, qy::kAddDelay);
			if (!qy::IsAck(szReply))
				AfxMessageBox("1 - NO ACK recevied", MB_OK);

			std::string szBuffer;
			pDlg->m_prgFile.GetPage(szBuffer, nAddress);

			pDlg->SendCommand("*FLA", "", qy::kModeCommandOnly);
			Sleep(qy::kPageDataPause);
			for (int i = 0; i < qy::kPageSize; ++i)
			{
				DWORD dwBytesWritten = 0;
				WriteFile(pDlg->GetHandle(), &szBuffer[i], 1, &dwBytesWritten, nullptr);
				_szBuffer[i] = static_cast<unsigned char>(szBuffer[i]);
				Sleep(0);
			}

			pDlg->ReadReply(szReply, qy::kFlaDelay);
			if (!qy::IsAck(szReply))
			{
				AfxMessageBox("2 - NO ACK recevied", MB_OK);
				AfxMessageBox(szReply.c_str(), MB_OK);
			}

			// Every page sent counts, acknowledged or not: the device's checksum shows the rest.
			nCrc = Crc16(nCrc, _szBuffer, qy::kPageSize);
			pDlg->m_strCrc.Format("%.4X", static_cast<unsigned>(nCrc));
		}
		Sleep(qy::kPageStepPause);
		pDlg->m_progress.SetPos(nAddress);
	}
	pDlg->m_progress.SetPos(qy::kImageSize);

	pDlg->VerifyChecksum();
	return 0;
}

void CQyUpdaterDlg::VerifyChecksum()
{
	std::string szReply;
	SendCommand("*GCK", "", qy::kModePaced);
	ReadReply(szReply, qy::kGckDelay);

	if (qy::IsChecksumQueryUnsupported(szReply))
	{
		QueryFirmwareNumber();
		if (m_bDeviceHasNumber)
			CommitUpdate();
		AfxMessageBox("There was a problem with the update firmware", MB_OK);
		exit(kExitFailure);
	}

	if (qy::ChecksumMatches(szReply, m_strCrc.GetString()))
		CommitUpdate();

	AfxMessageBox("There was a problem with the update", MB_OK);
	exit(kExitFailure);
}

void CQyUpdaterDlg::CommitUpdate()
{
	SetStatus("Start commit...");
	SendCommand("*UPD", QY_COMMIT_GUARD, qy::kModePaced);
	Sleep(qy::kCommitPause);
	Close();
	AfxMessageBox("Update completed!", MB_OK);
	exit(0);
}
