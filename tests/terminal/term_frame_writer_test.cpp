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

std::string Glyph(char32_t c) {
  std::string s;
  platform::AppendUtf8(s, c);
  return s;
}

// A frame writer for a terminal type and character set, with the emulator
// that its bytes go to, reading them in that set.
struct WriterOnVt {
  explicit WriterOnVt(const std::string& term, bool no_color = false, int cols = 80, int rows = 25,
                      const std::string& codeset = "UTF-8")
      : charset(terminal::Charset::Named(codeset)), vt(cols, rows) {
    const term_test::CurrentType type(term);
    known = type.known();
    if (!known) return;
    caps = FrameCaps::FromTerminfo();
    mode = terminal::ColourModeOf(caps, no_color);
    writer = std::make_unique<FrameWriter>(caps, mode, charset);
    vt.SetCharset(codeset);
    vt.Feed(caps.civis);  // as the session leaves the terminal at the start
  }
  // The frame's bytes, fed to the emulator.
  std::string Frame() {
    std::string out;
    writer->Frame(screen, out);
    vt.Feed(out);
    return out;
  }

  // What the emulator shows for a glyph, written alone in this set (in the
  // alternate character set, made ready, where it goes through that).
  std::string Shown(std::uint8_t cp437) {
    if (charset.utf8()) return Glyph(platform::kCp437Glyphs[cp437]);
    std::string& s = shown[cp437];
    if (s.empty()) {
      e2e::VtScreen alone(4, 1);
      alone.SetCharset(charset.name());
      const terminal::GlyphBytes& g = writer->glyph(cp437);
      alone.Feed(g.acs ? caps.enacs + caps.smacs + g.bytes + caps.rmacs : g.bytes);
      s = alone.Cell(1, 1).text;
    }
    return s;
  }

  bool known = false;
  terminal::Charset charset;
  FrameCaps caps;
  ColourMode mode = ColourMode::kMonochrome;
  std::unique_ptr<FrameWriter> writer;
  std::array<std::string, 256> shown;
  platform::Screen screen;
  e2e::VtScreen vt;
};

// The first cell the emulator shows otherwise than the screen's cell looks
// in this mode, described; empty when every cell is right. A blank shows
// only its background (and, without colours, reverse and underline).
std::string FirstWrongCell(WriterOnVt& w) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      if (row == platform::kScreenRows && col == platform::kScreenCols && w.caps.last_cell_scrolls)
        continue;  // left as it is: writing it would scroll
      const platform::Cell cell = w.screen.at(col, row);
      const CellLook want = terminal::LookOf(cell, w.mode);
      const e2e::CellInfo got = w.vt.Cell(col, row);
      const bool blank = want.glyph == U' ';
      const std::string text = blank ? " " : w.Shown(cell.ch);
      const bool right = got.text == text && got.bg == want.bg &&
                         got.reverse == want.reverse && got.underline == want.underline &&
                         (blank || (got.fg == want.fg && got.bold == want.bold));
      if (right) continue;
      std::ostringstream s;
      s << "cell " << col << "," << row << " (char " << int(cell.ch) << " attr " << int(cell.attr)
        << "): shows \"" << got.text << "\" fg " << got.fg << " bg " << got.bg << " bold " << got.bold
        << " reverse " << got.reverse << " underline " << got.underline << ", wanted \""
        << text << "\" fg " << want.fg << " bg " << want.bg << " bold " << want.bold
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
// In a set other than UTF-8 each frame ends outside the alternate character
// set, and in ASCII no byte above 0x7F is written.
void ShowsRandomFrames(WriterOnVt& w, const std::string& codeset) {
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
    const std::string bytes = w.Frame();
    ASSERT_EQ(FirstWrongCell(w), "");
    if (!w.charset.utf8() && !w.caps.smacs.empty()) {
      const std::size_t on = bytes.rfind(w.caps.smacs);
      ASSERT_TRUE(on == std::string::npos || bytes.find(w.caps.rmacs, on) != std::string::npos)
          << "left in the alternate character set";
    }
    if (codeset == "ANSI_X3.4-1968") {
      ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
          << testing::PrintToString(bytes);
    }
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

TEST_P(FrameWriterTypes, EveryFrameShowsTheScreenCellForCell) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "no colours" : "colours");
    WRITER_FOR(w, GetParam(), mono);
    ShowsRandomFrames(w, "UTF-8");
  }
}

