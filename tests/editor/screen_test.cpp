#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/cp437.h"

namespace {

using namespace platform::literals;
using editor_test::Bytes;
using editor_test::EditorFixture;

using Screen = EditorFixture;

TEST_F(Screen, EmptyTextShowsClearedWindowAndOneLine) {
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{""}));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(TextRow(1), std::string(75, ' '));
  EXPECT_EQ(TextCell(1, 1).attr, 0x07);  // cleared in the window's colour, not drawn
}

TEST_F(Screen, StatusLineLabelsNumbersAndMode) {
  SetLines({"abc"});
  K({24, 4, 4});  // Down on the only line does nothing; two steps right
  Run();
  const std::string expected = std::string("   Zeile 1    Spalte 3   ") + std::string("Einfügen"_cp);
  EXPECT_EQ(StatusRow(33), expected);
  EXPECT_EQ(StatusRow(78), expected + std::string(45, ' '));
  // Labels bright, numbers in the plain window colour.
  for (int c : {4, 8, 15, 20, 26, 33}) EXPECT_EQ(screen.at(kLeft + c - 1, kTop).attr, 0x0F) << c;
  for (int c : {10, 14, 22, 24}) EXPECT_EQ(screen.at(kLeft + c - 1, kTop).attr, 0x07) << c;
}

TEST_F(Screen, NumbersAreLeftAlignedInTheirFields) {
  NumberedLines(20000);
  line = 12345;
  column = 200;
  Run();
  EXPECT_EQ(StatusRow(25).substr(9, 5), "12345");
  EXPECT_EQ(StatusRow(25).substr(21, 3), "200");
}

TEST_F(Screen, InsertKeyTogglesTheModeWord) {
  K({22});
  Run();
  EXPECT_TRUE(session.OverwriteMode);
  EXPECT_EQ(StatusRow(38).substr(25), "Überschreiben"_cp);
  EXPECT_EQ(screen.at(kLeft + 25, kTop).attr, 0x0F);
  K({22});
  Run();
  EXPECT_FALSE(session.OverwriteMode);
  EXPECT_EQ(StatusRow(40).substr(25), std::string("Einfügen"_cp) + std::string(7, ' '));
}

TEST_F(Screen, ModeSurvivesTheNextRun) {
  K({22});
  Run();
  ui::CloseWindow(ui);
  Run();
  EXPECT_TRUE(session.OverwriteMode);
  EXPECT_EQ(StatusRow(38).substr(25), "Überschreiben"_cp);
}

TEST_F(Screen, ToggleWithoutStatusLineOnlyFlipsTheMode) {
  SetLines({"first"});
  K({22});
  Run(75, 18, false);
  EXPECT_TRUE(session.OverwriteMode);
  EXPECT_EQ(Trim(TextRow(1, 75, false)), "first");
}

TEST_F(Screen, CellAttributes) {
  SetLines({Bytes({'a', 7, 'Z', 27, 0, 31, ' ', 0x84})});
  Run();
  const std::vector<std::pair<int, platform::Cell>> cells = {
      {1, {'a', 0x0B}}, {2, {'G', 0x04}},  {3, {'Z', 0x0B}}, {4, {'[', 0x04}},
      {5, {'@', 0x04}}, {6, {'_', 0x04}},  {7, {' ', 0x0B}}, {8, {0x84, 0x0B}},
      {9, {' ', 0x0B}}, {75, {' ', 0x0B}},
  };
  for (const auto& [c, cell] : cells) EXPECT_EQ(TextCell(c, 1), cell) << "column " << c;
  // Rows past the end of the text are drawn blank in the text colour.
  EXPECT_EQ(TextCell(1, 17), (platform::Cell{' ', 0x0B}));
  // Column 76 lies outside the shown width and keeps the window colour.
  EXPECT_EQ(TextCell(76, 1).attr, 0x07);
}

struct ClampCase {
  const char* what;
  int lines;
  std::uint16_t column, row, line;
  std::uint16_t want_row, want_line;
  int offset;  // text columns scrolled out
};

