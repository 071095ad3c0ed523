// The source tree's own rules that the compiler cannot see: who may relink
// the editor's line chain, and who may touch the key reader's held-back codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every C++ file of the product (not the tests, the build folders or the
// benchmarks) whose text holds one of `needles`, as paths relative to the
// root.
std::vector<std::string> FilesHolding(const std::vector<std::string>& needles) {
  const fs::path root = ROVA_SOURCE_DIR;
  std::vector<std::string> found;
  for (const char* folder : {"platform", "terminal", "serial", "ui", "editor", "link", "codeedit",
                             "shell", "compiler", "loader", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string t = text.str();
      for (const std::string& needle : needles) {
        if (t.find(needle) != std::string::npos) {
          found.push_back(fs::relative(entry.path(), root).generic_string());
          break;
        }
      }
    }
  }
  return found;
}

TEST(Layout, OnlyTheLineStoreRelinksTheLineChain) {
  EXPECT_EQ(FilesHolding({"->next = ", "->prev = "}),
            std::vector<std::string>{"editor/linestore.cpp"});
}

TEST(Layout, OnlyTheKeyReaderTouchesTheCodesItHoldsBack) {
  const std::vector<std::string> users = FilesHolding({"PendingKeys"});
  EXPECT_FALSE(users.empty());
  for (const std::string& file : users) EXPECT_EQ(file.substr(0, 3), "ui/") << file;
}

}  // namespace
