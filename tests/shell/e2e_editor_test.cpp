// The editor of rova as a user meets it: keys typed in a real terminal, the
// screen read back, the files it writes compared byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class EditorE2e : public RovaSession {
 protected:
  void ExpectCursor(int column, int text_row) {
    EXPECT_EQ(s.screen().cursor_col(), column + 1) << s.Describe();
    EXPECT_EQ(s.screen().cursor_row(), ScreenRow(text_row)) << s.Describe();
  }
};

TEST_P(EditorE2e, TypingAndEditingKeys) {
  WriteBytes(dir / "KURZ.ROV", "; Test\r\nlade 1\r\nmerke 2\r\nende");
  Launch({"2", "KURZ"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 1));
  ExpectText(1, "; Test");
  ExpectText(2, "lade 1");
  ExpectText(3, "merke 2");
  ExpectText(4, "ende");
  ExpectText(5, "");
  // The port is missing: that stands in the hint row until the first key.
  EXPECT_EQ(s.RowText(25).rfind("Schnittstelle COM2 nicht vorhanden.", 0), 0u) << s.Describe();
  ExpectCursor(1, 1);
  ExpectColours(2, ScreenRow(1), 0x0B);

  // End, then every umlaut the keyboard has, as a UTF-8 terminal sends them.
  Press(Key::kEnd);
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 7));
  EXPECT_EQ(s.RowText(25).rfind("Ende <Esc>,   Help <F1>,  ", 0), 0u) << s.Describe();
  ExpectCursor(7, 1);
  Type(" äöüß ÄÖÜ");
  ExpectText(1, "; Test äöüß ÄÖÜ");
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 16));
  ExpectCursor(16, 1);
  ExpectColours(9, ScreenRow(1), 0x0B);  // the ä

  Press(Key::kHome);
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 1));
  ExpectCursor(1, 1);
  Press(Key::kDown);
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 1));
  ExpectCursor(1, 2);

  // Ins: overwrite replaces the character under the cursor.
  Press(Key::kIns);
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 1, true));
  Type("L");
  ExpectText(2, "Lade 1");
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 2, true));
  Press(Key::kIns);
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 2));

  // Insert mode pushes the rest of the line to the right.
  for (int i = 0; i < 4; ++i) Press(Key::kRight);
  Type("2");
  ExpectText(2, "Lade 21");
  Press(Key::kLeft);
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 6));
  ExpectCursor(6, 2);

  // Ctrl+Y removes the line; the next moves up into it, the cursor to column 1.
  Press(Key::kDown);
  EXPECT_EQ(s.RowText(kStatusRow), Status(3, 6));
  Press("\x19");
  ExpectText(3, "ende");
  ExpectText(4, "");
  EXPECT_EQ(s.RowText(kStatusRow), Status(3, 1));

  // Backspace in column 1 joins the line to the one above, cursor at the joint.
  Press(Key::kBackspace);
  ExpectText(2, "Lade 21ende");
  ExpectText(3, "");
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 8));
  ExpectCursor(8, 2);
  // Enter splits it again there.
  Press(Key::kEnter);
  ExpectText(2, "Lade 21");
  ExpectText(3, "ende");
  EXPECT_EQ(s.RowText(kStatusRow), Status(3, 1));
  ExpectCursor(1, 3);
  Press(Key::kUp);
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 1));
  ExpectCursor(1, 2);

  // Esc leaves the editor; the text goes to the working file, not the source.
  Press(Key::kEsc);
  EXPECT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"),
            "; Test \x84\x94\x81\xE1 \x8E\x99\x9A\r\nLade 21\r\nende");
  EXPECT_EQ(ReadBytes(dir / "KURZ.ROV"), "; Test\r\nlade 1\r\nmerke 2\r\nende");

  // Edit brings the text back where it was left, in overwrite mode still off.
  Press("e");
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(2, 1));
  ExpectText(1, "; Test äöüß ÄÖÜ");
  ExpectCursor(1, 2);
  Press(Key::kEsc);
  Quit();
}

