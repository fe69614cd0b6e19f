#include <qymfc/file_dialog.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <qymfc/win_app.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

namespace fs = std::filesystem;

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : CCommonDialog(pParentWnd),
      m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""),
      m_dwFlags(dwFlags),
      m_strFilter(lpszFilter ? lpszFilter : "") {}

INT_PTR CFileDialog::DoModal() {
  if (!m_bOpenFileDialog) {
    static std::once_flag traced;
    std::call_once(traced, [] {
      std::fprintf(stderr, "CFileDialog: the Save dialog is not supported; it answers as cancelled\n");
    });
    return IDCANCEL;
  }
  qymfc::detail::FileRequest request;
  request.defaultExtension = m_strDefExt;
  request.fileName = m_strFileName;
  request.filter = m_strFilter;
  request.flags = m_dwFlags;

  CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  const HWND owner = parent ? parent->m_hWnd : nullptr;
  const std::thread::id caller = std::this_thread::get_id();
  std::string path;
  LRESULT chosen = -1;
  if (owner && qymfc::detail::WindowExists(owner))
    chosen = qymfc::detail::RunOnWindowThread(
        owner,
        [&]() -> LRESULT {
          return qymfc::detail::CurrentFrontEnd().OpenFile(qymfc::detail::FindOwnWindow(owner), request, path,
                                                           caller != std::this_thread::get_id());
        },
        -1);
  if (chosen == -1) chosen = qymfc::detail::CurrentFrontEnd().OpenFile(nullptr, request, path, false);
  if (!chosen || path.empty()) return IDCANCEL;

  // A name without an extension that names no file gets the default extension.
  fs::path chosenPath(path);
  std::error_code error;
  if (!m_strDefExt.empty() && chosenPath.extension().empty() && !fs::exists(chosenPath, error))
    chosenPath += "." + m_strDefExt;
  m_strPathName = fs::absolute(chosenPath, error).string();
  if (m_strPathName.empty()) m_strPathName = chosenPath.string();
  return IDOK;
}

CString CFileDialog::GetPathName() const { return CString(m_strPathName.c_str()); }
