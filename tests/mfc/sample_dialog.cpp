#include "sample_dialog.h"

CSampleDlg::CSampleDlg(CWnd* pParent, UINT nIDTemplate) : CDialogEx(nIDTemplate, pParent) {
  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;
}

CSampleDlg::~CSampleDlg() = default;

void CSampleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_BUTTON_START, m_btnStart);
  DDX_Text(pDX, IDC_STATIC_STATUS, m_strStatus);
}

BEGIN_MESSAGE_MAP(CSampleDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_BUTTON_START, &CSampleDlg::OnStartClicked)
END_MESSAGE_MAP()

BOOL CSampleDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    if (strAboutMenu.LoadString(IDS_ABOUTBOX) && !strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  SetWindowText("QY Sample");
  if (m_onInit) m_onInit(*this);
  return TRUE;
}

void CSampleDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  ++m_nSysCommands;
  CDialogEx::OnSysCommand(nID, lParam);
}

void CSampleDlg::OnPaint() {
  ++m_nPaints;
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CSampleDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CSampleDlg::OnStartClicked() {
  ++m_nClicks;
  if (m_strFile.IsEmpty()) {
    CFileDialog dlgFile(TRUE, "tex", "text", 0, nullptr, nullptr, 0, TRUE);
    if (dlgFile.DoModal() != IDOK) {
      AfxMessageBox("You must choose a file", MB_OK);
      m_btnStart.EnableWindow(TRUE);
      return;
    }
    m_strFile = dlgFile.GetPathName();
    SetWindowText(CString("QY Sample  ") + m_strFile);
  }
  m_btnStart.EnableWindow(FALSE);
  AfxBeginThread(WorkerProc, this, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
}

void CSampleDlg::SetStatus(const std::string& szText) {
  m_strStatus = szText.c_str();
  SetDlgItemText(IDC_STATIC_STATUS, m_strStatus);
}

UINT CSampleDlg::WorkerProc(LPVOID pParam) {
  CSampleDlg* pDlg = static_cast<CSampleDlg*>(pParam);
  if (pDlg->m_worker) {
    pDlg->m_worker(*pDlg);
    return 0;
  }
  pDlg->m_progress.SetRange32(0, 1000);
  pDlg->m_progress.SetPos(0);
  pDlg->SetStatus("Working...");
  for (int nPos = 0; nPos <= 1000; nPos += 250) pDlg->m_progress.SetPos(nPos);
  AfxMessageBox("Done!", MB_OK);
  return 0;
}
