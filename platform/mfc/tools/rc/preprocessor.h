// The preprocessing a resource compiler does: #include, object-like #define, the
// conditionals, comments. Headers contribute their directives only (their C and C++
// declarations are skipped, as a resource compiler skips them); the script itself
// comes out as tokens with its macros expanded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "token.h"

namespace qyrc {

class Preprocessor {
 public:
  explicit Preprocessor(std::vector<std::string> includeDirs);

  void Define(const std::string& name, const std::string& value);

  // Preprocesses the script at path; false with a message on the first error.
  bool Run(const std::string& path, std::vector<Token>& tokens, std::string& error);

  // Every file read, the script first, for the build's dependency list.
  const std::vector<std::string>& FilesRead() const { return files_; }

 private:
  struct Conditional {
    bool active;      // lines are taken
    bool taken;       // a branch of this #if was taken already
    bool outerActive; // the enclosing block is active
  };

  bool ProcessFile(const std::string& path, bool script, std::vector<Token>& tokens);
  bool Directive(const std::string& text, const std::string& file, int line, const std::string& dir,
                 std::vector<Conditional>& conditionals, std::vector<Token>& tokens);
  bool Lex(const std::string& text, const std::string& file, int line, std::vector<Token>& out);
  bool Expand(const std::vector<Token>& in, std::vector<Token>& out, int depth);
  bool EvaluateCondition(const std::string& text, const std::string& file, int line, bool& result);
  bool Fail(const std::string& file, int line, const std::string& message);

  std::vector<std::string> includeDirs_;
  std::map<std::string, std::string> macros_;
  std::vector<std::string> files_;
  std::string error_;
};

}  // namespace qyrc
