// The same whole update in the window, as a user with a display runs it: the built updater
// on its own virtual X server, its boxes answered with key presses. Screenshots of the
// question, of the dialog in the middle of the update, of the last box and of a box that
// shows a device's reply are kept in the build tree. The questions are also tried with Esc
// and with a window manager's close request, which must not answer them, and windows are
// destroyed by another program, which must not leave the updater without a window. Without
// Xvfb or xdotool the tests are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "qytest/virtual_display.h"
#include "qytest/wait_until.h"
#include "qytest/window_requests.h"

namespace qye2e {
namespace {

namespace fs = std::filesystem;

class WindowUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!qytest::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    display_ = std::make_unique<qytest::VirtualDisplay>();
    ASSERT_TRUE(display_->Ok()) << display_->Error();
  }

  ProcessResult Tool(std::vector<std::string> argv) { return display_->Tool(std::move(argv)); }

  // The visible window whose title matches the pattern, other than `other`; "" when none
  // comes within the time or the updater ends first.
  std::string WaitForWindow(Process& app, const std::string& pattern, const std::string& other = "") {
    return WaitForNewWindow(app, pattern, {other});
  }

  // Presses the key in the box until the box goes away (a key that comes while the box
  // is still being set up may be lost), or the updater ends.
  ::testing::AssertionResult Answer(Process& app, const std::string& box, const std::string& pattern,
                                    const std::string& key) {
    return UntilGone(app, box, pattern, key, [&] { return display_->Press(box, key); });
  }

  // Does it until the box goes away, or the updater ends.
  template <class Act>
  ::testing::AssertionResult UntilGone(Process& app, const std::string& box, const std::string& pattern,
                                       const std::string& what, Act act) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!act()) return ::testing::AssertionFailure() << "cannot do " << what << " in window " << box;
      if (GoesAway(app, box, pattern, 3s)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the box " << box << " does not go away with " << what;
  }

  // Whether the box is gone, or the updater ended, within the time.
  bool GoesAway(Process& app, const std::string& box, const std::string& pattern, std::chrono::milliseconds within) {
    return qytest::WaitUntil(
        [&] {
          const std::vector<std::string> windows = display_->VisibleWindows(pattern);
          return !app.Running() || std::find(windows.begin(), windows.end(), box) == windows.end();
        },
        within, 100ms);
  }

  // Keeps a picture of the window ("root" for the whole screen) as a build artifact.
  void Screenshot(const std::string& window, const std::string& name) {
    if (!qytest::OnPath("import")) {
      ADD_FAILURE() << "ImageMagick's import is needed for the screenshots";
      return;
    }
    fs::create_directories(QY_E2E_ARTIFACTS);
    const std::string path = std::string(QY_E2E_ARTIFACTS) + "/" + name;
    const ProcessResult shot = Tool({"import", "-window", window, path});
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    // Something is drawn: text and controls make many colours, an empty window one.
    const ProcessResult colours = Tool({"identify", "-format", "%k", path});
    EXPECT_GT(std::atoi(colours.out.c_str()), 8) << path << " looks empty";
  }

  // The next visible window whose title matches the pattern and that is none of `seen`;
  // "" when none comes within the time or the updater ends first.
  std::string WaitForNewWindow(Process& app, const std::string& pattern, const std::vector<std::string>& seen) {
    std::string found;
    qytest::WaitUntil(
        [&] {
          for (const std::string& id : display_->VisibleWindows(pattern)) {
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            found = id;
            return true;
          }
          return !app.Running();
        },
        60s, 100ms);
    return found;
  }

  int Width(const std::string& window) { return display_->Size(window).first; }

  // No firmware: the updater starts without a command line.
  ProcessSpec UpdaterSpec(const std::string& firmware, const std::string& port) const {
    ProcessSpec spec;
    spec.argv = {UpdaterPath()};
    if (!firmware.empty()) spec.argv.push_back(firmware);
    spec.env = display_->Env();
    spec.limit = kRunLimit;
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    spec.env.insert(spec.env.end(), {{"QY_FRONTEND", "gui"},
                                     {"QY_SERIAL_PORTS", port},
                                     {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") +
                                                          ":suppressions=" QY_E2E_LSAN_SUPPRESSIONS}});
    return spec;
  }

  // The updater's end: by itself with 0, the device holding exactly the image.
  ::testing::AssertionResult Committed(Process& app, SimulatedDevice& device) {
    const ProcessResult run = app.Wait(kRunLimit);
    qysim::DeviceRecord record;
    std::string endReason;
    ::testing::AssertionResult finished = device.Finish(record, endReason);
    if (!finished) return finished;
    ::testing::AssertionResult succeeded = Succeeded(run);
    if (!succeeded) return succeeded;
    return CommittedExactly(record, endReason, SmallFirmware());
  }

  static std::vector<std::string> Received(SimulatedDevice& device, qysim::DeviceRecord& record) {
    std::string endReason;
    EXPECT_TRUE(device.Finish(record, endReason));
    return ReceivedCommands(record);
  }

  std::unique_ptr<qytest::VirtualDisplay> display_;
};

