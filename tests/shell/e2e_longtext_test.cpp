// rova's editor on long texts in a real terminal: the line number shown and
// the block commands past line 65 535, and lines longer than 255 characters.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

// L1 .. Ln, CR LF between the lines.
std::string Numbered(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "L" + std::to_string(i) + (i < n ? "\r\n" : "");
  return text;
}

class LongTextE2e : public RovaSession {
 protected:
  void Keys(int n, Key k) {
    for (int i = 0; i < n && !HasFatalFailure(); ++i) Press(k);
  }
  void TextEnd() {
    Press(kCtrlQ);
    Press("c");
  }
  void TextStart() {
    Press(kCtrlQ);
    Press("r");
  }
};

TEST_P(LongTextE2e, BlocksAndStatusLinePast65535) {
  const std::string text = Numbered(65540);
  WriteBytes(dir / "LANG.ROV", text);
  Launch({"2", "LANG"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  TextEnd();
  EXPECT_EQ(s.RowText(kStatusRow), Status(65540, 7)) << s.Describe();
  Press(Key::kUp);
  EXPECT_EQ(s.RowText(kStatusRow), Status(65539, 7)) << s.Describe();

  // Copy with the start on line 65538 and the end on line 10: the end lies
  // before the start, so nothing is copied and the editor goes on.
  Press(kCtrlK);
  Press("c");
  ASSERT_TRUE(s.screen().Contains("Blockanfang <RETURN>")) << s.Describe();
  Press(Key::kUp);
  Press(Key::kEnter);
  ASSERT_TRUE(s.screen().Contains("Blockende <RETURN>")) << s.Describe();
  TextStart();
  Keys(9, Key::kDown);
  Press(Key::kEnter);
  ASSERT_TRUE(s.screen().Contains("Neue Position <RETURN>")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_EQ(s.RowText(kStatusRow), Status(10, 1)) << s.Describe();

  // Delete from line 65538 to line 3: nothing is deleted.
  Press(kCtrlK);
  Press("y");
  TextEnd();
  Keys(2, Key::kUp);
  Press(Key::kEnter);
  TextStart();
  Keys(2, Key::kDown);
  Press(Key::kEnter);
  ASSERT_EQ(s.RowText(kStatusRow), Status(3, 1)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_TRUE(ReadBytes(dir / "WORK.ROV") == text) << "the text changed";

  // A block that does span line 65536 is deleted: from column 1 of line
  // 65535 to column 1 of line 65538.
  Press("e");
  ASSERT_TRUE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  TextEnd();
  Press(Key::kHome);
  Keys(5, Key::kUp);
  ASSERT_EQ(s.RowText(kStatusRow), Status(65535, 1)) << s.Describe();
  Press(kCtrlK);
  Press("y");
  Press(Key::kEnter);
  Keys(3, Key::kDown);
  Press(Key::kEnter);
  EXPECT_EQ(s.RowText(kStatusRow), Status(65535, 1)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  const std::string work = ReadBytes(dir / "WORK.ROV");
  EXPECT_TRUE(work == Numbered(65534) + "\r\nL65538\r\nL65539\r\nL65540") << work.substr(work.size() - 40);
  Quit();
}

// Where the user left the editor is where it opens again, also past line
// 65 535; the page and quick moves count on from there.
TEST_P(LongTextE2e, SeventyThousandLinesKeepTheirLineNumber) {
  WriteBytes(dir / "LANG.ROV", Numbered(70000));
  Launch({"2", "LANG"});
  Ready();
  TextEnd();
  ASSERT_EQ(s.RowText(kStatusRow), Status(70000, 7)) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow + 16), Framed("L70000")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("e");
  ASSERT_TRUE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(70000, 7)) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow + 16), Framed("L70000")) << s.Describe();
  Press(Key::kPgUp);
  EXPECT_EQ(s.RowText(kStatusRow), Status(69985, 7)) << s.Describe();
  Press(Key::kPgDn);
  EXPECT_EQ(s.RowText(kStatusRow), Status(70000, 7)) << s.Describe();
  TextStart();
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 1)) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow + 1), Framed("L1")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// A compile error past line 65 535 opens the editor on that very line.
TEST_P(LongTextE2e, CompileErrorPast65535OpensTheEditorThere) {
  std::string text;
  for (int i = 1; i < 70000; ++i) text += ";\r\n";
  text += "quatsch 5";
  WriteBytes(dir / "LANG.ROV", text);
  Launch({"2", "LANG"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  // Run compiles the edited text without pauses; the error stops it.
  const unsigned mark = Mark();
  s.Send("r");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(4, "Zeile 70000"); }, 60000)) << s.Describe();
  Settled(mark, 60000);
  EXPECT_TRUE(RowHas(4, "═Fehler 1 in Zeile 70000 :Befehl unbekannt ═")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(70000, 1)) << s.Describe();
  const int cursor_row = s.screen().cursor_row();
  EXPECT_EQ(s.RowText(cursor_row), Framed("quatsch 5")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// A source with a line longer than 255 characters: loading splits it and says
// so before the editor opens, naming the file line.
TEST_P(LongTextE2e, StartWithALongLineTellsBeforeTheEditorOpens) {
  const std::string text = "led 1\r\n; " + std::string(298, '-') + "\r\nende";
  WriteBytes(dir / "LANG.ROV", text);
  Launch({"2", "LANG"});
  StartupBox();
  ASSERT_TRUE(s.screen().Contains("Zeile 2 über 255 Zeichen: geteilt!")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Weiter mit einer Taste")) << s.Describe();
  EXPECT_FALSE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  Press(" ");
  if (s.screen().Contains("Beim Start:")) Press(Key::kEnter);
  ASSERT_TRUE(RowHas(4, "═LANG.ROV═")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("geteilt")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 1)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"),
            "led 1\r\n; " + std::string(253, '-') + "\r\n" + std::string(45, '-') + "\r\nende");
  EXPECT_EQ(ReadBytes(dir / "LANG.ROV"), text);
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LongTextE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
