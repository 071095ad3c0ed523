#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/support/screen_rows.h"

using namespace platform;

namespace {

using test_support::RowText;

struct ConsoleTest : ::testing::Test {
  Screen screen;
  Console con{screen};
};

}  // namespace

TEST_F(ConsoleTest, WritesWrapAtTheViewportEdgeAndScrollAtItsBottom) {
  con.SetViewport({11, 3, 14, 4});
  con.SetAttr(0x1E);
  con.Write("abcdefg");
  EXPECT_EQ(RowText(screen, 3, 11, 14), "abcd");
  EXPECT_EQ(RowText(screen, 4, 11, 14), "efg ");
  EXPECT_EQ(screen.at(11, 3).attr, 0x1E);
  // Filling the last cell moves the cursor onto a new row, which scrolls at once.
  con.Write("h");
  EXPECT_EQ(RowText(screen, 3, 11, 14), "efgh");
  EXPECT_EQ(RowText(screen, 4, 11, 14), "    ");
  con.Write("i");
  EXPECT_EQ(RowText(screen, 4, 11, 14), "i   ");
  EXPECT_EQ(screen.at(10, 3).ch, ' ');
  EXPECT_EQ(screen.at(15, 4).ch, ' ');
}

TEST_F(ConsoleTest, ControlCharacters) {
  con.SetViewport({1, 1, 10, 5});
  con.Write("abc\rX\nY\bZ\a");
  EXPECT_EQ(RowText(screen, 1, 1, 3), "Xbc");
  EXPECT_EQ(RowText(screen, 2, 1, 3), " Z ");
  EXPECT_EQ(screen.bells, 1u);
  EXPECT_EQ(con.WhereX(), 3);
  EXPECT_EQ(con.WhereY(), 2);
  EXPECT_EQ(screen.cursor_col, 3);
  EXPECT_EQ(screen.cursor_row, 2);
}

TEST_F(ConsoleTest, GotoOutsideTheViewportIsIgnored) {
  con.SetViewport({5, 5, 10, 10});
  con.GotoXY(3, 2);
  con.GotoXY(7, 1);
  EXPECT_EQ(con.WhereX(), 3);
  EXPECT_EQ(screen.cursor_col, 7);
  EXPECT_EQ(screen.cursor_row, 6);
}

TEST_F(ConsoleTest, ClearToEndOfLineAndIntensity) {
  con.Write("hello");
  con.GotoXY(3, 1);
  con.SetAttr(0x17);
  con.HighVideo();
  EXPECT_EQ(con.attr(), 0x1F);
  con.ClrEol();
  EXPECT_EQ(RowText(screen, 1, 1, 5), "he   ");
  EXPECT_EQ(screen.at(80, 1).attr, 0x1F);
  con.LowVideo();
  EXPECT_EQ(con.attr(), 0x17);
}

// A paste types its printable characters up to the length; its line ends,
// its Esc and the rest end or clear nothing, and Enter is still to come.
TEST_F(ConsoleTest, ReadLineTakesAPastesPrintableCharacters) {
  ScriptedKeys keys;
  keys.Type("a").Paste("b\r\n\x1b" "cdef").Type("g").Key(13);
  EXPECT_EQ(ReadLine(con, keys, 5), "abcde");
  EXPECT_EQ(RowText(screen, 1, 1, 6), "abcde ");
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(ConsoleTest, ReadLineEditsWithBackspaceAndEsc) {
  ScriptedKeys keys;
  keys.Type("ab").Key(8).Type("cd").Key(27).Type("xy").Extended(72).Key(13);
  EXPECT_EQ(ReadLine(con, keys), "xy");
  EXPECT_EQ(RowText(screen, 1, 1, 4), "xy  ");
}
