/*
 * Holds the process's current front end in an atomic pointer and makes a terminal front end on
 * first use if none was installed. Gives FrontEnd's defaults: not iconic, no measured client size,
 * no painting, traces to stderr.
 */
#include <window_system/front_end.h>

#include <atomic>
#include <cstdio>

namespace qymfc::detail {

namespace {

std::atomic<FrontEnd*> g_frontEnd{nullptr};

}  // namespace

bool FrontEnd::IsIconic(const WindowState&) { return false; }
bool FrontEnd::ClientSize(const WindowState&, int&, int&) { return false; }
void* FrontEnd::BeginPaint(WindowState&) { return nullptr; }
void FrontEnd::EndPaint(WindowState&, void*) {}
void FrontEnd::DrawIcon(WindowState&, void*, int, int, HICON) {}

// As a debugger's output window shows a trace: where, category, text.
void FrontEnd::Trace(const std::string& where, const char* category, UINT, const std::string& text) {
  // A null category prints neither the category nor its separator.
  std::fprintf(stderr, "%s : %s%s%s", where.c_str(), category ? category : "", category ? " - " : "", text.c_str());
  std::fflush(stderr);
}

FrontEnd& CurrentFrontEnd() {
  FrontEnd* current = g_frontEnd.load();
  if (current) return *current;
  FrontEnd* terminal = MakeTerminalFrontEnd();
  // If two threads race here, the loser's failed exchange loads the winner into current, and it
  // deletes its own.
  if (g_frontEnd.compare_exchange_strong(current, terminal)) return *terminal;
  delete terminal;
  return *current;
}

// Replaces any earlier front end without deleting it.
void InstallFrontEnd(FrontEnd* frontEnd) { g_frontEnd.store(frontEnd); }

}  // namespace qymfc::detail
