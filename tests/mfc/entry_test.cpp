// What the entry point makes of the process's arguments and executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qymfc/entry.h>

namespace {

TEST(MfcEntryTest, CommandLineIsTheArgumentsAfterTheProgramName) {
  struct Case {
    std::vector<const char*> args;  // after the program's name
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"C:\\fw\\main.730418.txt"}, "C:\\fw\\main.730418.txt"},
      {{"/home/user/My", "Files/fw.txt"}, "/home/user/My Files/fw.txt"},
      {{"\"C:\\My Files\\fw.txt\""}, "\"C:\\My Files\\fw.txt\""},  // quotation marks stay
      {{"fw.txt "}, "fw.txt "},                                     // so do trailing blanks
      {{"", "fw.txt"}, "fw.txt"},                                   // the blanks after the name go
      {{"\t fw.txt"}, "fw.txt"},
      {{"fw.txt", "/RestartByRestartManager:ABC"}, "fw.txt /RestartByRestartManager:ABC"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"/usr/bin/QyUpdater"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(qymfc::CommandLineFrom(static_cast<int>(argv.size()), argv.data()), c.line) << c.line;
  }
}

TEST(MfcEntryTest, ApplicationNameIsTheExecutableNameWithoutExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/QyUpdater", "QyUpdater"},
      {"/opt/qy/QyUpdater.exe", "QyUpdater"},
      {"Renamed.Tool.bin", "Renamed.Tool"},
      {"/a.b/tool", "tool"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(qymfc::ApplicationNameFrom(path), name) << path;
}

}  // namespace
