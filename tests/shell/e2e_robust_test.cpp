// rova under a pseudo-terminal where things go wrong around it: problems at
// the start, a terminal that goes away.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
