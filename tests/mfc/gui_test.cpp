// The GUI front end under a virtual X server: the program built on the layer shows the
// dialog laid out from the template, its boxes are answered with keys, Esc closes it.
// Each test starts its own Xvfb on a free display; without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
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
    qytest::ProcessSpec run;
    // -displayfd: the server takes a free display and tells its number on descriptor 3.
    run.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    run.eventPipe = true;
    run.limit = std::chrono::seconds(300);
    server_ = std::make_unique<Process>(run);
    const std::string number = server_->WaitForFirstLine(Process::Stream::kEvents, std::chrono::seconds(20));
    ASSERT_FALSE(number.empty()) << "Xvfb did not start\n" << server_->ErrSoFar();
    display_ = ":" + number;
  }

  void TearDown() override {
    if (server_) server_->Kill();
  }

  std::vector<std::pair<std::string, std::string>> Environment() const {
    // The toolkit's settings stay in memory: there is no session bus on the server.
    return {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"QY_FRONTEND", ""}, {"GSETTINGS_BACKEND", "memory"},
            {"NO_AT_BRIDGE", "1"}};
  }

  std::unique_ptr<Process> StartSample(std::vector<std::string> args,
                                      std::vector<std::pair<std::string, std::string>> env) {
    qytest::ProcessSpec run;
    run.argv = {QY_SAMPLE_APP};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = Environment();
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.limit = std::chrono::seconds(60);
    return std::make_unique<Process>(run);
  }

  ProcessResult Tool(std::vector<std::string> argv) {
    qytest::ProcessSpec run;
    run.argv = std::move(argv);
    run.env = Environment();
    run.limit = std::chrono::seconds(30);
    return qytest::RunProcess(run);
  }

  // The visible window of that exact title, waiting for it to appear; "" if none does.
  std::string WaitForWindow(const std::string& title, const std::string& other = "") {
    std::string found;
    qytest::WaitUntil(
        [&] {
          std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out);
          for (std::string id; ids >> id && found.empty();)
            if (id != other) found = id;
          return !found.empty();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    return found;
  }

  void PressKey(const std::string& window, const std::string& key) {
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window}).exitCode, 0);
    ASSERT_EQ(Tool({"xdotool", "key", key}).exitCode, 0);
  }

  std::unique_ptr<Process> server_;
  std::string display_;
};

TEST_F(MfcGuiTest, DialogAppearsWithItsControlsAndEscClosesIt) {
  std::unique_ptr<Process> app = StartSample({}, {});
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().err;

  // Laid out in dialog units: 359 by 124 units make a wide window.
  const ProcessResult geometry = Tool({"xdotool", "getwindowgeometry", "--shell", window});
  int width = 0, height = 0;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
  }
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

  PressKey(window, "Escape");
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
  PressKey(question, "Return");  // Yes is the default answer
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().err;
  PressKey(done, "Return");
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
  PressKey(question, "Return");
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().err;
  // Esc again now and then, in case a press came before the window took keys.
  bool refused = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!refused && app->Running() && std::chrono::steady_clock::now() < deadline) {
    PressKey(window, "Escape");
    refused = app->WaitForText(Process::Stream::kErr, "cannot be closed now", std::chrono::seconds(3));
  }
  qytest::WriteFile(goAhead, "");
  ASSERT_TRUE(refused) << app->Finish().out;
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().err;
  PressKey(done, "Return");
  const ProcessResult result = app->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The dialog never returned: the worker ended the process.
  EXPECT_EQ(result.out.find("dialog result"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("worker finished"), std::string::npos) << result.out;
}

}  // namespace
