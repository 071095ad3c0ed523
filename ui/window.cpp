#include <algorithm>
#include <vector>

#include "ui/ui.h"

namespace ui {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;

const std::array<std::uint8_t, 8> kDoubleFrame = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA};

ColourScheme ColourVariant() {
  ColourScheme s;
  s.window.text_attr = 0x30;
  s.window.frame_attr = 0x3E;
  s.window.frame = kDoubleFrame;
  s.menu = MenuLook{0x17, 0x70, 1};
  return s;
}

ColourScheme MonochromeVariant() {
  ColourScheme s;
  s.window.text_attr = 0x07;
  s.window.frame_attr = 0x3E;
  s.window.frame = kDoubleFrame;
  s.menu = MenuLook{0x07, 0x70, 0};
  return s;
}

struct Window {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
  int cursor_col = 1, cursor_row = 1;  // relative to the output area
  std::uint8_t text_attr = 0x07;
  std::uint8_t frame_attr = 0;
  std::array<std::uint8_t, 8> frame{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  platform::String255 title;
  std::vector<Cell> saved;  // rows top to bottom, (right - left + 1) cells each

  platform::Rect OutputArea() const {
    if (frame_attr == 0) return {left, top, right, bottom};
    return {left + 1, top + 1, right - 1, bottom - 1};
  }
};

WindowStack::WindowStack() { slots[0] = std::make_unique<Window>(); }
WindowStack::~WindowStack() = default;

Ui::Ui(platform::Screen& s, platform::Console& c, platform::KeySource& k, platform::Clock& t,
       platform::Presenter* p)
    : screen(s),
      console(c),
      own_waiter(std::make_unique<platform::Waiter>(k, t, p)),
      waiter(*own_waiter),
      clock(t),
      presenter(waiter.presenter()),
      keys(waiter) {
  cursor.start = s.cursor_start;
  cursor.end = s.cursor_end;
}

Ui::Ui(platform::Screen& s, platform::Console& c, platform::Waiter& w)
    : screen(s), console(c), waiter(w), clock(w.clock()), presenter(w.presenter()), keys(w) {
  cursor.start = s.cursor_start;
  cursor.end = s.cursor_end;
}

namespace {

using ScreenCells = std::array<Cell, kScreenCols * kScreenRows>;

Window& Slot(Ui& ui, int n) { return *ui.windows.slots[static_cast<std::size_t>(n)]; }

void SaveState(Ui& ui) {
  Window& w = Slot(ui, ui.windows.current);
  w.cursor_col = ui.console.WhereX();
  w.cursor_row = ui.console.WhereY();
  w.text_attr = ui.console.attr();
}

void MakeActive(Ui& ui, int n) {
  const Window& w = Slot(ui, n);
  ui.console.SetAttr(w.text_attr);
  ui.console.SetViewport(w.OutputArea());
  ui.console.GotoXY(w.cursor_col, w.cursor_row);
}

int VisibleLength(std::string_view title) {
  return static_cast<int>(std::count_if(title.begin(), title.end(),
                                        [](char c) { return static_cast<std::uint8_t>(c) >= 32; }));
}

void Put(ScreenCells& cells, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  cells[static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1))] = Cell{ch, attr};
}

void DrawFrame(ScreenCells& cells, const Window& w) {
  if (w.frame_attr == 0) return;
  const std::uint8_t a = w.frame_attr;
  const auto& f = w.frame;
  const int p = VisibleLength(w.title);
  const int s = w.left + (w.right - w.left - p) / 2;
  Put(cells, w.left, w.top, f[0], a);
  for (int c = w.left + 1; c <= s; ++c) Put(cells, c, w.top, f[4], a);
  for (int c = s + p + 1; c <= w.right - 1; ++c) Put(cells, c, w.top, f[4], a);
  Put(cells, w.right, w.top, f[1], a);
  for (int r = w.top + 1; r <= w.bottom - 1; ++r) {
    Put(cells, w.left, r, f[6], a);
    Put(cells, w.right, r, f[7], a);
  }
  Put(cells, w.left, w.bottom, f[2], a);
  for (int c = w.left + 1; c <= w.right - 1; ++c) Put(cells, c, w.bottom, f[5], a);
  Put(cells, w.right, w.bottom, f[3], a);

  std::uint8_t attr = a;
  int col = s + 1;
  for (char ch : w.title.view()) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 16)
      attr = b;
    else if (b < 32)
      attr = static_cast<std::uint8_t>((b - 16) * 16);
    else
      Put(cells, col++, w.top, b, attr);
  }
}

// Swaps the window's rectangle in `cells` with its saved cells.
void Exchange(ScreenCells& cells, Window& w) {
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c)
      std::swap(cells[static_cast<std::size_t>((r - 1) * kScreenCols + (c - 1))],
                w.saved[static_cast<std::size_t>((r - w.top) * width + (c - w.left))]);
}

}  // namespace

void RaiseWindow(Ui& ui, int n) {
  WindowStack& st = ui.windows;
  const int count = st.count;
  if (n < 0 || n > count) return;
  SaveState(ui);
  ScreenCells copy = ui.screen.cells;
  const int cur = st.current;
  auto ex = [&](int i) { Exchange(copy, Slot(ui, i)); };

  if (cur == 0) {
    for (int i = 1; i <= count; ++i) ex(i);
  } else if (cur < count) {
    ex(cur);
    for (int i = count; i >= cur + 1; --i) ex(i);
    for (int i = cur; i <= count; ++i) ex(i);
  }

  if (n == 0) {
    for (int i = count; i >= 1; --i) ex(i);
  } else if (n < count) {
    for (int i = count; i >= n; --i) ex(i);
    for (int i = n + 1; i <= count; ++i) ex(i);
    ex(n);
  }

  st.current = static_cast<std::uint8_t>(n);
  ui.screen.cells = copy;
  MakeActive(ui, n);
}

