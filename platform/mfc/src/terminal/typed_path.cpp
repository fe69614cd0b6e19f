/*
 * Turns an answer to the file prompt into a path. An answer that names an existing file is kept as
 * typed. Otherwise the answer loses its surrounding blanks, then either loses one matching pair of
 * quotes or has a leading ~/ replaced by the home folder.
 */
#include "typed_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qymfc::detail {

namespace {

bool NamesAFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry, *found = nullptr;
  // The user database is read only when HOME is unset or empty. A failed lookup, or an entry
  // without a home, gives "", and the ~/ is then kept as typed.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return "";
  return found->pw_dir;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string PathFromAnswer(const std::string& answer) {
  if (NamesAFile(answer)) return answer;
  size_t b = 0, e = answer.size();
  while (b < e && IsBlank(answer[b])) ++b;
  while (e > b && IsBlank(answer[e - 1])) --e;
  const std::string word = answer.substr(b, e - b);
  const char quote = word.empty() ? '\0' : word.front();
  if (word.size() >= 2 && (quote == '\'' || quote == '"') && word.back() == quote) {
    const std::string inside = word.substr(1, word.size() - 2);
    // One quoted word; '' is none, and is left to be refused as typed.
    if (!inside.empty() && inside.find(quote) == std::string::npos) return inside;
    return word;
  }
  if (word.rfind("~/", 0) == 0) {
    const std::string home = Home();
    // substr(1) keeps the slash, so with home "/home/u", "~/a.txt" becomes "/home/u/a.txt".
    if (!home.empty()) return home + word.substr(1);
  }
  return word;
}

}  // namespace qymfc::detail