TEST_F(WindowUpdate, KeysAnswerTheBoxesAndTheDeviceIsCommitted) {
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  Process app(UpdaterSpec(setup.firmware, setup.device.Port()));
  ASSERT_TRUE(app.Started());

  // The start question comes first, before the dialog; its caption is the program's name.
  const std::string question = WaitForWindow(app, "^QyUpdater$");
  ASSERT_FALSE(question.empty()) << Describe(app.Wait(1s));
  Screenshot("root", "start-question.png");
  ASSERT_TRUE(Answer(app, question, "^QyUpdater$", "Return"));  // Yes is the default button

  // The dialog is shown once the erase is acknowledged and the worker writes the pages.
  const std::string dialog = WaitForWindow(app, "^QY Updater  ");
  ASSERT_FALSE(dialog.empty()) << Describe(app.Wait(1s));
  EXPECT_EQ(Tool({"xdotool", "getwindowname", dialog}).out, "QY Updater  fw_730418\n");
  std::this_thread::sleep_for(1500ms);  // into the page walk, well before its end
  Screenshot(dialog, "update-window.png");

  const std::string done = WaitForWindow(app, "^QyUpdater$", question);
  ASSERT_FALSE(done.empty()) << Describe(app.Wait(1s));
  Screenshot("root", "update-completed.png");
  ASSERT_TRUE(Answer(app, done, "^QyUpdater$", "Return"));

  EXPECT_TRUE(Committed(app, setup.device));
}

// A reply of line noise is shown in its box as received, its bytes of 0x80 and up in the
// ANSI code page: a box with the text is wider than the box of the shorter "2 - NO ACK
// recevied" before it, a box with nothing in it narrower.
TEST_F(WindowUpdate, AReplyThatIsNotUtf8IsShownInItsBox) {
  UpdateSetup setup({"--fault", "FLA:garbage@2,text=Erreur d'\\xE9criture de la page \\x80\\xFF\\xC9\\r\\n"});
  ASSERT_TRUE(setup.Ready());
  Process app(UpdaterSpec(setup.firmware, setup.device.Port()));
  ASSERT_TRUE(app.Started());

  std::vector<std::string> seen;
  const std::string question = WaitForNewWindow(app, "^QyUpdater$", seen);
  ASSERT_FALSE(question.empty()) << Describe(app.Wait(1s));
  seen.push_back(question);
  ASSERT_TRUE(Answer(app, question, "^QyUpdater$", "Return"));

  const std::string noAck = WaitForNewWindow(app, "^QyUpdater$", seen);
  ASSERT_FALSE(noAck.empty()) << Describe(app.Wait(1s));
  seen.push_back(noAck);
  const int noAckWidth = Width(noAck);
  ASSERT_TRUE(Answer(app, noAck, "^QyUpdater$", "Return"));

  const std::string reply = WaitForNewWindow(app, "^QyUpdater$", seen);
  ASSERT_FALSE(reply.empty()) << Describe(app.Wait(1s));
  seen.push_back(reply);
  Screenshot(reply, "reply-box.png");
  EXPECT_GT(Width(reply), noAckWidth + 50) << "the box of the reply is " << Width(reply) << " pixels wide, the box of "
                                           << "\"2 - NO ACK recevied\" " << noAckWidth;
  ASSERT_TRUE(Answer(app, reply, "^QyUpdater$", "Return"));

  // Every page was sent: the checksum holds and the update ends as usual.
  const std::string done = WaitForNewWindow(app, "^QyUpdater$", seen);
  ASSERT_FALSE(done.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(Answer(app, done, "^QyUpdater$", "Return"));
  EXPECT_TRUE(Committed(app, setup.device));
}

// The ways a user may try to leave a box without answering it.
enum class WayOut { kEscape, kCloseBox };

struct WayOutCase {
  const char* name;
  WayOut way;
};

const WayOutCase kWaysOut[] = {{"Escape", WayOut::kEscape}, {"CloseBox", WayOut::kCloseBox}};

void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.name; }

