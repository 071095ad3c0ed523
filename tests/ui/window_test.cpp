/*
 * Tests the window stack through the cells, viewport, cursor and attribute it leaves behind.
 * Windows are numbered from 1 in opening order, and 0 stands for the whole screen, which has a
 * state of its own. Closing removes the last opened window and brings back what it covered;
 * raising changes what lies on top but not the numbering. Several tests fill the screen with a
 * pattern and keep a copy of the cells, so a single wrongly restored cell fails them. StackTest
 * adds three overlapping windows and composes the expected picture itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui_fixture.h"

using namespace ui;
using platform::Cell;
using platform::Rect;

namespace {

struct WindowTest : ui_test::UiFixture {};

// Goes with frame attribute 0, which turns the frame off, so these blanks are just a placeholder
// argument.
const std::array<std::uint8_t, 8> kNoFrame = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

TEST_F(WindowTest, OpenThenCloseRestoresEveryCellCursorAttributeAndViewport) {
  struct Case {
    int l, t, r, b;
    std::uint8_t frame_attr;
    const char* title;
  } cases[] = {
      {10, 5, 40, 15, 0x0F, " Titel "}, {1, 1, 80, 25, 0x0F, ""},   {0, 0, 200, 200, 0x1E, "x"},
      {79, 24, 1, 1, 0x0F, "long title"}, {30, 10, 30, 10, 0, ""}, {70, 20, 90, 30, 0, "ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    Pattern();
    // The window under test opens on top of another one, so closing it must return to that
    // window's state and not to the whole screen's.
    ASSERT_TRUE(OpenTitledWindow(ui, 5, 3, 60, 20, "Unten"));
    console.SetAttr(0x4E);
    console.GotoXY(7, 4);
    console.Write("text");
    // Taken after the text is written, because the lower window's contents must come back as well
    // as the pattern.
    const auto before = screen.cells;
    const Rect view = console.viewport();
    const int x = console.WhereX(), y = console.WhereY();

    ASSERT_TRUE(OpenWindow(ui, c.l, c.t, c.r, c.b, 0x5A, c.frame_attr, kDoubleFrame, c.title));
    // Dirties the new window and moves its cursor, so that a restore which merely skips redrawing
    // would be noticed.
    console.Write("inside the window, long enough to wrap around in small ones");
    CloseWindow(ui);

    EXPECT_EQ(screen.cells, before);
    EXPECT_EQ(console.viewport(), view);
    EXPECT_EQ(console.WhereX(), x);
    EXPECT_EQ(console.WhereY(), y);
    EXPECT_EQ(console.attr(), 0x4E);
    EXPECT_EQ(ui.windows.count, 1);
    EXPECT_EQ(ui.windows.current, 1);
    // Closes the lower window too, so the next case starts again from an empty stack.
    CloseWindow(ui);
  }
}

TEST_F(WindowTest, CoordinatesAreClamped) {
  struct Case {
    int l, t, r, b;
    std::uint8_t frame_attr;
    // The viewport is the inside of the frame when there is one: a full-screen frame leaves
    // columns 2 to 79 and rows 2 to 24. Without a frame it is the whole window.
    Rect area;  // expected output area
  } cases[] = {
      {0, 0, 200, 200, 0x0F, {2, 2, 79, 24}},
      {79, 24, 1, 1, 0x0F, {79, 24, 79, 24}},  // 3x3 at columns 78-80, rows 23-25
      {85, 30, 1, 1, 0, {80, 25, 80, 25}},
      {-5, 3, 4, 3, 0, {1, 3, 4, 3}},
  };
  // The left and top edges are brought onto the screen, and a right or bottom edge before them is
  // moved up to them. A framed window needs 3x3 cells, so one asked for at (79, 24) shifts to
  // start at (78, 23). A frameless one may be a single cell, as with (80, 25).
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenWindow(ui, c.l, c.t, c.r, c.b, 0x07, c.frame_attr, kDoubleFrame, ""));
    EXPECT_EQ(console.viewport(), c.area);
    CloseWindow(ui);
  }
  // Opens the same corner through OpenBox and looks at the drawn cells, since the viewport alone
  // does not show where the frame went.
  OpenBox(ui, 79, 24, 1, 1);
  EXPECT_EQ(screen.at(78, 23).ch, 0xC9);
  EXPECT_EQ(screen.at(80, 23).ch, 0xBB);
  EXPECT_EQ(screen.at(78, 25).ch, 0xC8);
  EXPECT_EQ(screen.at(80, 25).ch, 0xBC);
  EXPECT_EQ(screen.at(79, 24), (Cell{' ', 0x07}));
}

TEST_F(WindowTest, FrameIsDrawnInFrameAttributeAndInteriorCleared) {
  Pattern();
  // Eight different characters pin down the order of the frame array: top left, top right, bottom
  // left, bottom right corner, then top, bottom, left and right edge.
  const std::array<std::uint8_t, 8> frame = {'1', '2', '3', '4', 't', 'b', 'l', 'r'};
  OpenWindow(ui, 3, 2, 8, 5, 0x1F, 0x3E, frame, "");
  EXPECT_EQ(Row(2, 3, 8), "1tttt2");
  EXPECT_EQ(Row(3, 3, 8), "l    r");
  EXPECT_EQ(Row(4, 3, 8), "l    r");
  EXPECT_EQ(Row(5, 3, 8), "3bbbb4");
  for (int r = 2; r <= 5; ++r)
    for (int c = 3; c <= 8; ++c) {
      const bool edge = r == 2 || r == 5 || c == 3 || c == 8;
      EXPECT_EQ(screen.at(c, r).attr, edge ? 0x3E : 0x1F) << c << "," << r;
    }
  EXPECT_EQ(console.viewport(), (Rect{4, 3, 7, 4}));
  // The cursor starts in the first cell inside the frame, at (4, 3) for a window whose corner is
  // (3, 2).
  EXPECT_EQ(screen.cursor_col, 4);
  EXPECT_EQ(screen.cursor_row, 3);
  EXPECT_EQ(console.attr(), 0x1F);
}

TEST_F(WindowTest, TitlesAreCentredOrReplacedByAsterisks) {
  struct Case {
    int right;
    const char* title;
    const char* top_row;
  } cases[] = {
      {10, "abc", "\xC9\xCD\xCD\xCD" "abc\xCD\xCD\xBB"},
      {10, "abcd", "\xC9\xCD\xCD" "abcd\xCD\xCD\xBB"},
      {10, "12345678", "\xC9" "12345678\xBB"},
      {10, "123456789", "\xC9********\xBB"},
      {3, "ab", "\xC9*\xBB"},
      {10, "", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
  };
  for (const auto& c : cases) {
    OpenTitledWindow(ui, 1, 1, c.right, 4, c.title);
    EXPECT_EQ(Row(1, 1, c.right), c.top_row) << c.title;
    for (int col = 1; col <= c.right; ++col) EXPECT_EQ(screen.at(col, 1).attr, 0x0F);
    CloseWindow(ui);
  }
}

TEST_F(WindowTest, ColourCodesInTitlesTakeNoCellAndSetTheAttribute) {
  // 8 visible characters fit a window of width 10 whatever codes come with them.
  OpenTitledWindow(ui, 1, 1, 10, 3, "ab\x01" "cd\x1E" "efgh");
  EXPECT_EQ(Row(1, 1, 10), "\xC9" "abcdefgh\xBB");
  // Code 0x01 gives attribute 0x01, but 0x1E gives 0xE0, its low digit moved to the background.
  // The right corner is back in the frame attribute 0x0F.
  const std::uint8_t attrs[] = {0x0F, 0x0F, 0x0F, 0x01, 0x01, 0xE0, 0xE0, 0xE0, 0xE0, 0x0F};
  for (int col = 1; col <= 10; ++col) EXPECT_EQ(screen.at(col, 1).attr, attrs[col - 1]) << col;
}

TEST_F(WindowTest, FramelessWindowHasNoFrameNorTitle) {
  Pattern();
  OpenWindow(ui, 5, 5, 9, 6, 0x2A, 0, kDoubleFrame, "Titel");
  for (int r = 5; r <= 6; ++r)
    for (int c = 5; c <= 9; ++c) EXPECT_EQ(screen.at(c, r), (Cell{' ', 0x2A}));
  // The neighbouring cell must keep its pattern attribute, which is (4 * 3 + 5) & 0x7F = 0x11
  // there.
  EXPECT_NE(screen.at(4, 5).attr, 0x2A);
  EXPECT_EQ(console.viewport(), (Rect{5, 5, 9, 6}));
}

TEST_F(WindowTest, OutOfRangeCallsDoNothing) {
  Pattern();
  const auto before = screen.cells;
  // No window is open yet, so there is nothing to close and the count must stay at 0.
  CloseWindow(ui);
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(ui.windows.count, 0);

  for (int i = 0; i < 3; ++i) OpenBox(ui, 10 + i, 5 + i, 30 + i, 15 + i);
  console.GotoXY(3, 2);
  const auto three = screen.cells;
  // Numbers above the count are ignored: neither the current window, the cells nor the cursor may
  // change.
  SelectWindow(ui, 5);
  RaiseWindow(ui, 4);
  EXPECT_EQ(ui.windows.current, 3);
  EXPECT_EQ(screen.cells, three);
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 2);
}

// Three overlapping frameless windows, told apart by their attribute.
struct StackTest : WindowTest {
  struct Win {
    int l, t, r, b;
    std::uint8_t attr;
  };
  // Entry i describes window i + 1. Cells (8, 4) to (10, 5) lie in all three, so the attribute
  // there tells which one is on top.
  static constexpr Win kWins[3] = {{1, 1, 10, 5, 0x10}, {5, 3, 15, 8, 0x20}, {8, 4, 20, 10, 0x30}};
  std::array<Cell, 2000> background{};

  void SetUp() override {
    Pattern();
    // Copied before the first window opens; it is the picture that must reappear when all are
    // hidden or closed.
    background = screen.cells;
    for (const Win& w : kWins) OpenWindow(ui, w.l, w.t, w.r, w.b, w.attr, 0, kNoFrame, "");
  }
  // The screen that shows the windows stacked bottom to top in `order`.
  std::array<Cell, 2000> Composed(std::vector<int> order) const {
    platform::Screen s;
    s.cells = background;
    for (int i : order) {
      const Win& w = kWins[i - 1];
      for (int r = w.t; r <= w.b; ++r)
        for (int c = w.l; c <= w.r; ++c) s.at(c, r) = Cell{' ', w.attr};
    }
    return s.cells;
  }
  // Raising starts from the opening order each time: the chosen window goes on top and the others
  // keep their order. Raising 1 gives 2, 3, 1 whatever was raised before; 0 shows no windows at
  // all.
  static std::vector<int> OrderFor(int current) {
    switch (current) {
      case 0: return {};
      case 1: return {2, 3, 1};
      case 2: return {1, 3, 2};
      default: return {1, 2, 3};
    }
  }
};

TEST_F(StackTest, RaiseMovesBetweenAllOrders) {
  // Goes through all 16 pairs, including raising the window that is already on top, because the
  // earlier order must not influence the result.
  for (int from = 0; from <= 3; ++from)
    for (int to = 0; to <= 3; ++to) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      RaiseWindow(ui, from);
      ASSERT_EQ(screen.cells, Composed(OrderFor(from)));
      RaiseWindow(ui, to);
      EXPECT_EQ(screen.cells, Composed(OrderFor(to)));
      EXPECT_EQ(ui.windows.current, to);
      EXPECT_EQ(ui.windows.count, 3);
      if (to > 0) {
        const Win& w = kWins[to - 1];
        EXPECT_EQ(console.viewport(), (Rect{w.l, w.t, w.r, w.b}));
        EXPECT_EQ(console.attr(), w.attr);
      } else {
        EXPECT_EQ(console.viewport(), (Rect{1, 1, 80, 25}));
      }
    }
}

TEST_F(StackTest, CloseAfterRaiseReturnsToNaturalOrderFirst) {
  RaiseWindow(ui, 1);
  // (9, 4) lies in all three windows and shows the raised one; (12, 6) lies in windows 2 and 3 and
  // still shows 3.
  EXPECT_EQ(screen.at(9, 4).attr, 0x10);
  EXPECT_EQ(screen.at(12, 6).attr, 0x30);
  // Removes window 3, the last opened, and not the raised window 1. Window 2 then becomes current.
  CloseWindow(ui);
  EXPECT_EQ(screen.cells, Composed({1, 2}));
  EXPECT_EQ(ui.windows.count, 2);
  EXPECT_EQ(ui.windows.current, 2);
  EXPECT_EQ(console.viewport(), (Rect{5, 3, 15, 8}));
  CloseAllWindows(ui);
  EXPECT_EQ(screen.cells, background);
}

TEST_F(StackTest, OpenWhileHiddenRestoresTheStackFirst) {
  RaiseWindow(ui, 0);
  ASSERT_TRUE(OpenWindow(ui, 12, 2, 14, 12, 0x40, 0, kNoFrame, ""));
  EXPECT_EQ(ui.windows.count, 4);
  EXPECT_EQ(screen.at(13, 6).attr, 0x40);
  // (18, 9) belongs to window 3 and not to the new one, so it shows that the hidden windows came
  // back before the fourth was opened.
  EXPECT_EQ(screen.at(18, 9).attr, 0x30);
  CloseWindow(ui);
  EXPECT_EQ(screen.cells, Composed({1, 2, 3}));
}

TEST_F(StackTest, EachWindowKeepsItsCursorAndAttributeAcrossSelect) {
  console.GotoXY(4, 2);
  console.SetAttr(0x3F);
  SelectWindow(ui, 1);
  EXPECT_EQ(console.viewport(), (Rect{1, 1, 10, 5}));
  EXPECT_EQ(console.attr(), 0x10);
  console.GotoXY(2, 2);
  console.Write('Q');
  EXPECT_EQ(screen.at(2, 2).ch, 'Q');  // written without restacking
  // Selecting moves output to window 1 while window 3 stays on top, so this shared cell does not
  // change.
  EXPECT_EQ(screen.at(9, 4).attr, 0x30);
  SelectWindow(ui, 3);
  EXPECT_EQ(console.WhereX(), 4);
  EXPECT_EQ(console.WhereY(), 2);
  EXPECT_EQ(console.attr(), 0x3F);
  SelectWindow(ui, 1);
  // Column 3, because writing the Q at column 2 moved the cursor on before the window was left.
  EXPECT_EQ(console.WhereX(), 3);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST_F(StackTest, ClosingEverythingLeavesTheScreenFoundAtStart) {
  RaiseWindow(ui, 2);
  CloseAllWindows(ui);
  EXPECT_EQ(screen.cells, background);
  EXPECT_EQ(ui.windows.count, 0);
  EXPECT_EQ(console.viewport(), (Rect{1, 1, 80, 25}));
}

TEST_F(WindowTest, WholeScreenKeepsTheStateItHadWhenTheFirstWindowOpened) {
  // The state set here belongs to window 0 and must survive two windows opened and closed over it.
  console.SetAttr(0x17);
  console.GotoXY(12, 7);
  OpenBox(ui, 10, 5, 30, 15);
  OpenBox(ui, 20, 8, 40, 18);
  CloseWindow(ui);
  CloseWindow(ui);
  EXPECT_EQ(console.attr(), 0x17);
  EXPECT_EQ(console.WhereX(), 12);
  EXPECT_EQ(console.WhereY(), 7);
  EXPECT_EQ(console.viewport(), (Rect{1, 1, 80, 25}));
}

TEST_F(WindowTest, StatusLineUsesScreenAttributeAndLeavesTheWindowAlone) {
  ui.screen_attribute = 0x17;
  console.SetAttr(0x07);
  OpenBox(ui, 1, 1, 80, 3);
  console.SetAttr(0x70);
  console.GotoXY(5, 1);
  // Leftover in the bottom row beyond the 26 characters of the first text, so the line has to be
  // cleared to its end.
  screen.at(60, 25) = Cell{'z', 0x4F};
  // The first 24 rows, used to show that writing row 25 touches nothing above it.
  const auto top = std::vector<Cell>(screen.cells.begin(), screen.cells.begin() + 80 * 24);

  ShowStatusLine(ui, "Ende <Esc>,   Help <F1>,  ");
  EXPECT_EQ(Row(25), std::string("Ende <Esc>,   Help <F1>,  ") + std::string(54, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.at(c, 25).attr, 0x17);
  EXPECT_EQ(std::vector<Cell>(screen.cells.begin(), screen.cells.begin() + 80 * 24), top);
  EXPECT_EQ(console.viewport(), (Rect{2, 2, 79, 2}));
  EXPECT_EQ(console.WhereX(), 5);
  EXPECT_EQ(console.attr(), 0x70);

  ShowStatusLine(ui, "");
  EXPECT_EQ(Row(25), std::string(80, ' '));

  // A full row must not scroll the screen.
  ShowStatusLine(ui, std::string(79, '-') + "|");
  EXPECT_EQ(Row(25), std::string(79, '-') + "|");
  EXPECT_EQ(std::vector<Cell>(screen.cells.begin(), screen.cells.begin() + 80 * 24), top);

  CloseWindow(ui);
  EXPECT_EQ(console.attr(), 0x07);  // the whole screen's own attribute is kept
}

TEST_F(WindowTest, MoreThan255WindowsAreRefused) {
  Pattern();
  const auto before = screen.cells;
  // Each window is one cell. Column and row repeat together only after 400 steps, so the 255
  // windows do not overlap.
  for (int i = 0; i < 255; ++i)
    ASSERT_TRUE(OpenWindow(ui, 1 + i % 80, 1 + i % 25, 1 + i % 80, 1 + i % 25,
                           static_cast<std::uint8_t>(i), 0, kNoFrame, ""));
  // A successful open would first put the stack back in order, so with window 7 raised this shows
  // that a refused one leaves even that alone.
  RaiseWindow(ui, 7);
  const auto full = screen.cells;
  EXPECT_FALSE(OpenBox(ui, 10, 10, 20, 20));
  EXPECT_EQ(screen.cells, full);
  EXPECT_EQ(ui.windows.count, 255);
  EXPECT_EQ(ui.windows.current, 7);
  CloseAllWindows(ui);
  EXPECT_EQ(screen.cells, before);
}

TEST(ColourSchemeTest, Variants) {
  const ColourScheme c = ColourVariant();
  EXPECT_EQ(c.window.text_attr, 0x30);
  EXPECT_EQ(c.window.frame_attr, 0x3E);
  EXPECT_EQ(c.window.frame, kDoubleFrame);
  EXPECT_EQ(c.menu.normal, 0x17);
  EXPECT_EQ(c.menu.selected, 0x70);
  EXPECT_EQ(c.menu.hot_letters, 1);
  const ColourScheme m = MonochromeVariant();
  EXPECT_EQ(m.window.text_attr, 0x07);
  EXPECT_EQ(m.window.frame_attr, 0x3E);
  EXPECT_EQ(m.menu.normal, 0x07);
  EXPECT_EQ(m.menu.selected, 0x70);
  EXPECT_EQ(m.menu.hot_letters, 0);
}

}  // namespace
