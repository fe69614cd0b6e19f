// The GUI front end under a virtual X server: the program built on the layer shows the
// dialog laid out from the template, its boxes are answered with keys, Esc closes it.
// Each test starts its own Xvfb on a free display; without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
#include "qytest/virtual_display.h"
#include "qytest/wait_until.h"

namespace {

using qytest::OnPath;
using qytest::Process;
using qytest::ProcessResult;

class MfcGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* tool : {"xdotool", "import", "convert"})
      ASSERT_TRUE(OnPath(tool)) << tool << " is needed beside Xvfb";
    display_ = std::make_unique<qytest::VirtualDisplay>();
    ASSERT_TRUE(display_->Ok()) << display_->Error();
  }

  std::unique_ptr<Process> StartSample(std::vector<std::string> args,
                                      std::vector<std::pair<std::string, std::string>> env) {
    qytest::ProcessSpec run;
    run.argv = {QY_SAMPLE_APP};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = display_->Env();
    run.env.emplace_back("QY_FRONTEND", "");
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.limit = std::chrono::seconds(60);
    return std::make_unique<Process>(run);
  }

  ProcessResult Tool(std::vector<std::string> argv) { return display_->Tool(std::move(argv)); }

  // The visible window of that exact title, waiting for it to appear; "" if none does.
  std::string WaitForWindow(const std::string& title, const std::string& other = "") {
    std::string found;
    qytest::WaitUntil(
        [&] {
          for (const std::string& id : display_->VisibleWindows("^" + title + "$")) {
            if (id == other) continue;
            found = id;
            return true;
          }
          return false;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    return found;
  }

  std::unique_ptr<qytest::VirtualDisplay> display_;
};

TEST_F(MfcGuiTest, DialogAppearsWithItsControlsAndEscClosesIt) {
  std::unique_ptr<Process> app = StartSample({}, {});
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().err;

  // Laid out in dialog units: 359 by 124 units make a wide window.
  const auto [width, height] = display_->Size(window);
  EXPECT_GT(width, 2 * height);
  EXPECT_GT(height, 100);

  // The screenshot shows the logo picture (its blue) where the picture control is.
  const qytest::TempFolder folder("qymfc-gui");
  const std::string shot = folder.File("screen.png");
  ASSERT_EQ(Tool({"import", "-window", "root", shot}).exitCode, 0);
  const ProcessResult colours = Tool({"convert", shot, "-format", "%c", "histogram:info:-"});
  int blue = 0;
  std::istringstream histogram(colours.out);
  for (std::string line; std::getline(histogram, line);)
    if (line.find("#1F4EA8") != std::string::npos) blue = std::stoi(line);
  EXPECT_GT(blue, 100) << colours.out.substr(0, 2000);

  ASSERT_TRUE(display_->Press(window, "Escape"));
  const ProcessResult result = app->Finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("dialog result=2"), std::string::npos) << result.out;
}

TEST_F(MfcGuiTest, BoxesAreAnsweredWithKeysAndTheWorkerEndsTheProcess) {
  std::unique_ptr<Process> app = StartSample({"fw.txt"}, {{"QY_SAMPLE_EXIT", "3"}});
  // The question comes before the dialog is shown; its caption is the program's name.
  const std::string question = WaitForWindow("qymfc-sample");
  ASSERT_FALSE(question.empty()) << app->Finish().err;
  ASSERT_TRUE(display_->Press(question, "Return"));  // Yes is the default answer
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().err;
  ASSERT_TRUE(display_->Press(done, "Return"));
  const ProcessResult result = app->Finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.out.find("worker finished"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("sample app destroyed"), std::string::npos) << result.out;
}

TEST_F(MfcGuiTest, EscIsIgnoredWhileTheWorkerRuns) {
  // The worker waits for the go-ahead file, so it surely runs when Esc comes.
  qytest::TempFolder folder("qymfc-gui");
  ASSERT_TRUE(folder.Ok());
  const std::string goAhead = folder.File("go");
  std::unique_ptr<Process> app = StartSample({"fw.txt"}, {{"QY_SAMPLE_EXIT", "0"}, {"QY_SAMPLE_GO_FILE", goAhead}});
  const std::string question = WaitForWindow("qymfc-sample");
  ASSERT_FALSE(question.empty()) << app->Finish().err;
  ASSERT_TRUE(display_->Press(question, "Return"));
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().err;
  // Esc again now and then, in case a press came before the window took keys.
  bool refused = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!refused && app->Running() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(display_->Press(window, "Escape"));
    refused = app->WaitForText(Process::Stream::kErr, "cannot be closed now", std::chrono::seconds(3));
  }
  qytest::WriteFile(goAhead, "");
  ASSERT_TRUE(refused) << app->Finish().out;
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().err;
  ASSERT_TRUE(display_->Press(done, "Return"));
  const ProcessResult result = app->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The dialog never returned: the worker ended the process.
  EXPECT_EQ(result.out.find("dialog result"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("worker finished"), std::string::npos) << result.out;
}

}  // namespace
