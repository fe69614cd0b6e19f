#include <qymfc/entry.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <afxres.h>
#include <qymfc/str.h>
#include <qymfc/win_app.h>

namespace qymfc {

std::string CommandLineFrom(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  size_t start = 0;
  while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
  return line.substr(start);
}

std::string ApplicationNameFrom(const std::string& executablePath) {
  const std::filesystem::path path(executablePath);
  return path.stem().string();
}

namespace detail {

namespace {

// The executable's own file, as the system names the module; the name it was started
// by when that cannot be read.
std::string ExecutablePath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
  return argv0 ? argv0 : "";
}

}  // namespace

int RunApplication(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "No application object: the program defines no CWinApp.\n");
    return 1;
  }
  app->m_strExeName = ApplicationNameFrom(ExecutablePath(argc > 0 ? argv[0] : nullptr));
  app->m_pszExeName = app->m_strExeName.c_str();
  if (!app->m_pszAppName) {
    CString title;
    app->m_strAppName = title.LoadString(AFX_IDS_APP_TITLE) ? title.GetString() : app->m_strExeName;
    app->m_pszAppName = app->m_strAppName.c_str();
  }
  app->m_strCmdLine = CommandLineFrom(argc, argv);
  app->m_lpCmdLine = app->m_strCmdLine.data();

  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace detail
}  // namespace qymfc
