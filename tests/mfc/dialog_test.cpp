// The sample dialog on the test double, all on the test's thread: template, message
// map, data exchange, boxes, keys, painting.
#include <gtest/gtest.h>

#include "sample_dialog.h"
#include "test_app.h"

namespace {

class MfcDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { AfxGetApp()->m_pMainWnd = &dlg; }
  void TearDown() override { AfxGetApp()->m_pMainWnd = nullptr; }

  INT_PTR Run(Script script) {
    qymfc::UseTestFrontEnd(std::move(script));
    return dlg.DoModal();
  }

  CSampleDlg dlg;
};

TEST_F(MfcDialogTest, RunsTheTemplateAndClosesWhenIdleAsEscWould) {
  EXPECT_EQ(Run(Script{}), IDCANCEL);
  const std::vector<Event> events = qymfc::test::Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().kind, EventKind::kDialogCreated);
  EXPECT_EQ(events.front().id, IDD_QYUPDATER_DIALOG);
  EXPECT_EQ(events.back().kind, EventKind::kDialogEnded);
  EXPECT_EQ(events.back().result, IDCANCEL);

  // OnInitDialog ran before the dialog was shown: menu, icons, title.
  const int shown = IndexOf(EventKind::kDialogShown);
  ASSERT_GT(shown, 0);
  EXPECT_EQ(events[static_cast<size_t>(shown)].text, "QY Sample");
  const std::vector<Event> menu = EventsOf(EventKind::kMenuItem);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].type, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(menu[1].type, static_cast<UINT>(MF_STRING));
  EXPECT_EQ(menu[1].id, IDM_ABOUTBOX);
  EXPECT_EQ(menu[1].text, "&About QyUpdater...");
  const std::vector<Event> icons = EventsOf(EventKind::kIcon);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[1].value, IDR_MAINFRAME);
  EXPECT_EQ(icons[1].value2, IDR_MAINFRAME);
  EXPECT_LT(IndexOf(EventKind::kTitle), shown);
}

TEST_F(MfcDialogTest, MissingTemplateGivesMinusOneAndShowsNothing) {
  CSampleDlg missing(nullptr, 4242);
  qymfc::UseTestFrontEnd(Script{});
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_TRUE(qymfc::test::Events().empty());
}

TEST_F(MfcDialogTest, DataExchangeBindsControlsAndLoadsThenSavesTexts) {
  dlg.m_strStatus = "before";
  Script script;
  script.inputs.push_back(Input::Call([this] {
    EXPECT_EQ(qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_PROGRESS).object, &dlg.m_progress);
    EXPECT_EQ(qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_BUTTON_START).object, &dlg.m_btnStart);
    EXPECT_EQ(qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_STATIC_STATUS).text, "before");
    dlg.SetDlgItemText(IDC_STATIC_STATUS, "typed");
    dlg.m_btnStart.EnableWindow(FALSE);
  }));
  // Enter with the focused button disabled is the OK command: OnOK saves the data.
  script.inputs.push_back(Input::Key(VK_RETURN));
  EXPECT_EQ(Run(std::move(script)), IDOK);
  EXPECT_STREQ(dlg.m_strStatus, "typed");
  const std::vector<Event> texts = EventsOf(EventKind::kControlText);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0].id, IDC_STATIC_STATUS);
  EXPECT_EQ(texts[0].text, "before");
}

