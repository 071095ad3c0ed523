// Text output at a cursor inside a viewport of the screen, with a current text
// attribute: the layer that all ordinary writing goes through. The cursor and
// the viewport are 1-based; the cursor is relative to the viewport.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

struct Rect {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) { SyncCursor(); }

  Screen& screen() { return screen_; }

  std::uint8_t attr() const { return attr_; }
  void SetAttr(std::uint8_t a) { attr_ = a; }
  void HighVideo() { attr_ |= 0x08; }
  void LowVideo() { attr_ &= static_cast<std::uint8_t>(~0x08); }

  // The rectangle is clamped to the screen; the cursor goes to its top-left.
  void SetViewport(Rect r);
  const Rect& viewport() const { return view_; }

  // Positions outside the viewport are ignored, as on the PC.
  void GotoXY(int col, int row);
  int WhereX() const { return col_; }
  int WhereY() const { return row_; }

  void ClrScr();  // the viewport to blanks in the current attribute, cursor home
  void ClrEol();  // from the cursor to the right edge of the viewport

  // CR goes to column 1, LF to the next row, Backspace one column left, BEL
  // rings the bell; writing past the right edge wraps, past the bottom scrolls.
  void Write(char c);
  void Write(std::string_view text);
  void WriteNumber(long long n);
  void WriteLn();

 private:
  void NewLine();
  void ScrollUp();
  void SyncCursor();

  Screen& screen_;
  std::uint8_t attr_ = 0x07;
  Rect view_{};
  int col_ = 1, row_ = 1;
};

}  // namespace platform
