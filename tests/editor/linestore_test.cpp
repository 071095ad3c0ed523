#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "editor/linestore.h"
#include "editor_fixture.h"
#include "platform/files.h"
#include "tests/platform/file_fixtures.h"

namespace {

using editor::EditorText;
using editor::LoadStatus;
using editor_test::Bytes;
using editor_test::Lines;
using editor_test::TempDir;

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
  platform::TextFormat format = {};
  std::string saved = {};  // what saving writes when it is not the same bytes
};

void CheckSplits(const SplitCase* begin, const SplitCase* end) {
  TempDir dir;
  for (const SplitCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->what);
    platform::Heap heap;
    const std::string in = dir.File("in.rov"), out = dir.File("out.rov");
    WriteFile(in, c->bytes);
    {
      EditorText text(heap);
      EXPECT_EQ(editor::LoadText(in, text), LoadStatus::kComplete);
      EXPECT_EQ(Lines(text), c->lines);
      EXPECT_EQ(text.format, c->format);
      ASSERT_TRUE(editor::SaveText(out, text));
      if (c->round_trip) {
        EXPECT_EQ(ReadFile(out), c->bytes);
      } else if (!c->saved.empty()) {
        EXPECT_EQ(ReadFile(out), c->saved);
      }
      // Saved and loaded again, every case is stable.
      EditorText again(heap);
      EXPECT_EQ(editor::LoadText(out, again), LoadStatus::kComplete);
      EXPECT_EQ(Lines(again), c->lines);
    }
    EXPECT_EQ(heap.in_use, 0u);
  }
}

// The bytes as they stand, CR ending a line: how every file is read when the
// user asks for it, and how most files are read anyway.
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
  file_test::PlainReading plain;
  CheckSplits(std::begin(cases), std::end(cases));
}

TEST(LoadText, LfAndUtf8FilesKeepTheirFormat) {
  constexpr platform::TextFormat kLf{platform::LineEnds::kLf, platform::Encoding::kCp437, false};
  constexpr platform::TextFormat kUtf8{platform::LineEnds::kCrLf, platform::Encoding::kUtf8, false};
  constexpr platform::TextFormat kLfUtf8{platform::LineEnds::kLf, platform::Encoding::kUtf8, false};
  constexpr platform::TextFormat kLfUtf8Bom{platform::LineEnds::kLf, platform::Encoding::kUtf8, true};
  std::string umlauts300;
  for (int i = 0; i < 300; ++i) umlauts300 += "\xC3\xA4";
  std::string umlauts255, umlauts45;
  for (int i = 0; i < 255; ++i) umlauts255 += "\xC3\xA4";
  for (int i = 0; i < 45; ++i) umlauts45 += "\xC3\xA4";
  const SplitCase cases[] = {
      {"LF", "AB\nCD\n", {"AB", "CD", ""}, true, kLf},
      {"LF without a final line end", "AB\n\nCD", {"AB", "", "CD"}, true, kLf},
      {"a single LF", "\n", {"", ""}, true, kLf},
      {"mixed: a CR anywhere keeps LF a character", "AB\nCD\r\nEF", {"AB\nCD", "EF"}, true},
      {"UTF-8 with CR LF", "M\xC3\xA4rz\r\n\xC3\x9C", {"M\x84rz", "\x9A"}, true, kUtf8},
      {"UTF-8 with LF", "gr\xC3\xBC\xC3\x9F\n\xE2\x95\x94\xE2\x95\x90",
       {"gr\x81\xE1", "\xC9\xCD"}, true, kLfUtf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "a\xC3\xA4\nb", {"a\x84", "b"}, true,
       kLfUtf8Bom},
      {"ASCII only: nothing to tell", "led 5\nnop", {"led 5", "nop"}, true, kLf},
      {"invalid UTF-8 stays bytes", "M\xC3rz\n\xC3\xA4", {"M\xC3rz", "\xC3\xA4"}, true, kLf},
      {"a character outside the code page", "\xE2\x82\xAC\n\xC3\xA4",
       {"\xE2\x82\xAC", "\xC3\xA4"}, true, kLf},
      {"Ctrl+Z ends the text", "\xC3\xA4\n\x1A" "rest\n", {"\x84", ""}, false, kLfUtf8,
       "\xC3\xA4\n"},
      // What follows a Ctrl+Z is never read, so it does not decide the format.
      {"a CR after Ctrl+Z", "A\nB\x1A\r\n", {"A", "B"}, false, kLf, "A\nB"},
      {"no UTF-8 after Ctrl+Z", "\xC3\xA4\x1A\xFF", {"\x84"}, false, kUtf8, "\xC3\xA4"},
      {"255 characters per line, not bytes", umlauts300 + "\n",
       {std::string(255, '\x84'), std::string(45, '\x84'), ""}, false, kLfUtf8,
       umlauts255 + "\n" + umlauts45 + "\n"},
      {"pieces of a long LF line end in LF", std::string(600, 'b') + "\n",
       {std::string(255, 'b'), std::string(255, 'b'), std::string(90, 'b'), ""}, false, kLf,
       std::string(255, 'b') + "\n" + std::string(255, 'b') + "\n" + std::string(90, 'b') + "\n"},
  };
  CheckSplits(std::begin(cases), std::end(cases));
}

