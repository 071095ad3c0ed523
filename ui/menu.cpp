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

// One run of the menu: the selected item s and how the run ends.
struct Run {
  const Menu& menu;
  int s;
  int shown;
  MenuExit exit = MenuExit::kChosen;
  bool done = false;

  int rows() const { return menu.rows; }
  int cols() const { return menu.cols; }
  int n() const { return menu.n; }
  void Exit(MenuExit way) {
    exit = way;
    done = true;
  }
};

void First(Run& r) { r.s = 1; }
void Last(Run& r) { r.s = r.n(); }

// Left: the left exit of a column; else the same row a column to the left, or
// from the first column the last column of the row above.
void Left(Run& r) {
  if (r.cols() == 1) {
    r.Exit(MenuExit::kLeft);
  } else if (r.s > r.rows()) {
    r.s -= r.rows();
  } else if (r.s > 1) {
    r.s = (r.cols() - 1) * r.rows() + r.s - 1;
    if (r.s > r.n()) r.s -= r.rows();
  }
}

// Right: the right exit of a column; else the same row a column to the right,
// or from the last column the first column of the row below.
void Right(Run& r) {
  if (r.cols() == 1) {
    r.Exit(MenuExit::kRight);
  } else if (r.s <= r.n() - r.rows()) {
    r.s += r.rows();
  } else if ((r.s - 1) % r.rows() != r.rows() - 1) {
    if (r.s < (r.cols() - 1) * r.rows()) r.s += r.rows();
    r.s = r.s - (r.cols() - 1) * r.rows() + 1;
  }
}

void Up(Run& r) {
  if (r.rows() == 1)
    r.Exit(MenuExit::kLeft);
  else if (r.s > 1)
    --r.s;
}

void Down(Run& r) {
  if (r.rows() == 1)
    r.Exit(MenuExit::kRight);
  else if (r.s < r.n())
    ++r.s;
}

// A bar of several items cannot be left with Esc.
void Escape(Run& r) {
  if (r.rows() > 1 || r.n() == 1) {
    r.s = 0;
    r.Exit(MenuExit::kEscape);
  }
}

void Next(Run& r) { r.s = r.s % r.n() + 1; }
void Help(Run& r) { r.Exit(MenuExit::kHelp); }
void Choose(Run& r) { r.done = true; }

struct KeyAction {
  std::uint8_t code;
  const char* description;
  void (*action)(Run&);
};

using namespace platform::key;

// Every other code above Space is a hot letter; the codes up to Space that are
// not here do nothing.
constexpr KeyAction kKeys[] = {
    {kPgUp, "PgUp: the first item", First},
    {kPgDn, "PgDn: the last item", Last},
    {kLeft, "Left: a column to the left, or the left exit", Left},
    {kRight, "Right: a column to the right, or the right exit", Right},
    {kUp, "Up: the item above, or the left exit of a bar", Up},
    {kDown, "Down: the item below, or the right exit of a bar", Down},
    {kEsc, "Esc: left without a choice", Escape},
    {kSpace, "Space: the next item, round", Next},
    {kHelpRequest, "? and F5: the help request", Help},
    {kEnter, "Enter: the item is chosen", Choose},
};

// The next item from s on that begins with the key becomes s; when s then
// begins with it, it is chosen.
void HotLetter(Run& r, std::uint8_t k) {
  const char key = platform::UpperAscii(static_cast<char>(k));
  for (int i = r.s % r.n() + 1; i != r.s; i = i % r.n() + 1) {
    if (FirstUpper(r.menu.Item(i)) == key) {
      r.s = i;
      break;
    }
  }
  if (r.shown != r.s) {
    r.menu.Move(r.shown, r.s);
    r.shown = r.s;
  }
  if (FirstUpper(r.menu.Item(r.s)) == key) r.done = true;
}

}  // namespace

void RunMenu(Ui& ui, int x0, int y0, int col_step, int cols,
             std::span<const std::string_view> items, MenuSelection& selection, bool draw_only,
             const MenuLook& look, const std::function<void(int)>& highlighted) {
  const int n = static_cast<int>(std::min<std::size_t>(items.size(), 255));
  if (n == 0) return;
  const std::uint8_t saved_attr = ui.console.attr();
  HideCursor(ui);

  cols = std::max(cols, 1);
  const int rows = (n + cols - 1) / cols;
  cols = (n - 1) / rows + 1;
  int s = selection.item;
  if (s == 0 || s > n) s = 1;
  MenuExit exit = MenuExit::kChosen;

  const Menu menu{ui, x0, y0, col_step, rows, cols, n, items, look};
  for (int i = 1; i <= n; ++i) menu.Draw(i, i == s ? look.selected : look.normal);
  ui.console.SetAttr(look.normal);
  menu.Place(s);

  if (!draw_only) {
    Run r{menu, s, s};
    while (!r.done) {
      if (r.shown != r.s) {
        menu.Move(r.shown, r.s);
        r.shown = r.s;
      }
      if (highlighted) highlighted(r.s);
      const std::uint8_t k = ReadKeyCode(ui);
      // Told to end: left as Esc leaves a pull-down, the bar too.
      if (ui.keys.EndRequested()) {
        r.s = 0;
        r.Exit(MenuExit::kEscape);
        break;
      }
      const KeyAction* action = nullptr;
      for (const KeyAction& a : kKeys)
        if (a.code == k) action = &a;
      if (action != nullptr)
        action->action(r);
      else if (k > kSpace)
        HotLetter(r, k);
    }
    s = r.s;
    exit = r.exit;
    if (highlighted) highlighted(0);
  }

  selection = {static_cast<std::uint8_t>(s), exit};
  ui.console.SetAttr(saved_attr);
  ShowCursor(ui);
}

}  // namespace ui
