// Undo and redo in rova's editor as a user meets them in a real terminal:
// the keys as the terminal sends them, the screen and the working file.
#include <gtest/gtest.h>
#include <signal.h>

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

// A journal taken at the start is one step: Ctrl+U gives the source's own
// text back, Ctrl+Q U the journal's again.
TEST_P(UndoE2e, TakingAJournalIsOneStep) {
  const fs::path journal = dir / ".A.ROV.journal";
  WriteBytes(dir / "A.ROV", "lade 1\r\nende");
  Launch({"2", "A"});
  Ready();
  ASSERT_TRUE(WaitRowHas(ScreenRow(1), "║lade 1")) << s.Describe();
  Type("xyz");
  const auto journal_holds_it = [&] {
    return ReadBytes(journal).rfind("xyzlade 1\r\nende\x1A", 0) == 0;
  };
  ASSERT_TRUE(s.WaitFor(journal_holds_it, 5000)) << ReadBytes(journal);
  s.Signal(SIGKILL);
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();

  Launch({"2", "A"});
  Ready();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  Press("j");
  ASSERT_TRUE(WaitRowHas(ScreenRow(1), "║xyzlade 1")) << s.Describe();
  Press("\x15");  // Ctrl+U
  ExpectText(1, "lade 1");
  ExpectText(2, "ende");
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 1)) << s.Describe();
  Press("\x15");  // nothing before it
  ExpectText(1, "lade 1");
  Press(kCtrlQ);
  Press("u");
  ExpectText(1, "xyzlade 1");
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "xyzlade 1\r\nende");
  Quit();
}

// Lines 7-9 of DEMO.ROV moved to its end and the move taken back: the cursor
// is on line 7, where the block is back, and the window shows it.
TEST_P(UndoE2e, UndoingABlockMoveShowsTheBlock) {
  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═DEMO.ROV═")) << s.Describe();
  for (int i = 0; i < 6; ++i) Press(Key::kDown);
  Press(kCtrlK);
  Press("v");
  Press(Key::kEnter);
  for (int i = 0; i < 3; ++i) Press(Key::kDown);
  Press(Key::kEnter);
  Press(Key::kCtrlPgDn);
  Press(Key::kEnter);
  EXPECT_EQ(s.RowText(kStatusRow), Status(22, 1)) << s.Describe();
  Press("\x15");  // Ctrl+U
  EXPECT_EQ(s.RowText(kStatusRow), Status(7, 1)) << s.Describe();
  ExpectText(7, "unterprogramm zeige ; Akku an Port 1");
  ExpectText(8, "  aus 1");
  ExpectText(9, "  warte 20          ; 200 ms");
  ExpectText(10, "zurueck");
  EXPECT_EQ(s.screen().cursor_row(), ScreenRow(7)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), ReadBytes(dir / "DEMO.ROV"));
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, UndoE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
