// The frame writer: from the cells the terminal shows, the new cells and the
// terminal type's capabilities to the bytes that bring the terminal up to
// date. It writes nothing itself and knows no descriptor: the caller writes
// the bytes it appends, and tells it when something else was written
// (Forget).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "terminal/charset.h"

namespace terminal {

// How the terminal shows PC attributes.
enum class ColourMode { kMonochrome, kEightColours, kSixteenColours };

// The look of one cell on the terminal.
struct CellLook {
  char32_t glyph = U' ';
  int fg = 7, bg = 0;  // terminal colour numbers (ANSI order), -1 in monochrome
  bool bold = false, reverse = false, underline = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};
CellLook LookOf(platform::Cell cell, ColourMode mode);

// The terminal cursor shape for a PC cursor of scan lines start..end.
enum class CursorLook { kHidden, kUnderline, kBlock };
CursorLook CursorLookOf(bool visible, std::uint8_t start, std::uint8_t end);

// What the frames use of a terminal type (terminfo names).
struct FrameCaps {
  std::string cup, hpa, sgr0, bold, rev, smul, civis, cnorm, el, ed, ech, bel, cr, cud1, clear;
  std::string setaf, setab;    // with the colour number as parameter
  std::string cursor_shape;    // Ss, empty when the type has none
  // The alternate character set: its letters and what the type sends for
  // them, switching it on and off, and making it ready (empty where none).
  std::string acsc, smacs, rmacs, enacs;
  bool bce = false;                // an erase fills with the background colour
  bool last_cell_scrolls = false;  // writing the bottom right cell scrolls
  bool wrap_waits = false;         // after the last column the cursor waits to wrap
  // The colours the type counts (-1: none), and whether it can set them.
  int colours = -1;
  bool colours_settable = false;

  // Those of the current terminal type.
  static FrameCaps FromTerminfo();
};

// The colours a type of these capabilities shows: sixteen or eight where it
// counts them and can set them, none when it cannot or the user asked for
// none (no_color).
ColourMode ColourModeOf(const FrameCaps& caps, bool no_color);

// How a code page 437 glyph goes to the terminal: its bytes, in the
// alternate character set or not.
struct GlyphBytes {
  std::string bytes;
  bool acs = false;
  friend bool operator==(const GlyphBytes&, const GlyphBytes&) = default;
};
// What a terminal of a character set that is not UTF-8 shows for a glyph it
// lacks.
constexpr char kGlyphReplacement = '?';
// Each glyph for a terminal of the type and the character set. UTF-8 shows
// every glyph as it is. Any other set shows the line and box characters
// through the type's alternate character set (double and mixed lines as the
// single ones, the shades as its board, the blocks as its block or else its
// board), or as '+', '-' and '|' (the shades and blocks as '#') where the
// type lacks them; every other glyph in the set where it has it, the blank
// ones (0x00, 0xFF) as a blank, and anything else as kGlyphReplacement.
std::array<GlyphBytes, 256> GlyphTable(const FrameCaps& caps, const Charset& charset);

class FrameWriter {
 public:
  // The terminal is taken to show nothing known yet but a hidden cursor
  // (the session hides it at the start); the first frame clears it.
  FrameWriter(FrameCaps caps, ColourMode mode, const Charset& charset = Charset());

  // Appends the bytes that show `screen`: a clear the first time, a bell for
  // each new ring, the cells that changed, the cursor.
  void Frame(const platform::Screen& screen, std::string& out);
  // For a window of rows x cols too small for the screen: the bell, and the
  // first time the message in the middle of the cleared window. The next
  // Frame draws every cell again.
  void TooSmallFrame(const platform::Screen& screen, int rows, int cols, std::string& out);
  // The whole terminal cleared; the next frame draws every cell.
  void ClearAll(std::string& out);
  // The window has a new size: the message (if it stood) is gone with the clear.
  void Resized(std::string& out) {
    too_small_ = false;
    ClearAll(out);
  }
  // The cursor's shape and visibility on the terminal are no longer known
  // (the terminal was given back for a while): the next frame sets them.
  void ForgetCursor() { cursor_valid_ = false; }

  bool too_small() const { return too_small_; }
  ColourMode mode() const { return mode_; }
  const FrameCaps& caps() const { return caps_; }
  const GlyphBytes& glyph(std::uint8_t cp437) const { return glyphs_[cp437]; }

 private:
  void Forget() {
    pen_known_ = false;
    row_ = col_ = -1;
    wrapping_ = false;
  }
  void StartFrame(const platform::Screen& screen, std::string& out);
  void Cells(const platform::Screen& screen, std::string& out);
  void Cursor(const platform::Screen& screen, std::string& out);
  void Move(int r, int c, const platform::Cell* shown_row, std::string& out);
  void Pen(const CellLook& look, std::string& out);
  void Glyph(std::uint8_t cp437, std::string& out);
  // The alternate character set on or off, where it is not so already.
  void Acs(bool on, std::string& out);
  void Sgr0(std::string& out);  // the attributes reset
  const std::string& Foreground(int n);
  const std::string& Background(int n);

  FrameCaps caps_;
  ColourMode mode_;
  bool utf8_;
  std::array<GlyphBytes, 256> glyphs_;
  // The too-small message, one entry per cell.
  std::vector<std::string> too_small_message_;
  // Whether the terminal is in its alternate character set.
  enum class AcsState { kOff, kOn, kUnknown } acs_ = AcsState::kUnknown;
  // The colour settings, each made when it is first needed.
  std::array<std::string, 16> setaf_;
  std::array<std::string, 8> setab_;
  std::uint32_t setaf_made_ = 0, setab_made_ = 0;  // one bit per colour

  std::array<platform::Cell, platform::kScreenCols * platform::kScreenRows> shown_{};
  bool shown_valid_ = false;
  bool cleared_ = false;  // the screen was cleared once
  bool too_small_ = false;
  std::uint32_t shown_bells_ = 0;
  CursorLook shown_cursor_ = CursorLook::kHidden;
  bool cursor_valid_ = true;
  CellLook pen_;  // the terminal's attributes, when known
  bool pen_known_ = false;
  int row_ = -1, col_ = -1;  // the terminal's cursor (0-based), -1: unknown
  bool wrapping_ = false;    // past the last column, waiting to wrap, in row_
};

}  // namespace terminal