TEST_F(MfcDialogTest, KeysAndTheCloseBoxTakeTheDefaultPaths) {
  struct Case {
    const char* name;
    Input input;
    INT_PTR result;
    int clicks;
    int sysCommands;
  };
  const Case cases[] = {
      {"Esc", Input::Key(VK_ESCAPE), IDCANCEL, 0, 0},
      // The close box goes through the dialog's OnSysCommand to the default processing.
      {"close box", Input::CloseBox(), IDCANCEL, 0, 1},
      // The about item of the system menu reaches OnSysCommand and does nothing.
      {"about item", Input::SysCommand(IDM_ABOUTBOX), IDCANCEL, 0, 1},
      // Enter presses the focused Start button; the file dialog is cancelled.
      {"Enter", Input::Key(VK_RETURN), IDCANCEL, 1, 0},
  };
  for (const Case& c : cases) {
    CSampleDlg one;
    AfxGetApp()->m_pMainWnd = &one;
    Script script;
    script.inputs.push_back(c.input);
    qymfc::UseTestFrontEnd(std::move(script));
    EXPECT_EQ(one.DoModal(), c.result) << c.name;
    EXPECT_EQ(one.m_nClicks, c.clicks) << c.name;
    EXPECT_EQ(one.m_nSysCommands, c.sysCommands) << c.name;
  }
}

TEST_F(MfcDialogTest, CancelledFileDialogGivesTheBoxAndEnablesTheButton) {
  Script script;
  script.fileAnswers.push_back(std::nullopt);
  script.inputs.push_back(Input::Click(IDC_BUTTON_START));
  Run(std::move(script));
  const std::vector<Event> files = EventsOf(EventKind::kFileDialog);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].caption, "tex");
  EXPECT_EQ(files[0].text, "text");
  EXPECT_EQ(files[0].result, IDCANCEL);
  const std::vector<Event> boxes = EventsOf(EventKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "You must choose a file");
  EXPECT_EQ(boxes[0].caption, kTestAppName);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_FALSE(boxes[0].fromOtherThread);
  EXPECT_TRUE(dlg.m_strFile.IsEmpty());
}

TEST_F(MfcDialogTest, FileDialogAddsTheDefaultExtensionToANewName) {
  struct Case {
    std::string answer;
    std::string path;
  };
  const Case cases[] = {
      {"/no/such/folder/firmware", "/no/such/folder/firmware.tex"},
      {"/no/such/folder/firmware.txt", "/no/such/folder/firmware.txt"},
      {"/tmp", "/tmp"},  // an existing name is taken as it is
  };
  for (const Case& c : cases) {
    Script script;
    script.fileAnswers.push_back(c.answer);
    script.inputs.push_back(Input::Call([&] {
      CFileDialog file(TRUE, "tex", "text", 0, nullptr, nullptr, 0, TRUE);
      EXPECT_EQ(file.DoModal(), IDOK);
      EXPECT_EQ(std::string(file.GetPathName()), c.path);
    }));
    Run(std::move(script));
  }
}

TEST_F(MfcDialogTest, MessageBoxesTakeTheIconAndAnswerOfTheirType) {
  struct Case {
    UINT type;
    std::optional<int> scripted;
    int result;
    UINT icon;
  };
  const Case cases[] = {
      {MB_OK, std::nullopt, IDOK, MB_ICONEXCLAMATION},
      {MB_YESNO, std::nullopt, IDNO, MB_ICONQUESTION},  // the safe answer when the script has none
      {MB_YESNO, IDYES, IDYES, MB_ICONQUESTION},
      {MB_OK | MB_ICONQUESTION, std::nullopt, IDOK, MB_ICONQUESTION},  // a given icon is kept
  };
  for (const Case& c : cases) {
    Script script;
    if (c.scripted) script.boxAnswers.push_back(*c.scripted);
    qymfc::UseTestFrontEnd(std::move(script));
    EXPECT_EQ(AfxMessageBox("question", c.type), c.result);
    const std::vector<Event> boxes = EventsOf(EventKind::kMessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, c.icon);
    EXPECT_EQ(boxes[0].type, c.type & MB_TYPEMASK);
    EXPECT_EQ(boxes[0].caption, kTestAppName);
  }
}

