// The terminal front end, through a program built on the layer: the dialog drawn on
// standard error, answers read from standard input, standard output left to the
// program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "qytest/child_process.h"
#include "qytest/temp_folder.h"
#include "qytest/wait_until.h"

namespace {

using namespace std::chrono_literals;
using qytest::ProcessResult;
using qytest::ProcessSpec;

// The sample program with its arguments, environment and input, to its end or 30 s.
ProcessSpec Sample(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env,
                   const std::string& input = "") {
  ProcessSpec spec;
  spec.argv = {QY_SAMPLE_APP};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = std::move(env);
  spec.input = input;
  spec.limit = 30s;
  return spec;
}

// The same program started by a shell that first applies the redirections, as
// `qymfc-sample ARGS >FILE` or `qymfc-sample ARGS <&-` on a command line.
ProcessSpec Redirected(ProcessSpec spec, const std::string& redirections) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections};
  argv.insert(argv.end(), spec.argv.begin(), spec.argv.end());
  spec.argv = std::move(argv);
  return spec;
}

ProcessResult RunSample(const std::vector<std::string>& args, const std::string& input,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
  env.emplace_back("QY_FRONTEND", "terminal");
  return qytest::RunProcess(Sample(args, std::move(env), input));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each part comes in text after the one before.
bool InOrder(const std::string& text, const std::vector<const char*>& parts) {
  size_t at = 0;
  for (const char* part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

TEST(MfcTerminalTest, IdleDialogClosesAtTheEndOfInput) {
  const ProcessResult r = RunSample({}, "");
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(r.err, {"| QY Sample ", "Do not unplug your device", "[1] Start update", "[....",
                              "(end of input: the dialog closes)"}))
      << r.err;
  // Standard output is the program's alone.
  EXPECT_TRUE(InOrder(r.out, {"cmdline=[]", "appname=[qymfc-sample]", "dialog result=2", "sample app destroyed"}))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Start update"));
}

TEST(MfcTerminalTest, ButtonFileAndBoxesAreAnsweredFromInput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* exitEnv;
    int exitCode;
    std::vector<const char*> err;  // in this order on standard error
    std::vector<const char*> out;  // in this order on standard output
  };
  const Case cases[] = {
      {"start, choose a file, the worker ends the process",
       {}, "1\n/no/such/fw\n", "3", 3,
       {"[1] Start update", "== Open ==", "QY Sample  /no/such/fw.tex", "(unavailable)", "Working...", "100%",
        "(!) Done!", "(end of input: OK)"},
       {"worker finished", "sample app destroyed"}},
      {"cancelled file dialog", {}, "start update\n\n", "0", 0,
       {"== Open ==", "(!) You must choose a file", "Press Enter for OK:", "(end of input: the dialog closes)"},
       {"dialog result=2", "sample app destroyed"}},
      {"the worker returns, then the input ends", {}, "1\n/no/such/fw.bin\n\n", "return", 0,
       {"QY Sample  /no/such/fw.bin", "(!) Done!", "(end of input: the dialog closes)"},
       {"worker finished", "dialog result=2"}},
      {"file on the command line, answered No", {"fw.txt"}, "n\n", "0", 0,
       {"(?) You are about to update your QY", "Yes or No? (y/n):"},
       {"cmdline=[fw.txt]", "sample app destroyed"}},
      {"file on the command line, answered Yes after a wrong answer", {"fw.txt"}, "maybe\ny\n", "4", 4,
       {"Yes or No? (y/n): Yes or No? (y/n):", "Working...", "(!) Done!", "(end of input: OK)"},
       {"worker finished", "sample app destroyed"}},
      {"file on the command line, no answer", {"fw.txt"}, "", "0", 0,
       {"(?) You are about to update your QY", "(end of input: No)"}, {"sample app destroyed"}},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunSample(c.args, c.input, {{"QY_SAMPLE_EXIT", c.exitEnv}});
    ASSERT_FALSE(r.timedOut) << c.name << "\n" << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
    EXPECT_TRUE(InOrder(r.err, c.err))
        << c.name << "\n" << r.err;
    for (const char* part : c.out) EXPECT_TRUE(Has(r.out, part)) << c.name << ": " << part << "\n" << r.out;
    EXPECT_FALSE(Has(r.err, "Sanitizer")) << c.name << "\n" << r.err;
  }
}

// The progress bars that make up text, each as "  [" `cells` cells (0: any number) "]",
// blanks, "N%" with `before` ahead of it and `after` behind it, and then `end`; false when
// text is anything else.
bool ReadBars(const std::string& text, const std::string& before, const std::string& after, const std::string& end,
              size_t cells, std::vector<int>& percents) {
  size_t at = 0;
  while (text.compare(at, std::string::npos, end) != 0) {
    if (text.compare(at, before.size(), before) != 0) return false;
    at += before.size();
    if (text.compare(at, 3, "  [") != 0) return false;
    at += 3;
    const size_t first = at;
    while (at < text.size() && (text[at] == '#' || text[at] == '.')) ++at;
    if (at == first || (cells != 0 && at - first != cells)) return false;
    if (at == text.size() || text[at++] != ']') return false;
    while (at < text.size() && text[at] == ' ') ++at;
    size_t digits = at;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == at || digits >= text.size() || text[digits] != '%') return false;
    percents.push_back(std::stoi(text.substr(at, digits - at)));
    at = digits + 1;
    if (text.compare(at, after.size(), after) != 0) return false;
    at += after.size();
  }
  return true;
}

