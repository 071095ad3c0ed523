// A document the editor holds open: its text in UTF-8 as the protocol sends
// it, with the starts of its lines, and the positions of the protocol
// (line and character, the character counted in UTF-16 code units or in
// UTF-8 bytes, as client and server agreed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace compiler::lsp {

enum class PositionEncoding : std::uint8_t { kUtf16, kUtf8 };

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Lines end at CR LF, CR or LF, as the protocol counts them.
class TextDocument {
 public:
  TextDocument() { starts_.push_back(0); }
  explicit TextDocument(std::string text) { SetText(std::move(text)); }

  void SetText(std::string text);
  // Replaces the text between two positions (each clamped into the text;
  // an end before the start is taken as the start).
  void Replace(Position start, Position end, std::string_view text, PositionEncoding encoding);

  const std::string& text() const { return text_; }
  std::size_t LineCount() const { return starts_.size(); }
  std::size_t LineStart(std::size_t line) const { return starts_[line]; }
  // Where the line's text ends, before its line end.
  std::size_t LineEnd(std::size_t line) const;
  // The line that holds the offset; a line end belongs to the line it ends.
  std::size_t LineOf(std::size_t offset) const;

  // The byte offset of a position: a line past the last is the text's end, a
  // character past the line's end is its end, one inside a character the
  // character's start.
  std::size_t OffsetOf(Position p, PositionEncoding encoding) const;
  Position PositionOf(std::size_t offset, PositionEncoding encoding) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;  // of every line; the first is 0
};

// The code units of UTF-8 text in an encoding.
std::size_t Units(std::string_view utf8, PositionEncoding encoding);
// The byte offset within `utf8` after `units` code units (clamped to its
// size, and to the start of a character).
std::size_t OffsetAfterUnits(std::string_view utf8, std::size_t units, PositionEncoding encoding);

}  // namespace compiler::lsp
