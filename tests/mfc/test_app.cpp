#include "test_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp(kTestAppName) {}
  // A scenario run in a child process shows here that the exit processing ran.
  ~CTestApp() override {
    if (std::getenv("QYMFC_CHILD")) std::printf("test app destroyed\n");
  }
};

CTestApp theTestApp;

}  // namespace
