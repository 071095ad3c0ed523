// The terminal layer in a real terminal: a small program on it runs under a
// pseudo-terminal and is watched through a terminal emulator.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/platform/e2e_harness.h"
#include "tests/support/print.h"

namespace {

using e2e::Key;

e2e::LaunchOptions Demo(const std::string& term, int cols = 80, int rows = 25) {
  e2e::LaunchOptions o;
  o.program = TERM_DEMO_PATH;
  o.term = term;
  o.cols = cols;
  o.rows = rows;
  return o;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class DemoTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.Start(Demo(GetParam())));
    ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  }
  // Sends bytes and waits until the program has handled them and drawn.
  void Handle(std::string_view bytes) { ASSERT_TRUE(s.Handle(bytes)) << s.Describe(); }
  std::string Keys() { return Trimmed(s.RowText(25).substr(0, 79)); }
  bool sixteen() const { return std::string(GetParam()) != "screen"; }
  e2e::PtySession s;
};

INSTANTIATE_TEST_SUITE_P(Terms, DemoTest, testing::Values("xterm-256color", "tmux-256color", "screen"),
                         [](const auto& i) { return e2e::TermTestName(i.param); });

TEST_P(DemoTest, ShowsCp437InPcColours) {
  EXPECT_TRUE(s.screen().alt_screen());
  EXPECT_EQ(Trimmed(s.RowText(1)), "╔══ Größe: äöüÄÖÜß ☺☻♥ ░▒▓█ ⌂ ══╗");
  EXPECT_EQ(Trimmed(s.RowText(4)),
            " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?");
  EXPECT_EQ(Trimmed(s.RowText(7)), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0");
  EXPECT_EQ(s.Cell(80, 25).text, "#");
  const e2e::CellInfo title = s.Cell(1, 1);
  EXPECT_EQ(title.bg, 4);
  EXPECT_EQ(title.fg, sixteen() ? 15 : 7);
  EXPECT_EQ(title.bold, !sixteen());
  // PC colour order on the terminal: black blue green cyan red magenta brown grey.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) {
    const e2e::CellInfo c = s.Cell(1 + pc, 2);
    if (sixteen()) {
      EXPECT_EQ(c.fg, ansi[pc & 7] + (pc & 8)) << pc;
    } else {
      EXPECT_EQ(c.fg, ansi[pc & 7]) << pc;
      EXPECT_EQ(c.bold, pc >= 8) << pc;
    }
    EXPECT_EQ(c.bg, 0) << pc;
  }
  for (int b = 0; b < 8; ++b) EXPECT_EQ(s.Cell(17 + b, 2).bg, ansi[b]) << b;
  EXPECT_FALSE(s.Cell(25, 2).blink);
  EXPECT_EQ(s.Cell(25, 2).bg, 0);
  EXPECT_EQ(s.screen().cursor_col(), 10);
  EXPECT_EQ(s.screen().cursor_row(), 20);
  EXPECT_TRUE(s.screen().cursor_visible());
}

TEST_P(DemoTest, KeysRoundTrip) {
  struct K {
    std::string bytes;
    const char* shown;
  };
  const std::string t = GetParam();
  const K keys[] = {
      {e2e::KeySequence(t, Key::kUp), "Tasten: 0 72"},
      {e2e::KeySequence(t, Key::kDown), "Tasten: 0 80"},
      {e2e::KeySequence(t, Key::kLeft), "Tasten: 0 75"},
      {e2e::KeySequence(t, Key::kRight), "Tasten: 0 77"},
      {e2e::KeySequence(t, Key::kHome), "Tasten: 0 71"},
      {e2e::KeySequence(t, Key::kEnd), "Tasten: 0 79"},
      {e2e::KeySequence(t, Key::kPgDn), "Tasten: 0 81"},
      {e2e::KeySequence(t, Key::kDel), "Tasten: 0 83"},
      {e2e::KeySequence(t, Key::kCtrlLeft), "Tasten: 0 115"},
      {e2e::KeySequence(t, Key::kCtrlPgUp), "Tasten: 0 132"},
      {e2e::KeySequence(t, Key::kF1), "Tasten: 0 59"},
      {e2e::KeySequence(t, Key::kF12), "Tasten: 0 134"},
      {e2e::KeySequence(t, Key::kShiftTab), "Tasten: 0 15"},
      {e2e::KeySequence(t, Key::kBackspace), "Tasten: 8"},
      {"\r", "Tasten: 13"},
      {"\n", "Tasten: 10"},
      {"\x03", "Tasten: 3"},
      {"\x13", "Tasten: 19"},
      {"\x11", "Tasten: 17"},
      {"\x1a", "Tasten: 26"},
      {"\x1c", "Tasten: 28"},
      {"\x1b", "Tasten: 27"},
      {"\x1b" "b", "Tasten: 0 48"},
      {"ä", "Tasten: 132"},
      {"ß", "Tasten: 225"},
  };
  for (const K& k : keys) {
    Handle(k.bytes);
    EXPECT_EQ(Keys(), k.shown);
  }
  EXPECT_FALSE(s.exited());
}

