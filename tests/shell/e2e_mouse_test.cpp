// The mouse in rova as a user meets it: the terminal emulator reports pointer
// and buttons in the protocol rova asked for, and they act as keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;
using Mode = e2e::VtScreen::MouseMode;

constexpr int kLeft = 1, kRight = 3, kWheelDown = 5;

class MouseE2e : public RovaSession {
 protected:
  // A click: press and release.
  void Click(int button) {
    const unsigned mark = Mark();
    s.MouseButton(button, true);
    s.MouseButton(button, false);
    Settled(mark);
  }
  // Moves the pointer from one cell to another; only the second report
  // makes motion, which makes keys.
  void Move(int from_col, int from_row, int to_col, int to_row) {
    const unsigned mark = Mark();
    s.MouseMove(from_col, from_row);
    s.MouseMove(to_col, to_row);
    Settled(mark);
  }
};

TEST_P(MouseE2e, PointerAndButtonsWorkTheMenus) {
  Launch({});
  Ready();
  EXPECT_EQ(s.screen().mouse_mode(), Mode::kMove) << "any-motion tracking";
  // Eight cells to the right are more than one step: the highlight moves on.
  Move(5, 2, 13, 2);
  ExpectColours(17, 2, 0x70);
  ExpectColours(6, 2, 0x17);
  Move(13, 2, 5, 2);
  ExpectColours(6, 2, 0x70);
  // The left button is Enter: File opens; the right button is Esc.
  Click(kLeft);
  ASSERT_TRUE(WaitRowHas(4, "Load")) << s.Describe();
  // Four rows down: one item.
  Move(5, 4, 5, 8);
  ExpectColours(3, 5, 0x70);
  Click(kRight);
  ASSERT_TRUE(WaitGone("Load")) << s.Describe();
  EXPECT_TRUE(BarAlone()) << s.Describe();
  Quit();
  EXPECT_EQ(s.screen().mouse_mode(), Mode::kNone) << "tracking off after the end";
}

// Over Run and Terminal a pointer moved down or the wheel would start the
// transfer: there they make no key and their motion is dropped. Sideways
// motion and the buttons work as everywhere.
TEST_P(MouseE2e, MotionDownOverRunOrTerminalStartsNothing) {
  Launch({});
  Ready();
  for (int i = 0; i < 3; ++i) Press(Key::kRight);
  ExpectColours(40, 2, 0x70);  // Run
  // Nothing may reach the program: after a while of waiting, no key has been
  // handled (each handled key ends in a new title).
  const auto nothing_handled = [&](const char* what) {
    const unsigned mark = Mark();
    for (int i = 0; i < 10; ++i) s.Pump(30);
    EXPECT_EQ(s.title_count(), mark) << what << "\n" << s.Describe();
  };
  s.MouseMove(39, 2);
  s.MouseMove(39, 10);  // 8 rows: two steps down
  nothing_handled("motion down over Run");
  EXPECT_TRUE(BarAlone()) << s.Describe();
  s.MouseButton(kWheelDown, true);
  nothing_handled("the wheel over Run");
  Press(Key::kRight);
  ExpectColours(49, 2, 0x70);  // Terminal
  s.MouseMove(39, 18);
  nothing_handled("motion down over Terminal");
  s.MouseButton(kWheelDown, true);
  nothing_handled("the wheel over Terminal");
  EXPECT_TRUE(BarAlone()) << s.Describe();
  // On Compile the motion summed over Terminal is gone: two rows are less
  // than a step; four more open the Compile menu as before.
  Press(Key::kLeft);
  Press(Key::kLeft);
  ExpectColours(28, 2, 0x70);
  s.MouseMove(39, 20);
  nothing_handled("two rows over Compile");
  Move(39, 20, 39, 24);
  ASSERT_TRUE(WaitRowHas(4, "Compile")) << s.Describe();
  Click(kRight);
  ASSERT_TRUE(s.WaitFor([&] { return BarAlone(); })) << s.Describe();
  Quit();
}

TEST_P(MouseE2e, MotionAndTheWheelMoveTheEditorsCursor) {
  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(RowHas(4, "DEMO.ROV")) << s.Describe();
  ASSERT_NE(s.RowText(kStatusRow).find("Zeile 1    Spalte 1  "), std::string::npos) << s.Describe();
  // In the editor one cell of pointer motion is one cursor key.
  Move(40, 12, 41, 12);
  EXPECT_NE(s.RowText(kStatusRow).find("Zeile 1    Spalte 2  "), std::string::npos) << s.Describe();
  // Two cells at once are six units: three steps across; twelve units down
  // are two steps (the rest of a step is dropped).
  Move(41, 12, 43, 14);
  EXPECT_NE(s.RowText(kStatusRow).find("Zeile 3    Spalte 5  "), std::string::npos) << s.Describe();
  // A wheel notch: three lines.
  {
    const unsigned mark = Mark();
    s.MouseButton(kWheelDown, true);
    Settled(mark);
  }
  EXPECT_NE(s.RowText(kStatusRow).find("Zeile 6    Spalte 5  "), std::string::npos) << s.Describe();
  // The right button is Esc: it leaves the editor, and the steps are the
  // menus' again.
  Click(kRight);
  ASSERT_TRUE(s.WaitFor([&] { return BarAlone(); })) << s.Describe();
  // Four cells from where the pointer was are less than a step there: only
  // the Right key moves the highlight, from Edit to Compile.
  const unsigned mark = Mark();
  s.MouseMove(47, 14);
  s.SendKey(Key::kRight);
  Settled(mark);
  ExpectColours(28, 2, 0x70);
  ExpectColours(17, 2, 0x17);
  Quit();
  EXPECT_EQ(s.screen().mouse_mode(), Mode::kNone);
}

TEST_P(MouseE2e, SwitchedOffTheMouseStaysTheTerminals) {
  Launch({}, "", {"ROVA_NO_MOUSE=1"});
  Ready();
  EXPECT_EQ(s.screen().mouse_mode(), Mode::kNone);
  // A report that reaches rova all the same types nothing and moves nothing.
  Press("\033[<35;5;2M\033[<35;30;2M\033[M !!\033[M#!!" "\x04");
  ExpectColours(17, 2, 0x70);  // only Ctrl+D moved: to Edit
  ExpectColours(28, 2, 0x17);
  Quit();
}

// Keys typed while the window is too small would act unseen: they are dropped.
TEST_P(MouseE2e, KeysTypedWhileTheWindowIsTooSmallAreDropped) {
  Launch({"2", "DEMO"});
  Ready();
  unsigned mark = Mark();
  s.Resize(40, 10);
  Settled(mark);
  ASSERT_TRUE(s.WaitForText("Fenster zu klein")) << s.Describe();
  mark = Mark();
  s.Send("xyz");
  s.SendKey(Key::kEsc);
  Settled(mark);
  mark = Mark();
  s.Resize(80, 25);
  Settled(mark);
  ASSERT_TRUE(WaitRowHas(4, "DEMO.ROV")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("xyz")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return BarAlone(); })) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), ReadBytes(dir / "DEMO.ROV"));
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
