// The 80x25 text screen as cells in memory: what the program writes and what
// the presenter shows. Positions are (column, row) from (1, 1).
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // low nibble foreground, high nibble background (bit 7 blink)
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kScreenCols * kScreenRows> cells{};
  // The hardware cursor, absolute and 1-based.
  int cursor_col = 1;
  int cursor_row = 1;
  bool cursor_visible = true;
  // Cursor shape as scan lines of an 8-line character cell (0 at the top).
  std::uint8_t cursor_start = 6;
  std::uint8_t cursor_end = 7;
  // Rings of the bell so far; the presenter sounds each new one.
  std::uint32_t bells = 0;

  Cell& at(int col, int row) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int col, int row) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  static bool Inside(int col, int row) {
    return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
  }
};

}  // namespace platform
