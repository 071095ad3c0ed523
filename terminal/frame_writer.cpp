#include "terminal/frame_writer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "platform/cp437.h"
#include "terminal/terminal_caps.h"

namespace terminal {

namespace {

// PC colour number -> terminal (ANSI) colour number.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The line and box characters 0xB3-0xDA as the letters of the alternate
// character set with the same arms: the single line for single, double and
// mixed ones alike.
constexpr std::string_view kBoxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kBoxLetters.size() == 0xDA - 0xB3 + 1);

// The too-small message, and its form for a set without × and ö.
constexpr char32_t kTooSmall[] = U"Fenster zu klein: 80\u00d725 n\u00f6tig";
constexpr std::string_view kTooSmallPlain = "Fenster zu klein: 80x25 noetig";

}  // namespace

std::array<GlyphBytes, 256> GlyphTable(const FrameCaps& caps, const Charset& charset) {
  std::array<GlyphBytes, 256> table;
  std::map<char, char> acs;  // the set's letter -> what the type sends for it
  if (!caps.smacs.empty() && !caps.rmacs.empty())
    for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2) acs[caps.acsc[i]] = caps.acsc[i + 1];
  for (int b = 0; b < 256; ++b) {
    GlyphBytes& g = table[static_cast<std::size_t>(b)];
    const std::string& in_set = charset.Glyph(static_cast<std::uint8_t>(b));
    if (charset.utf8()) {
      g = {in_set, false};
      continue;
    }
    char letter = 0, second = 0, plain = 0;  // the letter, the one in its place, without either
    if (b >= 0xB3 && b <= 0xDA) {
      letter = kBoxLetters[static_cast<std::size_t>(b - 0xB3)];
      plain = letter == 'q' ? '-' : letter == 'x' ? '|' : '+';
    } else if (b >= 0xB0 && b <= 0xB2) {  // the shades: the board
      letter = 'a';
      plain = '#';
    } else if (b >= 0xDB && b <= 0xDF) {  // the full and half blocks: the block, or else the board
      letter = '0';
      second = 'a';
      plain = '#';
    }
    if (plain != 0) {
      if (const auto it = acs.find(letter); it != acs.end())
        g = {std::string(1, it->second), true};
      else if (const auto it2 = acs.find(second); second != 0 && it2 != acs.end())
        g = {std::string(1, it2->second), true};
      else
        g = {std::string(1, plain), false};
    } else if (!in_set.empty()) {
      g = {in_set, false};
    } else {
      g = {std::string(1, b == 0 || b == 0xFF ? ' ' : kGlyphReplacement), false};
    }
  }
  return table;
}

CellLook LookOf(platform::Cell cell, ColourMode mode) {
  CellLook look;
  look.glyph = platform::kCp437Glyphs[cell.ch];
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;  // the blink bit is not shown
  switch (mode) {
    case ColourMode::kSixteenColours:
      look.fg = kAnsiOfPc[fg & 7] + (fg & 8);
      look.bg = kAnsiOfPc[bg];
      break;
    case ColourMode::kEightColours:
      look.fg = kAnsiOfPc[fg & 7];
      look.bg = kAnsiOfPc[bg];
      look.bold = (fg & 8) != 0;
      // 64 colour pairs minus the fixed pair 0 leave out grey on grey, which
      // only shows the background (dark grey on grey where the bright bit is set).
      if ((fg & 7) == 7 && bg == 7) {
        look.fg = 0;
        if (!look.bold) look.glyph = U' ';
      }
      break;
    case ColourMode::kMonochrome:
      look.fg = look.bg = -1;
      look.bold = (fg & 8) != 0;
      look.reverse = bg != 0;
      look.underline = (cell.attr & 0x77) == 0x01;
      if ((fg & 7) == bg && !look.bold) look.glyph = U' ';  // invisible text
      break;
  }
  return look;
}

CursorLook CursorLookOf(bool visible, std::uint8_t start, std::uint8_t end) {
  if (!visible || (start & 0x20) != 0) return CursorLook::kHidden;
  // Half the cell or more reads as a block, less as an underline.
  const int height = static_cast<int>(end & 0x1F) - static_cast<int>(start & 0x1F) + 1;
  return height >= 4 ? CursorLook::kBlock : CursorLook::kUnderline;
}

