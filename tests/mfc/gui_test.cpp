// The GUI front end under a virtual X server: the program built on the layer shows the
// dialog laid out from the template, its boxes are answered with keys, Esc closes it.
// Each test starts its own Xvfb on a free display; without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

class MfcGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* tool : {"xdotool", "import", "convert"})
      ASSERT_TRUE(OnPath(tool)) << tool << " is needed beside Xvfb";
    ChildRun run;
    // -displayfd: the server takes a free display and tells its number on descriptor 3.
    run.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    run.timeoutSeconds = 300;
    server_ = std::make_unique<Child>(run);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string number = server_->EventsSoFar();
      if (number.find('\n') != std::string::npos) {
        display_ = ":" + number.substr(0, number.find('\n'));
        return;
      }
      ASSERT_TRUE(server_->Running()) << server_->Finish().err;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "Xvfb did not start";
  }

  void TearDown() override {
    if (server_) server_->Kill();
  }

  std::vector<std::pair<std::string, std::string>> Environment() const {
    // The toolkit's settings stay in memory: there is no session bus on the server.
    return {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"QY_FRONTEND", ""}, {"GSETTINGS_BACKEND", "memory"},
            {"NO_AT_BRIDGE", "1"}};
  }

  std::unique_ptr<Child> StartSample(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) {
    ChildRun run;
    run.argv = {QY_SAMPLE_APP};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = Environment();
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.timeoutSeconds = 60;
    return std::make_unique<Child>(run);
  }

  ChildResult Tool(std::vector<std::string> argv) {
    ChildRun run;
    run.argv = std::move(argv);
    run.env = Environment();
    run.timeoutSeconds = 30;
    return RunChild(run);
  }

  // The visible window of that exact title, waiting for it to appear; "" if none does.
  std::string WaitForWindow(const std::string& title, const std::string& other = "") {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const ChildResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
      std::istringstream ids(r.out);
      std::string id;
      while (ids >> id)
        if (id != other) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  void PressKey(const std::string& window, const std::string& key) {
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window}).exitCode, 0);
    ASSERT_EQ(Tool({"xdotool", "key", key}).exitCode, 0);
  }

  std::unique_ptr<Child> server_;
  std::string display_;
};

TEST_F(MfcGuiTest, DialogAppearsWithItsControlsAndEscClosesIt) {
  std::unique_ptr<Child> app = StartSample({}, {});
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().err;

  // Laid out in dialog units: 359 by 124 units make a wide window.
  const ChildResult geometry = Tool({"xdotool", "getwindowgeometry", "--shell", window});
  int width = 0, height = 0;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
  }
  EXPECT_GT(width, 2 * height);
  EXPECT_GT(height, 100);

  // The screenshot shows the logo picture (its blue) where the picture control is.
  const std::string shot = "/tmp/qymfc-gui-" + std::to_string(getpid()) + ".png";
  ASSERT_EQ(Tool({"import", "-window", "root", shot}).exitCode, 0);
  const ChildResult colours = Tool({"convert", shot, "-format", "%c", "histogram:info:-"});
  std::filesystem::remove(shot);
  int blue = 0;
  std::istringstream histogram(colours.out);
  for (std::string line; std::getline(histogram, line);)
    if (line.find("#1F4EA8") != std::string::npos) blue = std::stoi(line);
  EXPECT_GT(blue, 100) << colours.out.substr(0, 2000);

  PressKey(window, "Escape");
  const ChildResult result = app->Finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("dialog result=2"), std::string::npos) << result.out;
}

TEST_F(MfcGuiTest, BoxesAreAnsweredWithKeysAndTheWorkerEndsTheProcess) {
  std::unique_ptr<Child> app = StartSample({"fw.txt"}, {{"QY_SAMPLE_EXIT", "3"}});
  // The question comes before the dialog is shown; its caption is the program's name.
  const std::string question = WaitForWindow("qymfc-sample");
  ASSERT_FALSE(question.empty()) << app->Finish().err;
  PressKey(question, "Return");  // Yes is the default answer
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().err;
  PressKey(done, "Return");
  const ChildResult result = app->Finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.out.find("worker finished"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("sample app destroyed"), std::string::npos) << result.out;
}

TEST_F(MfcGuiTest, EscIsIgnoredWhileTheWorkerRuns) {
  // The worker waits for the go-ahead file, so it surely runs when Esc comes; the
  // refusal the front end writes to standard error arrives on descriptor 3.
  struct GoAheadFile {
    const std::string path = "/tmp/qymfc-gui-go-" + std::to_string(getpid());
    GoAheadFile() { std::filesystem::remove(path); }
    ~GoAheadFile() { std::filesystem::remove(path); }
  } go;
  const std::string& goAhead = go.path;
  std::unique_ptr<Child> app =
      StartSample({"fw.txt"}, {{"QY_SAMPLE_EXIT", "0"}, {"QY_SAMPLE_GO_FILE", goAhead}, {"QY_SAMPLE_ERR_FD", "3"}});
  const std::string question = WaitForWindow("qymfc-sample");
  ASSERT_FALSE(question.empty()) << app->Finish().events;
  PressKey(question, "Return");
  const std::string window = WaitForWindow("QY Sample");
  ASSERT_FALSE(window.empty()) << app->Finish().events;
  // Esc again now and then, in case a press came before the window took keys.
  bool refused = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto nextPress = std::chrono::steady_clock::now();
  while (!refused && app->Running() && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() >= nextPress) {
      PressKey(window, "Escape");
      nextPress = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    refused = app->EventsSoFar().find("cannot be closed now") != std::string::npos;
  }
  std::ofstream(goAhead).close();
  ASSERT_TRUE(refused) << app->Finish().out;
  const std::string done = WaitForWindow("qymfc-sample", question);
  ASSERT_FALSE(done.empty()) << app->Finish().events;
  PressKey(done, "Return");
  const ChildResult result = app->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.events;
  // The dialog never returned: the worker ended the process.
  EXPECT_EQ(result.out.find("dialog result"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("worker finished"), std::string::npos) << result.out;
}

}  // namespace
