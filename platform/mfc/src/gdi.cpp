#include <qymfc/gdi.h>

#include <qymfc/wnd.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

using qymfc::detail::CurrentFrontEnd;
using qymfc::detail::FindOwnWindow;
using qymfc::detail::RunOnWindowThread;
using qymfc::detail::WindowState;

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  m_hDC = reinterpret_cast<HDC>(RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(m_hWnd);
        if (!w) return 0;
        return reinterpret_cast<LRESULT>(new HDC__{m_hWnd, CurrentFrontEnd().BeginPaint(*w)});
      },
      0));
}

CPaintDC::~CPaintDC() {
  HDC dc = m_hDC;
  if (!dc) return;
  RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        if (WindowState* w = FindOwnWindow(m_hWnd)) CurrentFrontEnd().EndPaint(*w, dc->native);
        return 0;
      },
      0);
  delete dc;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (!m_hDC || !hIcon) return FALSE;
  HDC dc = m_hDC;
  return static_cast<BOOL>(RunOnWindowThread(
      dc->hwnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(dc->hwnd);
        if (!w) return FALSE;
        CurrentFrontEnd().DrawIcon(*w, dc->native, x, y, hIcon);
        return TRUE;
      },
      FALSE));
}