FrameCaps FrameCaps::FromTerminfo() {
  FrameCaps c;
  c.cup = termcaps::String("cup");
  c.hpa = termcaps::String("hpa");
  c.sgr0 = termcaps::String("sgr0");
  c.bold = termcaps::String("bold");
  c.rev = termcaps::String("rev");
  c.smul = termcaps::String("smul");
  c.civis = termcaps::String("civis");
  c.cnorm = termcaps::String("cnorm");
  c.el = termcaps::String("el");
  c.ed = termcaps::String("ed");
  c.cr = termcaps::String("cr");
  c.cud1 = termcaps::String("cud1");
  c.clear = termcaps::String("clear");
  c.ech = termcaps::String("ech");
  c.bel = termcaps::String("bel");
  if (c.bel.empty()) c.bel = "\a";
  c.setaf = termcaps::String("setaf");
  c.setab = termcaps::String("setab");
  c.cursor_shape = termcaps::String("Ss");
  c.acsc = termcaps::String("acsc");
  c.smacs = termcaps::String("smacs");
  c.rmacs = termcaps::String("rmacs");
  c.enacs = termcaps::String("enacs");
  c.bce = termcaps::Flag("bce");
  c.last_cell_scrolls = termcaps::Flag("am") && !termcaps::Flag("xenl");
  c.wrap_waits = !termcaps::Flag("am") || termcaps::Flag("xenl");
  // Colours where the type counts them and can set them; the frames set
  // them by number (setaf, setab).
  c.colours = termcaps::Number("colors");
  auto has = [](const char* cap) { return !termcaps::String(cap).empty(); };
  c.colours_settable = termcaps::Number("pairs") >= 0 &&
                       ((has("setaf") && has("setab")) || (has("setf") && has("setb")) || has("scp"));
  return c;
}

ColourMode ColourModeOf(const FrameCaps& caps, bool no_color) {
  if (no_color || caps.colours < 0 || !caps.colours_settable) return ColourMode::kMonochrome;
  if (caps.colours >= 16) return ColourMode::kSixteenColours;
  if (caps.colours >= 8) return ColourMode::kEightColours;
  return ColourMode::kMonochrome;
}

FrameWriter::FrameWriter(FrameCaps caps, ColourMode mode, const Charset& charset)
    : caps_(std::move(caps)),
      mode_(mode),
      utf8_(charset.utf8()),
      glyphs_(GlyphTable(caps_, charset)),
      acs_(utf8_ ? AcsState::kOff : AcsState::kUnknown) {
  for (const char32_t* c = kTooSmall; *c != 0; ++c) {
    std::string utf8;
    platform::AppendUtf8(utf8, *c);
    const std::optional<std::string> in_set = charset.FromUtf8(utf8);
    if (!in_set || in_set->empty()) {
      too_small_message_.clear();
      for (char p : kTooSmallPlain) too_small_message_.emplace_back(1, p);
      break;
    }
    too_small_message_.push_back(*in_set);
  }
}

void FrameWriter::Acs(bool on, std::string& out) {
  if (on) {
    if (acs_ != AcsState::kOn) out += caps_.smacs;
    acs_ = AcsState::kOn;
  } else {
    if (acs_ != AcsState::kOff) out += caps_.rmacs;
    acs_ = AcsState::kOff;
  }
}

void FrameWriter::Sgr0(std::string& out) {
  out += caps_.sgr0;
  // Where the reset leaves the alternate character set too, it is off.
  if (!utf8_ && !caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos)
    acs_ = AcsState::kOff;
}

const std::string& FrameWriter::Foreground(int n) {
  if (!(setaf_made_ >> n & 1)) {
    setaf_[static_cast<std::size_t>(n)] = termcaps::WithParam(caps_.setaf, n);
    setaf_made_ |= 1u << n;
  }
  return setaf_[static_cast<std::size_t>(n)];
}

const std::string& FrameWriter::Background(int n) {
  if (!(setab_made_ >> n & 1)) {
    setab_[static_cast<std::size_t>(n)] = termcaps::WithParam(caps_.setab, n);
    setab_made_ |= 1u << n;
  }
  return setab_[static_cast<std::size_t>(n)];
}

