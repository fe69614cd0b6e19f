// The read-back worker: read blocks back from the device, report every one that
// differs from the image, and commit only when none did.
#include "QyUpdaterDlg.h"

#include <cstdlib>

#include "QyProtocol.h"

namespace {
const int kFirstBlock = 128;
const int kBlockStride = 512;
const int kBarRange = 1000;
const int kExitFailure = 1;
}  // namespace

UINT CQyUpdaterDlg::ValidateThreadProc(LPVOID pParam)
{
	CQyUpdaterDlg* pDlg = static_cast<CQyUpdaterDlg*>(pParam);

	pDlg->SetStatus("Start validate...");
	pDlg->m_progress.SetRange(0, kBarRange);
	pDlg->m_progress.SetPos(0);

	int nDiffering = 0;
	for (int nStart = kFirstBlock; nStart < qy::kImageSize; nStart += kBlockStride)
	{
		if (pDlg->m_prgFile.IsBlank(nStart, qy::kPageSize))
			continue;

		CString szCommand;
		szCommand.Format("%.6X", static_cast<unsigned>(nStart));
		std::string szReply;
		pDlg->SendCommand("*RDP", std::string(szCommand.GetString()), qy::kModePaced);
		pDlg->ReadReply(szReply, qy::kRdpDelay);

		std::string szControl;
		pDlg->m_prgFile.DumpRows(szControl, nStart, qy::kPageSize);

		const std::string _szReply = qy::StripChars(szReply, "\r\n ");
		const std::string _szControl = qy::StripChars(szControl, "\r\n ,") + "ACK";
		if (_szControl != _szReply)
		{
			++nDiffering;
			CString szMessage;
			szMessage.Format("Error Memory block: %.6X", static_cast<unsigned>(nStart));
			AfxMessageBox(szMessage, MB_OK);
		}
		pDlg->m_progress.SetPos(static_cast<int>(static_cast<double>(kBarRange) * nStart / qy::kImageSize));
	}
	pDlg->m_progress.SetPos(kBarRange);

	// Committing firmware known to differ from the image would report success for it.
	if (nDiffering)
	{
		AfxMessageBox("There was a problem with the update", MB_OK);
		exit(kExitFailure);
	}
	pDlg->CommitUpdate();
	return 0;
}
