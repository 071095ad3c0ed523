// The source tree's own rules that the compiler cannot see: who may relink
// the editor's line chain, who may touch the key reader's held-back codes,
// and which namespace each folder's code lives in.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

// The name of the namespace a line opens ("" for an anonymous one), if it
// opens one: "namespace NAME {" at the start of the line.
std::optional<std::string> OpenedNamespace(const std::string& line) {
  if (line == "namespace {") return std::string();
  const std::string head = "namespace ";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 3 ||
      line.compare(line.size() - 2, 2, " {") != 0)
    return std::nullopt;
  const std::string name = line.substr(head.size(), line.size() - head.size() - 2);
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return std::nullopt;
  return name;
}

// "struct Name;" or "class Name;": a type declared ahead.
bool DeclaresATypeAhead(const std::string& line) {
  for (const std::string kind : {"struct ", "class "}) {
    if (line.rfind(kind, 0) != 0 || line.back() != ';') continue;
    const std::string name = line.substr(kind.size(), line.size() - kind.size() - 1);
    bool plain = !name.empty();
    for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (plain) return true;
  }
  return false;
}

// Each folder's code is in a namespace of its own, named after the folder.
// The link's cannot be called `link`, which is the POSIX function's name in
// the global namespace; the programs' folders carry the program's name.
// Another folder's namespace may be opened only to declare its types ahead.
TEST(Layout, EachFolderHasItsOwnNamespace) {
  const std::map<std::string, std::string> own = {
      {"platform", "platform"}, {"terminal", "terminal"}, {"serial", "serial"},
      {"ui", "ui"},             {"compiler", "compiler"}, {"editor", "editor"},
      {"link", "boardlink"},    {"codeedit", "codeedit"}, {"shell", "shell"},
      {"loader", "rovaload"},   {"tools", "rovasim"}};
  const fs::path root = ROVA_SOURCE_DIR;
  for (const auto& [folder, name] : own) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      std::size_t depth = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto opened = OpenedNamespace(lines[i])) {
          const std::string& outer = *opened;
          if (depth == 0 && !outer.empty() && outer.substr(0, outer.find(':')) != name) {
            // Only a block that declares types ahead, closed by a bare brace.
            std::size_t j = i + 1;
            while (j < lines.size() && DeclaresATypeAhead(lines[j])) ++j;
            EXPECT_TRUE(j > i + 1 && j < lines.size() && lines[j] == "}")
                << file << ":" << i + 1 << ": namespace " << outer << " in " << folder
                << "/, whose own is " << name;
            i = j;
            continue;
          }
          ++depth;
        } else if (lines[i] == "}  // namespace" || lines[i].rfind("}  // namespace ", 0) == 0) {
          ASSERT_GT(depth, 0u) << file << ":" << i + 1;
          --depth;
        }
      }
      EXPECT_EQ(depth, 0u) << file << ": a namespace left open";
    }
  }
}

}  // namespace
