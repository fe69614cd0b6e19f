#include <qymfc/dialog.h>

#include <commctrl.h>
#include <win32/winuser.h>

#include <qymfc/resources.h>
#include <qymfc/trace.h>
#include <qymfc/window_calls.h>

#include <window_system/front_end.h>
#include <window_system/window_system.h>

using qymfc::detail::ControlKind;
using qymfc::detail::CurrentFrontEnd;
using qymfc::detail::FindOwnWindow;
using qymfc::detail::WindowState;

namespace {

ControlKind KindOf(const qymfc::res::DialogItem& item) {
  const std::string& cls = item.windowClass;
  if (cls == "Static") return (item.style & SS_TYPEMASK) == SS_BITMAP ? ControlKind::kPicture : ControlKind::kStatic;
  if (cls == "Button") return ControlKind::kButton;
  if (cls == PROGRESS_CLASS) return ControlKind::kProgress;
  return ControlKind::kOther;
}

// The dialog's windows, from its template, owned by the calling thread.
HWND CreateFromTemplate(const qymfc::res::DialogTemplate& t, CWnd* object) {
  auto dialog = std::make_unique<WindowState>();
  dialog->kind = ControlKind::kDialog;
  dialog->windowClass = "#32770";
  dialog->text = t.caption;
  dialog->style = t.style;
  dialog->exStyle = t.exStyle;
  dialog->x = t.x, dialog->y = t.y, dialog->cx = t.cx, dialog->cy = t.cy;
  dialog->enabled = !(t.style & WS_DISABLED);
  dialog->dialogTemplate = &t;
  dialog->object = object;
  const HWND hwnd = qymfc::detail::AddWindow(std::move(dialog));
  for (const qymfc::res::DialogItem& item : t.items) {
    auto control = std::make_unique<WindowState>();
    control->parent = hwnd;
    control->kind = KindOf(item);
    control->windowClass = item.windowClass;
    control->id = item.id;
    control->text = item.text;
    control->bitmapId = item.textIsOrdinal ? item.textOrdinal : 0;
    control->style = item.style;
    control->exStyle = item.exStyle;
    control->x = item.x, control->y = item.y, control->cx = item.cx, control->cy = item.cy;
    control->enabled = !(item.style & WS_DISABLED);
    qymfc::detail::AddWindow(std::move(control));
  }
  return hwnd;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CDialog::DoModal() {
  // The windows go before DoModal returns, and the template with them.
  qymfc::res::DialogTemplate t;
  if (!qymfc::res::LoadDialogTemplate(static_cast<int>(m_nIDHelp), t)) return -1;
  qymfc::detail::FrontEnd& frontEnd = CurrentFrontEnd();
  const HWND hwnd = CreateFromTemplate(t, this);
  m_hWnd = hwnd;
  qymfc::detail::EnterModal(hwnd);
  INT_PTR result = -1;
  if (frontEnd.Create(*FindOwnWindow(hwnd))) {
    OnInitDialog();
    WindowState* w = FindOwnWindow(hwnd);
    // EndDialog during the initialisation ends the run before the dialog is seen.
    if (!w->ended) {
      w->shown = true;
      frontEnd.Show(*w);
      w->inModalLoop = true;
      frontEnd.RunModal(*w);
      w->inModalLoop = false;
    }
    result = w->result;
    frontEnd.Destroy(*w);
  }
  qymfc::detail::LeaveModal(hwnd);
  qymfc::detail::RemoveDialogWindows(hwnd);
  m_nModalResult = static_cast<int>(result);
  return result;
}

void CDialog::EndDialog(int nResult) {
  qymfc::detail::RunOnWindowThread(
      m_hWnd,
      [&]() -> LRESULT {
        WindowState* w = FindOwnWindow(m_hWnd);
        if (!w || w->ended) return 0;
        w->ended = true;
        w->result = nResult;
        CurrentFrontEnd().EndModal(*w);
        return 0;
      },
      0);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
  const HWND control = qymfc::detail::ChildWindow(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, nIDC);
  if (!control) {
    TRACE(traceAppMsg, 0, "Error: no data exchange control with ID 0x%04X.\n", static_cast<unsigned>(nIDC));
    Fail();
  }
  return control;
}

void CDataExchange::Fail() { m_bFailed = TRUE; }

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (pDX->m_bFailed) return;
  if (rControl.m_hWnd && IsWindow(rControl.m_hWnd)) return;
  const HWND control = pDX->PrepareCtrl(nIDC);
  if (control && !rControl.SubclassWindow(control)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  if (pDX->m_bFailed) return;
  const HWND control = pDX->PrepareCtrl(nIDC);
  if (!control) return;
  if (pDX->m_bSaveAndValidate) {
    const LRESULT length = qymfc::detail::SendWindowMessage(control, WM_GETTEXTLENGTH, 0, 0);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    qymfc::detail::SendWindowMessage(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    value = buffer.c_str();
  } else {
    qymfc::detail::SendWindowMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.GetString()));
  }
}