// Whatever the file, the text saved is read back as the same lines, and
// saving those again writes the same bytes: the format a text was read in
// never turns into another one on the way.
TEST(LoadText, SavingIsAFixedPointForAnyBytes) {
  const std::string alphabet = "a \r\n\x1A\xC3\xA4\x84\xE2\x95\x94\xFF\xEF\xBB\xBF\xCE\xB2";
  std::mt19937 random(14);
  // Every save is flushed to the disk: in memory, where there is one, that costs nothing.
  std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/rova_fixed_XXXXXX");
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::string in = tmpl + "/in", out = tmpl + "/out";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 24, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    if (round % 20 == 0) bytes += std::string(260, 'x') + "\xC3\xA4";  // across a line split
    SCOPED_TRACE(::testing::PrintToString(bytes));
    WriteFile(in, bytes);
    platform::Heap heap;
    EditorText first(heap), second(heap);
    ASSERT_EQ(editor::LoadText(in, first), LoadStatus::kComplete);
    ASSERT_TRUE(editor::SaveText(out, first));
    const std::string saved = ReadFile(out);
    ASSERT_EQ(editor::LoadText(out, second), LoadStatus::kComplete);
    ASSERT_EQ(Lines(second), Lines(first));
    ASSERT_EQ(second.format, first.format);
    ASSERT_TRUE(editor::SaveText(out, second));
    ASSERT_EQ(ReadFile(out), saved);
  }
  std::filesystem::remove_all(tmpl);
}

