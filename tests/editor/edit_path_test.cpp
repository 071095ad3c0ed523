// The line store's edit functions: every change of a text's lines, what the
// text's observers are told of it, and what the heap holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/linestore.h"
#include "editor_fixture.h"
#include "platform/heap.h"

namespace {

using editor::EditorText;
using editor::LineNode;
using editor_test::Lines;
using editor_test::Text;

// What the heap holds for these lines: a node and a heap string each.
std::size_t Cost(const Text& lines) {
  std::size_t n = 0;
  for (const auto& l : lines) n += sizeof(LineNode) + l.size() + 1;
  return n;
}

LineNode* Chain(platform::Heap& heap, const Text& lines) {
  LineNode* first = nullptr;
  LineNode* last = nullptr;
  for (const auto& l : lines) {
    editor::InsertNodeAfter(heap, last, platform::NewHeapString(heap, l));
    if (first == nullptr) first = last;
  }
  return first;
}

struct Told {
  std::uint32_t line;
  Text removed;
  Text inserted;
  friend bool operator==(const Told&, const Told&) = default;
};

std::ostream& operator<<(std::ostream& os, const Told& t) {
  os << "{line " << t.line << ", removed " << t.removed.size() << ", inserted";
  for (const auto& s : t.inserted) os << " " << s;
  return os << "}";
}

struct Recorder : editor::TextObserver {
  std::vector<Told> changes;
  int replaced = 0;
  void TextChanged(const EditorText&, const editor::TextChange& c) override {
    Told t{c.line, {}, {}};
    for (auto s : c.removed) t.removed.emplace_back(s);
    const LineNode* n = c.first;
    for (std::uint32_t i = 0; i < c.inserted; ++i, n = n->next) t.inserted.emplace_back(n->text.view());
    changes.push_back(t);
  }
  void TextReplaced(const EditorText&) override { ++replaced; }
};

LineNode* Nth(EditorText& t, int n) { return editor::LineAt(t, static_cast<std::uint32_t>(n)); }

struct EditCase {
  const char* what;
  Text lines;
  std::function<void(EditorText&, platform::Heap&)> edit;
  Text want;
  std::vector<Told> told;
  std::size_t chainLeft = 0;  // lines given back to the caller, still held
};

const Text kABC{"A", "B", "C"};

const EditCase kEditCases[] = {
    {"replace the first line", kABC,
     [](EditorText& t, platform::Heap&) { editor::ReplaceLine(t, *Nth(t, 1), "first"); },
     {"first", "B", "C"}, {{1, {"A"}, {"first"}}}},
    {"replace the last line", kABC,
     [](EditorText& t, platform::Heap&) { editor::ReplaceLine(t, *Nth(t, 3), ""); },
     {"A", "B", ""}, {{3, {"C"}, {""}}}},
    {"replace with more than 255 characters keeps 255", {"x"},
     [](EditorText& t, platform::Heap&) { editor::ReplaceLine(t, *t.first, std::string(300, 'y')); },
     {std::string(255, 'y')}, {{1, {"x"}, {std::string(255, 'y')}}}},
    {"insert before the first line", kABC,
     [](EditorText& t, platform::Heap&) { editor::InsertLineAfter(t, nullptr, "0"); },
     {"0", "A", "B", "C"}, {{1, {}, {"0"}}}},
    {"insert after the last line", kABC,
     [](EditorText& t, platform::Heap&) { editor::InsertLineAfter(t, Nth(t, 3), "D"); },
     {"A", "B", "C", "D"}, {{4, {}, {"D"}}}},
    {"insert in the middle", kABC,
     [](EditorText& t, platform::Heap&) { editor::InsertLineAfter(t, Nth(t, 1), "A2"); },
     {"A", "A2", "B", "C"}, {{2, {}, {"A2"}}}},
    {"insert into a text without lines", {},
     [](EditorText& t, platform::Heap&) { editor::InsertLineAfter(t, nullptr, ""); }, {""},
     {{1, {}, {""}}}},
    {"chain at the start", kABC,
     [](EditorText& t, platform::Heap& h) { editor::InsertChainAfter(t, nullptr, Chain(h, {"x", "y"})); },
     {"x", "y", "A", "B", "C"}, {{1, {}, {"x", "y"}}}},
    {"chain after the last line", kABC,
     [](EditorText& t, platform::Heap& h) { editor::InsertChainAfter(t, Nth(t, 3), Chain(h, {"x", "y"})); },
     {"A", "B", "C", "x", "y"}, {{4, {}, {"x", "y"}}}},
    {"chain in the middle", kABC,
     [](EditorText& t, platform::Heap& h) { editor::InsertChainAfter(t, Nth(t, 2), Chain(h, {"x"})); },
     {"A", "B", "x", "C"}, {{3, {}, {"x"}}}},
    {"remove the first line", kABC,
     [](EditorText& t, platform::Heap&) { editor::RemoveLine(t, t.first); }, {"B", "C"},
     {{1, {"A"}, {}}}},
    {"remove the last line", kABC,
     [](EditorText& t, platform::Heap&) { editor::RemoveLine(t, Nth(t, 3)); }, {"A", "B"},
     {{3, {"C"}, {}}}},
    {"remove the only line", {"only"},
     [](EditorText& t, platform::Heap&) { editor::RemoveLine(t, t.first); }, {},
     {{1, {"only"}, {}}}},
    {"remove lines 2 to 3", {"A", "B", "C", "D"},
     [](EditorText& t, platform::Heap&) { editor::RemoveLines(t, Nth(t, 2), Nth(t, 3)); },
     {"A", "D"}, {{2, {"B", "C"}, {}}}},
    {"remove from the first to the last line", kABC,
     [](EditorText& t, platform::Heap&) { editor::RemoveLines(t, Nth(t, 1), Nth(t, 3)); }, {},
     {{1, {"A", "B", "C"}, {}}}},
    {"cut the first two lines and keep them", kABC,
     [](EditorText& t, platform::Heap& h) {
       LineNode* cut = editor::CutLines(t, Nth(t, 1), Nth(t, 2));
       EXPECT_EQ(cut->text.view(), "A");
       EXPECT_EQ(cut->prev, nullptr);
       EXPECT_EQ(cut->next->next, nullptr);
       editor::FreeLines(h, cut);
     },
     {"C"}, {{1, {"A", "B"}, {}}}},
    {"cut the last line and put it first", kABC,
     [](EditorText& t, platform::Heap&) {
       editor::InsertChainAfter(t, nullptr, editor::CutLines(t, Nth(t, 3), Nth(t, 3)));
     },
     {"C", "A", "B"}, {{3, {"C"}, {}}, {1, {}, {"C"}}}},
};

// Also with the heap's budget nearly used up: the edit functions make every
// change asked of them (the stops for low memory are their callers' rules,
// before they ask), and count the same bytes.
TEST(EditPath, EachEditChangesTheChainAndTellsWhatChanged) {
  for (const bool low : {false, true})
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(low ? "memory low" : "memory plenty");
    platform::Heap heap;
    {
      EditorText text(heap);
      editor_test::AddLines(text, c.lines);
      if (low) heap.budget = heap.in_use + 100;
      Recorder r;
      editor::AddObserver(text, &r);
      const std::uint64_t before = text.revision;
      c.edit(text, heap);
      EXPECT_EQ(Lines(text), c.want);
      EXPECT_EQ(r.changes, c.told);
      EXPECT_EQ(text.revision - before, c.told.size());
      EXPECT_EQ(heap.in_use, Cost(c.want));
      EXPECT_EQ(heap.blocks, 2 * c.want.size());
      editor::RemoveObserver(text, &r);
    }
    EXPECT_EQ(heap.in_use, 0u);
  }
}

