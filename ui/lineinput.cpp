#include "ui/lineinput.h"

#include <string>

namespace ui {

namespace {

bool IsWordChar(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 128 && c <= 154) || c == 225;
}

struct Field {
  Ui& ui;
  platform::String80 text;
  int p = 1, y = 1, c = 1, width = 0;

  std::uint8_t At(int k) const { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(k - 1)]); }
  int K() const { return c - p + 1; }
  int Len() const { return static_cast<int>(text.size()); }
  void Beep() { ui.console.Write('\a'); }
  void Underscores(int n) {
    if (n > 0) ui.console.Write(std::string(static_cast<std::size_t>(n), '_'));
  }
  // The text from the cursor on, followed by n underscores.
  void RewriteFromCursor(int n) {
    ui.console.GotoXY(c, y);
    ui.console.Write(text.view().substr(static_cast<std::size_t>(c - p)));
    Underscores(n);
  }
  void ShowWhole() {
    ui.console.GotoXY(p, y);
    ui.console.Write(text.view());
    Underscores(width - Len());
  }
};

}  // namespace

void EditLine(Ui& ui, platform::String80& text, int width) {
  Field f{ui, {}};
  f.p = ui.console.WhereX();
  f.y = ui.console.WhereY();
  if (f.p + width > 80) width = 80 - f.p;
  if (width < 0) width = 0;
  f.width = width;
  text.truncate(static_cast<std::size_t>(width));
  const platform::String80 start = text;
  f.text = text;
  f.c = f.p;
  f.ShowWhole();
  bool first_key = true;
  f.c = f.p + f.Len();
  ui.console.GotoXY(f.c, f.y);

  for (;;) {
    const std::uint8_t k = ReadKeyCode(ui);
    switch (k) {
      case 19:
        if (f.c > f.p)
          --f.c;
        else
          f.Beep();
        break;
      case 4:
        if (f.c < f.p + f.Len())
          ++f.c;
        else
          f.Beep();
        break;
      case 1:
        while (f.K() > 1 && !IsWordChar(f.At(f.K() - 1))) --f.c;
        while (f.K() > 1 && IsWordChar(f.At(f.K() - 1))) --f.c;
        break;
      case 6:
        while (f.K() <= f.Len() && IsWordChar(f.At(f.K()))) ++f.c;
        while (f.K() <= f.Len() && !IsWordChar(f.At(f.K()))) ++f.c;
        break;
      case 17: {
        const std::uint8_t second = ReadKeyCode(ui);
        if (second == 19 || second == 'S' || second == 's')
          f.c = f.p;
        else if (second == 4 || second == 'D' || second == 'd')
          f.c = f.p + f.Len();
        break;
      }
      case 8:
        if (f.c > f.p) {
          --f.c;
          f.text.erase(static_cast<std::size_t>(f.K() - 1));
          f.RewriteFromCursor(1);
        } else {
          f.Beep();
        }
        break;
      case 7:
        if (f.c < f.p + f.Len()) {
          f.text.erase(static_cast<std::size_t>(f.K() - 1));
          f.RewriteFromCursor(1);
        } else {
          f.Beep();
        }
        break;
      case 20: {
        int e = f.K();
        while (e <= f.Len() && IsWordChar(f.At(e))) ++e;
        while (e <= f.Len() && !IsWordChar(f.At(e))) ++e;
        const int n = e - f.K();
        f.text.erase(static_cast<std::size_t>(f.K() - 1), static_cast<std::size_t>(n));
        f.RewriteFromCursor(n);
        break;
      }
      case 25:
        f.text.clear();
        f.c = f.p;
        f.ShowWhole();
        break;
      case 18:
        f.text = start;
        f.c = f.p;
        f.ShowWhole();
        f.c = f.p + f.Len();
        break;
      default:
        if (k == 21 || k >= 32) {
          if (f.Len() < f.width) {
            if (first_key) {
              f.text.clear();
              f.c = f.p;
              f.ShowWhole();
            }
            const char ch = static_cast<char>(k);
            f.text.insert(static_cast<std::size_t>(f.K() - 1), std::string_view(&ch, 1));
            f.RewriteFromCursor(0);
            ++f.c;
          } else {
            f.Beep();
          }
        }
        break;
    }
    first_key = false;
    ui.console.GotoXY(f.c, f.y);
    if (k == 13 || k == 27) {
      text = f.text;
      return;
    }
  }
}

void EditLine(Ui& ui, platform::String255& text, int width) {
  platform::String80 short_text = text;  // keeps the first 80 characters
  EditLine(ui, short_text, width);
  text = short_text.view();
}

}  // namespace ui
