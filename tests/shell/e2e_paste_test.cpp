// Pasting into rova in a real terminal: bracketed paste is on while it runs,
// a paste in the editor is text, and elsewhere a paste opens, answers and
// leaves nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class PasteE2e : public RovaSession {
 protected:
  // Pastes in one write and waits until the program has handled it.
  void PasteAndSettle(std::string_view utf8) {
    const unsigned mark = Mark();
    s.Paste(utf8);
    Settled(mark);
  }
};

// Several lines with a Tab, a Ctrl+Y byte and a line of 300 characters, as
// one write: the text in the working file, nothing of it carried out.
TEST_P(PasteE2e, APasteInTheEditorIsText) {
  WriteBytes(dir / "KURZ.ROV", "lade 1\r\nende");
  Launch({"2", "KURZ"});
  Ready();
  ASSERT_TRUE(RowHas(4, "KURZ.ROV")) << s.Describe();
  ASSERT_TRUE(s.screen().bracketed_paste()) << "switched on at the start";
  PasteAndSettle("eins\r\n\tzwei\x19" "drei\n" + std::string(300, 'a') + "\rende2");
  EXPECT_TRUE(RowHas(5, "Zeile 5 ")) << s.Describe();
  EXPECT_TRUE(RowHas(5, "Spalte 6 ")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "eins\r\n       zwei\x19" "drei\r\n" + std::string(255, 'a') +
                                            "\r\n" + std::string(45, 'a') + "\r\nende2lade 1\r\nende");
  Quit();
  EXPECT_FALSE(s.screen().bracketed_paste()) << "switched off on the way out";
}

// A pasted character that code page 437 lacks (€, an emoji) goes in as one
// ¿ each, and the hint row says how many until the next key, which gives the
// row its own text back.
TEST_P(PasteE2e, CharactersTheCodePageLacksGoInAsReplacements) {
  WriteBytes(dir / "KURZ.ROV", "lade 1\r\n");
  Launch({"2", "KURZ"});
  Ready();
  ASSERT_TRUE(RowHas(4, "KURZ.ROV")) << s.Describe();
  PasteAndSettle("end \u00e4\u20ac\U0001F600 \u03b1");
  ExpectText(1, "end ä¿¿ αlade 1");
  EXPECT_EQ(s.RowText(25), Padded("2 Zeichen durch ¿ ersetzt: nicht im Zeichensatz", 80)) << s.Describe();
  Press(Key::kRight);
  EXPECT_EQ(s.RowText(25), Padded("Ende <Esc>,   Help <F1>,", 80)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "end \x84\xA8\xA8 \xE0lade 1\r\n");
  Quit();
}

// A name field takes the printable characters and stays for Enter.
TEST_P(PasteE2e, APasteIntoANameFieldWaitsForEnter) {
  Launch({"2", "DEMO"});
  Ready();
  Press(Key::kEsc);
  Press("f");
  Press("s");
  ASSERT_TRUE(s.WaitForText("Dateiname: DEMO.ROV")) << s.Describe();
  PasteAndSettle("NEU\r\n\x1b.ROV\r");
  ASSERT_TRUE(s.WaitForText("Dateiname: NEU.ROV_")) << s.Describe();
  EXPECT_FALSE(fs::exists(dir / "NEU.ROV"));
  Press(Key::kEnter);
  ASSERT_TRUE(WaitGone("Dateiname:")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "NEU.ROV"), ReadBytes(dir / "DEMO.ROV"));
  Press(Key::kEsc);
  Quit();
}

// On the bar, in a pull-down and at the exit question a paste does nothing;
// with the mouse switched off bracketed paste is on as well.
TEST_P(PasteE2e, APasteOpensAndAnswersNothing) {
  Launch({}, "", {"ROVA_NO_MOUSE=1"});
  Ready();
  ASSERT_TRUE(s.screen().bracketed_paste());
  PasteAndSettle("fq\ry");
  EXPECT_TRUE(BarAlone()) << s.Describe();
  Press("f");
  ASSERT_TRUE(RowHas(8, "Quit")) << s.Describe();
  PasteAndSettle("q\r\x1b");
  EXPECT_TRUE(RowHas(8, "Quit")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Exit to DOS")) << s.Describe();
  Press("q");
  ASSERT_TRUE(s.screen().Contains(" Exit to DOS  y/n ? ")) << s.Describe();
  PasteAndSettle("y");
  EXPECT_FALSE(s.exited());
  EXPECT_TRUE(s.screen().Contains(" Exit to DOS  y/n ? ")) << s.Describe();
  s.Send("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_FALSE(s.screen().bracketed_paste());
}

// The byte terminal sends each pasted line as one number.
TEST_P(PasteE2e, EachLinePastedIntoTheTerminalIsANumber) {
  StartSim();
  Launch({}, sim->address());
  Ready();
  Press("t");
  ASSERT_TRUE(s.WaitForText("Bytes eingeben,  Esc = Ende")) << s.Describe();
  PasteAndSettle("65\r\n300\n\x1b" "7");
  // The simulated board echoes every byte: 300 goes out as 44.
  ASSERT_TRUE(s.WaitFor([&] { return Cells(5, 36, 10) == "65 44 7   "; })) << s.Describe();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Cells(6 + i, 2, 4), std::string(i == 0 ? "65  " : i == 1 ? "300 " : "7   "))
        << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Bytes eingeben")) << "the pasted Esc ends nothing";
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, PasteE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
