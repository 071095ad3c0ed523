// Documents: lines as the protocol counts them, positions in UTF-16 and
// UTF-8, and edits that keep the line starts a whole scan would find.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compiler/lsp_document.h"

namespace {

using compiler::lsp::Position;
using compiler::lsp::PositionEncoding;
using compiler::lsp::TextDocument;

std::vector<std::size_t> Starts(const TextDocument& d) {
  std::vector<std::size_t> s;
  for (std::size_t i = 0; i < d.LineCount(); ++i) s.push_back(d.LineStart(i));
  return s;
}

TEST(LspDocument, LinesEndAtCrLfCrOrLf) {
  const TextDocument d("a\r\nb\rc\nd\n\r\r\n");
  EXPECT_EQ(Starts(d), (std::vector<std::size_t>{0, 3, 5, 7, 9, 10, 12}));
  EXPECT_EQ(d.LineEnd(0), 1u);
  EXPECT_EQ(d.LineEnd(1), 4u);
  EXPECT_EQ(d.LineOf(1), 0u) << "the CR of a CR LF";
  EXPECT_EQ(d.LineOf(2), 0u) << "its LF";
  EXPECT_EQ(d.LineOf(12), 6u);
}

TEST(LspDocument, PositionsCountUtf16UnitsOrUtf8Bytes) {
  // ä is two bytes and one UTF-16 unit, the clef four bytes and two units.
  const TextDocument d("x\n\xC3\xA4" "b\xF0\x9D\x84\x9E" "c\n");
  struct Case {
    Position p;
    PositionEncoding e;
    std::size_t offset;
  };
  const Case cases[] = {
      {{1, 0}, PositionEncoding::kUtf16, 2},  {{1, 1}, PositionEncoding::kUtf16, 4},
      {{1, 2}, PositionEncoding::kUtf16, 5},  {{1, 3}, PositionEncoding::kUtf16, 5},  // inside the pair
      {{1, 4}, PositionEncoding::kUtf16, 9},  {{1, 9}, PositionEncoding::kUtf16, 10},  // past the end
      {{1, 1}, PositionEncoding::kUtf8, 2},   {{1, 2}, PositionEncoding::kUtf8, 4},
      {{1, 4}, PositionEncoding::kUtf8, 5},   {{1, 7}, PositionEncoding::kUtf8, 9},
      {{1, 8}, PositionEncoding::kUtf8, 10},
      {{7, 0}, PositionEncoding::kUtf16, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.OffsetOf(c.p, c.e), c.offset) << c.p.line << ":" << c.p.character;
  }
  EXPECT_EQ(d.PositionOf(9, PositionEncoding::kUtf16), (Position{1, 4}));
  EXPECT_EQ(d.PositionOf(9, PositionEncoding::kUtf8), (Position{1, 7}));
}

// Random edits, each checked against the lines of the whole new text.
TEST(LspDocument, EditsKeepTheLineStartsOfTheWholeText) {
  std::mt19937 rng(30);
  const std::string pieces[] = {"\r", "\n", "\r\n", "a", "bc", "\xC3\xA4", "", " x\r"};
  TextDocument d("start\r\nline two\nthree\rfour");
  std::string reference = d.text();
  for (int i = 0; i < 3000; ++i) {
    const auto pick = [&](std::size_t n) { return static_cast<std::uint32_t>(rng() % n); };
    Position a{pick(d.LineCount() + 1), pick(6)};
    Position b{pick(d.LineCount() + 1), pick(6)};
    if (b.line < a.line || (b.line == a.line && b.character < a.character)) std::swap(a, b);
    std::string text;
    for (std::uint32_t k = pick(4); k > 0; --k) text += pieces[pick(std::size(pieces))];
    const std::size_t from = d.OffsetOf(a, PositionEncoding::kUtf16);
    const std::size_t to = d.OffsetOf(b, PositionEncoding::kUtf16);
    reference.replace(from, to - from, text);
    d.Replace(a, b, text, PositionEncoding::kUtf16);
    ASSERT_EQ(d.text(), reference);
    ASSERT_EQ(Starts(d), Starts(TextDocument(reference))) << "edit " << i;
  }
}

}  // namespace