// To row r, column c; a short step to the right along the row rewrites the
// cells between (as shown, in the pen in force) when that is shorter.
void FrameWriter::Move(int r, int c, const platform::Cell* shown_row, std::string& out) {
  if (row_ == r && col_ == c && !wrapping_) return;
  // To the start of the next row, a carriage return and a line down.
  if (row_ == r - 1 && c == 0 && r < platform::kScreenRows && (col_ >= 0 || wrapping_) &&
      !caps_.cr.empty() && !caps_.cud1.empty()) {
    out += caps_.cr;
    out += caps_.cud1;
    row_ = r;
    col_ = 0;
    wrapping_ = false;
    return;
  }
  const bool along = row_ == r && col_ >= 0 && !wrapping_ && !caps_.hpa.empty();
  const std::string jump =
      along ? termcaps::WithParam(caps_.hpa, c) : termcaps::WithParams(caps_.cup, r, c);
  if (along && shown_row != nullptr && c > col_ && c - col_ <= 4 && pen_known_) {
    std::string bridge;
    bool fits = true;
    for (int x = col_; x < c && fits; ++x) {
      CellLook look = LookOf(shown_row[x], mode_);
      const GlyphBytes& g = glyphs_[look.glyph == U' ' ? ' ' : shown_row[x].ch];
      fits = look.fg == pen_.fg && look.bg == pen_.bg && look.bold == pen_.bold &&
             look.reverse == pen_.reverse && look.underline == pen_.underline &&
             acs_ == (g.acs ? AcsState::kOn : AcsState::kOff);
      bridge += g.bytes;
    }
    if (fits && bridge.size() <= jump.size()) {
      out += bridge;
      col_ = c;
      return;
    }
  }
  out += jump;
  row_ = r;
  col_ = c;
  wrapping_ = false;
}

void FrameWriter::Pen(const CellLook& look, std::string& out) {
  if (!pen_known_ || (pen_.bold && !look.bold) || (pen_.reverse && !look.reverse) ||
      (pen_.underline && !look.underline)) {
    Sgr0(out);
    pen_ = CellLook{};
    pen_.fg = pen_.bg = -2;  // the terminal's own colours: not any of ours
    pen_known_ = true;
  }
  if (look.bold && !pen_.bold) out += caps_.bold;
  if (look.reverse && !pen_.reverse) out += caps_.rev;
  if (look.underline && !pen_.underline) out += caps_.smul;
  if (look.fg >= 0 && look.fg != pen_.fg) out += Foreground(look.fg & 15);
  if (look.bg >= 0 && look.bg != pen_.bg) out += Background(look.bg & 7);
  pen_ = look;
}

void FrameWriter::Glyph(std::uint8_t cp437, std::string& out) {
  const GlyphBytes& g = glyphs_[cp437];
  Acs(g.acs, out);
  out += g.bytes;
  ++col_;
  // Past the last column the cursor waits to wrap (or has wrapped, where
  // the terminal wraps at once: then where it is, is its own affair).
  if (col_ >= platform::kScreenCols) {
    col_ = -1;
    wrapping_ = caps_.wrap_waits;
    if (!wrapping_) row_ = -1;
  }
}

void FrameWriter::ClearAll(std::string& out) {
  // The alternate character set made ready (again: the terminal may have
  // been someone else's meanwhile) and off.
  if (!utf8_) out += caps_.enacs;
  Sgr0(out);
  Acs(false, out);
  out += caps_.clear;
  Forget();
  row_ = col_ = 0;  // a clear homes the cursor
  cleared_ = true;
  shown_valid_ = false;
}

void FrameWriter::StartFrame(const platform::Screen& screen, std::string& out) {
  if (!cleared_) ClearAll(out);
  if (screen.bells != shown_bells_) {
    shown_bells_ = screen.bells;
    out += caps_.bel;
  }
}

void FrameWriter::TooSmallFrame(const platform::Screen& screen, int rows, int cols, std::string& out) {
  StartFrame(screen, out);
  if (too_small_) return;
  too_small_ = true;
  ClearAll(out);
  out += caps_.civis;
  shown_cursor_ = CursorLook::kHidden;
  cursor_valid_ = true;
  const int len = static_cast<int>(too_small_message_.size());
  if (rows >= 1 && cols >= 1) {
    const int n = std::min(len, cols);
    const int col = (cols - n) / 2;
    out += termcaps::WithParams(caps_.cup, rows / 2, col);
    for (int i = 0; i < n; ++i) out += too_small_message_[static_cast<std::size_t>(i)];
    out += termcaps::WithParams(caps_.cup, 0, 0);
  }
  Forget();
}

