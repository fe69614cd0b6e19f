// The main dialog: construction, data exchange, window handlers, file choice, status.
#include "QyUpdaterDlg.h"

#include <cstdlib>

#include "QyProtocol.h"

namespace {
const char kDefaultTitle[] = "QY Updater V1.00.02";
const char kTitlePrefix[] = "QY Updater  ";
}  // namespace

CQyUpdaterDlg::CQyUpdaterDlg(CWnd* pParent)
	: CDialogEx(IDD_QYUPDATER_DIALOG, pParent),
	  m_hIcon(nullptr),
	  m_bFirmwareMatch(0),
	  m_bAutoStart(0),
	  m_bDeviceHasNumber(0),
	  m_bFileHasNumber(0),
	  m_prgFile(0, qy::kImageSize),
	  m_bImageUsable(0),
	  m_bWorkerStarted(0)
{
	m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
	m_bAutoStart = 0;
}

CQyUpdaterDlg::~CQyUpdaterDlg()
{
}

void CQyUpdaterDlg::DoDataExchange(CDataExchange* pDX)
{
	CDialogEx::DoDataExchange(pDX);
	DDX_Control(pDX, IDC_PROGRESS, m_progress);
	DDX_Control(pDX, IDC_BUTTON_START, m_btnStart);
	DDX_Text(pDX, IDC_STATIC_STATUS, m_strStatus);
}

BEGIN_MESSAGE_MAP(CQyUpdaterDlg, CDialogEx)
	ON_WM_SYSCOMMAND()
	ON_WM_PAINT()
	ON_WM_QUERYDRAGICON()
	ON_BN_CLICKED(IDC_BUTTON_START, &CQyUpdaterDlg::OnStartUpdateClicked)
END_MESSAGE_MAP()

BOOL CQyUpdaterDlg::OnInitDialog()
{
	CDialogEx::OnInitDialog();

	CMenu* pSysMenu = GetSystemMenu(FALSE);
	if (pSysMenu != nullptr)
	{
		CString strAboutMenu;
		BOOL bNameValid = strAboutMenu.LoadString(IDS_ABOUTBOX);
		if (bNameValid && !strAboutMenu.IsEmpty())
		{
			pSysMenu->AppendMenu(MF_SEPARATOR);
			pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
		}
	}

	SetIcon(m_hIcon, TRUE);
	SetIcon(m_hIcon, FALSE);
	SetWindowText("");

	// The whole command line is the firmware path: no options, quotation marks kept.
	SetFirmwareFile(CString(AfxGetApp()->m_lpCmdLine));
	if (!m_strFile.IsEmpty())
	{
		if (AfxMessageBox("You are about to update your QY", MB_YESNO) == IDYES)
		{
			m_bAutoStart = 1;
			m_btnStart.EnableWindow(FALSE);
			StartUpdate();
		}
		else
		{
			exit(0);
		}
	}
	return TRUE;
}

void CQyUpdaterDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
	// The appended about item has no box behind it: every command takes the default path.
	CDialogEx::OnSysCommand(nID, lParam);
}

void CQyUpdaterDlg::OnPaint()
{
	if (IsIconic())
	{
		CPaintDC dc(this);
		SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

		int cxIcon = GetSystemMetrics(SM_CXICON);
		int cyIcon = GetSystemMetrics(SM_CYICON);
		CRect rect;
		GetClientRect(&rect);
		int x = (rect.Width() - cxIcon + 1) / 2;
		int y = (rect.Height() - cyIcon + 1) / 2;
		dc.DrawIcon(x, y, m_hIcon);
	}
	else
	{
		CDialogEx::OnPaint();
	}
}

HCURSOR CQyUpdaterDlg::OnQueryDragIcon()
{
	return static_cast<HCURSOR>(m_hIcon);
}

void CQyUpdaterDlg::OnStartUpdateClicked()
{
	if (m_strFile.IsEmpty())
	{
		CFileDialog dlgFile(TRUE, "tex", "text", 0, nullptr, nullptr, 0, TRUE);
		if (dlgFile.DoModal() == IDOK)
		{
			SetFirmwareFile(dlgFile.GetPathName());
			m_btnStart.EnableWindow(FALSE);
			StartUpdate();
		}
		else
		{
			AfxMessageBox("You must choose a file", MB_OK);
			m_btnStart.EnableWindow(TRUE);
		}
		return;
	}
	m_btnStart.EnableWindow(FALSE);
	StartUpdate();
}

void CQyUpdaterDlg::SetFirmwareFile(const CString& strPath)
{
	if (!strPath.IsEmpty())
	{
		m_strFile = strPath;
		const int nLoaded = m_prgFile.LoadFile(std::string(m_strFile.GetString()));
		// IsBlank over the whole image: no cell other than 0xFF means no page to write.
		m_bImageUsable = nLoaded && !m_prgFile.IsBlank(0, qy::kImageSize);
	}

	// A slash or a backslash ends a folder: a folder's name must never mark the file.
	const std::string szPath(m_strFile.GetString());
	const std::string::size_type nSlash = szPath.find_last_of("/\\");
	const std::string szBaseName = (nSlash == std::string::npos) ? szPath : szPath.substr(nSlash + 1);
	const std::string::size_type nDot = szBaseName.rfind('.');
	m_strFileName = CString(((nDot == std::string::npos) ? szBaseName : szBaseName.substr(0, nDot)).c_str());

	if (m_strFileName.IsEmpty())
	{
		SetWindowText(kDefaultTitle);
		return;
	}
	SetWindowText(CString(kTitlePrefix) + m_strFileName);
	if (qy::HasFirmwareNumber(szBaseName))
		m_bFileHasNumber = 1;
}

void CQyUpdaterDlg::SetStatus(const std::string& szText)
{
	m_strStatus = szText.c_str();
	SetDlgItemText(IDC_STATIC_STATUS, m_strStatus);
}
