// Replacing and moving text in rova's editor as a user does it: keys typed in
// a real terminal, the working file compared byte for byte after Esc.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class SearchE2e : public RovaSession {
 protected:
  // The editor window's first row: the status line, or a prompt.
  bool FirstRowIs(const std::string& utf8) { return s.RowText(kStatusRow) == Framed(utf8); }
};

TEST_P(SearchE2e, ReplaceThroughTheTextAskingEachTime) {
  WriteBytes(dir / "KURZ.ROV", "lade 1\r\nmerke lade\r\nLade 2\r\nende");
  Launch({"2", "KURZ"});
  Ready();
  Press(kCtrlQ);
  Press("a");
  ASSERT_TRUE(FirstRowIs("Suchen: ")) << s.Describe();
  Type("lade");
  Press(Key::kEnter);
  ASSERT_TRUE(FirstRowIs("Ersetzen durch: ")) << s.Describe();
  Type("hole");
  Press(Key::kEnter);
  ASSERT_TRUE(FirstRowIs("Options: ")) << s.Describe();
  // Upper and lower case as they come: G for the whole text, u for a-z = A-Z.
  Type("Gu");
  Press(Key::kEnter);
  ASSERT_TRUE(FirstRowIs("Ersetzen (J/N)? ")) << s.Describe();
  Press("j");
  ExpectText(1, "hole 1");
  ASSERT_TRUE(FirstRowIs("Ersetzen (J/N)? ")) << s.Describe();
  Press("n");
  ASSERT_TRUE(FirstRowIs("Ersetzen (J/N)? ")) << s.Describe();
  Press("J");
  // Done: the status line is back, the cursor at the end of the text.
  EXPECT_TRUE(s.RowText(kStatusRow).rfind("║   Zeile 4    Spalte 5   Einfügen", 0) == 0)
      << s.Describe();
  ExpectText(2, "merke lade");
  ExpectText(3, "hole 2");
  Press(Key::kEsc);
  EXPECT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "hole 1\r\nmerke lade\r\nhole 2\r\nende");
  Quit();
}

TEST_P(SearchE2e, MoveLinesFurtherDown) {
  WriteBytes(dir / "ZEILEN.ROV", "eins\r\nzwei\r\ndrei\r\nvier\r\nf\x81nf");
  Launch({"2", "ZEILEN"});
  Ready();
  Press(Key::kDown);
  Press(kCtrlK);
  Press("v");
  ASSERT_TRUE(FirstRowIs("  Blockanfang <RETURN>")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_TRUE(FirstRowIs("  Blockende <RETURN>")) << s.Describe();
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kEnter);
  ASSERT_TRUE(FirstRowIs("  Neue Position <RETURN>")) << s.Describe();
  Press(Key::kDown);
  Press(Key::kEnter);
  ExpectText(1, "eins");
  ExpectText(2, "vier");
  ExpectText(3, "zwei");
  ExpectText(4, "drei");
  ExpectText(5, "fünf");
  // The cursor is on the first moved line, which is now line 3.
  EXPECT_TRUE(s.RowText(kStatusRow).rfind("║   Zeile 3    Spalte 1   Einfügen", 0) == 0)
      << s.Describe();
  EXPECT_EQ(s.screen().cursor_row(), kStatusRow + 3);
  Press(Key::kEsc);
  EXPECT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "eins\r\nvier\r\nzwei\r\ndrei\r\nf\x81nf");
  Quit();
}

// A replace without questions over many matches is drawn at the frame rate,
// not at every match: a few frames of the screen reach the terminal, and the
// screen at the end is the replaced text.
TEST_P(SearchE2e, AReplaceWithoutQuestionsSendsFramesNotEveryMatch) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += "lade " + std::to_string(i) + " lade\r\n";
  text += "ende";
  WriteBytes(dir / "VIEL.ROV", text);
  Launch({"2", "VIEL"});
  Ready();
  Press(kCtrlQ);
  Press("a");
  Type("lade");
  Press(Key::kEnter);
  Type("hole");
  Press(Key::kEnter);
  Type("gn");
  Drain();
  const std::size_t before = s.screen().bytes_fed();
  Press(Key::kEnter, 60000);
  // 6,000 matches, each drawn, wrote well over 500 KB.
  EXPECT_LT(s.screen().bytes_fed() - before, 60000u) << s.screen().bytes_fed() - before;
  EXPECT_TRUE(s.RowText(kStatusRow).rfind("║   Zeile 3001", 0) == 0) << s.Describe();
  ExpectText(15, "hole 3000 hole");
  ExpectText(16, "ende");
  Press(Key::kEsc);
  const std::string saved = ReadBytes(dir / "WORK.ROV");
  EXPECT_EQ(saved.find("lade"), std::string::npos);
  EXPECT_EQ(saved.substr(0, 17), "hole 1 hole\r\nhole");
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, SearchE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