// A second pseudo-terminal, for a program's output to go to a terminal other than the one
// its standard error is on; what was written there is read back.
class SpareTerminal {
 public:
  SpareTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      return;
    name_ = name;
    // Held open, so that what the program wrote stays to be read after it closed its own.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SpareTerminal() {
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }

  bool Ok() const { return slave_ >= 0; }
  const std::string& Name() const { return name_; }
  // Everything written so far.
  std::string Read() {
    std::string text;
    (void)fcntl(master_, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    for (ssize_t n; (n = read(master_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

// Where the program's standard output goes.
enum class Out { kPipe, kError, kFile, kNowhere, kOtherTerminal };

// On a terminal the bar is drawn again over itself, each time after a carriage return,
// and its line is ended before what comes next, when the traces go to no terminal; on a
// pipe, and with the traces on a terminal (the same or another: it may be the same screen),
// each step is a line (a trace then starts a line of its own).
TEST(MfcTerminalTest, ProgressIsRedrawnInPlaceOnlyWhenTheTracesGoToNoTerminal) {
  struct Case {
    const char* name;
    bool terminal;             // standard error on a terminal
    const char* redirections;  // the shell's, for the sample
    Out out;
    const char* before;  // each bar's
    const char* after;
    const char* end;  // after the last bar, up to the box (which begins with a line break)
  };
  const Case cases[] = {
      {"terminal", true, "", Out::kPipe, "\r", "", "\n\n"},
      {"terminal, standard output into a file", true, ">\"$QY_TEST_OUT\"", Out::kFile, "\r", "", "\n\n"},
      {"terminal, standard output into /dev/null", true, ">/dev/null", Out::kNowhere, "\r", "", "\n\n"},
      {"terminal holding both outputs", true, "1>&2", Out::kError, "", "\n", "\n"},
      {"terminal, standard output on another terminal", true, ">\"$QY_TEST_TERMINAL\"", Out::kOtherTerminal, "",
       "\n", "\n"},
      {"pipe", false, "", Out::kPipe, "", "\n", "\n"},
  };
  for (const Case& c : cases) {
    qytest::TempFolder folder;
    SpareTerminal other;
    ASSERT_TRUE(folder.Ok() && other.Ok());
    const std::string outFile = folder.File("out.txt");
    ProcessSpec spec = Redirected(Sample({"fw.txt"},
                                         {{"QY_FRONTEND", "terminal"},
                                          {"QY_SAMPLE_EXIT", "0"},
                                          {"QY_TEST_OUT", outFile},
                                          {"QY_TEST_TERMINAL", other.Name()}},
                                         "y\n"),
                                  c.redirections);
    spec.terminal = c.terminal ? qytest::Terminal::kRawErrorOnly : qytest::Terminal::kNone;
    const ProcessResult r = qytest::RunProcess(spec);
    ASSERT_FALSE(r.timedOut) << c.name << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    // The progress between the dialog's last frame and the box after it.
    const size_t box = r.err.rfind("== qymfc-sample ==");
    const size_t frameEnd = r.err.rfind("+\n", box);
    ASSERT_TRUE(box != std::string::npos && frameEnd != std::string::npos) << c.name << "\n" << r.err;
    const std::string progress = r.err.substr(frameEnd + 2, box - frameEnd - 2);
    std::vector<int> percents;
    EXPECT_TRUE(ReadBars(progress, c.before, c.after, c.end, 40, percents)) << c.name << "\n" << progress;
    // Every step that came after the frame, up to the end.
    ASSERT_GE(percents.size(), 2u) << c.name << "\n" << progress;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << c.name << "\n" << progress;
    EXPECT_EQ(percents.back(), 100) << c.name << "\n" << progress;
    // Standard output went where it was sent, and nowhere else.
    const std::pair<Out, std::string> places[] = {{Out::kPipe, r.out},
                                                  {Out::kError, r.err},
                                                  {Out::kFile, qytest::ReadFile(outFile)},
                                                  {Out::kOtherTerminal, other.Read()}};
    for (const auto& [place, text] : places) {
      const bool traces = Has(text, "cmdline=[fw.txt]") && Has(text, "worker finished");
      EXPECT_EQ(traces, place == c.out) << c.name << ": output " << static_cast<int>(place) << "\n" << text;
      if (place != c.out) {
        EXPECT_FALSE(Has(text, "cmdline=")) << c.name << "\n" << text;
      }
    }
  }
}

// The widest line of text: the longest run of characters between line ends and carriage
// returns (a bar drawn in place is a line of its own each time).
size_t WidestLine(const std::string& text) {
  size_t widest = 0, start = 0;
  for (size_t end; (end = text.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
    widest = std::max(widest, end - start);
  return std::max(widest, text.size() - start);
}

// In a terminal narrower than the frame, the frame, the bar (drawn in place or a step a
// line), the boxes and the prompts are laid out in the terminal's width.
TEST(MfcTerminalTest, NarrowTerminalGetsNoLineWiderThanItself) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    const char* redirections;
    const char* before;  // each bar's
    const char* after;
    const char* end;
  };
  const Case cases[] = {
      {"bar drawn in place", {"fw.txt"}, "y\n", "", "\r", "", "\n\n"},
      {"a step a line", {"fw.txt"}, "y\n", "1>&2", "", "\n", "\n"},
      {"a file chosen at the prompts", {}, "1\n/no/such/fw\n", "", "\r", "", "\n\n"},
  };
  for (const Case& c : cases) {
    ProcessSpec spec =
        Redirected(Sample(c.args, {{"QY_FRONTEND", "terminal"}, {"QY_SAMPLE_EXIT", "0"}}, c.input), c.redirections);
    spec.terminal = qytest::Terminal::kRawErrorOnly;
    spec.columns = 40;
    const ProcessResult r = qytest::RunProcess(spec);
    ASSERT_FALSE(r.timedOut) << c.name << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    EXPECT_LE(WidestLine(r.err), 40u) << c.name << "\n" << r.err;
    // The frame takes the whole width, rather than being cut.
    EXPECT_TRUE(Has(r.err, "\n+" + std::string(38, '-') + "+\n")) << c.name << "\n" << r.err;
    const size_t box = r.err.rfind("== qymfc-sample ==");
    const size_t frameEnd = r.err.rfind("+\n", box);
    ASSERT_TRUE(box != std::string::npos && frameEnd != std::string::npos) << c.name << "\n" << r.err;
    // No step of the bar took a line more than it should.
    std::vector<int> percents;
    EXPECT_TRUE(ReadBars(r.err.substr(frameEnd + 2, box - frameEnd - 2), c.before, c.after, c.end, 0, percents))
        << c.name << "\n" << r.err;
    EXPECT_FALSE(percents.empty()) << c.name << "\n" << r.err;
  }
}

// The width is the terminal's at each drawing: a window resized while a prompt waits gets
// the next frame in its new width.
TEST(MfcTerminalTest, FrameFollowsTheTerminalWhenItIsResized) {
  ProcessSpec spec = Sample({}, {{"QY_FRONTEND", "terminal"}, {"QY_SAMPLE_EXIT", "0"}});
  spec.terminal = qytest::Terminal::kRawErrorOnly;
  spec.columns = 40;
  spec.keepInputOpen = true;
  qytest::Process sample(spec);
  ASSERT_TRUE(sample.Started());
  ASSERT_TRUE(sample.WaitForText(qytest::Process::Stream::kErr, "\"esc\" to close: ", 30s)) << sample.ErrSoFar();
  ASSERT_TRUE(sample.Resize(60));
  sample.Send("1\n/no/such/fw\n", true);
  const ProcessResult r = sample.Wait(30s);
  ASSERT_FALSE(r.timedOut) << r.err;
  const std::string narrow = "\n+" + std::string(38, '-') + "+\n", wide = "\n+" + std::string(58, '-') + "+\n";
  const size_t resized = r.err.find("== Open ==");
  ASSERT_NE(resized, std::string::npos) << r.err;
  EXPECT_TRUE(Has(r.err.substr(0, resized), narrow) && !Has(r.err.substr(0, resized), wide)) << r.err;
  EXPECT_TRUE(Has(r.err.substr(resized), wide) && !Has(r.err.substr(resized), narrow)) << r.err;
}

// A file dragged into the terminal comes quoted, with a blank after it.
TEST(MfcTerminalTest, PastedPathIsTheFileItNames) {
  qytest::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::string firmware = folder.Write("fw 730418.txt", "@8000\nq\n");
  ASSERT_FALSE(firmware.empty());
  const ProcessResult r = RunSample({}, "1\n'" + firmware + "' \n", {{"QY_SAMPLE_EXIT", "0"}});
  ASSERT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(r.err, {"== Open ==", ("| QY Sample  " + firmware + " ").c_str(), "Working..."})) << r.err;
}

// Where a symbolic link of /proc points; "" when it does not exist.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// A standard stream closed at the start is there as /dev/null, and none of the program's
// own files (the front end's wake-up pipe first) takes its number: a closed input is the
// end of input, the question is answered No.
TEST(MfcTerminalTest, ClosedStandardStreamsAreOpenedOnDevNull) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int closed;
    bool onError;  // what shows the run's end is on standard error (else output)
    const char* shown;
  };
  const Case cases[] = {
      {"input closed, file on the command line", {"fw.txt"}, 0, true, "(end of input: No)"},
      {"input closed, no file", {}, 0, true, "(end of input: the dialog closes)"},
      {"output closed", {"fw.txt"}, 1, true, "(end of input: No)"},
      {"error closed", {"fw.txt"}, 2, false, "sample app destroyed"},
  };
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(QY_SAMPLE_APP, resolved), nullptr);
  const std::string sampleApp = resolved;
  for (const Case& c : cases) {
    const std::string fd = std::to_string(c.closed);
    // The shell tells its process number, which the program keeps, on descriptor 3, and
    // closes that and the stream for the program.
    ProcessSpec spec = Redirected(Sample(c.args, {{"QY_FRONTEND", "terminal"}}), fd + ">&- 3>&-");
    spec.argv[2] = "echo $$ >&3; " + spec.argv[2];
    spec.eventPipe = true;
    spec.keepInputOpen = true;  // an open input waits at the question: the descriptors are looked at there
    qytest::Process sample(spec);
    ASSERT_TRUE(sample.Started()) << c.name;
    const std::string pid = sample.WaitForFirstLine(qytest::Process::Stream::kEvents, 30s);
    ASSERT_FALSE(pid.empty()) << c.name << "\n" << sample.ErrSoFar();
    // Once the program runs, the number is free until it takes it (a sanitizer runtime's
    // passing file aside). A closed input ends the run at once: the program may be gone
    // before it is looked at, but while it runs its own pipe must not stand there.
    std::string target;
    const bool seen = qytest::WaitUntil(
        [&] {
          target = LinkTarget("/proc/" + pid + "/fd/" + fd);
          return (LinkTarget("/proc/" + pid + "/exe") == sampleApp &&
                  (target == "/dev/null" || target.rfind("pipe:", 0) == 0)) ||
                 !sample.Running();
        },
        30s);
    ASSERT_TRUE(seen) << c.name << ": descriptor " << fd << " on neither /dev/null nor a pipe after 30 s\n"
                      << sample.ErrSoFar();
    if (c.closed == STDIN_FILENO ? target.rfind("pipe:", 0) == 0 : target != "/dev/null") {
      ADD_FAILURE() << c.name << ": descriptor " << fd << " is " << target << ", not /dev/null\n" << sample.ErrSoFar();
      continue;  // a program reading its own pipe would wait for ever
    }
    sample.Send("", true);
    // With its input at the end, every question takes its safe answer at once.
    const bool ended = sample.EndsWithin(10s);
    EXPECT_TRUE(ended) << c.name << ": still running 10 s after its input ended\n" << sample.ErrSoFar();
    const ProcessResult r = sample.Wait(ended ? 30s : 0s);
    if (!ended) continue;
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    EXPECT_TRUE(Has(c.onError ? r.err : r.out, c.shown)) << c.name << "\n" << r.err << "\n" << r.out;
    EXPECT_FALSE(Has(r.err, "Sanitizer")) << c.name << "\n" << r.err;
  }
}

TEST(MfcTerminalTest, AnswerNoShowsNoDialog) {
  const ProcessResult r = RunSample({"fw.txt"}, "n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Has(r.err, "+----")) << r.err;  // the question comes before the dialog is shown
  EXPECT_FALSE(Has(r.out, "dialog result")) << r.out;
}

TEST(MfcTerminalTest, MissingTemplateWritesTheTwoWarningsAndEnds) {
  const ProcessResult r = RunSample({}, "", {{"QY_SAMPLE_TEMPLATE", "4242"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(InOrder(r.err, {"AppMsg - Warning: dialog creation failed, so application is terminating unexpectedly.",
                              "AppMsg - Warning: if you are using MFC controls on the dialog, you cannot #define "
                              "_AFX_NO_MFC_CONTROLS_IN_DIALOGS."}))
      << r.err;
  EXPECT_FALSE(Has(r.err, "+----")) << r.err;
  EXPECT_TRUE(Has(r.out, "dialog result=-1"));
}

TEST(MfcTerminalTest, ForcingAnUnknownFrontEndFails) {
  const ProcessResult r = qytest::RunProcess(Sample({}, {{"QY_FRONTEND", "teletype"}}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "QY_FRONTEND")) << r.err;
}

TEST(MfcTerminalTest, NoDisplayMeansTheTerminal) {
  const ProcessResult r = qytest::RunProcess(Sample({}, {{"QY_FRONTEND", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "(end of input: the dialog closes)")) << r.err;
}

}  // namespace