TEST(EditPath, LoadingAndReleasingReplaceTheText) {
  platform::Heap heap;
  EditorText text(heap);
  Recorder r;
  editor::AddObserver(text, &r);
  editor::AddObserver(text, &r);  // once is enough
  editor_test::AddLines(text, kABC);
  const std::uint64_t before = text.revision;
  editor::FreeLines(text);
  EXPECT_EQ(r.replaced, 1);
  EXPECT_GT(text.revision, before);
  EXPECT_EQ(editor::LoadText("/nonexistent/file", text), editor::LoadStatus::kCannotOpen);
  EXPECT_EQ(r.replaced, 2);
  EXPECT_TRUE(r.changes.empty());
  editor::RemoveObserver(text, &r);
  editor_test::AddLines(text, kABC);
  editor::RemoveLine(text, text.first);
  EXPECT_EQ(r.replaced, 2);
  EXPECT_TRUE(r.changes.empty());
}

// Line numbers are counted from the line last changed: after any mix of edits
// they are those a walk from the first line gives.
TEST(EditPath, LineNumbersStayRightThroughManyEdits) {
  platform::Heap heap;
  EditorText text(heap);
  Text lines;
  for (int i = 0; i < 200; ++i) lines.push_back(std::to_string(i));
  editor_test::AddLines(text, lines);
  std::mt19937 rng(7);
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t count = editor::CountLines(text.first);
    ASSERT_GT(count, 0u);
    const auto pick = [&] { return std::uniform_int_distribution<std::uint32_t>(1, count)(rng); };
    const std::uint32_t a = pick();
    LineNode* na = editor::LineAt(text, a);
    switch (rng() % 5) {
      case 0:
        editor::ReplaceLine(text, *na, "r" + std::to_string(step));
        break;
      case 1:
        editor::InsertLineAfter(text, rng() % 8 == 0 ? nullptr : na, "i" + std::to_string(step));
        break;
      case 2:
        if (count > 20) editor::RemoveLine(text, na);
        break;
      case 3: {
        const std::uint32_t b = std::min(count, a + static_cast<std::uint32_t>(rng() % 4));
        if (count - (b - a + 1) >= 20) {
          LineNode* cut = editor::CutLines(text, na, editor::LineAt(text, b));
          const std::uint32_t left = editor::CountLines(text.first);
          const std::uint32_t at = std::uniform_int_distribution<std::uint32_t>(0, left)(rng);
          editor::InsertChainAfter(text, at == 0 ? nullptr : editor::LineAt(text, at), cut);
        }
        break;
      }
      default:
        break;
    }
    const std::uint32_t probe = pick() % editor::CountLines(text.first) + 1;
    LineNode* n = text.first;
    for (std::uint32_t i = 1; i < probe; ++i) n = n->next;
    ASSERT_EQ(editor::LineNumberOf(text, n), probe) << "step " << step;
  }
  EXPECT_EQ(editor::LineNumberOf(text, editor::LastNode(text.first)), editor::CountLines(text.first));
}

}  // namespace