TEST_P(EditorE2e, HelpOnF1AndBackWithEsc) {
  Launch({"2", "DEMO"});
  Ready();
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kEnd);
  ASSERT_EQ(s.RowText(kStatusRow), Status(4, 34)) << s.Describe();
  const std::string before = s.screen().Text();

  Press(Key::kF1);
  ASSERT_TRUE(s.screen().Contains(" Die Menüleiste oben führt zu allen Teilen:")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("║ ROVA - der Makrocompiler, Version 1.1"));
  EXPECT_TRUE(s.screen().Contains("║Editor     ║"));
  // Esc closes the help and gives the editor back as it was: F1's scan code
  // (a ";") has gone nowhere.
  Press(Key::kEsc);
  EXPECT_EQ(s.screen().Text(), before) << s.Describe();
  ExpectCursor(34, 4);

  // A function key without a command changes nothing either.
  Press(Key::kF2);
  EXPECT_EQ(s.screen().Text(), before) << s.Describe();

  // Editing goes on.
  Type("!");
  ExpectText(4, "start               ; Startvektor!");
  EXPECT_EQ(s.RowText(kStatusRow), Status(4, 35));

  // F10 ends editing like Esc.
  Press(Key::kF10);
  EXPECT_TRUE(BarAlone()) << s.Describe();
  const std::string work = ReadBytes(dir / "WORK.ROV");
  std::string demo = ReadBytes(dir / "DEMO.ROV");
  const std::string line4 = "start               ; Startvektor";
  demo.insert(demo.find(line4) + line4.size(), "!");
  EXPECT_EQ(work, demo);
  Quit();
}

TEST_P(EditorE2e, CompileErrorOpensTheEditorOnTheFailingLine) {
  WriteBytes(dir / "FEHLER.ROV", "start\r\nlade 1\r\nquatsch 5\r\nende");
  Launch({"2", "FEHLER"});
  Ready();
  Press(Key::kEsc);
  Press("c");
  ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
  unsigned mark = Mark();
  s.SendKey(Key::kEnter);
  // The listing stops at the failing line and shows the message.
  ASSERT_TRUE(s.WaitFor([&] {
    return RowHas(4, "═FEHLER.ROV═") &&
           s.screen().Contains("║Fehler 1 in Zeile 3 :Befehl unbekannt ");
  })) << s.Describe();
  EXPECT_TRUE(s.RowText(7).rfind("║quatsch 5 ", 0) == 0) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("ende"));

  // Then the editor, titled with the message, the cursor on line 3.
  Settled(mark, 20000);
  ASSERT_TRUE(RowHas(4, "═Fehler 1 in Zeile 3 :Befehl unbekannt ═")) << s.Describe();
  EXPECT_EQ(s.RowText(kStatusRow), Status(3, 1)) << s.Describe();
  EXPECT_EQ(s.screen().cursor_col(), 2);
  const int cursor_row = s.screen().cursor_row();
  EXPECT_EQ(s.RowText(cursor_row), Framed("quatsch 5")) << s.Describe();
  EXPECT_EQ(s.RowText(cursor_row + 1), Framed("ende"));

  // Remove the faulty line and compile again: no error, no editor.
  Press("\x19");
  EXPECT_EQ(s.RowText(cursor_row), Framed("ende")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "start\r\nlade 1\r\nende");
  mark = Mark();
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(s.WaitForText("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 20000))
      << s.Describe();
  Settled(mark, 20000);
  EXPECT_FALSE(s.screen().Contains("Stop/continue")) << s.Describe();
  ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Fehler")) << s.Describe();

  // The code saved is what the batch compiler makes of the corrected text.
  mark = Mark();
  s.Send("s");
  ASSERT_TRUE(s.WaitForText("Dateiname: FEHLER.BIN")) << s.Describe();
  Settled(mark);
  const std::string expected = BatchCompile("FIXED", "start\r\nlade 1\r\nende");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadBytes(dir / "FEHLER.BIN"), expected);
  // The source file itself was never written.
  EXPECT_EQ(ReadBytes(dir / "FEHLER.ROV"), "start\r\nlade 1\r\nquatsch 5\r\nende");
  Press(Key::kEsc);
  Quit();
}