// A Yes/No box has no way out but Yes and No: tried on each question, the way out changes
// nothing, and No (its mnemonic, Alt+N) then does what No does. Every other window the
// update shows is left that same way, as it may be.
class WindowQuestion : public WindowUpdate, public ::testing::WithParamInterface<WayOutCase> {
 protected:
  static constexpr const char* kNo = "alt+n";

  // Tries the way out once. What is pressed next reaches the window after it, so a No
  // pressed then in the same box shows that the way out did not answer.
  ::testing::AssertionResult TryWayOut(const std::string& window) {
    const bool done = GetParam().way == WayOut::kEscape ? display_->Press(window, "Escape")
                                                        : qytest::RequestClose(*display_, window);
    if (done) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot try " << GetParam().name << " on window " << window;
  }

  // Tries the way out three times, the box staying each time: one try that came while the
  // box was still being set up could be lost, and a way out that answers pass unseen. Each
  // try is followed by a ping, which the box answers only once it has handled the try, so
  // that an answer that comes late is seen too.
  ::testing::AssertionResult WayOutChangesNothing(const std::string& box) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ::testing::AssertionResult tried = TryWayOut(box);
      if (!tried) return tried;
      switch (qytest::Ping(*display_, box, kRunLimit)) {
        case qytest::PingAnswer::kAnswered:
          break;
        case qytest::PingAnswer::kWindowGone:
          return ::testing::AssertionFailure() << "the question went away with " << GetParam().name;
        case qytest::PingAnswer::kNoAnswer:
          return ::testing::AssertionFailure() << "the question did not answer a ping after " << GetParam().name
                                               << " within " << kRunLimit.count() << " ms";
        case qytest::PingAnswer::kNotSent:
          return ::testing::AssertionFailure() << "cannot ping window " << box;
      }
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult LeaveBy(Process& app, const std::string& window, const std::string& pattern) {
    return UntilGone(app, window, pattern, GetParam().name, [&] { return bool(TryWayOut(window)); });
  }

  // Whether the updater holds the file open.
  static bool HoldsOpen(Process& app, const std::string& path) {
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(app.Pid()) + "/fd", error))
      if (fs::read_symlink(fd.path(), error) == path) return true;
    return false;
  }

};