TEST(LoadText, AReleasedTextForgetsItsFormat) {
  TempDir dir;
  platform::Heap heap;
  EditorText text(heap);
  WriteFile(dir.File("a"), "gr\xC3\xBCn\nx");
  editor::LoadText(dir.File("a"), text);
  EXPECT_EQ(text.format.line_ends, platform::LineEnds::kLf);
  editor::FreeLines(text);
  EXPECT_EQ(text.format, platform::TextFormat{});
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

// Loading names every piece it split off a line longer than 255 characters
// by the file line it came from, so that the user can be told and a file line
// number found in the text.
TEST(LoadText, ReportsTheLinesItSplit) {
  const std::string s255(255, 'a'), s256(256, 'b'), s510(510, 'c'), s600(600, 'd');
  std::string umlauts300;
  for (int i = 0; i < 300; ++i) umlauts300 += "\xC3\xA4";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::uint32_t> splits;
  };
  const Case cases[] = {
      {"no long line", "AB\r\nCD", {}},
      {"exactly 255 and a line end", s255 + "\r\nx", {}},
      {"exactly 255 at the end of the file", "x\r\n" + s255, {}},
      {"exactly 255 before Ctrl+Z", s255 + "\x1A" + "more", {}},
      {"256 on line 3", "a\r\nb\r\n" + s256 + "\r\nz", {3}},
      {"510: two pieces, no third", s510 + "\r\n", {1}},
      {"600: three pieces", s600, {1, 1}},
      {"lines 2 and 4", "a\r\n" + s256 + "\r\nb\r\n" + s600 + "\r\n", {2, 4, 4}},
      {"an LF file", "a\n" + s256 + "\n", {2}},
      {"300 umlauts in UTF-8", "x\n" + umlauts300, {2}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Heap heap;
    const std::string in = dir.File("in.rov");
    WriteFile(in, c.bytes);
    EditorText text(heap);
    std::vector<std::uint32_t> splits{99};  // replaced, not added to
    EXPECT_EQ(editor::LoadText(in, text, &splits), LoadStatus::kComplete);
    EXPECT_EQ(splits, c.splits);
  }
  // Lines 2 (two pieces) and 4 (three pieces) of a file: where each file line
  // begins in the text.
  const std::vector<std::uint32_t> splits = {2, 4, 4};
  const std::uint32_t want[] = {1, 2, 4, 5, 8, 9};
  for (std::uint32_t file_line = 1; file_line <= 6; ++file_line)
    EXPECT_EQ(editor::TextLineOf(splits, file_line), want[file_line - 1]) << file_line;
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

// The probe comes before every line: a line is read exactly while the free
// amount is at least the limit, whatever the lengths of the lines before it.
TEST(LoadText, StopsAtTheFirstLineThatFindsTooLittleMemory) {
  TempDir dir;
  std::string bytes;
  std::vector<std::size_t> lengths;
  for (int i = 0; i < 400; ++i) {
    lengths.push_back(i % 7 == 0 ? 255 : static_cast<std::size_t>(i % 40));
    bytes += std::string(lengths.back(), 'x') + "\r\n";
  }
  lengths.push_back(0);  // after the last line end
  WriteFile(dir.File("f"), bytes);
  for (const std::size_t budget : {0, 9999, 10000, 10001, 10280, 12345, 30000, 60000, 1000000}) {
    SCOPED_TRACE(budget);
    std::size_t expected = 0;
    for (std::size_t free = budget; expected < lengths.size(); ++expected) {
      if (free < editor::kLowMemoryLimit) break;
      free -= std::min(free, sizeof(editor::LineNode) + lengths[expected] + 1);
    }
    platform::Heap heap;
    heap.budget = budget;
    EditorText text(heap);
    EXPECT_EQ(editor::LoadText(dir.File("f"), text),
              expected == lengths.size() ? LoadStatus::kComplete : LoadStatus::kLowMemory);
    EXPECT_EQ(Lines(text).size(), expected);
  }
}

// How many of a file's lines the line store reads under `budget`: each one
// while at least the low-memory limit is free before it.
std::size_t LinesWithin(std::size_t budget, const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (std::size_t free = budget; n < lines.size(); ++n) {
    if (free < editor::kLowMemoryLimit) break;
    free -= std::min(free, sizeof(editor::LineNode) + lines[n].size() + 1);
  }
  return n;
}

// A file far larger than the budget is read only in part, and that part gives
// exactly the lines the budget's rule lets in, in the file's own format.
TEST(LoadText, ReadsAFileNoFurtherThanTheBudgetCanHoldIt) {
  TempDir dir;
  std::string crlf, lf, utf8, long_lines;
  for (int i = 0; crlf.size() < (4 << 20); ++i) {
    const std::string line(static_cast<std::size_t>(i % 90), static_cast<char>('a' + i % 26));
    crlf += line + "\r\n";
    lf += line + "\n";
    std::string box;
    for (int k = 0; k < i % 60; ++k) box += "\xE2\x94\x80";  // U+2500, CP437 0xC4
    utf8 += box + "\r\n";
  }
  long_lines = std::string(4 << 20, 'x');
  const struct {
    const char* what;
    const std::string& bytes;
  } files[] = {{"CR LF", crlf}, {"LF", lf}, {"UTF-8", utf8}, {"no line ends", long_lines}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    WriteFile(dir.File("big"), f.bytes);
    platform::Heap whole_heap;
    EditorText whole(whole_heap);
    ASSERT_EQ(editor::LoadText(dir.File("big"), whole), LoadStatus::kComplete);
    const std::vector<std::string> all = Lines(whole);
    for (const std::size_t budget : {std::size_t{0}, std::size_t{10000}, std::size_t{12345},
                                     std::size_t{300000}, std::size_t{3} << 20}) {
      SCOPED_TRACE(budget);
      platform::Heap heap;
      heap.budget = budget;
      EditorText text(heap);
      EXPECT_EQ(editor::LoadText(dir.File("big"), text), LoadStatus::kLowMemory);
      const std::vector<std::string> got = Lines(text);
      ASSERT_EQ(got.size(), LinesWithin(budget, all));
      EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
      EXPECT_EQ(text.format, whole.format);
    }
  }
}

// Neither a file of 64 GB (sparse) nor one that never ends is read further
// than its budget, and a FIFO without a writer holds nothing up.
TEST(LoadText, AHugeFileADeviceAndAFifoAreReadWithinTheBudget) {
  TempDir dir;
  WriteFile(dir.File("sparse"), "");
  std::filesystem::resize_file(dir.File("sparse"), std::uintmax_t{64} << 30);
  std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
  for (const char* name : {"sparse", "zero"}) {
    SCOPED_TRACE(name);
    platform::Heap heap;
    heap.budget = 1 << 20;
    EditorText text(heap);
    EXPECT_EQ(editor::LoadText(dir.File(name), text), LoadStatus::kLowMemory);
    // Zeros without a line end: lines of 255 characters, more than fit.
    const std::vector<std::string> endless(heap.budget / 255, std::string(255, '\0'));
    const std::vector<std::string> got = Lines(text);
    EXPECT_EQ(got.size(), LinesWithin(heap.budget, endless));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), endless.begin()));
  }
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  platform::Heap heap;
  EditorText text(heap);
  EXPECT_EQ(editor::LoadText(dir.File("fifo"), text), LoadStatus::kComplete);
  EXPECT_EQ(text.first, nullptr);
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

TEST(SaveText, ADiskThatRunsFullLeavesTheOldFileAsItWas) {
  file_test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  std::string old_bytes, new_bytes;
  for (int i = 0; i < 300; ++i) old_bytes += std::string(48, 'o') + "\r\n";
  for (int i = 0; i < 900; ++i) new_bytes += std::string(48, 'n') + "\r\n";
  const std::string source = disk.File("SRC.ROV");
  WriteFile(source, old_bytes);
  TempDir dir;
  WriteFile(dir.File("new.rov"), new_bytes);
  platform::Heap heap;
  EditorText text(heap);
  ASSERT_EQ(editor::LoadText(dir.File("new.rov"), text), LoadStatus::kComplete);
  disk.Fill();

  int error = 0;
  EXPECT_FALSE(editor::SaveText(source, text, &error));
  EXPECT_EQ(error, ENOSPC);
  const std::string now = ReadFile(source);
  EXPECT_TRUE(now == old_bytes) << "the source now has " << now.size() << " bytes";
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(disk.path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SRC.ROV", "filler"}));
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
