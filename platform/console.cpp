#include "platform/console.h"

#include <algorithm>

namespace platform {

void Console::SetViewport(Rect r) {
  r.left = std::clamp(r.left, 1, kScreenCols);
  r.top = std::clamp(r.top, 1, kScreenRows);
  r.right = std::clamp(r.right, r.left, kScreenCols);
  r.bottom = std::clamp(r.bottom, r.top, kScreenRows);
  view_ = r;
  col_ = row_ = 1;
  SyncCursor();
}

void Console::GotoXY(int col, int row) {
  if (col < 1 || row < 1 || col > view_.Width() || row > view_.Height()) return;
  col_ = col;
  row_ = row;
  SyncCursor();
}

void Console::ClrScr() {
  for (int r = view_.top; r <= view_.bottom; ++r)
    for (int c = view_.left; c <= view_.right; ++c) screen_.at(c, r) = Cell{' ', attr_};
  col_ = row_ = 1;
  SyncCursor();
}

void Console::ClrEol() {
  const int r = view_.top + row_ - 1;
  for (int c = view_.left + col_ - 1; c <= view_.right; ++c) screen_.at(c, r) = Cell{' ', attr_};
}

void Console::ScrollUp() {
  for (int r = view_.top; r < view_.bottom; ++r)
    for (int c = view_.left; c <= view_.right; ++c) screen_.at(c, r) = screen_.at(c, r + 1);
  for (int c = view_.left; c <= view_.right; ++c) screen_.at(c, view_.bottom) = Cell{' ', attr_};
}

void Console::NewLine() {
  if (row_ < view_.Height())
    ++row_;
  else
    ScrollUp();
}

void Console::Write(char ch) {
  switch (static_cast<std::uint8_t>(ch)) {
    case 7:
      ++screen_.bells;
      return;
    case 8:
      if (col_ > 1) --col_;
      break;
    case 10:
      NewLine();
      break;
    case 13:
      col_ = 1;
      break;
    default:
      screen_.at(view_.left + col_ - 1, view_.top + row_ - 1) =
          Cell{static_cast<std::uint8_t>(ch), attr_};
      if (++col_ > view_.Width()) {
        col_ = 1;
        NewLine();
      }
  }
  SyncCursor();
}

void Console::Write(std::string_view text) {
  for (char c : text) Write(c);
}

void Console::WriteNumber(long long n) { Write(std::to_string(n)); }

void Console::WriteLn() {
  Write('\r');
  Write('\n');
}

void Console::SyncCursor() {
  screen_.cursor_col = view_.left + col_ - 1;
  screen_.cursor_row = view_.top + row_ - 1;
}

}  // namespace platform
