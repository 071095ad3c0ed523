// The frame writer without a terminal: its bytes go into a terminal emulator,
// which must then show the screen cell for cell, for every terminal type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "terminal/frame_writer.h"
#include "terminal/terminal_caps.h"
#include "tests/platform/e2e_harness.h"
#include "tests/terminal/term_test.h"

namespace {

using terminal::CellLook;
using terminal::ColourMode;
using terminal::CursorLook;
using terminal::FrameCaps;
using terminal::FrameWriter;

// A frame writer for a terminal type, with the emulator that its bytes go to.
struct WriterOnVt {
  explicit WriterOnVt(const std::string& term, bool no_color = false, int cols = 80, int rows = 25)
      : vt(cols, rows) {
    const term_test::CurrentType type(term);
    known = type.known();
    if (!known) return;
    caps = FrameCaps::FromTerminfo();
    mode = terminal::ColourModeOf(caps, no_color);
    writer = std::make_unique<FrameWriter>(caps, mode);
    vt.Feed(caps.civis);  // as the session leaves the terminal at the start
  }
  // The frame's bytes, fed to the emulator.
  std::string Frame() {
    std::string out;
    writer->Frame(screen, out);
    vt.Feed(out);
    return out;
  }

  bool known = false;
  FrameCaps caps;
  ColourMode mode = ColourMode::kMonochrome;
  std::unique_ptr<FrameWriter> writer;
  platform::Screen screen;
  e2e::VtScreen vt;
};

std::string Glyph(char32_t c) {
  std::string s;
  platform::AppendUtf8(s, c);
  return s;
}

// The first cell the emulator shows otherwise than the screen's cell looks
// in this mode, described; empty when every cell is right. A blank shows
// only its background (and, without colours, reverse and underline).
std::string FirstWrongCell(const WriterOnVt& w) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      if (row == platform::kScreenRows && col == platform::kScreenCols && w.caps.last_cell_scrolls)
        continue;  // left as it is: writing it would scroll
      const platform::Cell cell = w.screen.at(col, row);
      const CellLook want = terminal::LookOf(cell, w.mode);
      const e2e::CellInfo got = w.vt.Cell(col, row);
      const bool blank = want.glyph == U' ';
      const bool right = got.text == Glyph(want.glyph) && got.bg == want.bg &&
                         got.reverse == want.reverse && got.underline == want.underline &&
                         (blank || (got.fg == want.fg && got.bold == want.bold));
      if (right) continue;
      std::ostringstream s;
      s << "cell " << col << "," << row << " (char " << int(cell.ch) << " attr " << int(cell.attr)
        << "): shows \"" << got.text << "\" fg " << got.fg << " bg " << got.bg << " bold " << got.bold
        << " reverse " << got.reverse << " underline " << got.underline << ", wanted \""
        << Glyph(want.glyph) << "\" fg " << want.fg << " bg " << want.bg << " bold " << want.bold
        << " reverse " << want.reverse << " underline " << want.underline;
      return s.str();
    }
  }
  return "";
}

class FrameWriterTypes : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Terms, FrameWriterTypes, testing::ValuesIn(term_test::kTypes),
                         [](const auto& i) { return e2e::TermTestName(i.param); });

#define WRITER_FOR(w, ...)                                           \
  WriterOnVt w(__VA_ARGS__);                                         \
  if (!w.known) GTEST_SKIP() << "no terminfo entry for " << GetParam()

