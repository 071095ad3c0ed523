// rova under a pseudo-terminal where things go wrong around it: problems at
// the start, a terminal that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class RobustE2e : public RovaSession {};

TEST_P(RobustE2e, TableProblemsStandInABoxBeforeTheEditor) {
  fs::remove(dir / "ROVA.TAB");
  Launch({"2", "DEMO"});
  StartupBox();
  EXPECT_TRUE(s.screen().Contains("Beim Start:")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Tabelle nicht gefunden: ROVA.TAB")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Weiter mit einer Taste")) << s.Describe();
  for (int row = 4; row <= 24; ++row)
    EXPECT_FALSE(RowHas(row, "Schnittstelle")) << "the port is not in the box\n" << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Lauflicht")) << "the editor waits for the box";
  Press(Key::kEnter);
  EXPECT_FALSE(s.screen().Contains("Beim Start:")) << s.Describe();
  EXPECT_TRUE(RowHas(4, Utf8("\xCD" "DEMO.ROV" "\xCD"))) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Lauflicht")) << s.Describe();
  EXPECT_EQ(s.RowText(25).rfind("Schnittstelle COM2 nicht vorhanden.  Tabelle nicht gefunden", 0),
            0u)
      << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// A port that cannot be used: the editor opens at once with the problem in
// its hint row, the first key edits, and Run gives the whole message with
// the advice for that cause.
class PortProblemE2e : public RovaSession {
 protected:
  void EditThenRun(const std::string& device, const std::string& text, const std::string& advice) {
    Launch({"2", "DEMO"}, device);
    StartupBox();
    ASSERT_TRUE(RowHas(4, Utf8("\xCD" "DEMO.ROV" "\xCD"))) << "no box first\n" << s.Describe();
    EXPECT_FALSE(s.screen().Contains("Beim Start:")) << s.Describe();
    EXPECT_EQ(s.RowText(25), Padded(text, 80)) << s.Describe();
    ASSERT_EQ(s.RowText(6).rfind("║; DEMO.ROV", 0), 0u) << s.Describe();
    Press("x");
    EXPECT_EQ(s.RowText(6).rfind("║x; DEMO.ROV", 0), 0u)
        << "the first key goes to the editor\n" << s.Describe();
    EXPECT_EQ(s.RowText(25).rfind("Ende <Esc>,   Help <F1>,  ", 0), 0u) << s.Describe();
    Press(Key::kBackspace);
    Press(Key::kEsc);
    Press("r", 30000);
    EXPECT_TRUE(s.screen().Contains(text)) << s.Describe();
    EXPECT_TRUE(s.screen().Contains(advice)) << s.Describe();
    Press(Key::kEnter);
    EXPECT_TRUE(BarAlone()) << s.Describe();
    Quit();
  }
};

TEST_P(PortProblemE2e, MissingDevice) {
  EditThenRun("", "Schnittstelle COM2 nicht vorhanden.",
              "Gerät angeschlossen? Sonst ROVA_COM2 auf das Gerät setzen.");
}

TEST_P(PortProblemE2e, FileThatIsNoTerminal) {
  EditThenRun("/dev/null", "Schnittstelle COM2 ist keine serielle Schnittstelle.",
              "ROVA_COM2 muss ein serielles Gerät nennen, z. B. /dev/ttyUSB0.");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PortProblemE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

INSTANTIATE_TEST_SUITE_P(Terminals, RobustE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

class HangupE2e : public RovaSession {
 protected:
  // Text typed into the editor, then the signal, with the editor's help over
  // the text when help_open: the text is in the working file afterwards.
  void TypeThenSignal(int sig, bool help_open) {
    WriteBytes(dir / "KURZ.ROV", "lade 1\r\nende");
    Launch({"2", "KURZ"});
    Ready();
    ASSERT_TRUE(RowHas(4, Utf8("\xCD" "KURZ.ROV" "\xCD"))) << s.Describe();
    Type("merke 2");
    Press(Key::kEnter);
    Type("Grüße");
    if (help_open) {
      Press(Key::kF1);
      ASSERT_FALSE(RowHas(4, "KURZ.ROV")) << s.Describe();
    }
    ASSERT_FALSE(fs::exists(dir / "WORK.ROV"));
    s.Signal(sig);
    ASSERT_TRUE(s.WaitForExit()) << s.Describe();
    EXPECT_EQ(s.exit_signal(), sig) << s.Describe();
    EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "merke 2\r\nGr\x81\xE1" "elade 1\r\nende");
    EXPECT_EQ(ReadBytes(dir / "KURZ.ROV"), "lade 1\r\nende") << "the source is not written";
    EXPECT_FALSE(s.screen().alt_screen()) << "the terminal is given back";
    EXPECT_TRUE(s.screen().cursor_visible());
    const termios t = s.Modes();
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ICANON);
  }
};

TEST_P(HangupE2e, HangupWritesTheEditorsText) { TypeThenSignal(SIGHUP, false); }
TEST_P(HangupE2e, TermWritesTheEditorsText) { TypeThenSignal(SIGTERM, false); }
TEST_P(HangupE2e, HangupUnwindsTheHelpOverTheEditor) { TypeThenSignal(SIGHUP, true); }

TEST_P(HangupE2e, OnTheBarNothingIsWritten) {
  Launch({});
  Ready();
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("f");  // a pull-down open
  s.Signal(SIGHUP);
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  EXPECT_EQ(s.exit_signal(), SIGHUP);
  EXPECT_FALSE(fs::exists(dir / "WORK.ROV"));
  EXPECT_FALSE(s.screen().Contains("Exit to DOS")) << "no exit question";
}

INSTANTIATE_TEST_SUITE_P(Terminals, HangupE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
