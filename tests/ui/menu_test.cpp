#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

using namespace ui;
namespace scan = platform::scan;

namespace ui {
void PrintTo(const MenuSelection& s, std::ostream* os) {
  static const char* const kExits[] = {"chosen", "escape", "left", "right", "help"};
  *os << "{" << int{s.item} << ", " << kExits[static_cast<int>(s.exit)] << "}";
}
}  // namespace ui

namespace {

constexpr MenuLook kLook{0x17, 0x70, 1};

struct MenuTest : ui_test::UiFixture {
  std::vector<std::string_view> items;
  int col_step = 13;
  int cols = 1;

  void SetUp() override { OpenBox(ui, 10, 5, 70, 15); }  // output area from (11, 6)

  // Runs the menu on `keys` and returns the selection.
  MenuSelection Run(MenuSelection selection = {}, bool draw_only = false) {
    RunMenu(ui, 1, 1, col_step, cols, items, selection, draw_only, kLook);
    return selection;
  }
  // Runs the menu from item `from` with the given keys and returns the selection.
  MenuSelection From(int from, std::initializer_list<int> codes) {
    for (int k : codes) {
      if (k >= 256)
        keys.Extended(static_cast<std::uint8_t>(k - 256));
      else
        keys.Key(static_cast<std::uint8_t>(k));
    }
    return Run({static_cast<std::uint8_t>(from)});
  }
};

constexpr int Ext(std::uint8_t s) { return 256 + s; }

constexpr MenuSelection Sel(int item, MenuExit exit) {
  return {static_cast<std::uint8_t>(item), exit};
}
constexpr MenuSelection Chosen(int item) { return Sel(item, MenuExit::kChosen); }
constexpr MenuSelection LeftExit(int item) { return Sel(item, MenuExit::kLeft); }
constexpr MenuSelection RightExit(int item) { return Sel(item, MenuExit::kRight); }
constexpr MenuSelection HelpRequest(int item) { return Sel(item, MenuExit::kHelp); }
constexpr MenuSelection kEscaped = {0, MenuExit::kEscape};

struct MoveCase {
  int from;
  std::initializer_list<int> keys;
  MenuSelection result;
};

TEST_F(MenuTest, BarLayoutGivesRowsOneAndTrimsColumns) {
  items = {"Datei", "Edit", "Compile", "Run", "Terminal", "Hexedit"};
  col_step = 11;
  cols = 7;
  const MoveCase cases[] = {
      {6, {Ext(scan::kRight), 13}, Chosen(6)},
      {1, {Ext(scan::kLeft), 13}, Chosen(1)},
      {3, {Ext(scan::kRight), 13}, Chosen(4)},
      {3, {Ext(scan::kLeft), 13}, Chosen(2)},
      {3, {Ext(scan::kUp)}, LeftExit(3)},
      {4, {Ext(scan::kDown)}, RightExit(4)},
      {2, {27, 13}, Chosen(2)},
      {2, {Ext(scan::kHome), 13}, Chosen(1)},
      {2, {Ext(scan::kEnd), 13}, Chosen(3)},
      {6, {' ', 13}, Chosen(1)},
      {2, {Ext(scan::kPgDn), 13}, Chosen(6)},
      {5, {Ext(scan::kPgUp), 13}, Chosen(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(From(c.from, c.keys), c.result) << c.from;
}

TEST_F(MenuTest, BarItemsAreCentredInTheirFields) {
  items = {"Datei", "Edit", "Compile"};
  col_step = 11;
  cols = 7;
  Run({2}, true);
  EXPECT_EQ(Row(6, 11, 43), "   Datei      Edit      Compile  ");
  // Item 2 is selected over its whole field; each first letter in the other intensity.
  std::string attrs;
  for (int c = 11; c <= 43; ++c) {
    const auto a = screen.at(c, 6).attr;
    attrs += a == 0x17 ? 'N' : a == 0x1F ? 'H' : a == 0x70 ? 'S' : a == 0x78 ? 's' : '?';
  }
  EXPECT_EQ(attrs, "NNNHNNNNNNNSSSsSSSSSSSNNHNNNNNNNN");
  EXPECT_EQ(screen.cursor_col, 22);  // the item's field start
  EXPECT_EQ(screen.cursor_row, 6);
}

TEST_F(MenuTest, ColumnMenuMovesAndSidewaysExits) {
  items = {"Laden       ", "Neu         ", "Speichern   ", "Hilfe       ", "Ende        "};
  const MoveCase cases[] = {
      {1, {Ext(scan::kUp), 13}, Chosen(1)},
      {5, {Ext(scan::kDown), 13}, Chosen(5)},
      {1, {Ext(scan::kDown), 5, 24, 24, 13}, Chosen(3)},
      {3, {Ext(scan::kLeft)}, LeftExit(3)},
      {4, {Ext(scan::kRight)}, RightExit(4)},
      {2, {Ext(scan::kHome)}, LeftExit(2)},
      {2, {Ext(scan::kEnd)}, RightExit(2)},
      {4, {27}, kEscaped},
      {4, {'?'}, HelpRequest(4)},
      {2, {Ext(scan::kF5)}, HelpRequest(2)},
      {2, {Ext(scan::kF1), 13}, Chosen(2)},
      {5, {' ', 13}, Chosen(1)},
      {3, {Ext(scan::kPgUp), 13}, Chosen(1)},
      {3, {Ext(scan::kPgDn), 13}, Chosen(5)},
      {2, {1, 7, 8, 9, 17, 22, 0, 13}, Chosen(2)},
      {1, {'e'}, Chosen(5)},
      {1, {'x', 13}, Chosen(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(From(c.from, c.keys), c.result) << c.from;
}

TEST_F(MenuTest, HotLettersSearchFromTheItemAfterTheSelection) {
  items = {"Compile", "Save", "Start", "run"};
  const MoveCase cases[] = {
      {1, {'s'}, Chosen(2)}, {1, {'S'}, Chosen(2)},     {2, {'s'}, Chosen(3)},
      {3, {'s'}, Chosen(2)}, {3, {'c'}, Chosen(1)},     {1, {'c'}, Chosen(1)},
      {1, {'R'}, Chosen(4)}, {2, {'z', 13}, Chosen(2)},
  };
  for (const auto& c : cases) EXPECT_EQ(From(c.from, c.keys), c.result) << c.from;
}

TEST_F(MenuTest, GridMoves) {
  items = {"a1", "a2", "a3", "b4", "b5", "b6", "c7"};
  cols = 3;
  col_step = 5;
  const MoveCase cases[] = {
      {7, {Ext(scan::kRight), 13}, Chosen(2)}, {5, {Ext(scan::kRight), 13}, Chosen(3)},
      {6, {Ext(scan::kRight), 13}, Chosen(6)}, {1, {Ext(scan::kRight), 13}, Chosen(4)},
      {4, {Ext(scan::kRight), 13}, Chosen(7)}, {2, {Ext(scan::kLeft), 13}, Chosen(7)},
      {3, {Ext(scan::kLeft), 13}, Chosen(5)},  {1, {Ext(scan::kLeft), 13}, Chosen(1)},
      {7, {Ext(scan::kLeft), 13}, Chosen(4)},  {3, {Ext(scan::kDown), 13}, Chosen(4)},
      {4, {Ext(scan::kUp), 13}, Chosen(3)},    {5, {27}, kEscaped},
  };
  for (const auto& c : cases) EXPECT_EQ(From(c.from, c.keys), c.result) << c.from;
  // Items run down the columns.
  Run({1}, true);
  EXPECT_EQ(Row(6, 11, 21), "a1   b4   c");
  EXPECT_EQ(Row(8, 11, 21), "a3   b6    ");
}

TEST_F(MenuTest, SingleItemIsBothBarAndColumn) {
  items = {"Editor"};
  col_step = 10;
  const MoveCase cases[] = {
      {1, {27}, kEscaped},
      {1, {Ext(scan::kUp)}, LeftExit(1)},
      {1, {Ext(scan::kDown)}, RightExit(1)},
      {1, {'e'}, Chosen(1)},
      {1, {Ext(scan::kLeft)}, LeftExit(1)},
      {1, {Ext(scan::kRight)}, RightExit(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(From(c.from, c.keys), c.result);
}

TEST_F(MenuTest, EntrySelectionIsCorrected) {
  items = {"Eins", "Zwei", "Drei"};
  const MenuSelection cases[][2] = {{Chosen(0), Chosen(1)},
                                    {Chosen(4), Chosen(1)},
                                    {RightExit(2), Chosen(2)},
                                    {HelpRequest(255), Chosen(1)},
                                    {kEscaped, Chosen(1)}};
  for (const auto& c : cases) EXPECT_EQ(Run(c[0], true), c[1]) << int{c[0].item};
  EXPECT_EQ(keys.reads(), 0u);
}

TEST_F(MenuTest, HighlightFollowsTheSelection) {
  items = {"Eins ", "Zwei ", "Drei "};
  std::vector<int> selected_rows;
  keys.before_read = [&] {
    EXPECT_FALSE(screen.cursor_visible);
    EXPECT_EQ(console.attr(), kLook.normal);
    for (int r = 6; r <= 8; ++r)
      if (screen.at(12, r).attr == kLook.selected) selected_rows.push_back(r);
  };
  keys.Extended(scan::kDown).Extended(scan::kDown).Key(13);
  console.SetAttr(0x4B);
  EXPECT_EQ(Run({1}), Chosen(3));
  EXPECT_EQ(selected_rows, (std::vector<int>{6, 6, 7, 7, 8}));  // two reads per arrow key
  EXPECT_EQ(Row(7, 11, 15), "Zwei ");
  EXPECT_EQ(screen.at(11, 7).attr, 0x1F);  // hot letter of a normal item
  EXPECT_EQ(screen.at(11, 8).attr, 0x78);  // hot letter of the selected item
  EXPECT_EQ(screen.at(12, 8).attr, 0x70);
  EXPECT_EQ(screen.at(12, 6).attr, 0x17);
  EXPECT_EQ(screen.cursor_col, 11);
  EXPECT_EQ(screen.cursor_row, 8);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(console.attr(), 0x4B);
}

TEST_F(MenuTest, AnyWayOutLeavesTheCursorInTheCurrentShape) {
  items = {"Eins", "Zwei"};
  SetCursorShape(ui, 6, 7);
  screen.cursor_start = 0;  // whatever the screen shows meanwhile
  for (const char* script : {"\r", "\x1b", "?", "z\r", "e"}) {
    HideCursor(ui);
    keys.Type(script);
    Run();
    EXPECT_TRUE(screen.cursor_visible) << script;
    EXPECT_EQ(screen.cursor_start, 6);
    EXPECT_EQ(screen.cursor_end, 7);
  }
}

TEST_F(MenuTest, WithoutHotLettersTheFirstCharacterKeepsItsAttribute) {
  items = {"Eins", "Zwei"};
  MenuSelection s;
  RunMenu(ui, 2, 3, 13, 1, items, s, true, MenuLook{0x07, 0x70, 0});
  EXPECT_EQ(Row(8, 12, 15), "Eins");
  EXPECT_EQ(screen.at(12, 8).attr, 0x70);
  EXPECT_EQ(screen.at(12, 9).attr, 0x07);
}

TEST_F(MenuTest, ItemsLongerThanTheColumnStepAreCut) {
  items = {"abcdefgh"};
  col_step = 4;
  cols = 1;
  Run({1}, true);
  EXPECT_EQ(Row(6, 11, 18), "abcde   ");
}

// A paste chooses, leaves and moves nothing: its letters are no hot letters,
// its Enter and Esc no keys.
TEST_F(MenuTest, APasteIsIgnored) {
  items = {"File", "Edit", "Run"};
  for (int c : {1, 3}) {
    SCOPED_TRACE(testing::Message() << c << " columns");
    cols = c;
    keys.Paste("r\r\x1b e").Key(13);
    EXPECT_EQ(Run({1}), (MenuSelection{1, MenuExit::kChosen}));
    EXPECT_EQ(keys.pending(), 0u);
  }
}

// Told to end (every read then gives Esc): a column is left as Esc leaves it,
// and a bar, which Esc does not leave, too, after a single read.
TEST_F(MenuTest, EndRequestLeavesColumnsAndBars) {
  items = {"File", "Edit", "Run"};
  keys.RequestEnd();
  for (int c : {1, 3}) {
    SCOPED_TRACE(testing::Message() << c << " columns");
    cols = c;
    const std::size_t reads = keys.reads();
    EXPECT_EQ(Run({2}), (MenuSelection{0, MenuExit::kEscape}));
    EXPECT_EQ(keys.reads(), reads + 1);
  }
}

}  // namespace