std::vector<Cell> SaveCells(const platform::Screen& screen, int left, int top, int right,
                            int bottom) {
  std::vector<Cell> saved;
  saved.reserve(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) saved.push_back(screen.at(c, r));
  return saved;
}

void RestoreCells(platform::Screen& screen, int left, int top, int right, int bottom,
                  const std::vector<Cell>& saved) {
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) screen.at(c, r) = saved[i++];
}

namespace {

// A title wider than the frame's top row shows as stars.
platform::String255 FittedTitle(std::string_view title, int left, int right) {
  platform::String255 shown = title;
  if (VisibleLength(shown) > right - left - 1) shown = std::string(right - left - 1, '*');
  return shown;
}

}  // namespace

void SetWindowTitle(Ui& ui, int n, std::string_view title) {
  if (n < 1 || n > ui.windows.count) return;
  Window& w = Slot(ui, n);
  if (w.frame_attr == 0) return;
  w.title = FittedTitle(title, w.left, w.right);
  DrawFrame(ui.screen.cells, w);
}

bool OpenWindow(Ui& ui, int left, int top, int right, int bottom, std::uint8_t text_attr,
                std::uint8_t frame_attr, const std::array<std::uint8_t, 8>& frame,
                std::string_view title) {
  WindowStack& st = ui.windows;
  if (st.count >= 255) return false;

  const int m = frame_attr != 0 ? 2 : 0;
  left = std::max(left, 1);
  top = std::max(top, 1);
  left = std::min(left, kScreenCols - m);
  top = std::min(top, kScreenRows - m);
  right = std::min(right, kScreenCols);
  bottom = std::min(bottom, kScreenRows);
  right = std::max(right, left + m);
  bottom = std::max(bottom, top + m);

  platform::String255 shown;
  if (frame_attr != 0) shown = FittedTitle(title, left, right);

  if (st.count != st.current) RaiseWindow(ui, st.count);
  SaveState(ui);

  auto w = std::make_unique<Window>();
  w->left = left;
  w->top = top;
  w->right = right;
  w->bottom = bottom;
  w->text_attr = text_attr;
  w->frame_attr = frame_attr;
  w->frame = frame;
  w->title = shown;
  w->saved = SaveCells(ui.screen, left, top, right, bottom);
  DrawFrame(ui.screen.cells, *w);

  st.current = static_cast<std::uint8_t>(st.current + 1);
  st.slots[st.current] = std::move(w);
  ui.console.SetAttr(text_attr);
  ui.console.SetViewport(Slot(ui, st.current).OutputArea());
  ui.console.ClrScr();
  st.count = st.current;
  return true;
}

bool OpenPlainWindow(Ui& ui, int left, int top, int right, int bottom, const WindowLook& look) {
  return OpenWindow(ui, left, top, right, bottom, look.text_attr, look.frame_attr, look.frame,
                    look.title);
}

bool OpenTitledWindow(Ui& ui, int left, int top, int right, int bottom, std::string_view title) {
  return OpenWindow(ui, left, top, right, bottom, 0x07, 0x0F, kDoubleFrame, title);
}

bool OpenBox(Ui& ui, int left, int top, int right, int bottom) {
  return OpenTitledWindow(ui, left, top, right, bottom, {});
}

void CloseWindow(Ui& ui) {
  WindowStack& st = ui.windows;
  if (st.count == 0) return;
  if (st.count != st.current) RaiseWindow(ui, st.count);
  const Window& w = Slot(ui, st.count);
  RestoreCells(ui.screen, w.left, w.top, w.right, w.bottom, w.saved);
  st.slots[st.count].reset();
  st.current = static_cast<std::uint8_t>(st.count - 1);
  MakeActive(ui, st.current);
  st.count = st.current;
}

void SelectWindow(Ui& ui, int n) {
  if (n < 0 || n > ui.windows.count) return;
  SaveState(ui);
  ui.windows.current = static_cast<std::uint8_t>(n);
  MakeActive(ui, n);
}

void ShowStatusLine(Ui& ui, std::string_view text) {
  const int previous = ui.windows.current;
  SelectWindow(ui, 0);
  const std::uint8_t slot_attr = ui.console.attr();
  ui.console.SetAttr(ui.screen_attribute);
  ui.console.GotoXY(1, kScreenRows);
  // Writing the last cell of the screen through the console would scroll the
  // whole screen; that cell is set directly.
  const std::string_view head = text.substr(0, std::min<std::size_t>(text.size(), kScreenCols - 1));
  ui.console.Write(head);
  ui.console.ClrEol();
  if (text.size() >= static_cast<std::size_t>(kScreenCols))
    ui.screen.at(kScreenCols, kScreenRows) =
        Cell{static_cast<std::uint8_t>(text[kScreenCols - 1]), ui.screen_attribute};
  ui.console.SetAttr(slot_attr);
  SelectWindow(ui, previous);
}

void CloseAllWindows(Ui& ui) {
  while (ui.windows.count > 0) CloseWindow(ui);
}

}  // namespace ui