// The character sets of the locales other than UTF-8, on every type and on
// one without an alternate character set (xterm-r5).
struct TypeAndSet {
  std::string term, codeset;
};
std::vector<TypeAndSet> TypesAndSets() {
  std::vector<TypeAndSet> v;
  std::vector<std::string> terms(std::begin(term_test::kTypes), std::end(term_test::kTypes));
  terms.push_back("xterm-r5");
  for (const std::string& t : terms)
    for (const char* set : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15"}) v.push_back({t, set});
  return v;
}
void PrintTo(const TypeAndSet& t, std::ostream* os) { *os << t.term << " in " << t.codeset; }
class FrameWriterSets : public testing::TestWithParam<TypeAndSet> {};
INSTANTIATE_TEST_SUITE_P(TermsAndSets, FrameWriterSets, testing::ValuesIn(TypesAndSets()),
                         [](const auto& i) {
                           std::string name = e2e::TermTestName(i.param.term) + "_" + i.param.codeset;
                           for (char& c : name)
                             if (c == '-' || c == '.') c = '_';
                           return name;
                         });

TEST_P(FrameWriterSets, EveryFrameShowsTheScreenCellForCell) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "no colours" : "colours");
    WriterOnVt w(GetParam().term, mono, 80, 25, GetParam().codeset);
    if (!w.known) GTEST_SKIP() << "no terminfo entry for " << GetParam().term;
    ShowsRandomFrames(w, GetParam().codeset);
  }
}

