// Loading and dumping a full firmware image: PrgFileUpdater::LoadFile on a TI-TXT file that
// sets all 148480 bytes (580 pages, the dump file written as every load writes it), against
// srec_cat reading the same file into a binary, side by side.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "prgfileupdater.h"
#include "qytest/private_dump_folder.h"
#include "qytest/temp_folder.h"
#include "ratio_report.h"

extern char** environ;

namespace {

constexpr int kImageSize = 148480;

struct Files {
  std::string firmware, srecFirmware, binary;
};

// The same image twice: srec_cat wants an address line first, while the updater's reader
// refuses "@0000" (an address of 0xFF or below, which only a data byte could carry); data
// lines before any address line are laid from address 0, so its file leaves that line out.
const Files& TheFiles() {
  static const qytest::TempFolder folder("qy-bench-image");
  static const Files files = [] {
    Files f;
    f.firmware = folder.File("full.txt");
    f.srecFirmware = folder.File("full-srec.txt");
    f.binary = folder.File("full.bin");
    // TI-TXT as tools write it: one section, 16 bytes a line, every byte set.
    std::mt19937 rng(148480);
    std::string text;
    char digits[4];
    for (int i = 0; i < kImageSize; ++i) {
      std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(rng() & 0xFF));
      text += digits;
      text += (i % 16 == 15) ? '\n' : ' ';
    }
    text += "q\n";
    qytest::WriteFile(f.firmware, text);
    qytest::WriteFile(f.srecFirmware, "@0000\n" + text);
    return f;
  }();
  return files;
}

// The loader's traces go to standard output; they would drown the table.
class QuietStdout {
 public:
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

void LoadAndDump(benchmark::State& state) {
  const Files& files = TheFiles();
  QuietStdout quiet;
  for (auto _ : state) {
    PrgFileUpdater image(0, kImageSize);
    if (!image.LoadFile(files.firmware)) state.SkipWithError("the load failed");
    benchmark::DoNotOptimize(image);
  }
}

void SrecCatToBinary(benchmark::State& state) {
  const Files& files = TheFiles();
  const char* argv[] = {"srec_cat", files.srecFirmware.c_str(), "-ti_txt", "-o", files.binary.c_str(), "-binary", nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "srec_cat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("srec_cat cannot be run (Debian: apt-get install srecord)");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("srec_cat failed");
  }
}

}  // namespace

BENCHMARK(LoadAndDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(SrecCatToBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char** argv) {
  qytest::UsePrivateDumpFolder();
  benchmark::Initialize(&argc, argv);
  qybench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"LoadAndDump", "SrecCatToBinary"}},
                       "Full 148480-byte TI-TXT image, load and dump against srec_cat into a binary (median):");
  benchmark::Shutdown();
  return 0;
}