TEST_P(WindowQuestion, TheStartQuestionIsAnsweredOnlyByYesOrNo) {
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  Process app(UpdaterSpec(setup.firmware, setup.device.Port()));
  ASSERT_TRUE(app.Started());

  const std::string question = WaitForWindow(app, "^QyUpdater$");
  ASSERT_FALSE(question.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(WayOutChangesNothing(question));
  ASSERT_TRUE(Answer(app, question, "^QyUpdater$", kNo));

  // No ends the program before any port is opened.
  EXPECT_TRUE(Succeeded(app.Wait(kRunLimit)));
  qysim::DeviceRecord record;
  EXPECT_THAT(Received(setup.device, record), ::testing::IsEmpty());
  EXPECT_EQ(record.erases, 0);
}

TEST_P(WindowQuestion, TheFirmwareNumberQuestionIsAnsweredOnlyByYesOrNo) {
  // The file's name carries the firmware number, the device's answer does not.
  UpdateSetup setup({"--no-firmware-number"});
  ASSERT_TRUE(setup.Ready());
  // Without a file on the command line: the question comes only for a file chosen in the
  // dialog.
  Process app(UpdaterSpec("", setup.device.Port()));
  ASSERT_TRUE(app.Started());

  const std::string dialog = WaitForWindow(app, "^QY Updater");
  ASSERT_FALSE(dialog.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(display_->Press(dialog, "Return"));  // "Start update" has the focus
  const std::string fileDialog = WaitForWindow(app, "^Open$");
  ASSERT_FALSE(fileDialog.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(display_->Press(fileDialog, "ctrl+l"));
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "10", setup.firmware}).exitCode, 0);
  // The first Return may only take the field's completion.
  ASSERT_TRUE(Answer(app, fileDialog, "^Open$", "Return"));

  const std::string question = WaitForWindow(app, "^QyUpdater$");
  ASSERT_FALSE(question.empty()) << Describe(app.Wait(1s));
  EXPECT_TRUE(HoldsOpen(app, setup.device.Port()));
  ASSERT_TRUE(WayOutChangesNothing(question));
  ASSERT_TRUE(Answer(app, question, "^QyUpdater$", kNo));

  // No closes the port, forgets the file and asks for one again.
  const std::string again = WaitForNewWindow(app, "^Open$", {fileDialog});
  ASSERT_FALSE(again.empty()) << Describe(app.Wait(1s));
  EXPECT_FALSE(HoldsOpen(app, setup.device.Port()));
  // Left without a file, the file dialog is cancelled: "You must choose a file".
  ASSERT_TRUE(LeaveBy(app, again, "^Open$"));
  const std::string mustChoose = WaitForNewWindow(app, "^QyUpdater$", {question});
  ASSERT_FALSE(mustChoose.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(LeaveBy(app, mustChoose, "^QyUpdater$"));
  ASSERT_TRUE(LeaveBy(app, dialog, "^QY Updater"));

  EXPECT_TRUE(Succeeded(app.Wait(kRunLimit)));
  qysim::DeviceRecord record;
  EXPECT_THAT(Received(setup.device, record), ::testing::ElementsAre("*VER", "*GFW"));
  EXPECT_EQ(record.erases, 0);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WindowQuestion, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// A window that another program destroys (rather than asks to close) can no longer be
// answered: a box takes the answer that changes nothing, the dialog its close box. Each is
// destroyed once it is drawn and still: the toolkit ends the program on the X error of a
// drawing under way in a window that goes, which is not what is tried here.
struct DestroyedWindow {
  const char* name;
  bool fileOnCommandLine;
  const char* pattern;  // the title of the window destroyed, the first the updater shows
};

const DestroyedWindow kDestroyedWindows[] = {
    {"StartQuestion", true, "^QyUpdater$"},        // No: the program ends before opening a port
    {"DialogWithoutAFile", false, "^QY Updater"},  // closed, as no update runs
};

void PrintTo(const DestroyedWindow& c, std::ostream* out) { *out << c.name; }

class WindowDestroyed : public WindowUpdate {
 protected:
  // Destroys the window once the toolkit has drawn it and has nothing more to draw: the
  // pointer away from its buttons, its picture taken with what it shows.
  ::testing::AssertionResult DestroyWhenDrawn(const std::string& window) {
    if (Tool({"xdotool", "mousemove", "0", "0"}).exitCode != 0)
      return ::testing::AssertionFailure() << "cannot move the pointer away";
    if (!qytest::WaitUntil([&] { return Drawn(window); }, kRunLimit, 100ms))
      return ::testing::AssertionFailure() << "window " << window << " was never drawn";
    if (qytest::Ping(*display_, window, kRunLimit) != qytest::PingAnswer::kAnswered)
      return ::testing::AssertionFailure() << "window " << window << " did not answer a ping";
    if (!qytest::DestroyFromOutside(*display_, window))
      return ::testing::AssertionFailure() << "cannot destroy window " << window;
    return ::testing::AssertionSuccess();
  }

  // Text and controls make many colours, a window not drawn yet one.
  bool Drawn(const std::string& window) {
    const ProcessResult colours = Tool({"import", "-window", window, "-format", "%k", "info:"});
    return colours.exitCode == 0 && std::atoi(colours.out.c_str()) > 8;
  }
};

class FirstWindowDestroyed : public WindowDestroyed, public ::testing::WithParamInterface<DestroyedWindow> {};

TEST_P(FirstWindowDestroyed, TheProgramEndsAndTheDeviceGetsNothing) {
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  Process app(UpdaterSpec(GetParam().fileOnCommandLine ? setup.firmware : "", setup.device.Port()));
  ASSERT_TRUE(app.Started());

  const std::string window = WaitForWindow(app, GetParam().pattern);
  ASSERT_FALSE(window.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(DestroyWhenDrawn(window));

  EXPECT_TRUE(Succeeded(app.Wait(kRunLimit)));
  qysim::DeviceRecord record;
  EXPECT_THAT(Received(setup.device, record), ::testing::IsEmpty());
  EXPECT_EQ(record.erases, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, FirstWindowDestroyed, ::testing::ValuesIn(kDestroyedWindows),
                         [](const ::testing::TestParamInfo<DestroyedWindow>& info) { return info.param.name; });

// "Update completed!" destroyed is OK: the program ends as after OK.
TEST_F(WindowDestroyed, TheLastBoxGivesOk) {
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  Process app(UpdaterSpec(setup.firmware, setup.device.Port()));
  ASSERT_TRUE(app.Started());

  const std::string question = WaitForWindow(app, "^QyUpdater$");
  ASSERT_FALSE(question.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(Answer(app, question, "^QyUpdater$", "Return"));
  const std::string done = WaitForWindow(app, "^QyUpdater$", question);
  ASSERT_FALSE(done.empty()) << Describe(app.Wait(1s));
  ASSERT_TRUE(DestroyWhenDrawn(done));

  EXPECT_TRUE(Committed(app, setup.device));
}

}  // namespace
}  // namespace qye2e