TEST_F(Screen, InitViewClampsThePosition) {
  const ClampCase cases[] = {
      {"line past the end", 20, 1, 5, 500, 5, 20, 0},
      {"row below the window", 200, 1, 30, 100, 16, 100, 0},
      {"row above the line", 200, 1, 9, 3, 3, 3, 0},
      {"column at the width", 10, 75, 1, 1, 1, 1, 1},
      {"column 80", 10, 80, 1, 1, 1, 1, 6},
      {"column 74", 10, 74, 1, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NumberedLines(c.lines);
    column = c.column;
    row = c.row;
    line = c.line;
    Run();
    EXPECT_EQ(row, c.want_row);
    EXPECT_EQ(line, c.want_line);
    EXPECT_EQ(column, c.column);
    // The first text row shows the line row - 1 lines above the cursor's, from
    // text column offset + 1 on.
    const std::string top = "L" + std::to_string(c.want_line - c.want_row + 1);
    const std::string shown = c.offset < static_cast<int>(top.size()) ? top.substr(c.offset) : "";
    EXPECT_EQ(Trim(TextRow(1)), shown);
    ui::CloseWindow(ui);
  }
}

TEST_F(Screen, HorizontalScrolling) {
  std::string l;
  for (int i = 1; i <= 200; ++i) l += static_cast<char>('0' + i % 10);
  SetLines({l, "second"});
  column = 80;
  Run();
  EXPECT_EQ(TextRow(1), l.substr(6, 75));  // columns 7 to 81
  EXPECT_EQ(screen.cursor_col, kLeft + 80 - 6 - 1);

  // Two steps right: column 82 is the last shown column.
  K({4, 4});
  Run();
  EXPECT_EQ(column, 82);
  EXPECT_EQ(TextRow(1), l.substr(7, 75));
  EXPECT_EQ(TextRow(2).substr(0, 5), std::string(5, ' '));
  EXPECT_EQ(screen.cursor_col, kLeft + 74);

  // Home: column 1 becomes the first shown column again.
  K({17, 19});
  Run();
  EXPECT_EQ(column, 1);
  EXPECT_EQ(TextRow(1), l.substr(0, 75));
  EXPECT_EQ(Trim(TextRow(2)), "second");
  EXPECT_EQ(screen.cursor_col, kLeft);
}

TEST_F(Screen, LineDownAndUpAtTheEnds) {
  SetLines({"one  ", "two"});
  K({5});  // Up on the first line
  Run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two"}));  // stored on leaving
  line = 2;
  row = 2;
  K({24});
  Run();
  EXPECT_EQ(line, 2);
  EXPECT_EQ(row, 2);
}

TEST_F(Screen, LineDownScrollsAtTheLastCursorRow) {
  NumberedLines(40);
  line = 16;
  row = 16;
  K({24});
  Run();
  EXPECT_EQ(line, 17);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(Trim(TextRow(1)), "L2");
  EXPECT_EQ(Trim(TextRow(16)), "L17");
  EXPECT_EQ(Trim(TextRow(17)), "L18");  // the row below the cursor shows the next line
  K({5});
  Run();
  EXPECT_EQ(row, 15);
  row = 1;
  line = 2;
  K({5});
  Run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "L1");
}

TEST_F(Screen, PageDownAndPageUp) {
  NumberedLines(30);
  K({3});
  Run();
  EXPECT_EQ(line, 16);
  EXPECT_EQ(row, 1);
  K({3});
  Run();
  EXPECT_EQ(line, 30);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "L30");
  K({3});  // on the last line: nothing
  Run();
  EXPECT_EQ(line, 30);

  line = 10;
  row = 10;
  K({18});
  Run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(row, 1);
  K({18});
  Run();
  EXPECT_EQ(line, 1);

  line = 25;
  row = 5;
  K({18});
  Run();
  EXPECT_EQ(line, 10);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(Trim(TextRow(1)), "L6");
}

TEST_F(Screen, PageDownKeepsTheCursorRow) {
  NumberedLines(100);
  line = 7;
  row = 7;
  K({3});
  Run();
  EXPECT_EQ(line, 22);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(Trim(TextRow(1)), "L16");
}

TEST_F(Screen, ScrollUpAndDown) {
  NumberedLines(40);
  line = 5;
  row = 5;
  K({26});  // text up: the cursor stays on its line, one row higher
  Run();
  EXPECT_EQ(line, 5);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(Trim(TextRow(1)), "L2");
  row = 1;
  K({26});  // on row 1 the cursor's line leaves the window
  Run();
  EXPECT_EQ(line, 6);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "L6");

  K({23});
  Run();
  EXPECT_EQ(line, 6);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(Trim(TextRow(1)), "L5");
  line = 20;
  row = 16;
  K({23});  // on the last cursor row the cursor's line leaves at the bottom
  Run();
  EXPECT_EQ(line, 19);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(Trim(TextRow(1)), "L4");
}

TEST_F(Screen, ScrollAtTheEndsOnlyTrims) {
  SetLines({"a", "b  "});
  line = 2;
  row = 2;
  K({26});
  Run();
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
  K({23});  // the first line is on row 1
  Run();
  EXPECT_EQ(row, 2);
}

TEST_F(Screen, HeldKeyDuringDrawingIsTakenAsFurtherSteps) {
  NumberedLines(200);
  Burst({3, 3, 3});  // two more PgDn wait while the first page is drawn
  Run();
  EXPECT_EQ(line, 46);
  EXPECT_EQ(Trim(TextRow(1)), "L46");

  line = 1;
  row = 1;
  Burst({26, 26, 26, 26});
  Run();
  EXPECT_EQ(line, 5);
  EXPECT_EQ(Trim(TextRow(1)), "L5");

  Burst({23, 23, 23});
  Run();
  EXPECT_EQ(line, 5);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(Trim(TextRow(1)), "L2");

  // Scrolling down at the last cursor row: each key taken is one line.
  line = 16;
  row = 16;
  Burst({24, 24, 24, 24});
  Run();
  EXPECT_EQ(line, 20);
  EXPECT_EQ(Trim(TextRow(1)), "L5");
  Burst({5, 5, 5});  // up from row 1: one drawing per step
  row = 1;
  Run();
  EXPECT_EQ(line, 17);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "L17");
  line = 18;
  Burst({24, 24, 24});  // far from the window's bottom: one key, one step
  row = 3;
  Run();
  EXPECT_EQ(line, 21);
}

