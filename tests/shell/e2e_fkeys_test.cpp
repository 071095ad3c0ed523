// rova under a terminal type that numbers its function keys its own way:
// the keys reach the bar as the PC's keys they are on that type.
#include <string>

#include "tests/shell/e2e_session.h"

namespace {

class FunctionKeysE2e : public rova_e2e::RovaSession {};

// rxvt sends Ctrl+F9 as ESC [ 2 0 ^, which is 0 and 102 ("f"): File opens,
// as with xterm's ESC [ 2 0 ; 5 ~. Its Shift+F3 is ESC [ 2 5 ~ (its F13),
// 0 and 86 ("V"), which names no bar item: nothing runs, and Terminal
// above all not.
TEST_P(FunctionKeysE2e, RxvtsCtrlF9OpensFileAndItsShiftF3RunsNothing) {
  Launch({"2"});
  Ready();
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("\x1b[25~");
  EXPECT_TRUE(BarAlone()) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Bytes eingeben")) << s.Describe();
  Press("\x1b[20^");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(4, "Load"); })) << s.Describe();
  Press(e2e::Key::kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return BarAlone(); })) << s.Describe();
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, FunctionKeysE2e, ::testing::Values("rxvt-unicode"),
                         rova_e2e::TermName);

}  // namespace
