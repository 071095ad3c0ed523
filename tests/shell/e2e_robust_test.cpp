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

TEST_P(RobustE2e, StartupProblemsStandInABoxBeforeTheEditor) {
  fs::remove(dir / "ROVA.TAB");
  Launch({"2", "DEMO"});
  StartupBox();
  EXPECT_TRUE(s.screen().Contains("Beim Start:")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Schnittstelle COM2 nicht vorhanden.")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains(Utf8("Ger\x84t: ") + (dir / "no-such-port").string()))
      << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Tabelle nicht gefunden: ROVA.TAB")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Weiter mit einer Taste")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Lauflicht")) << "the editor waits for the box";
  Press(Key::kEnter);
  EXPECT_FALSE(s.screen().Contains("Beim Start:")) << s.Describe();
  EXPECT_TRUE(RowHas(4, Utf8("\xCD" "DEMO.ROV" "\xCD"))) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Lauflicht")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, RobustE2e,
                         ::testing::Values("xterm-256color", "tmux-256color"), TermName);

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

INSTANTIATE_TEST_SUITE_P(Terminals, HangupE2e,
                         ::testing::Values("xterm-256color", "tmux-256color"), TermName);

}  // namespace
