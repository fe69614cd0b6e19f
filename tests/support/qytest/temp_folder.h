// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object
// goes; for the tests and the benchmarks alike (no test framework needed).
#pragma once

#include <string>

namespace qytest {

class TempFolder {
 public:
  // Named "<prefix>-XXXXXX", made by mkdtemp; Path() is empty when it could not be made.
  explicit TempFolder(const std::string& prefix = "qy-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The path of name inside the folder (which need not exist yet).
  std::string File(const std::string& name) const;
  // Writes text to name inside the folder; its path, or "" when it cannot be written.
  std::string Write(const std::string& name, const std::string& text) const;
  // The whole content of name inside the folder ("" when there is none).
  std::string Read(const std::string& name) const;
  // Leaves the folder in place at the end, to be looked at after a failure.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);

}  // namespace qytest