// Successive frames of random cells and random changes of every kind (cells
// here and there, runs of blanks to a row's end, to the screen's end and
// inside a row, whole rows, colours alone, neighbours a few cells apart in
// the same colours, the whole screen), with the cursor and the bell, end up
// on the terminal cell for cell, in colour and without.
TEST_P(FrameWriterTypes, EveryFrameShowsTheScreenCellForCell) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "no colours" : "colours");
    WRITER_FOR(w, GetParam(), mono);
    std::mt19937 rng(12345);
    const auto next = [&](std::uint32_t n) { return static_cast<int>(rng() % n); };
    const std::uint8_t attrs[] = {0x07, 0x1F, 0x1E, 0x70, 0x4F, 0x0B, 0x01, 0x30, 0x8A, 0x77, 0x00, 0x7F};
    const auto random_attr = [&] {
      return next(3) == 0 ? static_cast<std::uint8_t>(rng()) : attrs[next(std::size(attrs))];
    };
    const auto random_cell = [&] {
      const std::uint8_t ch = next(3) == 0 ? ' ' : static_cast<std::uint8_t>(rng());
      return platform::Cell{ch, random_attr()};
    };
    auto& cells = w.screen.cells;
    for (platform::Cell& c : cells) c = random_cell();
    int rings = 0;
    for (int frame = 0; frame < 120; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      w.Frame();
      ASSERT_EQ(FirstWrongCell(w), "");
      const CursorLook cursor =
          terminal::CursorLookOf(w.screen.cursor_visible, w.screen.cursor_start, w.screen.cursor_end);
      // A type that cannot hide the cursor (no civis) shows it throughout.
      ASSERT_EQ(w.vt.cursor_visible(), cursor != CursorLook::kHidden || w.caps.civis.empty());
      if (cursor != CursorLook::kHidden) {
        ASSERT_EQ(w.vt.cursor_col(), w.screen.cursor_col);
        ASSERT_EQ(w.vt.cursor_row(), w.screen.cursor_row);
        if (!w.caps.cursor_shape.empty()) {
          ASSERT_EQ(w.vt.cursor_shape(),
                    cursor == CursorLook::kBlock ? e2e::CursorShape::kBlock : e2e::CursorShape::kUnderline);
          ASSERT_TRUE(w.vt.cursor_blink());
        }
      }
      ASSERT_EQ(w.vt.bells(), rings);

      // The changes for the next frame.
      const int row = next(25), col = next(80);
      switch (frame % 8) {
        case 0:  // scattered cells
          for (int i = 0; i < 30; ++i) cells[static_cast<std::size_t>(next(2000))] = random_cell();
          break;
        case 1: {  // blanks to the end of the row, or to the end of the screen
          const platform::Cell blank{' ', random_attr()};
          const int end = frame % 16 == 1 ? 2000 : row * 80 + 80;
          std::fill(cells.begin() + row * 80 + col, cells.begin() + end, blank);
          break;
        }
        case 2:  // a whole row of text
          for (int x = 0; x < 80; ++x) cells[static_cast<std::size_t>(row * 80 + x)] = random_cell();
          break;
        case 3:  // neighbours one to five cells apart, in the same colours
          for (int i = 0; i < 20; ++i) {
            const std::size_t at = static_cast<std::size_t>(next(1990));
            cells[at].ch = static_cast<std::uint8_t>('a' + i);
            cells[at + 1 + static_cast<std::size_t>(next(5))].ch = static_cast<std::uint8_t>('A' + i);
          }
          break;
        case 4: {  // a run of blanks inside a row
          const int len = std::min(80 - col, 3 + next(20));
          std::fill_n(cells.begin() + row * 80 + col, len, platform::Cell{' ', random_attr()});
          break;
        }
        case 5:  // the colours alone
          for (int i = 0; i < 40; ++i) cells[static_cast<std::size_t>(next(2000))].attr = random_attr();
          break;
        case 6:  // the bottom row and the last cell
          for (int x = 0; x < 80; ++x) cells[static_cast<std::size_t>(24 * 80 + x)] = random_cell();
          break;
        default:  // the whole screen
          for (platform::Cell& c : cells) c = random_cell();
          break;
      }
      w.screen.cursor_col = 1 + next(80);
      w.screen.cursor_row = 1 + next(25);
      w.screen.cursor_visible = next(4) != 0;
      w.screen.cursor_start = next(2) == 0 ? 6 : 0;
      if (next(5) == 0) {
        w.screen.bells += 1 + static_cast<std::uint32_t>(next(2));
        ++rings;  // one bell for all new rings of a frame
      }
    }
  }
}

