#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace ui;

namespace {

TEST(CursorShapeTest, StartsWithTheShapeTheScreenHad) {
  platform::Screen screen;
  screen.cursor_start = 11;
  screen.cursor_end = 12;
  platform::Console console{screen};
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  Ui ui{screen, console, keys, clock};
  EXPECT_EQ(ui.cursor.start, 11);
  EXPECT_EQ(ui.cursor.end, 12);
  HideCursor(ui);
  ShowCursor(ui);
  EXPECT_EQ(screen.cursor_start, 11);
  EXPECT_EQ(screen.cursor_end, 12);
}

struct CursorTest : ui_test::UiFixture {};

TEST_F(CursorTest, ShowBringsBackTheShapeSetLast) {
  screen.cursor_start = 0;
  screen.cursor_end = 7;
  SetCursorShape(ui, 6, 7);
  EXPECT_TRUE(screen.cursor_visible);
  HideCursor(ui);
  EXPECT_FALSE(screen.cursor_visible);
  EXPECT_EQ(ui.cursor.start, 6);
  ShowCursor(ui);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(screen.cursor_start, 6);
  EXPECT_EQ(screen.cursor_end, 7);
}

TEST_F(CursorTest, SettingTheShapeShowsAHiddenCursor) {
  HideCursor(ui);
  SetCursorShape(ui, 2, 5);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(screen.cursor_start, 2);
  EXPECT_EQ(screen.cursor_end, 5);
}

}  // namespace
