#include <qymfc/win_app.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <qymfc/resources.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

namespace {

std::atomic<CWinApp*> g_app{nullptr};

// An icon handle per icon resource, shared by every LoadIcon, as the system shares them.
HICON IconFor(int id) {
  static std::mutex* lock = new std::mutex;
  static auto* icons = new std::map<int, HICON__*>;
  std::lock_guard<std::mutex> guard(*lock);
  HICON__*& icon = (*icons)[id];
  if (!icon) {
    std::vector<BYTE> file = qymfc::res::IconFile(id);
    if (file.empty()) return nullptr;
    icon = new HICON__{new qymfc::detail::IconResource{id, std::move(file)}};
  }
  return icon;
}

// A box owned by the window owner; from another thread than the owner's, the owner's
// thread shows it while the caller waits.
int ShowMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  const UINT kind = type & MB_TYPEMASK;
  if (kind != MB_OK && kind != MB_YESNO) return 0;  // the other kinds are not used here
  const std::string body = text ? text : "";
  const std::string title = caption ? caption : "";
  const std::thread::id caller = std::this_thread::get_id();
  if (owner && qymfc::detail::WindowExists(owner)) {
    const LRESULT answer = qymfc::detail::RunOnWindowThread(
        owner,
        [&]() -> LRESULT {
          return qymfc::detail::CurrentFrontEnd().MessageBox(qymfc::detail::FindOwnWindow(owner), body, title, type,
                                                             caller != std::this_thread::get_id());
        },
        -1);
    if (answer != -1) return static_cast<int>(answer);
  }
  return qymfc::detail::CurrentFrontEnd().MessageBox(nullptr, body, title, type, false);
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName.c_str();
  }
  g_app.store(this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

// A dialog application has no main loop of its own: InitInstance ran the dialog.
int CWinApp::Run() { return ExitInstance(); }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return IconFor(static_cast<int>(nIDResource));
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
  if ((nType & MB_ICONMASK) == 0) {
    switch (nType & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL:
        nType |= MB_ICONEXCLAMATION;
        break;
      case MB_YESNO:
        nType |= MB_ICONQUESTION;
        break;
    }
  }
  const HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  return ShowMessageBox(owner, lpszPrompt, m_pszAppName, nType);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
  m_pszRegistryKey = m_strRegistryKey.c_str();
}

// There is no help file.
void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app.load(); }

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
  return ShowMessageBox(nullptr, lpszText, "", nType);
}

void AfxEnableControlContainer(COccManager*) {}