TEST_P(DemoTest, ResizeTooSmallAndBack) {
  // A resize counts as handled input: the title moves on once it is drawn.
  auto resize = [&](int cols, int rows) {
    const unsigned mark = s.Mark();
    s.Resize(cols, rows);
    ASSERT_TRUE(s.Handled(mark)) << s.Describe();
  };
  resize(60, 20);
  EXPECT_TRUE(s.screen().Contains("Fenster zu klein: 80×25 nötig")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Größe"));
  resize(80, 25);
  EXPECT_TRUE(s.screen().Contains("Größe")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Fenster")) << s.Describe();
  EXPECT_EQ(s.Cell(80, 25).text, "#");
  resize(1, 1);
  resize(120, 40);
  EXPECT_EQ(Trimmed(s.RowText(1)), "╔══ Größe: äöüÄÖÜß ☺☻♥ ░▒▓█ ⌂ ══╗");
  EXPECT_EQ(s.Cell(80, 25).text, "#");
  EXPECT_EQ(s.Cell(81, 25).text, " ");
  Handle("z");
  EXPECT_EQ(Keys(), "Tasten: 122");
}

TEST_P(DemoTest, KeysTypedDuringADelayWait) {
  s.Send("d");
  ASSERT_TRUE(s.WaitForText("Tasten: 100")) << s.Describe();  // drawn as the delay begins
  s.Send("ab");
  ASSERT_TRUE(s.WaitForText("Wartend: 2")) << s.Describe();
}

TEST_P(DemoTest, CursorShapeAndBell) {
  Handle("h");
  EXPECT_FALSE(s.screen().cursor_visible());
  Handle("c");
  EXPECT_TRUE(s.screen().cursor_visible());
  if (sixteen()) {
    EXPECT_EQ(s.screen().cursor_shape(), e2e::CursorShape::kBlock);
  }
  Handle("u");
  if (sixteen()) {
    EXPECT_EQ(s.screen().cursor_shape(), e2e::CursorShape::kUnderline);
  }
  const int bells = s.screen().bells();
  Handle("b");
  EXPECT_EQ(s.screen().bells(), bells + 1);
}

TEST_P(DemoTest, BurstOfBadInputDrawsNoGarbage) {
  std::string before;
  for (int row = 1; row <= 23; ++row) before += s.RowText(row) + "\n";
  std::mt19937 rng(7);
  std::string burst;
  const std::string pieces[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[99~", "\xff", "\xc3",
                                "\x80", "ä", "q", "\x1b[<1;2;3M", "\x1b]0;x\x07"};
  while (burst.size() < 10000) {
    burst += pieces[rng() % std::size(pieces)];
    burst.push_back(static_cast<char>('f' + rng() % 8));  // no command letters
  }
  s.Send(burst);
  s.SendKey(Key::kF12);
  ASSERT_TRUE(s.WaitFor([&] {
    const std::string k = Keys();
    return k.size() >= 6 && k.substr(k.size() - 6) == " 0 134";
  })) << s.Describe();
  std::string after;
  for (int row = 1; row <= 23; ++row) after += s.RowText(row) + "\n";
  EXPECT_EQ(after, before);
  EXPECT_FALSE(s.exited());
}

// Every way out gives the terminal back: normal screen, visible cursor in
// the terminal's own default shape, line editing and echo, and what went to
// stderr meanwhile shown afterwards.
struct WayOut {
  const char* name;
  std::string keys;  // sent after 'e'
  int signal;        // sent instead when not 0
  int exit_code;     // expected; -1 when it ends abnormally
};
void PrintTo(const WayOut& w, std::ostream* os) { test_support::PrintName(w, os); }

class WaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, RestoreTheTerminal) {
  e2e::PtySession s;
  ASSERT_TRUE(s.Start(Demo("xterm-256color")));
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  s.Send("e");
  ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Fehlerausgabe")) << "stderr must not reach the full screen";
  EXPECT_EQ(s.screen().mouse_mode(), e2e::VtScreen::MouseMode::kMove);
  s.Send("u");  // an underline cursor
  ASSERT_TRUE(s.WaitForTitle(3)) << s.Describe();
  ASSERT_EQ(s.screen().cursor_shape(), e2e::CursorShape::kUnderline);
  if (GetParam().signal != 0)
    s.Signal(GetParam().signal);
  else
    s.Send(GetParam().keys);
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  if (GetParam().exit_code >= 0) {
    EXPECT_EQ(s.exit_code(), GetParam().exit_code) << s.Describe();
  } else {
    EXPECT_TRUE(s.exit_signal() != 0 || s.exit_code() != 0) << s.Describe();
  }
  if (GetParam().signal != 0 && GetParam().signal != SIGSEGV) {
    EXPECT_EQ(s.exit_signal(), GetParam().signal) << s.Describe();
  }
  EXPECT_FALSE(s.screen().alt_screen());
  EXPECT_TRUE(s.screen().cursor_visible());
  // The default shape (ESC [ 0 SP q), not the steady block that terminfo's
  // reset string asks for.
  EXPECT_EQ(s.LastCursorShapeRequest(), "0");
  EXPECT_EQ(s.screen().cursor_shape(), e2e::CursorShape::kBlock);
  EXPECT_TRUE(s.screen().cursor_blink());
  EXPECT_EQ(s.screen().mouse_mode(), e2e::VtScreen::MouseMode::kNone) << "mouse tracking off";
  const termios t = s.Modes();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_iflag & ICRNL);
  EXPECT_TRUE(s.screen().Contains("Fehlerausgabe")) << s.Describe();
}

INSTANTIATE_TEST_SUITE_P(All, WaysOut,
                         testing::Values(WayOut{"normal_end", "!", 0, 0},
                                         WayOut{"exit_call", "x", 0, 3},
                                         WayOut{"sigterm", "", SIGTERM, -1},
                                         WayOut{"sighup", "", SIGHUP, -1},
                                         WayOut{"sigint", "", SIGINT, -1},
                                         WayOut{"sigquit", "", SIGQUIT, -1},
                                         WayOut{"abort", "A", 0, -1},
                                         WayOut{"raised_segv", "S", 0, -1},
                                         WayOut{"null_pointer", "F", 0, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Demo, TinyTerminalNeitherCrashesNorHangs) {
  e2e::PtySession s;
  ASSERT_TRUE(s.Start(Demo("xterm-256color", 1, 1)));
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  s.Send("\x1b[A\xff" "q");
  ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();
  // Keys typed while the window is too small are dropped, the end key too;
  // once the window is large enough, it ends the program.
  s.Send("!");
  ASSERT_TRUE(s.WaitForTitle(3)) << s.Describe();
  EXPECT_FALSE(s.exited());
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForTitle(4)) << s.Describe();
  s.Send("!");
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  EXPECT_EQ(s.exit_code(), 0);
}

TEST(Demo, UnknownTerminalTypeIsAPlainError) {
  e2e::PtySession s;
  ASSERT_TRUE(s.Start(Demo("no-such-terminal")));
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  EXPECT_EQ(s.exit_code(), 2);
  EXPECT_TRUE(s.screen().Contains("Unbekannter Terminaltyp: no-such-terminal")) << s.Describe();
}

TEST(Demo, NoColorMeansMonochrome) {
  e2e::PtySession s;
  e2e::LaunchOptions o = Demo("xterm-256color");
  o.env.push_back("NO_COLOR=1");
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  EXPECT_EQ(Trimmed(s.RowText(23)), "Farben: 0");
  EXPECT_TRUE(s.Cell(1, 1).reverse);
  EXPECT_EQ(s.Cell(1, 1).fg, -1);
}

}  // namespace

namespace {

TEST(Demo, NonUtf8LocaleStillDrawsAndReadsUmlauts) {
  e2e::PtySession s;
  e2e::LaunchOptions o = Demo("xterm-256color");
  o.env = {"LANG=C", "LC_ALL=C"};
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  EXPECT_EQ(Trimmed(s.RowText(1)), "╔══ Größe: äöüÄÖÜß ☺☻♥ ░▒▓█ ⌂ ══╗");
  s.Send("ü");
  ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();
  EXPECT_EQ(Trimmed(s.RowText(25).substr(0, 79)), "Tasten: 129");
}

}  // namespace
