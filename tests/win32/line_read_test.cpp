// The read loop of a serial line on descriptors that poll() calls readable for ever and
// that give no byte: the kind that a name other than a terminal's would open. CreateFileA
// opens none of them, so the loop is driven directly.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <win32/errors.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "comm_timeouts.h"
#include "pending_call.h"
#include "posix/line_io.h"
#include "qytest/temp_folder.h"

namespace {

struct ReadForm {
  const char* what;
  COMMTIMEOUTS timeouts;
};

void PrintTo(const ReadForm& form, std::ostream* os) { *os << form.what; }

const ReadForm kReadForms[] = {
    {"AtOnce", {MAXDWORD, 0, 0, 0, 0}},
    {"FullCount", {0, 0, 0, 0, 0}},
    {"TotalConstant", {0, 0, 60000, 0, 0}},
};

// A descriptor that gives what it holds and then nothing, while poll() calls it readable.
struct Source {
  const char* what;
  const char* holds;  // in a file of the test's own; null: /dev/null
};

void PrintTo(const Source& source, std::ostream* os) { *os << source.what; }

const Source kSources[] = {
    {"EmptyFile", ""},
    {"FileWithBytes", "AB"},
    {"DevNull", nullptr},
};

// What a read gave, filled on the read's own thread.
struct Outcome {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string bytes;
};

class NothingAfterReadyTest : public ::testing::TestWithParam<std::tuple<ReadForm, Source>> {
 protected:
  void SetUp() override {
    const Source& source = std::get<1>(GetParam());
    std::string path = "/dev/null";
    if (source.holds != nullptr) {
      ASSERT_TRUE(folder.Ok());
      path = folder.Write("line", source.holds);
      ASSERT_FALSE(path.empty());
    }
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0 && returnedAll) close(fd);  // a read still spinning keeps its descriptor
  }

  // One ReadFile's worth of the loop, with the plan the handle's time-outs give.
  std::shared_ptr<Outcome> Read(DWORD count) {
    auto out = std::make_shared<Outcome>();
    const qywin32::ReadPlan plan = qywin32::PlanRead(std::get<0>(GetParam()).timeouts, count);
    qytest::PendingCall call([fd = fd, count, plan, out] {
      std::string buffer(count, '\0');
      DWORD read = 12345;
      BYTE* bytes = reinterpret_cast<BYTE*>(buffer.data());
      out->ok = qywin32::ReadFromLine(fd, bytes, count, &read, plan);
      out->error = GetLastError();
      out->bytes.assign(buffer.data(), read <= count ? read : count);
    });
    if (!call.WaitUntilReturned()) {
      returnedAll = false;
      return nullptr;
    }
    return out;
  }

  qytest::TempFolder folder{"qy-line"};
  int fd = -1;
  bool returnedAll = true;
};

TEST_P(NothingAfterReadyTest, EndsAsAGoneLineAfterHandingOverWhatItHeld) {
  const std::string held = std::get<1>(GetParam()).holds ? std::get<1>(GetParam()).holds : "";
  if (!held.empty()) {
    std::shared_ptr<Outcome> first = Read(8);
    ASSERT_TRUE(first) << "the read never ended";
    EXPECT_TRUE(first->ok) << first->error;
    EXPECT_EQ(held, first->bytes);
  }
  for (const char* when : {"the read after", "the read after that"}) {
    SCOPED_TRACE(when);
    std::shared_ptr<Outcome> out = Read(8);
    ASSERT_TRUE(out) << "the read never ended";
    EXPECT_FALSE(out->ok);
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_COMMAND), out->error);
    EXPECT_EQ("", out->bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NothingAfterReadyTest,
    ::testing::Combine(::testing::ValuesIn(kReadForms), ::testing::ValuesIn(kSources)),
    [](const ::testing::TestParamInfo<std::tuple<ReadForm, Source>>& info) {
      return std::string(std::get<0>(info.param).what) + std::get<1>(info.param).what;
    });

}  // namespace