TEST_F(MfcDialogTest, PaintingAMinimisedWindowCentresTheIcon) {
  Script script;
  script.iconic = true;
  script.clientWidth = 100;
  script.clientHeight = 61;
  script.inputs.push_back(Input::Paint());
  script.inputs.push_back(Input::Call([] { qymfc::test::SetIconic(false); }));
  script.inputs.push_back(Input::Paint());
  Run(std::move(script));
  EXPECT_EQ(dlg.m_nPaints, 2);
  const std::vector<Event> drawn = EventsOf(EventKind::kDrawIcon);
  ASSERT_EQ(drawn.size(), 1u);  // the second paint is the base class's
  EXPECT_EQ(drawn[0].value, 34);  // (100 - 32 + 1) / 2
  EXPECT_EQ(drawn[0].value2, 15);
  EXPECT_EQ(drawn[0].id, IDR_MAINFRAME);
}

TEST_F(MfcDialogTest, DragIconAndClientRectComeFromTheWindow) {
  Script script;
  script.inputs.push_back(Input::Call([this] {
    EXPECT_EQ(reinterpret_cast<HCURSOR>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
    EXPECT_NE(dlg.m_hIcon, nullptr);
    CRect rect;
    dlg.GetClientRect(&rect);
    EXPECT_EQ(rect.Width(), 359 * 6 / 4);  // dialog units of the 8-point font
    EXPECT_EQ(rect.Height(), 124 * 13 / 8);
    EXPECT_EQ(qymfc::test::ViewOf(dlg.m_hWnd).menuItems, 2);
  }));
  Run(std::move(script));
}

TEST_F(MfcDialogTest, ProgressBarKeepsItsPositionInItsRange) {
  Script script;
  script.inputs.push_back(Input::Call([this] {
    dlg.m_progress.SetRange32(0, 148480);
    EXPECT_EQ(dlg.m_progress.SetPos(148224), 0);
    EXPECT_EQ(dlg.m_progress.SetPos(200000), 148224);
    EXPECT_EQ(qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_PROGRESS).position, 148480);
    dlg.m_progress.SetRange(0, 1000);  // the 16-bit form
    const qymfc::test::WindowView bar = qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_PROGRESS);
    EXPECT_EQ(bar.rangeLower, 0);
    EXPECT_EQ(bar.rangeUpper, 1000);
    EXPECT_EQ(bar.position, 1000);
  }));
  Run(std::move(script));
  const std::vector<Event> ranges = EventsOf(EventKind::kProgressRange);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].value2, 148480);
  EXPECT_EQ(ranges[1].value2, 1000);
}

TEST_F(MfcDialogTest, EndDialogDuringInitialisationShowsNothing) {
  dlg.m_onInit = [](CSampleDlg& d) { d.EndDialog(IDOK); };
  EXPECT_EQ(Run(Script{}), IDOK);
  EXPECT_EQ(IndexOf(EventKind::kDialogShown), -1);
}

TEST_F(MfcDialogTest, CallsOnAClosedDialogDoNothing) {
  Run(Script{});
  EXPECT_FALSE(IsWindow(dlg.m_progress.m_hWnd));
  qymfc::test::ClearEvents();
  EXPECT_EQ(dlg.m_progress.SetPos(5), 0);
  dlg.SetStatus("late");
  EXPECT_FALSE(dlg.m_btnStart.EnableWindow(TRUE));
  EXPECT_TRUE(qymfc::test::Events().empty());
  // The same object runs again, bound to the new windows.
  const HWND oldProgress = dlg.m_progress.m_hWnd;
  Script again;
  again.inputs.push_back(Input::Call([&] {
    EXPECT_NE(dlg.m_progress.m_hWnd, oldProgress);
    EXPECT_EQ(qymfc::test::ViewOfControl(dlg.m_hWnd, IDC_PROGRESS).object, &dlg.m_progress);
  }));
  EXPECT_EQ(Run(std::move(again)), IDCANCEL);
  EXPECT_FALSE(qymfc::test::ViewOf(dlg.m_progress.m_hWnd).exists);
}

}  // namespace
