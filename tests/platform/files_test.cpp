#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct FilesTest : ::testing::Test {
  test_support::TempDir tmp{"rova_files"};
  const fs::path& dir = tmp.path();
  std::string P(const std::string& name) { return tmp.File(name); }
};

}  // namespace

TEST_F(FilesTest, WriteThenReadByteByByte) {
  const std::vector<std::uint8_t> bytes = {0, 13, 10, 0xFF, 'a'};
  ASSERT_TRUE(WriteWholeFile(P("x.bin"), bytes));
  InputFile f;
  ASSERT_TRUE(f.Open(P("x.bin")));
  EXPECT_EQ(f.Size(), 5);
  std::vector<std::uint8_t> got;
  std::uint8_t b;
  while (f.ReadByte(b)) got.push_back(b);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(f.Error(), 0);
}

TEST_F(FilesTest, DosNamesFindFilesWhateverTheirCase) {
  std::ofstream(P("rova.tab")) << "x";
  std::vector<std::uint8_t> got;
  EXPECT_TRUE(ReadWholeFile(P("ROVA.TAB"), got));
  EXPECT_EQ(got.size(), 1u);
  // Replacing keeps the existing name; a new file gets the name as given.
  ASSERT_TRUE(WriteWholeFile(P("ROVA.TAB"), std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(fs::file_size(P("rova.tab")), 2u);
  EXPECT_FALSE(fs::exists(P("ROVA.TAB")) && !fs::equivalent(P("ROVA.TAB"), P("rova.tab")));
  ASSERT_TRUE(WriteWholeFile(P("NEW.BIN"), std::vector<std::uint8_t>{}));
  EXPECT_TRUE(fs::exists(P("NEW.BIN")));
}

TEST_F(FilesTest, FailuresAreResultsNotExceptions) {
  InputFile f;
  EXPECT_FALSE(f.Open(P("missing")));
  EXPECT_NE(f.Error(), 0);
  EXPECT_FALSE(f.Open(dir.string()));  // a directory is no file
  EXPECT_FALSE(WriteWholeFile(P("no/such/dir/x"), std::vector<std::uint8_t>{1}));
}

TEST_F(FilesTest, ReadWriteOpenRejectsDirectoriesAndProtectedFiles) {
  std::ofstream(P("rw")) << "x";
  std::ofstream(P("ro")) << "x";
  chmod(P("ro").c_str(), 0444);
  EXPECT_TRUE(CanOpenReadWrite(P("rw")));
  EXPECT_FALSE(CanOpenReadWrite(P("ro")));
  EXPECT_FALSE(CanOpenReadWrite(dir.string()));
  EXPECT_FALSE(CanOpenReadWrite(P("missing")));
}

TEST(HostPath, TurnsCodePageNamesIntoUtf8Paths) {
  EXPECT_EQ(HostPath("..\\M\x84rz.ROV"), "../März.ROV");
}
