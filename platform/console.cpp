#include "platform/console.h"

#include <algorithm>

#include "platform/keys.h"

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

std::string ReadLine(Console& console, KeySource& keys, std::size_t max_len) {
  std::string line;
  for (;;) {
    const KeyEvent e = keys.ReadKeyEvent();
    if (keys.EndRequested()) return {};  // told to end: nothing was entered
    if (e.pasted) {
      // Printable characters while there is room; line ends and the rest
      // are dropped, and the input waits for Enter.
      if (e.code >= 32 && e.code != 0x7F && line.size() < max_len) {
        line += static_cast<char>(e.code);
        console.Write(static_cast<char>(e.code));
      }
      continue;
    }
    if (e.extended()) continue;  // its scan code is not text
    const std::uint8_t k = e.code;
    if (k == 13) break;
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        console.Write("\b \b");
      }
    } else if (k == 27) {
      while (!line.empty()) {
        line.pop_back();
        console.Write("\b \b");
      }
    } else if (k >= 32 && line.size() < max_len) {
      line += static_cast<char>(k);
      console.Write(static_cast<char>(k));
    }
  }
  return line;
}

}  // namespace platform