// Keys sent at once, as a fast typist, a held key or a paste sends them.
struct BurstCase {
  const char* what;
  int lines;
  std::uint16_t line, row;
  std::vector<std::uint8_t> keys;
  std::uint16_t want_line, want_row;
  int changed = 0;  // 1-based number of the line `want` replaces, 0: none
  std::string want = "";
};

TEST_F(Screen, KeysSentAtOnceAreEachTakenOnce) {
  namespace scan = platform::scan;
  const auto times = [](int n, std::uint8_t k) { return std::vector<std::uint8_t>(n, k); };
  const BurstCase cases[] = {
      // Each repeat key is one step, however many drawings a step needs.
      {"100 x down from the top", 300, 1, 1, times(100, 24), 101, 16},
      {"100 x down from the last cursor row", 300, 16, 16, times(100, 24), 116, 16},
      {"down stops at the last line", 30, 16, 16, times(100, 24), 30, 16},
      {"20 x up from row 1", 300, 100, 1, times(20, 5), 80, 1},
      {"20 x up from the last cursor row", 300, 100, 16, times(20, 5), 80, 1},
      {"10 x page down", 400, 1, 1, times(10, 3), 151, 1},
      {"5 x page up", 400, 200, 8, times(5, 18), 125, 8},
      {"20 x scroll up", 300, 1, 1, times(20, 26), 21, 1},
      {"20 x scroll down", 300, 100, 16, times(20, 23), 80, 16},
      // Any other key waits its turn, in the order sent.
      {"a letter after page down", 100, 1, 1, {3, 'x'}, 16, 1, 16, "xL16"},
      {"page down, letter, page down", 100, 1, 1, {3, 'x', 3}, 31, 1, 16, "xL16"},
      {"down, letters, down", 100, 16, 16, {24, 'a', 'b', 24}, 18, 16, 17, "abL17"},
      {"a key of two codes after page down", 100, 1, 1, {3, 0, scan::kEnd, 'x'}, 16, 1, 16,
       "L16x"},
      {"an unused extended key after page down", 100, 1, 1, {3, 0, scan::kF2, 'x'}, 16, 1, 16,
       "xL16"},
      {"a letter after scroll up", 100, 1, 1, {26, 'x'}, 2, 1, 2, "xL2"},
      {"a letter after up", 100, 50, 1, {5, 'x'}, 49, 1, 49, "xL49"},
      {"a letter after delete line", 100, 1, 1, {25, 'x'}, 1, 1, 1, "xL2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NumberedLines(c.lines);
    line = c.line;
    row = c.row;
    column = 1;
    Burst(c.keys);
    Run();
    EXPECT_EQ(line, c.want_line);
    EXPECT_EQ(row, c.want_row);
    if (c.changed != 0) {
      EXPECT_EQ(Lines()[c.changed - 1], c.want);
    }
    EXPECT_FALSE(keys.exhausted() && keys.pending() > 0);
    EXPECT_TRUE(!ui::CodesPending(ui));
    ui::CloseWindow(ui);
  }
}

TEST_F(Screen, PasteThatScrollsTheWindowKeepsEveryLine) {
  NumberedLines(20);
  K({17, 'c', 13});  // end of the text, a new line: the cursor on the last cursor row
  std::vector<std::uint8_t> paste;
  for (char ch : std::string_view("lade 1\r  aus 1\rende")) paste.push_back(static_cast<std::uint8_t>(ch));
  Burst(paste);
  Run();
  std::vector<std::string> want;
  for (int i = 1; i <= 20; ++i) want.push_back("L" + std::to_string(i));
  for (const char* l : {"lade 1", "  aus 1", "ende"}) want.emplace_back(l);
  EXPECT_EQ(Lines(), want);
  EXPECT_EQ(line, 23);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(Trim(TextRow(14)), "lade 1");
  EXPECT_EQ(Trim(TextRow(15)), "  aus 1");
  EXPECT_EQ(Trim(TextRow(16)), "ende");
}

TEST_F(Screen, HeldDeleteLineRemovesSeveral) {
  NumberedLines(10);
  Burst({25, 25, 25});
  Run();
  EXPECT_EQ(Lines().front(), "L4");
  EXPECT_EQ(Lines().size(), 7u);
  EXPECT_EQ(Trim(TextRow(1)), "L4");
  EXPECT_EQ(Trim(TextRow(7)), "L10");
  EXPECT_EQ(Trim(TextRow(8)), "");
}

TEST_F(Screen, HeldSplitInsertsEmptyLines) {
  SetLines({"ABCDEF"});
  column = 4;
  Burst({14, 14, 14});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ABC", "", "", "DEF"}));
  EXPECT_EQ(column, 4);
  EXPECT_EQ(Trim(TextRow(4)), "DEF");
}

}  // namespace
