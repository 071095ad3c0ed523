#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/linestore.h"
#include "editor_fixture.h"
#include "platform/files.h"

namespace {

using editor::EditorText;
using editor::LoadStatus;
using editor_test::Bytes;
using editor_test::TempDir;

std::vector<std::string> Lines(const EditorText& t) {
  std::vector<std::string> v;
  const editor::LineNode* prev = nullptr;
  for (const editor::LineNode* n = t.first; n != nullptr; n = n->next) {
    EXPECT_EQ(n->prev, prev);
    prev = n;
    v.emplace_back(n->text.view());
  }
  return v;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

std::string ReadFile(const std::string& path) {
  std::vector<std::uint8_t> b;
  EXPECT_TRUE(platform::ReadWholeFile(path, b));
  return std::string(b.begin(), b.end());
}

struct SplitCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
  bool round_trip;  // saving writes the same bytes
};

TEST(LoadText, SplitsLinesAndSavesThemBack) {
  const std::string s255(255, 'a'), s600(600, 'b');
  const SplitCase cases[] = {
      {"empty file", "", {}, true},
      {"two lines and a line end", "AB\r\nCD\r\n", {"AB", "CD", ""}, true},
      {"two lines", "AB\r\nCD", {"AB", "CD"}, true},
      {"a single line end", "\r\n", {"", ""}, true},
      {"lone CR ends a line", "AB\rCD", {"AB", "CD"}, false},
      {"lone LF is a character", "AB\nCD", {"AB\nCD"}, true},
      {"LF CR", "A\n\r\nB", {"A\n", "B"}, true},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}, false},
      {"Ctrl+Z mid-line ends the text", "AB\x1A" "CD\r\nEF", {"AB"}, false},
      {"Ctrl+Z after a line end", "AB\r\n\x1A", {"AB", ""}, false},
      {"Ctrl+Z first", "\x1A" "AB", {}, false},
      {"exactly 255 and a line end", s255 + "\r\n", {s255, ""}, true},
      {"600 characters", s600 + "\r\n",
       {std::string(255, 'b'), std::string(255, 'b'), std::string(90, 'b'), ""}, false},
      {"high bytes and NUL", Bytes({0, 0x84, 0xFF, 7}), {Bytes({0, 0x84, 0xFF, 7})}, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Heap heap;
    const std::string in = dir.File("in.rov"), out = dir.File("out.rov");
    WriteFile(in, c.bytes);
    {
      EditorText text(heap);
      EXPECT_EQ(editor::LoadText(in, text), LoadStatus::kComplete);
      EXPECT_EQ(Lines(text), c.lines);
      ASSERT_TRUE(editor::SaveText(out, text));
      if (c.round_trip) {
        EXPECT_EQ(ReadFile(out), c.bytes);
      }
      // Saved and loaded again, every case is stable.
      EditorText again(heap);
      EXPECT_EQ(editor::LoadText(out, again), LoadStatus::kComplete);
      EXPECT_EQ(Lines(again), c.lines);
    }
    EXPECT_EQ(heap.in_use, 0u);
  }
}

TEST(LoadText, LongLineIsSavedWithLineEndsAfterEachPiece) {
  TempDir dir;
  platform::Heap heap;
  EditorText text(heap);
  WriteFile(dir.File("a"), std::string(600, 'x') + "\r\n");
  editor::LoadText(dir.File("a"), text);
  ASSERT_TRUE(editor::SaveText(dir.File("b"), text));
  const std::string x(255, 'x');
  EXPECT_EQ(ReadFile(dir.File("b")), x + "\r\n" + x + "\r\n" + std::string(90, 'x') + "\r\n");
}

TEST(LoadText, ReplacesWhatTheTextHeld) {
  TempDir dir;
  platform::Heap heap;
  EditorText text(heap);
  WriteFile(dir.File("a"), "1\r\n2\r\n3");
  WriteFile(dir.File("b"), "X");
  editor::LoadText(dir.File("a"), text);
  editor::LoadText(dir.File("b"), text);
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"X"}));
}

TEST(LoadText, MissingFileGivesNoLines) {
  platform::Heap heap;
  EditorText text(heap);
  EXPECT_EQ(editor::LoadText("/no/such/file.rov", text), LoadStatus::kCannotOpen);
  EXPECT_EQ(text.first, nullptr);
}

TEST(LoadText, StopsEarlyWhenMemoryRunsLowAndSaysSo) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += std::string(50, 'a' + i % 26) + "\r\n";
  WriteFile(dir.File("big"), bytes);
  platform::Heap heap;
  heap.budget = 30000;
  EditorText text(heap);
  EXPECT_EQ(editor::LoadText(dir.File("big"), text), LoadStatus::kLowMemory);
  const auto lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.size(), 1000u);
  EXPECT_LT(platform::MaxFreeBlock(heap), editor::kLowMemoryLimit);
  // The lines read are whole and in order.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], std::string(50, static_cast<char>('a' + i % 26)));
}

TEST(SaveText, NoLinesCreatesAnEmptyFile) {
  TempDir dir;
  platform::Heap heap;
  EditorText text(heap);
  WriteFile(dir.File("old"), "something");
  ASSERT_TRUE(editor::SaveText(dir.File("old"), text));
  EXPECT_EQ(ReadFile(dir.File("old")), "");
}

TEST(SaveText, ReportsFilesThatCannotBeWritten) {
  TempDir dir;
  platform::Heap heap;
  EditorText text(heap);
  WriteFile(dir.File("src"), "A\r\nB");
  editor::LoadText(dir.File("src"), text);

  WriteFile(dir.File("ro"), "keep");
  ::chmod(dir.File("ro").c_str(), 0444);
  const std::string targets[] = {dir.File("ro"), dir.File("no/such/dir/x.rov"),
                                 dir.str(), "/dev/full"};
  for (const auto& t : targets) {
    SCOPED_TRACE(t);
    int error = 0;
    EXPECT_FALSE(editor::SaveText(t, text, &error));
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(ReadFile(dir.File("ro")), "keep");
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"A", "B"}));
}

TEST(LineChain, InsertAndUnlinkKeepBothLinks) {
  platform::Heap heap;
  EditorText text(heap);
  editor::LineNode* at = nullptr;
  editor::InsertNodeAfter(heap, at, platform::NewHeapString(heap, "A"));
  text.first = at;
  editor::InsertNodeAfter(heap, at, platform::NewHeapString(heap, "C"));
  editor::LineNode* a = text.first;
  editor::InsertNodeAfter(heap, a, platform::NewHeapString(heap, "B"));
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"A", "B", "C"}));
  editor::LineNode* b = text.first->next;
  editor::UnlinkNode(heap, b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"A", "C"}));
  editor::LineNode* last = text.first->next;
  editor::UnlinkNode(heap, last);
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"A"}));
  editor::FreeLines(text);
  EXPECT_EQ(text.first, nullptr);
  EXPECT_EQ(heap.in_use, 0u);
  EXPECT_EQ(heap.blocks, 0u);
}

}  // namespace
