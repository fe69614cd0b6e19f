// Replays every saved input of one fuzz target's corpus (QY_FUZZ_CORPUS) through the
// target's LLVMFuzzerTestOneInput, without libFuzzer, so that an input that once broke a
// property breaks it again in every build. The properties are checked inside the target:
// a broken one aborts the process, and so do the sanitizers' reports and a fault, which
// fails the test (a hang meets its time limit). The target's result tells nothing, as
// libFuzzer's targets give 0 whatever they find. Each input is named on standard error
// (not buffered) before it runs, so the last name shown is the input that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::string& name, const std::string& bytes) {
  std::fprintf(stderr, "replaying %s\n", name.c_str());
  // A buffer of exactly the input's size, as libFuzzer gives it: a read past its end is
  // seen by AddressSanitizer.
  const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
  std::memcpy(data.get(), bytes.data(), bytes.size());
  LLVMFuzzerTestOneInput(data.get(), bytes.size());
}

TEST(CorpusReplay, EverySavedInputKeepsTheProperties) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(QY_FUZZ_CORPUS))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no saved input in " << QY_FUZZ_CORPUS;

  // libFuzzer tries the empty input first; so does the replay.
  Replay("(the empty input)", std::string());
  for (const std::filesystem::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    ASSERT_TRUE(file) << input;
    Replay(input.string(), std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  }
}

}  // namespace
