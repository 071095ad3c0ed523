// Undo and redo in rova's editor as a user meets them in a real terminal:
// the keys as the terminal sends them, the screen and the working file.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class UndoE2e : public RovaSession {};

TEST_P(UndoE2e, UndoAndRedoAlsoAfterLeavingTheEditor) {
  WriteBytes(dir / "KURZ.ROV", "lade 1\r\nmerke 2\r\nende");
  Launch({"2", "KURZ"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  Press(Key::kEnd);
  Type(" ; neu");
  Press(Key::kDown);
  Press("\x19");  // Ctrl+Y: merke 2 goes
  ExpectText(1, "lade 1 ; neu");
  ExpectText(2, "ende");

  // Ctrl+U takes back the line deletion, then the typing.
  Press("\x15");
  ExpectText(2, "merke 2");
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 13)) << s.Describe();
  Press("\x15");
  ExpectText(1, "lade 1");
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 7)) << s.Describe();

  // Out to the menus and back: the history is still there.
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "lade 1\r\nmerke 2\r\nende");
  Press("e");
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  Press(kCtrlQ);
  Press("u");  // Ctrl+Q U: the typing again
  ExpectText(1, "lade 1 ; neu");
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 13)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "lade 1 ; neu\r\nmerke 2\r\nende");
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, UndoE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