TEST_P(FrameWriterTypes, ShowsCp437GlyphsInPcColours) {
  WRITER_FOR(w, GetParam());
  for (int code = 0; code < 256; ++code)
    w.screen.at(1 + code % 64, 1 + code / 64) = {static_cast<std::uint8_t>(code), 0x07};
  w.screen.at(1, 6) = {0xC9, 0x1E};  // ╔ yellow on blue
  w.screen.at(2, 6) = {0x84, 0x4F};  // ä white on red
  w.screen.at(3, 6) = {'x', 0x8A};   // light green, blink bit set
  w.screen.at(80, 25) = {0xDB, 0x70};
  w.Frame();
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(w.vt.Cell(1 + code % 64, 1 + code / 64).text, Glyph(platform::kCp437Glyphs[code])) << code;
  EXPECT_EQ(w.vt.Cell(1, 1).text, " ");
  EXPECT_EQ(w.vt.Cell(80, 25).text, "█");
  EXPECT_EQ(FirstWrongCell(w), "");
  const e2e::CellInfo box = w.vt.Cell(1, 6), ae = w.vt.Cell(2, 6), x = w.vt.Cell(3, 6);
  EXPECT_EQ(box.text, "╔");
  EXPECT_EQ(ae.text, "ä");
  EXPECT_FALSE(x.blink);
  switch (w.mode) {
    case ColourMode::kSixteenColours:
      EXPECT_EQ(box.fg, 11);
      EXPECT_EQ(ae.fg, 15);
      EXPECT_EQ(x.fg, 10);
      EXPECT_FALSE(box.bold);
      break;
    case ColourMode::kEightColours:
      EXPECT_EQ(box.fg, 3);
      EXPECT_EQ(x.fg, 2);
      EXPECT_TRUE(box.bold);
      break;
    case ColourMode::kMonochrome:
      EXPECT_TRUE(box.bold);
      EXPECT_TRUE(box.reverse);
      EXPECT_FALSE(x.reverse);
      return;
  }
  EXPECT_EQ(box.bg, 4);  // blue
  EXPECT_EQ(ae.bg, 1);   // red
  EXPECT_EQ(x.bg, 0);
  EXPECT_EQ(w.vt.Cell(1, 2).fg, 7);  // light grey on black is drawn explicitly
  EXPECT_EQ(w.vt.Cell(1, 2).bg, 0);
}

// The colour types use their colours; the others, and any type when the
// user asks for none, are monochrome.
TEST(FrameWriter, ColourModeOfTheType) {
  struct Case {
    const char* term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"xterm-256color", ColourMode::kSixteenColours}, {"tmux-256color", ColourMode::kSixteenColours},
      {"rxvt-unicode", ColourMode::kSixteenColours},   {"screen", ColourMode::kEightColours},
      {"linux", ColourMode::kEightColours},            {"vt220", ColourMode::kMonochrome},
      {"vt100", ColourMode::kMonochrome},
  };
  for (const Case& c : cases) {
    const term_test::CurrentType type(c.term);
    if (!type.known()) continue;
    const FrameCaps caps = FrameCaps::FromTerminfo();
    EXPECT_EQ(terminal::ColourModeOf(caps, false), c.mode) << c.term;
    EXPECT_EQ(terminal::ColourModeOf(caps, true), ColourMode::kMonochrome) << c.term;
  }
}

TEST_P(FrameWriterTypes, DrawsOnlyWhatChanged) {
  WRITER_FOR(w, GetParam());
  EXPECT_GT(w.Frame().size(), 0u);
  EXPECT_EQ(w.Frame().size(), 0u) << "unchanged frame";
  w.screen.at(40, 12) = {'Q', 0x07};
  const std::string one = w.Frame();
  EXPECT_GT(one.size(), 0u);
  EXPECT_LT(one.size(), 64u) << "one cell: " << testing::PrintToString(one);
  EXPECT_EQ(w.vt.Cell(40, 12).text, "Q");
}

