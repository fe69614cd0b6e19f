// The application object of the layer's test program, and helpers over the test
// double's record.
#pragma once

#include <algorithm>
#include <vector>

#include <afxwin.h>
#include <qymfc/test_front_end.h>

using qymfc::test::Event;
using qymfc::test::EventKind;
using qymfc::test::Input;
using qymfc::test::Script;

// Message boxes carry the application's name as caption.
constexpr const char kTestAppName[] = "SampleTests";

inline std::vector<Event> EventsOf(EventKind kind) {
  std::vector<Event> all = qymfc::test::Events(), some;
  std::copy_if(all.begin(), all.end(), std::back_inserter(some), [kind](const Event& e) { return e.kind == kind; });
  return some;
}

// The position of the first event of the kind in the record, or -1.
inline int IndexOf(EventKind kind) {
  const std::vector<Event> all = qymfc::test::Events();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].kind == kind) return static_cast<int>(i);
  return -1;
}