void FrameWriter::Frame(const platform::Screen& screen, std::string& out) {
  StartFrame(screen, out);
  if (too_small_) {
    too_small_ = false;
    ClearAll(out);
  }
  Cells(screen, out);
  // Between frames the terminal is in its own character set.
  Acs(false, out);
  Cursor(screen, out);
}

void FrameWriter::Cells(const platform::Screen& screen, std::string& out) {
  bool rest_erased = false;
  for (int row = 0; row < platform::kScreenRows && !rest_erased; ++row) {
    const platform::Cell* cells = &screen.cells[static_cast<std::size_t>(row * platform::kScreenCols)];
    platform::Cell* shown = &shown_[static_cast<std::size_t>(row * platform::kScreenCols)];
    for (int col = 0; col < platform::kScreenCols;) {
      const platform::Cell cell = cells[col];
      if (shown_valid_ && shown[col] == cell) {
        ++col;
        continue;
      }
      if (row == platform::kScreenRows - 1 && col == platform::kScreenCols - 1 && caps_.last_cell_scrolls) {
        shown[col] = cell;  // the terminal would scroll: left as it is
        ++col;
        continue;
      }
      const CellLook look = LookOf(cell, mode_);
      // A run of blanks to the row's end, or a long one, is erased instead of
      // written where the erase fills with the background colour.
      if (caps_.bce && look.glyph == U' ' && !look.bold && !look.reverse && !look.underline) {
        int end = col + 1;
        while (end < platform::kScreenCols && cells[end] == cell) ++end;
        if (end == platform::kScreenCols && !caps_.ed.empty() && row < platform::kScreenRows - 1) {
          // The same blank to the end of the screen: one erase for all of it.
          const auto rest = screen.cells.begin() + (row + 1) * platform::kScreenCols;
          if (std::all_of(rest, screen.cells.end(), [&](const platform::Cell& x) { return x == cell; })) {
            Move(row, col, shown, out);
            Pen(look, out);
            out += caps_.ed;
            std::fill(shown_.begin() + row * platform::kScreenCols + col, shown_.end(), cell);
            rest_erased = true;
            break;
          }
        }
        const bool to_end = end == platform::kScreenCols && !caps_.el.empty() && end - col >= 3;
        const bool long_run = end - col >= 8 && !caps_.ech.empty();
        if (to_end || long_run) {
          Move(row, col, shown, out);
          Pen(look, out);
          out += to_end ? caps_.el : termcaps::WithParam(caps_.ech, end - col);
          std::fill(shown + col, shown + end, cell);
          col = end;
          continue;
        }
      }
      Move(row, col, shown, out);
      Pen(look, out);
      Glyph(look.glyph == U' ' ? ' ' : cell.ch, out);
      shown[col] = cell;
      ++col;
    }
  }
  shown_valid_ = true;
}

void FrameWriter::Cursor(const platform::Screen& screen, std::string& out) {
  const CursorLook cursor = CursorLookOf(screen.cursor_visible, screen.cursor_start, screen.cursor_end);
  const int col = std::clamp(screen.cursor_col, 1, platform::kScreenCols);
  const int row = std::clamp(screen.cursor_row, 1, platform::kScreenRows);
  if (!cursor_valid_ || cursor != shown_cursor_) {
    if (cursor == CursorLook::kHidden) {
      out += caps_.civis;
    } else {
      if (!cursor_valid_ || shown_cursor_ == CursorLook::kHidden) out += caps_.cnorm;
      // Blinking block or blinking underline, as the PC shows its cursor.
      if (!caps_.cursor_shape.empty())
        out += termcaps::WithParam(caps_.cursor_shape, cursor == CursorLook::kBlock ? 1 : 3);
    }
    shown_cursor_ = cursor;
    cursor_valid_ = true;
  }
  if (cursor != CursorLook::kHidden)
    Move(row - 1, col - 1, &shown_[static_cast<std::size_t>((row - 1) * platform::kScreenCols)], out);
}

}  // namespace terminal
