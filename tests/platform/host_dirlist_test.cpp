/*
 * Tests the directory side of the file dialogs' groundwork: matching DOS masks, resolving paths
 * against a base, and listing directories with names in code page 437. The mask and path tests
 * compare plain strings, while the listing tests create real entries in a temporary directory or
 * read the root. Listings are split into files and directories and sorted before comparison, so no
 * test depends on the order in which entries are reported.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dirlist.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("rova_dirlist") {}
  void File(const std::string& name) { test_support::WriteFile(path() / name, "x"); }
  void Dir(const std::string& name) { fs::create_directory(path() / name); }
};

std::vector<std::string> Names(const std::vector<platform::DirEntry>& entries, bool dirs) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (e.directory == dirs) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

// Case is ignored, '?' stands for exactly one character, and '*' may run across dots, as in
// "a.b.bin". A name without a dot counts as having an empty extension, so "D?MO.*" matches "DEMO"
// and "*.*" matches "README".
TEST(MatchesMask, DosWildcards) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ROV", "demo.rov", true},     {"*.ROV", "DEMO.ROV", true},
      {"*.ROV", "demo.rova", false},   {"*.ROV", "demo.bin", false},
      {"*.ROV", "rov", false},         {"*.BIN", "a.b.bin", true},
      {"D?MO.*", "demo.txt", true},    {"D?MO.*", "dmo.txt", false},
      {"D?MO.*", "DEMO", true},        {"*.*", "README", true},
      {"*", "x.y", true},              {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},         {"*.rov", "x.ROV", true},
      {"???", "abc", true},            {"???", "abcd", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::MatchesMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(AbsolutePath, NormalisesAgainstTheBase) {
  EXPECT_EQ(platform::AbsolutePath("/a/b", "c"), "/a/b/c");
  EXPECT_EQ(platform::AbsolutePath("/a/b", ".."), "/a");
  // The first ".." reaches the root and the second stays there.
  EXPECT_EQ(platform::AbsolutePath("/a", "../.."), "/");
  EXPECT_EQ(platform::AbsolutePath("/a/b", "/x/./y/"), "/x/y");
  // Backslashes separate directories just as slashes do.
  EXPECT_EQ(platform::AbsolutePath("/a", "sub\\deep"), "/a/sub/deep");
  EXPECT_EQ(platform::AbsolutePath("/", ""), "/");
}

TEST(ListDirectory, ReportsFilesDirectoriesAndParent) {
  TempDir t;
  t.File("demo.rov");
  // Longer than a DOS 8.3 name, and yet it must be listed uncut.
  t.File("a name longer than twelve.rov");
  t.Dir("sub");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(t.str(), entries));
  EXPECT_EQ(Names(entries, true), (std::vector<std::string>{"..", "sub"}));
  EXPECT_EQ(Names(entries, false),
            (std::vector<std::string>{"a name longer than twelve.rov", "demo.rov"}));
}

TEST(ListDirectory, NamesComeInCodePage437) {
  TempDir t;
  t.File("m\xC3\xA4rz.rov");        // "märz" in UTF-8
  t.File("snow\xE2\x98\x83.rov");   // a snowman: no code page 437 byte
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(t.str(), entries));
  // The snowman file is missing from the result: a name that code page 437 cannot express is left
  // out, not listed with a substitute character.
  EXPECT_EQ(Names(entries, false), (std::vector<std::string>{"m\x84rz.rov"}));
}

TEST(ListDirectory, RootHasNoParentEntry) {
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory("/", entries));
  for (const auto& e : entries) {
    // A listing elsewhere includes "..", as the test with "sub" shows; the root has nothing above
    // it.
    EXPECT_NE(e.name, "..");
    EXPECT_NE(e.name, ".");
  }
}

TEST(ListDirectory, MissingDirectoryFails) {
  std::vector<platform::DirEntry> entries;
  int error = 0;
  EXPECT_FALSE(platform::ListDirectory("/no/such/dir/here", entries, &error));
  // The error argument is optional; when given, it must receive a non-zero code on failure.
  EXPECT_NE(error, 0);
}

TEST(CurrentDirectory, IsAbsolute) {
  const std::string cwd = platform::CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  EXPECT_TRUE(platform::IsDirectory(cwd));
}

}  // namespace