// What each kind of glyph shows as, on a type with the alternate character
// set and on one without, in ASCII and in the Latin sets: the lines single,
// the shades as the board, the blocks as the block (libvterm knows no block
// there and shows what screen and tmux send for it, a '0') or the board, the
// letters where the set has them, else '?'.
TEST(FrameWriterSet, ShowsEachGlyphAsTheSetAndTheTypeCan) {
  struct Case {
    const char* term;
    const char* codeset;
    std::uint8_t cp437;
    const char* shown;
  };
  const Case cases[] = {
      {"xterm-256color", "ISO-8859-1", 0xC9, "┌"},  // ╔
      {"xterm-256color", "ISO-8859-1", 0xCD, "─"},  // ═
      {"xterm-256color", "ISO-8859-1", 0xBA, "│"},  // ║
      {"xterm-256color", "ISO-8859-1", 0xBB, "┐"},  // ╗
      {"xterm-256color", "ISO-8859-1", 0xC8, "└"},  // ╚
      {"xterm-256color", "ISO-8859-1", 0xBC, "┘"},  // ╝
      {"xterm-256color", "ISO-8859-1", 0xC7, "├"},  // ╟
      {"xterm-256color", "ISO-8859-1", 0xB5, "┤"},  // ╡
      {"xterm-256color", "ISO-8859-1", 0xD1, "┬"},  // ╤
      {"xterm-256color", "ISO-8859-1", 0xD0, "┴"},  // ╨
      {"xterm-256color", "ISO-8859-1", 0xD8, "┼"},  // ╪
      {"xterm-256color", "ISO-8859-1", 0xC4, "─"},  // ─
      {"xterm-256color", "ISO-8859-1", 0xB3, "│"},  // │
      {"xterm-256color", "ISO-8859-1", 0xDA, "┌"},  // ┌
      {"xterm-256color", "ISO-8859-1", 0xB0, "▒"},  // ░
      {"xterm-256color", "ISO-8859-1", 0xB2, "▒"},  // ▓
      {"xterm-256color", "ISO-8859-1", 0xDB, "▒"},  // █: xterm has no block
      {"xterm-256color", "ISO-8859-1", 0xDF, "▒"},  // ▀
      {"tmux-256color", "ISO-8859-1", 0xDB, "0"},   // █ as tmux's block
      {"tmux-256color", "ISO-8859-1", 0xB1, "▒"},
      {"xterm-256color", "ISO-8859-1", 0x84, "ä"},
      {"xterm-256color", "ISO-8859-1", 0x8E, "Ä"},
      {"xterm-256color", "ISO-8859-1", 0xE1, "ß"},
      {"xterm-256color", "ISO-8859-1", 0x9C, "£"},
      {"xterm-256color", "ISO-8859-1", 0xF8, "°"},
      {"xterm-256color", "ISO-8859-1", 0xAB, "½"},
      {"xterm-256color", "ISO-8859-15", 0xAB, "?"},  // Latin-9 has œ there
      {"xterm-256color", "ISO-8859-15", 0x94, "ö"},
      {"xterm-256color", "ISO-8859-1", 0xE0, "?"},  // α
      {"xterm-256color", "ISO-8859-1", 0x01, "?"},  // ☺
      {"xterm-256color", "ISO-8859-1", 0x7F, "?"},  // ⌂
      {"xterm-256color", "ISO-8859-1", 0xFF, "\u00a0"},  // no-break space, which Latin-1 has
      {"xterm-256color", "ANSI_X3.4-1968", 0xFF, " "},  // which ASCII lacks: a blank
      {"xterm-256color", "ANSI_X3.4-1968", 0x00, " "},
      {"xterm-256color", "ANSI_X3.4-1968", 0xC9, "┌"},
      {"xterm-256color", "ANSI_X3.4-1968", 0x84, "?"},
      {"xterm-256color", "ANSI_X3.4-1968", 0x9C, "?"},
      {"xterm-256color", "ANSI_X3.4-1968", 'A', "A"},
      {"vt100", "ANSI_X3.4-1968", 0xBC, "┘"},
      {"linux", "ISO-8859-1", 0xCE, "┼"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xC9, "+"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xCD, "-"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xBA, "|"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xC5, "+"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xB1, "#"},
      {"xterm-r5", "ANSI_X3.4-1968", 0xDB, "#"},
      {"xterm-r5", "ISO-8859-1", 0x84, "ä"},
      {"xterm-256color", "no-such-set", 0x84, "?"},  // unknown: ASCII
      {"xterm-256color", "no-such-set", 0xC9, "┌"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " in " + c.codeset + ", glyph " + std::to_string(c.cp437));
    WriterOnVt w(c.term, false, 80, 25, c.codeset);
    if (!w.known) continue;
    w.screen.at(5, 3) = {c.cp437, 0x07};
    const std::string bytes = w.Frame();
    EXPECT_EQ(w.vt.Cell(5, 3).text, c.shown);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](char b) {
      return (b & 0x80) == 0 || std::string(c.codeset).starts_with("ISO-8859");
    })) << testing::PrintToString(bytes);
  }
}

// In a set other than UTF-8 the too-small message is written in the set, or
// in ASCII where the set lacks its × and ö.
TEST(FrameWriterSet, TooSmallMessageInTheSet) {
  struct Case {
    const char* codeset;
    const char* shown;
  };
  const Case cases[] = {
      {"ISO-8859-1", "Fenster zu klein: 80×25 nötig"},
      {"ANSI_X3.4-1968", "Fenster zu klein: 80x25 noetig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    WriterOnVt w("xterm-256color", false, 40, 10, c.codeset);
    ASSERT_TRUE(w.known);
    std::string out;
    w.writer->TooSmallFrame(w.screen, 10, 40, out);
    w.vt.Feed(out);
    EXPECT_TRUE(w.vt.Contains(c.shown)) << w.vt.Text();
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