// A colour is sent only where it changes: text in one background with
// changing foregrounds sets the background once (in colours that need no
// bright bit, which eight colours show as bold and can only end with a reset).
TEST(FrameWriter, SendsAColourOnlyWhereItChanges) {
  for (const char* term : term_test::kTypes) {
    SCOPED_TRACE(term);
    WriterOnVt w(term);
    if (!w.known || w.mode == ColourMode::kMonochrome) continue;  // no colours to send
    w.Frame();
    for (int col = 1; col <= 40; ++col)
      w.screen.at(col, 3) = {static_cast<std::uint8_t>('a' + col % 26),
                             static_cast<std::uint8_t>(col % 2 ? 0x12 : 0x17)};
    const std::string bytes = w.Frame();
    const std::string blue = terminal::termcaps::WithParam(w.caps.setab, 4);
    ASSERT_FALSE(blue.empty());
    std::size_t n = 0;
    for (std::size_t at = bytes.find(blue); at != std::string::npos; at = bytes.find(blue, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << testing::PrintToString(bytes);
    EXPECT_EQ(w.vt.Cell(40, 3).bg, 4);
    EXPECT_EQ(w.vt.Cell(39, 3).text, std::string(1, static_cast<char>('a' + 39 % 26)));
  }
}

TEST_P(FrameWriterTypes, CursorPositionVisibilityAndShape) {
  WRITER_FOR(w, GetParam());
  const std::string term = GetParam();
  if (term == "xterm-256color" || term == "tmux-256color") {
    EXPECT_FALSE(w.caps.cursor_shape.empty());
  }
  const bool has_shape = !w.caps.cursor_shape.empty();
  w.screen.cursor_col = 7;
  w.screen.cursor_row = 9;
  w.Frame();
  EXPECT_EQ(w.vt.cursor_col(), 7);
  EXPECT_EQ(w.vt.cursor_row(), 9);
  EXPECT_TRUE(w.vt.cursor_visible());
  if (has_shape) {
    EXPECT_EQ(w.vt.cursor_shape(), e2e::CursorShape::kUnderline);
  }
  w.screen.cursor_start = 0;
  w.Frame();
  if (has_shape) {
    EXPECT_EQ(w.vt.cursor_shape(), e2e::CursorShape::kBlock);
  }
  w.screen.cursor_visible = false;
  w.Frame();
  EXPECT_EQ(w.vt.cursor_visible(), w.caps.civis.empty()) << "hidden where the type can hide it";
  w.screen.cursor_visible = true;
  w.screen.cursor_col = 80;
  w.screen.cursor_row = 25;
  w.Frame();
  EXPECT_TRUE(w.vt.cursor_visible());
  EXPECT_EQ(w.vt.cursor_col(), 80);
  EXPECT_EQ(w.vt.cursor_row(), 25);
  // A cursor whose shape the terminal may have lost is set again.
  w.writer->ForgetCursor();
  const std::string again = w.Frame();
  EXPECT_NE(again.find(w.caps.cnorm), std::string::npos) << testing::PrintToString(again);
}

TEST_P(FrameWriterTypes, BellRingsOncePerFrameWithNewRings) {
  WRITER_FOR(w, GetParam());
  w.Frame();
  const int before = w.vt.bells();
  w.screen.bells += 2;
  w.Frame();
  w.Frame();
  EXPECT_EQ(w.vt.bells(), before + 1);
}

// In a window too small for the screen the message stands in its middle,
// written once; the bell still rings. After the resize every cell is drawn
// again.
TEST_P(FrameWriterTypes, TooSmallShowsTheMessageUntilTheScreenComesBack) {
  WRITER_FOR(w, GetParam(), false, 40, 10);
  w.screen.at(1, 1) = {0x8E, 0x07};
  std::string out;
  w.writer->TooSmallFrame(w.screen, 10, 40, out);
  w.vt.Feed(out);
  EXPECT_TRUE(w.writer->too_small());
  EXPECT_TRUE(w.vt.Contains("Fenster zu klein: 80×25 nötig")) << w.vt.Text();
  EXPECT_EQ(w.vt.RowText(6).find("Fenster"), 5u) << w.vt.Text();
  EXPECT_EQ(w.vt.cursor_visible(), w.caps.civis.empty());
  out.clear();
  w.writer->TooSmallFrame(w.screen, 10, 40, out);
  EXPECT_EQ(out, "") << "the message stands";
  ++w.screen.bells;
  w.writer->TooSmallFrame(w.screen, 10, 40, out);
  EXPECT_EQ(out, w.caps.bel);

  w.vt.Resize(80, 25);
  out.clear();
  w.writer->Resized(out);
  w.vt.Feed(out);
  EXPECT_FALSE(w.writer->too_small());
  w.Frame();
  EXPECT_EQ(w.vt.Cell(1, 1).text, "Ä");
  EXPECT_FALSE(w.vt.Contains("Fenster")) << w.vt.Text();
  EXPECT_EQ(FirstWrongCell(w), "");
  EXPECT_TRUE(w.vt.cursor_visible());
}

// The look of cells, without a terminal.
TEST(CellLookOf, MapsPcAttributes) {
  struct C {
    std::uint8_t ch, attr;
    ColourMode mode;
    CellLook want;
  };
  const C cases[] = {
      {'A', 0x07, ColourMode::kSixteenColours, {U'A', 7, 0, false, false, false}},
      {'A', 0x1E, ColourMode::kSixteenColours, {U'A', 11, 4, false, false, false}},
      {'A', 0x9E, ColourMode::kSixteenColours, {U'A', 11, 4, false, false, false}},  // blink off
      {'A', 0x31, ColourMode::kSixteenColours, {U'A', 4, 6, false, false, false}},
      {'A', 0x08, ColourMode::kSixteenColours, {U'A', 8, 0, false, false, false}},
      {'A', 0x1E, ColourMode::kEightColours, {U'A', 3, 4, true, false, false}},
      {'A', 0x64, ColourMode::kEightColours, {U'A', 1, 3, false, false, false}},
      {'A', 0x77, ColourMode::kEightColours, {U' ', 0, 7, false, false, false}},
      {'A', 0x7F, ColourMode::kEightColours, {U'A', 0, 7, true, false, false}},
      {'A', 0x07, ColourMode::kMonochrome, {U'A', -1, -1, false, false, false}},
      {'A', 0x70, ColourMode::kMonochrome, {U'A', -1, -1, false, true, false}},
      {'A', 0x0F, ColourMode::kMonochrome, {U'A', -1, -1, true, false, false}},
      {'A', 0x01, ColourMode::kMonochrome, {U'A', -1, -1, false, false, true}},
      {'A', 0x00, ColourMode::kMonochrome, {U' ', -1, -1, false, false, false}},
      {0x00, 0x07, ColourMode::kSixteenColours, {U' ', 7, 0, false, false, false}},
      {0x01, 0x07, ColourMode::kSixteenColours, {U'☺', 7, 0, false, false, false}},
      {0x7F, 0x07, ColourMode::kSixteenColours, {U'⌂', 7, 0, false, false, false}},
      {0xCD, 0x07, ColourMode::kSixteenColours, {U'═', 7, 0, false, false, false}},
  };
  for (const C& c : cases) {
    const CellLook got = terminal::LookOf({c.ch, c.attr}, c.mode);
    EXPECT_EQ(got, c.want) << "char " << int(c.ch) << " attr " << int(c.attr) << " mode "
                           << static_cast<int>(c.mode);
  }
}

TEST(CursorLookOf, FromScanLines) {
  EXPECT_EQ(terminal::CursorLookOf(true, 6, 7), CursorLook::kUnderline);
  EXPECT_EQ(terminal::CursorLookOf(true, 7, 7), CursorLook::kUnderline);
  EXPECT_EQ(terminal::CursorLookOf(true, 0, 7), CursorLook::kBlock);
  EXPECT_EQ(terminal::CursorLookOf(true, 4, 7), CursorLook::kBlock);
  EXPECT_EQ(terminal::CursorLookOf(true, 0x20, 0), CursorLook::kHidden);
  EXPECT_EQ(terminal::CursorLookOf(false, 6, 7), CursorLook::kHidden);
  EXPECT_EQ(terminal::CursorLookOf(true, 7, 6), CursorLook::kUnderline);  // inverted: a thin line
}

}  // namespace
