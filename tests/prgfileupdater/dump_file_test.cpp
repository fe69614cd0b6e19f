// The image dump takes its fixed name as a new file: whatever stood there (a file, a link
// to a file elsewhere, a link to nothing) is replaced and never written through, and a
// reader of the old dump keeps the whole of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "prgfile_test_support.h"

namespace {

namespace fs = std::filesystem;

using prgtest::DumpFolderReady;
using prgtest::PrgFileProbe;
using qytest::ReadFile;
using qytest::TempFolder;

constexpr size_t kDumpSize = 9280u * 58u;

enum class Standing {
  kNothing,
  kOwnFile,       // a file with other content
  kLinkToFile,    // a link to a file of the test's own
  kDanglingLink,  // a link to a file that does not exist
  kFolder,        // a folder: the dump cannot take the name
};

struct DumpCase {
  const char* name;
  Standing standing;
  int nMode;  // the text reader or the ':' record reader: both write the dump
};

const DumpCase kDumpCases[] = {
    {"Nothing", Standing::kNothing, 0},
    {"File", Standing::kOwnFile, 0},
    {"LinkToFile", Standing::kLinkToFile, 0},
    {"LinkToFileRecordReader", Standing::kLinkToFile, PrgFileUpdater::kModeHexRecords},
    {"DanglingLink", Standing::kDanglingLink, 0},
    {"Folder", Standing::kFolder, 0},
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class DumpFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Ok());
    if (!DumpFolderReady()) GTEST_SKIP() << "no folder for the dump file";
    Clear();
  }
  void TearDown() override { Clear(); }

  static void Clear() {
    std::error_code ignored;
    fs::remove_all(PrgFileUpdater::kDumpPath, ignored);
  }

  // What the folder holds beside the dump's own name, of the dump's making.
  static std::vector<std::string> LeftBeside() {
    const fs::path dump(PrgFileUpdater::kDumpPath);
    const std::string prefix = dump.filename().string() + ".";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dump.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) left.push_back(name);
    }
    return left;
  }

  // The permissions any new file gets here, as the dump had them when it was written in place.
  fs::perms NewFilePermissions() const {
    const std::string probe = m_dir.Write("new-file", "");
    return fs::status(probe).permissions();
  }

  TempFolder m_dir{"qy-dump"};
};

class DumpPath : public DumpFile, public testing::WithParamInterface<DumpCase> {};

TEST_P(DumpPath, IsReplacedNeverWrittenThrough) {
  const DumpCase& c = GetParam();
  const std::string own = m_dir.Write("own.txt", "a file of the test's own\n");
  const std::string absent = m_dir.File("absent.txt");
  ASSERT_FALSE(own.empty());
  std::error_code error;
  switch (c.standing) {
    case Standing::kNothing: break;
    case Standing::kOwnFile: ASSERT_TRUE(qytest::WriteFile(PrgFileUpdater::kDumpPath, "stale")); break;
    case Standing::kLinkToFile: fs::create_symlink(own, PrgFileUpdater::kDumpPath, error); break;
    case Standing::kDanglingLink: fs::create_symlink(absent, PrgFileUpdater::kDumpPath, error); break;
    case Standing::kFolder: fs::create_directory(PrgFileUpdater::kDumpPath, error); break;
  }
  ASSERT_FALSE(error) << error.message();

  PrgFileProbe image(c.nMode);
  const std::string firmware = c.nMode == PrgFileUpdater::kModeHexRecords
                                   ? m_dir.Write("fw.hex", ":0200000031409D\n")
                                   : m_dir.Write("fw.txt", "31 40\n");
  EXPECT_EQ(image.LoadFile(firmware), 1);  // the dump never decides the load

  EXPECT_TRUE(ReadFile(own) == "a file of the test's own\n") << "the link's file was written";
  EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{}) << "left beside the dump";
  const fs::file_status dump = fs::symlink_status(PrgFileUpdater::kDumpPath);
  if (c.standing == Standing::kFolder) {
    EXPECT_TRUE(fs::is_directory(dump));
    return;
  }
  ASSERT_TRUE(fs::is_regular_file(dump));
  EXPECT_EQ(dump.permissions(), NewFilePermissions());
  const std::string text = ReadFile(PrgFileUpdater::kDumpPath);
  ASSERT_EQ(text.size(), kDumpSize);
  EXPECT_EQ(text.substr(0, 58), "000000: 31 40 FF FF FF FF FF FF FF FF FF FF FF FF FF FF \r\n");
}

INSTANTIATE_TEST_SUITE_P(Standing, DumpPath, testing::ValuesIn(kDumpCases),
                         [](const testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

// A reader that has the dump open while the next load writes keeps reading the old dump,
// whole: the new one is another file under the same name.
TEST_F(DumpFile, ReaderOfTheOldDumpReadsItWhole) {
  PrgFileProbe image;
  ASSERT_EQ(image.LoadTxtText("@4400\n01\n"), 1);
  const std::string before = ReadFile(PrgFileUpdater::kDumpPath);
  ASSERT_EQ(before.size(), kDumpSize);
  std::ifstream reader(PrgFileUpdater::kDumpPath, std::ios::binary);
  ASSERT_TRUE(reader.is_open());

  ASSERT_EQ(image.LoadTxtText("@4400\n02\n"), 1);
  const std::string read((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(read == before) << "the open dump changed under its reader";
  const std::string after = ReadFile(PrgFileUpdater::kDumpPath);
  ASSERT_EQ(after.size(), kDumpSize);
  EXPECT_EQ(after.substr(0x440 * 58, 12), "004400: 02 F");
}

}  // namespace