TEST_P(EditorE2e, FileSaveWritesCodePage437AndCrLf) {
  // A name that is not there: no editor at once; Edit gives an empty text
  // under that name.
  Launch({"2", "NEU"});
  Ready();
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("e");
  ASSERT_TRUE(RowHas(4, "═NEU.ROV═")) << s.Describe();
  ExpectText(1, "");
  Type("Grüße aus Köln");
  Press(Key::kEnter);
  Type("Maß für Maß   ");  // the trailing blanks go when the line is left
  Press(Key::kEnter);
  Type("  lade 1");
  Press(Key::kEnter);
  Type("ÄÖÜ äöü ß");
  ExpectText(1, "Grüße aus Köln");
  ExpectText(2, "Maß für Maß");
  ExpectText(3, "  lade 1");
  ExpectText(4, "ÄÖÜ äöü ß");
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_FALSE(fs::exists(dir / "NEU.ROV"));

  const std::string bytes =
      "Gr\x81\xE1" "e aus K\x94ln\r\nMa\xE1 f\x81r Ma\xE1\r\n  lade 1\r\n\x8E\x99\x9A \x84\x94\x81 \xE1";
  Press("f");
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: NEU.ROV______")) << s.Describe();
  Press(Key::kEnter);
  EXPECT_FALSE(s.screen().Contains("Dateiname")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "NEU.ROV"), bytes);

  // Under the name of another file: asked first; n writes nothing.
  const std::string demo = ReadBytes(dir / "DEMO.ROV");
  Press("s");
  Type("DEMO");
  ASSERT_TRUE(s.screen().Contains("Dateiname: DEMO_")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_TRUE(s.screen().Contains("Datei existiert. Überschreiben j/n ? ")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Dateiname: DEMO.ROV"));
  Press("n");
  EXPECT_FALSE(s.screen().Contains("Datei existiert")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "DEMO.ROV"), demo);
  // The new name stays, but "n" protected the file: saving under it again
  // asks again, and j writes.
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: DEMO.ROV")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_TRUE(s.screen().Contains("Datei existiert. Überschreiben j/n ? ")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "DEMO.ROV"), demo);
  Press("j");
  EXPECT_FALSE(s.screen().Contains("Datei existiert")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "DEMO.ROV"), bytes);
  // Written with consent, the name is the text's own: no more question.
  Press("s");
  Press(Key::kEnter);
  EXPECT_FALSE(s.screen().Contains("Datei existiert")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Dateiname")) << s.Describe();

  // Esc in the name field writes nothing and keeps the name.
  fs::remove(dir / "DEMO.ROV");
  Press("s");
  Type("ANDERS");
  Press(Key::kEsc);
  EXPECT_FALSE(fs::exists(dir / "DEMO.ROV"));
  EXPECT_FALSE(fs::exists(dir / "ANDERS.ROV"));
  Press(Key::kEsc);
  Press("e");
  EXPECT_TRUE(RowHas(4, "═DEMO.ROV═")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// Keys that arrive in one write while the window scrolls: a paste, a key
// held down faster than the screen follows.
TEST_P(EditorE2e, PasteThatScrollsTheWindowKeepsEveryLine) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "; Zeile " + std::to_string(i) + (i < 20 ? "\r\n" : "");
  WriteBytes(dir / "LANG.ROV", text);
  Launch({"2", "LANG"});
  Ready();
  Press(kCtrlQ);
  Press("c");
  Press(Key::kEnter);
  ASSERT_EQ(s.RowText(kStatusRow), Status(21, 1)) << s.Describe();
  ExpectCursor(1, 16);

  s.Send("lade 1\r  aus 1\rende");
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(kStatusRow) == Status(23, 5); }))
      << s.Describe();
  Press(Key::kF10);  // nothing waits any more once the last key is handled
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), text + "\r\nlade 1\r\n  aus 1\r\nende");
  Quit();
}

TEST_P(EditorE2e, HundredLineDownsSentAtOnceMoveHundredLines) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Z" + std::to_string(i) + "\r\n";
  WriteBytes(dir / "LANG.ROV", text);
  Launch({"2", "LANG"});
  Ready();
  s.Send(std::string(100, '\x18'));
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(kStatusRow) == Status(101, 1); }))
      << s.Describe();
  Press("x");  // every Ctrl+X was handled before it
  EXPECT_EQ(s.RowText(kStatusRow), Status(101, 2)) << s.Describe();
  ExpectText(16, "xZ101");
  ExpectText(17, "Z102");
  ExpectText(1, "Z86");
  Press(Key::kEsc);
  Quit();
}

// A function or cursor key after Ctrl+Q or Ctrl+K is taken whole.
TEST_P(EditorE2e, KeyAfterAPrefixLeavesNothingBehind) {
  WriteBytes(dir / "KURZ.ROV", "lade 1\r\nende");
  Launch({"2", "KURZ"});
  Ready();
  Press(kCtrlQ);
  Press(Key::kF2);  // its scan code would type "<"
  Type("x");
  ExpectText(1, "xlade 1");
  EXPECT_EQ(s.RowText(kStatusRow), Status(1, 2)) << s.Describe();
  Press(kCtrlK);
  Press(Key::kEnd);  // Ctrl+K Ctrl+Q ends editing; End's second half goes nowhere
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "xlade 1\r\nende");
  // The bar's highlight stayed on Edit: Enter edits again.
  Press(Key::kEnter);
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  ExpectText(1, "xlade 1");
  Press(Key::kEsc);
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditorE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
