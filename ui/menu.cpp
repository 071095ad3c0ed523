#include <algorithm>

#include "ui/ui.h"

namespace ui {

namespace {

struct Menu {
  Ui& ui;
  int x0, y0, col_step, rows, cols, n;
  std::span<const std::string_view> items;
  const MenuLook& look;

  std::string_view Item(int i) const { return items[static_cast<std::size_t>(i - 1)]; }

  void Place(int i) const {
    ui.console.GotoXY(x0 + ((i - 1) / rows) * col_step, y0 + (i - 1) % rows);
  }

  void Draw(int i, std::uint8_t attr) const {
    platform::Console& con = ui.console;
    const std::string_view text = Item(i);
    const int len = static_cast<int>(text.size());
    const int pad = col_step > len ? (col_step - len) / 2 : 0;
    const bool bar = rows == 1;
    con.SetAttr(attr);
    Place(i);
    if (bar)
      for (int k = 0; k < pad; ++k) con.Write(' ');
    if (!text.empty()) {
      if (look.hot_letters != 0) con.SetAttr(static_cast<std::uint8_t>(attr ^ 0x08));
      con.Write(text[0]);
      con.SetAttr(attr);
      con.Write(text.substr(1, static_cast<std::size_t>(std::max(col_step, 0))));
    }
    if (bar && pad > 0)
      for (int k = 0; k < col_step - len - pad; ++k) con.Write(' ');
  }

  void Move(int from, int to) const {
    Draw(from, look.normal);
    Draw(to, look.selected);
    Place(to);
    ui.console.SetAttr(look.normal);
  }
};

char FirstUpper(std::string_view item) { return item.empty() ? '\0' : platform::UpperAscii(item[0]); }

}  // namespace

void RunMenu(Ui& ui, int x0, int y0, int col_step, int cols,
             std::span<const std::string_view> items, std::uint16_t& selection, bool draw_only,
             const MenuLook& look) {
  const int n = static_cast<int>(std::min<std::size_t>(items.size(), 255));
  if (n == 0) return;
  const std::uint8_t saved_attr = ui.console.attr();
  HideCursor(ui);

  cols = std::max(cols, 1);
  const int rows = (n + cols - 1) / cols;
  cols = (n - 1) / rows + 1;
  int s = selection & 0xFF;
  if (s == 0 || s > n) s = 1;
  std::uint16_t high = 0;

  const Menu menu{ui, x0, y0, col_step, rows, cols, n, items, look};
  for (int i = 1; i <= n; ++i) menu.Draw(i, i == s ? look.selected : look.normal);
  ui.console.SetAttr(look.normal);
  menu.Place(s);

  if (!draw_only) {
    int shown = s;
    bool done = false;
    while (!done) {
      if (shown != s) {
        menu.Move(shown, s);
        shown = s;
      }
      const std::uint8_t k = ReadKeyCode(ui);
      switch (k) {
        case 18:
          s = 1;
          break;
        case 3:
          s = n;
          break;
        case 19:
          if (cols == 1) {
            high = 0x01;
            done = true;
          } else if (s > rows) {
            s -= rows;
          } else if (s > 1) {
            s = (cols - 1) * rows + s - 1;
            if (s > n) s -= rows;
          }
          break;
        case 4:
          if (cols == 1) {
            high = 0x02;
            done = true;
          } else if (s <= n - rows) {
            s += rows;
          } else if ((s - 1) % rows != rows - 1) {
            if (s < (cols - 1) * rows) s += rows;
            s = s - (cols - 1) * rows + 1;
          }
          break;
        case 5:
          if (rows == 1) {
            high = 0x01;
            done = true;
          } else if (s > 1) {
            --s;
          }
          break;
        case 24:
          if (rows == 1) {
            high = 0x02;
            done = true;
          } else if (s < n) {
            ++s;
          }
          break;
        case 27:
          if (rows > 1 || n == 1) {
            s = 0;
            done = true;
          }
          break;
        case 32:
          s = s % n + 1;
          break;
        case 63:
          high = 0x80;
          done = true;
          break;
        case 13:
          done = true;
          break;
        default:
          if (k > 32) {
            const char key = platform::UpperAscii(static_cast<char>(k));
            for (int i = s % n + 1; i != s; i = i % n + 1) {
              if (FirstUpper(menu.Item(i)) == key) {
                s = i;
                break;
              }
            }
            if (shown != s) {
              menu.Move(shown, s);
              shown = s;
            }
            if (FirstUpper(menu.Item(s)) == key) done = true;
          }
          break;
      }
    }
  }

  selection = static_cast<std::uint16_t>((high << 8) | s);
  ui.console.SetAttr(saved_attr);
  ShowCursor(ui);
}

}  // namespace ui
