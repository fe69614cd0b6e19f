// The answer to the file prompt as a terminal gives it: a dragged file quoted with a blank
// after it, the home written as ~/. A name that is a file as typed is never changed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "qytest/temp_folder.h"
#include "terminal/typed_path.h"

namespace {

using qymfc::detail::PathFromAnswer;

// An environment variable set for the object's life, then put back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A folder of firmware files, the current folder while the object lives, with a home
// folder inside it.
class FirmwareFolder {
 public:
  FirmwareFolder() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) before_ = here;
    ok_ = folder_.Ok() && !before_.empty() && chdir(folder_.Path().c_str()) == 0 &&
          mkdir(folder_.File("home").c_str(), 0700) == 0;
    for (const char* name : {"fw 730418.txt", "fw.txt", "'fw.txt'", "fw.txt ", "home/fw.txt"})
      ok_ = ok_ && !folder_.Write(name, "@8000\nq\n").empty();
  }
  ~FirmwareFolder() {
    if (!before_.empty()) (void)!chdir(before_.c_str());
  }

  bool Ok() const { return ok_; }
  std::string File(const std::string& name) const { return folder_.File(name); }

 private:
  qytest::TempFolder folder_;
  std::string before_;
  bool ok_ = false;
};

TEST(TypedPathTest, AnAnswerThatNamesNoFileIsTakenAsAShellWould) {
  FirmwareFolder folder;
  ASSERT_TRUE(folder.Ok());
  const ScopedEnv home("HOME", folder.File("home").c_str());
  const std::string spaced = folder.File("fw 730418.txt");
  struct Case {
    const char* name;
    std::string answer;
    std::string path;
  };
  const Case cases[] = {
      {"dragged into the terminal: quoted, a blank after it", "'" + spaced + "' ", spaced},
      {"double quoted", "\"" + spaced + "\"", spaced},
      {"blanks around it", " \t" + folder.File("fw.txt") + "  ", folder.File("fw.txt")},
      {"the home folder", "~/fw.txt", folder.File("home") + "/fw.txt"},
      {"the home folder, a blank after it", "~/fw.txt ", folder.File("home") + "/fw.txt"},
      // Names that are files as typed: quotes and blanks are part of them.
      {"quotes in the file's name", "'fw.txt'", "'fw.txt'"},
      {"a blank at the end of the file's name", "fw.txt ", "fw.txt "},
      // Nothing that names a file: left for the load to refuse, unquoted as a shell would.
      {"a quoted ~/ is no home folder", "'~/fw.txt'", "~/fw.txt"},
      {"quoted, missing", "'/no/such/fw.txt' ", "/no/such/fw.txt"},
      {"a quote left open", "'" + spaced, "'" + spaced},
      {"quotes that do not pair", "'" + spaced + "\"", "'" + spaced + "\""},
      {"two quoted names", "'fw.txt' 'fw.txt'", "'fw.txt' 'fw.txt'"},
      {"empty quotes", "''", "''"},
      {"nothing but blanks: no answer", " \t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFromAnswer(c.answer), c.path) << c.name << ": [" << c.answer << "]";
}

TEST(TypedPathTest, WithoutHomeTheHomeFolderIsTheUsers) {
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user && user->pw_dir);
  const std::string expected = std::string(user->pw_dir) + "/fw.txt";
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const ScopedEnv home("HOME", value);
    EXPECT_EQ(PathFromAnswer("~/fw.txt"), expected) << (value ? "empty" : "unset");
  }
}

}  // namespace
