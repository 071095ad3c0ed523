#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/wait.h"
#include "terminal/charset.h"
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"
#include "tests/platform/e2e_harness.h"
#include "tests/terminal/pty_pair.h"

namespace {

using terminal::CellLook;
using terminal::ColourMode;
using terminal::CursorLook;
using terminal::Terminal;
using terminal::TerminalOptions;
using platform::Woke;
using namespace platform::literals;

// A Terminal on a pseudo-terminal of this process; what it writes is read
// back from the other side into a terminal emulator. It is read as the
// program reads it: through a waiter over it and the keyboard's PC form.
class PtyTerminal : public terminal_test::PtyPair {
 public:
  explicit PtyTerminal(const std::string& term, int cols = 80, int rows = 25,
                       TerminalOptions options = {})
      : PtyPair(cols, rows) {
    if (master < 0) return;
    vt.on_output = [this](std::string_view s) { Write(s); };
    options.in_fd = slave;
    options.out_fd = slave;
    options.term = term;
    terminal = Terminal::Open(screen, options, &error);
    if (terminal) {
      waiter = std::make_unique<platform::Waiter>(*terminal, clock, terminal.get());
      waiter->Watch(*terminal);
      waiter->WatchWakeUp(terminal->WakeFd());
      keys = std::make_unique<platform::Keyboard>(*waiter);
    }
    Drain();
  }
  ~PtyTerminal() {
    keys.reset();
    waiter.reset();
    terminal.reset();
  }
  // Present with the other side read meanwhile: a frame larger than the
  // pseudo-terminal's buffer would block until it is.
  std::string PresentLarge() {
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char buf[65536];
      for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          got.append(buf, static_cast<std::size_t>(n));
        } else if (done) {
          break;
        } else {
          usleep(200);
        }
      }
    });
    terminal->Present();
    done = true;
    reader.join();
    vt.Feed(got);
    return got;
  }
  void Write(std::string_view s) {
    while (!s.empty()) {
      const ssize_t n = write(master, s.data(), s.size());
      if (n > 0) {
        s.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        return;  // a test that floods reads in between (see Flood)
      }
    }
  }
  // The keys for these bytes, read as the program would read them.
  std::vector<int> KeysFor(std::string_view bytes) {
    Write(bytes);
    std::vector<int> got;
    if (!WaitForKey(2000)) return got;
    do got.push_back(ReadKey());
    while (KeyPressed());
    Drain();
    return got;
  }
  bool WaitForKey(int timeout_ms) { return waiter->WaitForKey(timeout_ms); }
  platform::Woke WaitForKeyOrLine(int line_fd, int timeout_ms) {
    return waiter->WaitForKeyOrLine(line_fd, timeout_ms);
  }
  // A pause of the clock: what the real clock hands to the waiter.
  void Idle(int timeout_ms) { waiter->Idle(timeout_ms); }
  bool KeyPressed() { return keys->KeyPressed(); }
  std::uint8_t ReadKey() { return keys->ReadKey(); }
  platform::KeyEvent ReadKeyEvent() { return keys->ReadKeyEvent(); }
  void Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
    vt.Resize(cols, rows);
    raise(SIGWINCH);  // the pty is not our controlling terminal: tell the terminal ourselves
  }

  platform::Screen screen;
  platform::RealClock clock;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<platform::Waiter> waiter;
  std::unique_ptr<platform::Keyboard> keys;
  std::string error;
};

class TerminalTypes : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Terms, TerminalTypes,
                         testing::Values("xterm-256color", "tmux-256color", "screen"),
                         [](const auto& i) { return e2e::TermTestName(i.param); });

// The keys of the terminal type reach the program through the terminal, the
// key table bound at the first input. (Every key of every type, and the
// times: the input decoder's tables.)
TEST_P(TerminalTypes, KeysOfTheTerminalTypeArriveAsPcKeys) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  using e2e::Key;
  struct KeyCase {
    Key key;
    std::vector<int> expected;
  };
  const KeyCase cases[] = {
      {Key::kUp, {0, 72}},       {Key::kHome, {0, 71}}, {Key::kCtrlLeft, {0, 115}}, {Key::kF1, {0, 59}},
      {Key::kF12, {0, 134}},     {Key::kBackspace, {8}}, {Key::kEnter, {13}},        {Key::kEsc, {27}},
  };
  for (const KeyCase& c : cases) {
    const std::string seq = e2e::KeySequence(GetParam(), c.key);
    EXPECT_EQ(p.KeysFor(seq), c.expected) << "key " << static_cast<int>(c.key);
  }
  EXPECT_EQ(p.KeysFor("\033b"), (std::vector<int>{0, 48}));
  EXPECT_EQ(p.KeysFor("\033\033"), (std::vector<int>{27, 27}));
  EXPECT_EQ(p.KeysFor("äöüÄÖÜßé"), (std::vector<int>{0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1, 0x82}));
}

// A key's sequence is one key also when its rest lags within the escape
// delay; after the delay the Esc is a key of its own.
TEST_P(TerminalTypes, AKeyWhoseRestLagsIsOneKeyAndALateRestIsNot) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  auto lagging = [&](const std::string& first, const std::string& rest_bytes, int lag_us) {
    p.Write(first);
    std::thread rest([&] {
      usleep(static_cast<useconds_t>(lag_us));
      p.Write(rest_bytes);
    });
    std::vector<int> keys;
    if (p.WaitForKey(2000)) {
      do keys.push_back(p.ReadKey());
      while (p.WaitForKey(lag_us / 1000 + 100));
    }
    rest.join();
    return keys;
  };
  const std::string up = e2e::KeySequence(GetParam(), e2e::Key::kUp);
  ASSERT_GE(up.size(), 2u);
  EXPECT_EQ(lagging(up.substr(0, up.size() - 1), up.substr(up.size() - 1), 5000),
            (std::vector<int>{0, 72}));
  EXPECT_EQ(lagging("\033", "x", 200000), (std::vector<int>{27, 'x'}));
  // An Esc before a key's sequence is Alt with that key.
  EXPECT_EQ(p.KeysFor("\033" + up), (std::vector<int>{0, 152}));
}

TEST_P(TerminalTypes, ControlKeysAreOrdinaryKeys) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+\, Ctrl+J, Ctrl+V, Ctrl+O.
  EXPECT_EQ(p.KeysFor("\x03\x13\x11\x1a\x1c\n\x16\x0f"),
            (std::vector<int>{3, 19, 17, 26, 28, 10, 22, 15}));
}

TEST_P(TerminalTypes, BadInputTypesNothingAndDrawsNothing) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.screen.at(1, 1) = {'A', 0x07};
  p.terminal->Present();
  p.Drain();
  const std::string before = p.vt.Text();
  // Bytes that are not UTF-8, a stray sequence, a cut-off sequence.
  std::vector<int> keys = p.KeysFor("\xff\xfe\x80" "a\033[99~b\xc3" "c\033[1;");
  p.Write("d");
  while (p.WaitForKey(200)) keys.push_back(p.ReadKey());
  std::vector<int> letters;
  for (int k : keys)
    if (k >= 'a' && k <= 'd') letters.push_back(k);
  EXPECT_EQ(letters, (std::vector<int>{'a', 'b', 'c', 'd'}));
  p.terminal->Present();
  p.Drain();
  EXPECT_EQ(p.vt.Text(), before);
}

TEST_P(TerminalTypes, ABurstOfTenThousandKeysArrivesComplete) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  std::string burst;
  for (int i = 0; i < 10000; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  std::size_t sent = 0, got = 0;
  bool in_order = true;
  while (got < burst.size()) {
    if (sent < burst.size()) {
      const ssize_t n = write(p.master, burst.data() + sent, burst.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if (!p.WaitForKey(2000)) break;
    while (p.terminal->KeyPressed()) {
      const int k = p.ReadKey();
      in_order = in_order && k == 'a' + static_cast<int>(got % 26);
      ++got;
    }
  }
  EXPECT_EQ(got, burst.size());
  EXPECT_TRUE(in_order);
}

// The terminal writes only what changed: an unchanged frame and a look for
// a key write nothing. (What the frames are made of: the frame writer's tests.)
TEST_P(TerminalTypes, AnUnchangedScreenWritesNothing) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  EXPECT_GT(p.Drain().size(), 0u);
  p.terminal->Present();
  EXPECT_EQ(p.Drain().size(), 0u) << "unchanged frame";
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_EQ(p.Drain().size(), 0u) << "a poll draws nothing new";
  p.screen.at(40, 12) = {'Q', 0x07};
  ++p.screen.bells;
  p.terminal->Present();
  p.terminal->Present();
  p.Drain();
  EXPECT_EQ(p.vt.Cell(40, 12).text, "Q");
  EXPECT_EQ(p.vt.bells(), 1);
}

// A frame of every cell, more than the pseudo-terminal holds at once, reaches
// the terminal whole.
TEST_P(TerminalTypes, AFrameLargerThanThePtyBufferArrivesWhole) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  for (std::size_t i = 0; i < p.screen.cells.size(); ++i)
    p.screen.cells[i] = {static_cast<std::uint8_t>(33 + i % 200), static_cast<std::uint8_t>(i * 7 % 128)};
  EXPECT_GT(p.PresentLarge().size(), 4096u);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      std::string glyph;
      platform::AppendUtf8(glyph, terminal::LookOf(p.screen.at(col, row), p.terminal->colour_mode()).glyph);
      ASSERT_EQ(p.vt.Cell(col, row).text, glyph) << col << "," << row;
    }
}

TEST_P(TerminalTypes, TooSmallShowsAMessageAndTheScreenComesBack) {
  PtyTerminal p(GetParam(), 40, 10);
  ASSERT_TRUE(p.terminal) << p.error;
  p.screen.at(1, 1) = {0x8E, 0x07};
  p.terminal->Present();
  p.Drain();
  EXPECT_TRUE(p.terminal->too_small());
  EXPECT_TRUE(p.vt.Contains("Fenster zu klein: 80×25 nötig")) << p.vt.Text();
  p.Resize(80, 25);
  EXPECT_FALSE(p.WaitForKey(50));  // takes the resize
  p.Drain();
  EXPECT_FALSE(p.terminal->too_small());
  EXPECT_EQ(p.vt.Cell(1, 1).text, "Ä");
  EXPECT_FALSE(p.vt.Contains("Fenster")) << p.vt.Text();
  p.Resize(1, 1);
  EXPECT_FALSE(p.WaitForKey(50));
  p.Drain();
  EXPECT_TRUE(p.terminal->too_small());
  p.Resize(100, 30);  // larger than needed: drawn at the top left
  EXPECT_FALSE(p.WaitForKey(50));
  p.Drain();
  EXPECT_EQ(p.vt.Cell(1, 1).text, "Ä");
}

// Keys typed while the message stands would act unseen: they are dropped.
// Keys that were waiting before the window became too small wait until it is
// large enough again.
TEST_P(TerminalTypes, TooSmallDeliversNoKeys) {
  PtyTerminal p(GetParam(), 40, 10);
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  p.Drain();
  ASSERT_TRUE(p.terminal->too_small());
  p.Write("ab\033[A");
  EXPECT_FALSE(p.WaitForKey(200));
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_EQ(p.terminal->pending(), 0u);
  EXPECT_FALSE(p.terminal->TakesKeys()) << "nor from the mouse";
  p.Resize(80, 25);
  EXPECT_FALSE(p.WaitForKey(50));
  EXPECT_FALSE(p.terminal->too_small());
  EXPECT_TRUE(p.terminal->TakesKeys());
  EXPECT_EQ(p.KeysFor("c"), (std::vector<int>{'c'}));

  p.Write("xy");
  p.Idle(100);  // queued while the window is large enough
  ASSERT_EQ(p.terminal->pending(), 2u);
  p.Resize(40, 10);
  p.Idle(50);  // takes the resize
  EXPECT_FALSE(p.WaitForKey(100));
  EXPECT_TRUE(p.terminal->too_small());
  EXPECT_EQ(p.terminal->pending(), 2u);
  p.Resize(80, 25);
  ASSERT_TRUE(p.WaitForKey(2000));
  EXPECT_EQ(p.ReadKey(), 'x');
  EXPECT_EQ(p.ReadKey(), 'y');
}

TerminalOptions WithMouse() {
  TerminalOptions o;
  o.mouse = true;
  return o;
}

TEST_P(TerminalTypes, MouseTrackingIsOnWhileOpenAndOffAfterwards) {
  PtyTerminal p(GetParam(), 80, 25, WithMouse());
  ASSERT_TRUE(p.terminal) << p.error;
  p.Drain();
  EXPECT_TRUE(p.terminal->MousePresent());
  EXPECT_EQ(p.vt.mouse_mode(), e2e::VtScreen::MouseMode::kMove);
  p.terminal->Close();
  p.Drain();
  EXPECT_EQ(p.vt.mouse_mode(), e2e::VtScreen::MouseMode::kNone);
}

// Bracketed paste is on while the terminal is open, with or without the
// mouse, and off afterwards; a paste comes as pasted characters.
TEST_P(TerminalTypes, BracketedPasteIsOnWhileOpenAndOffAfterwards) {
  for (bool mouse : {true, false}) {
    SCOPED_TRACE(mouse ? "with the mouse" : "without the mouse");
    PtyTerminal p(GetParam(), 80, 25, mouse ? WithMouse() : TerminalOptions{});
    ASSERT_TRUE(p.terminal) << p.error;
    p.Drain();
    EXPECT_TRUE(p.vt.bracketed_paste());
    // Keys typed right after the paste, in the same write, are keys again.
    const std::string up = e2e::KeySequence(GetParam(), e2e::Key::kUp);
    p.Write("\033[200~a\r\033[A\033[201~b" + up + "c");
    ASSERT_TRUE(p.WaitForKey(2000));
    p.Idle(50);
    EXPECT_TRUE(p.terminal->PastedKeyWaiting());
    for (char ch : std::string("a\r\033[A"))
      EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char(static_cast<std::uint8_t>(ch), true));
    EXPECT_FALSE(p.terminal->PastedKeyWaiting());
    EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char('b'));
    EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Extended(platform::scan::kUp));
    EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char('c'));
    p.terminal->Close();
    p.Drain();
    EXPECT_FALSE(p.vt.bracketed_paste());
  }
}

// A paste whose end mark does not come within half a second is taken as
// ended: what is typed later is keys, not text.
TEST(Terminal, APasteCutOffEndsAfterItsWait) {
  PtyTerminal p("xterm-256color");
  ASSERT_TRUE(p.terminal) << p.error;
  p.Write("\033[200~ab");
  ASSERT_TRUE(p.WaitForKey(2000));
  EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char('a', true));
  EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char('b', true));
  p.Write("\x19");
  ASSERT_TRUE(p.WaitForKey(2000));
  EXPECT_EQ(p.ReadKeyEvent(), platform::KeyEvent::Char(0x19));
}

TEST(Terminal, NoBracketedPasteWhereTheTypeHasNone) {
  PtyTerminal p("vt100");
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.Drain().find("\033[?2004"), std::string::npos);
  p.terminal->Close();
  EXPECT_EQ(p.Drain().find("\033[?2004"), std::string::npos);
}

TEST(Terminal, NoMouseWhenSwitchedOffOrTheTypeHasNone) {
  PtyTerminal off("xterm-256color");
  ASSERT_TRUE(off.terminal) << off.error;
  off.Drain();
  EXPECT_FALSE(off.terminal->MousePresent());
  EXPECT_EQ(off.vt.mouse_mode(), e2e::VtScreen::MouseMode::kNone);
  PtyTerminal vt100("vt100", 80, 25, WithMouse());
  ASSERT_TRUE(vt100.terminal) << vt100.error;
  vt100.Drain();
  EXPECT_FALSE(vt100.terminal->MousePresent());
  EXPECT_EQ(vt100.vt.mouse_mode(), e2e::VtScreen::MouseMode::kNone);
}

// The emulator reports pointer and buttons in the protocol asked for; the
// terminal counts them like a mouse driver, and no report types a key.
TEST_P(TerminalTypes, MouseReportsAreCountedAndTypeNothing) {
  PtyTerminal p(GetParam(), 80, 25, WithMouse());
  ASSERT_TRUE(p.terminal) << p.error;
  p.Drain();
  p.vt.MouseMove(10, 5);
  p.vt.MouseMove(14, 7);
  p.vt.MouseButton(1, true);
  p.vt.MouseButton(1, false);
  p.vt.MouseButton(3, true);
  p.vt.MouseButton(3, false);
  p.vt.MouseButton(3, true);
  p.vt.MouseButton(5, true);
  EXPECT_EQ(p.KeysFor("a"), (std::vector<int>{'a'}));
  const platform::MouseMotion m = p.terminal->ReadMouseMotion();
  EXPECT_EQ(m.dx, 4 * platform::kUnitsPerColumn);
  EXPECT_EQ(m.dy, 2 * platform::kUnitsPerRow);
  EXPECT_EQ(p.terminal->ButtonPresses(0), 1);
  EXPECT_EQ(p.terminal->ButtonReleases(0), 1);
  EXPECT_EQ(p.terminal->ButtonPresses(1), 2);
  EXPECT_EQ(p.terminal->ButtonReleases(1), 1);
  EXPECT_EQ(p.terminal->WheelNotches(), 1);
  EXPECT_EQ(p.terminal->ButtonPresses(0), 0) << "a look clears the count";
  EXPECT_EQ(p.terminal->ReadMouseMotion().dx, 0);
}

// Reports in both protocols, whatever the type's own idea of a mouse key is,
// are taken whole: a terminal left in mouse mode types no "C+*".
TEST_P(TerminalTypes, X10AndSgrReportsTypeNoStrayCharacters) {
  PtyTerminal p(GetParam(), 80, 25, WithMouse());
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.KeysFor("\033[MC+*\033[MC,*b"), (std::vector<int>{'b'}));
  EXPECT_EQ(p.terminal->ReadMouseMotion().dx, platform::kUnitsPerColumn);
  EXPECT_EQ(p.KeysFor("\033[<35;5;5M\033[<35;5;7Mc"), (std::vector<int>{'c'}));
  EXPECT_EQ(p.terminal->ReadMouseMotion().dy, (7 - 10) * platform::kUnitsPerRow);
  EXPECT_EQ(p.KeysFor("\033[<0;5;7M\033[<0;5;7m" "d"), (std::vector<int>{'d'}));
  EXPECT_EQ(p.terminal->ButtonPresses(0), 1);
  // Without tracking, a stray report is dropped all the same.
  PtyTerminal q(GetParam());
  ASSERT_TRUE(q.terminal) << q.error;
  EXPECT_EQ(q.KeysFor("\033[MC+*\033[<35;5;5Me"), (std::vector<int>{'e'}));
}

TEST_P(TerminalTypes, AReportSplitAcrossReadsIsTakenWhole) {
  PtyTerminal p(GetParam(), 80, 25, WithMouse());
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.KeysFor("\033[<35;5;5Ma"), (std::vector<int>{'a'}));
  // The rest lags a little behind the first part.
  p.Write("\033[<35;8;");
  std::thread rest([&] {
    usleep(5000);
    p.Write("5Mb");
  });
  ASSERT_TRUE(p.WaitForKey(2000));
  rest.join();
  EXPECT_EQ(p.ReadKey(), 'b');
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_EQ(p.terminal->ReadMouseMotion().dx, 3 * platform::kUnitsPerColumn);
  // A rest that comes too late is dropped all the same.
  p.Write("\033[<35;9;");
  EXPECT_FALSE(p.WaitForKey(0));
  EXPECT_EQ(p.KeysFor("5Mc"), (std::vector<int>{'c'}));
}

// Mouse input is news for the mouse emulation's tick until its motion is
// read; it is no key of its own and does not end a wait for one.
TEST_P(TerminalTypes, MouseInputIsNewsUntilTheMotionIsRead) {
  PtyTerminal p(GetParam(), 80, 25, WithMouse());
  ASSERT_TRUE(p.terminal) << p.error;
  ASSERT_TRUE(p.terminal->MousePresent());
  p.Idle(150);
  EXPECT_FALSE(p.terminal->MouseInputWaiting()) << "nothing came";
  p.Drain();
  p.vt.MouseMove(3, 3);
  p.vt.MouseMove(5, 3);
  for (int i = 0; i < 40 && !p.terminal->MouseInputWaiting(); ++i) p.Idle(50);
  EXPECT_TRUE(p.terminal->MouseInputWaiting());
  EXPECT_FALSE(p.WaitForKey(100));
  EXPECT_TRUE(p.terminal->MouseInputWaiting()) << "until the motion is read";
  EXPECT_EQ(p.terminal->ReadMouseMotion().dx, 2 * platform::kUnitsPerColumn);
  EXPECT_FALSE(p.terminal->MouseInputWaiting());
}

TEST_P(TerminalTypes, TitleCountAfterEachHandledInput) {
  TerminalOptions o;
  o.title_counter = true;
  PtyTerminal p(GetParam(), 80, 25, o);
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_FALSE(p.WaitForKey(0));
  p.Drain();
  EXPECT_EQ(p.vt.title_count(), 1u);
  EXPECT_FALSE(p.WaitForKey(0));
  p.Drain();
  EXPECT_EQ(p.vt.title_count(), 1u) << "no input handled since";
  p.Write("a");
  ASSERT_TRUE(p.WaitForKey(2000));
  EXPECT_EQ(p.ReadKey(), 'a');
  // Looks for a key while drawing (the editor's type-ahead) are no wait: a
  // test waiting on the title would see a half-drawn screen.
  p.screen.at(5, 5) = {'N', 0x07};
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_FALSE(p.terminal->KeyPressed());
  p.Drain();
  EXPECT_EQ(p.vt.title_count(), 1u) << "looks for a key are no wait";
  EXPECT_FALSE(p.WaitForKey(0));
  p.Drain();
  EXPECT_EQ(p.vt.title_count(), 2u);
}

// A key read whole is one event; read in the PC's form an extended key gives
// 0 and, waiting at once, its scan code; a whole read after that form's 0
// gives the rest of that key, not the next one.
TEST_P(TerminalTypes, KeysReadWholeOrInThePcsForm) {
  using platform::KeyEvent;
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.Write("a\033[A\033[Bb\033OP");
  ASSERT_TRUE(p.WaitForKey(2000));
  p.Idle(50);
  EXPECT_EQ(p.ReadKeyEvent(), KeyEvent::Char('a'));
  EXPECT_EQ(p.ReadKeyEvent(), KeyEvent::Extended(platform::scan::kUp));
  EXPECT_EQ(p.ReadKey(), 0);
  EXPECT_EQ(p.terminal->pending(), 2u) << "the scan code is no key of its own";
  EXPECT_TRUE(p.KeyPressed());
  EXPECT_EQ(p.ReadKey(), platform::scan::kDown);
  EXPECT_EQ(p.ReadKey(), 'b');
  EXPECT_EQ(p.ReadKey(), 0);
  EXPECT_EQ(p.ReadKeyEvent(), KeyEvent::Extended(platform::scan::kF1));
  EXPECT_FALSE(p.terminal->KeyPressed());
}

// Work that runs without waiting (a replace, a listing, a transfer) is shown
// at the frame rate; a wait for a key always shows the screen first.
TEST_P(TerminalTypes, DrawsAtTheFrameRateWhileWorkingAndAlwaysBeforeAWait) {
  platform::VirtualClock clock;
  TerminalOptions o;
  o.clock = &clock;
  PtyTerminal p(GetParam(), 80, 25, o);
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  p.Drain();
  // A second of work looking for a key at every millisecond, the screen
  // changing at every step.
  int frames = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    p.screen.at(1 + ms % 80, 2) = {static_cast<std::uint8_t>('A' + ms % 26), 0x07};
    clock.AdvanceUs(1000);
    EXPECT_FALSE(p.terminal->KeyPressed());
    if (!p.Drain().empty()) ++frames;
  }
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 31);

  struct Step {
    const char* what;
    std::uint64_t after_us;  // since the last frame
    std::function<void()> act;
    bool drawn;
  };
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  ASSERT_EQ(write(line[1], "x", 1), 1);  // the line has a byte waiting throughout
  const Step steps[] = {
      {"a look before the frame is due", 20000, [&] { p.terminal->KeyPressed(); }, false},
      {"a look when it is due", 33000, [&] { p.terminal->KeyPressed(); }, true},
      {"a pause before the frame is due", 1000, [&] { p.Idle(0); }, false},
      {"a pause when it is due", 40000, [&] { p.Idle(0); }, true},
      {"a busy line before the frame is due", 5000,
       [&] { p.WaitForKeyOrLine(line[0], 1000); }, false},
      {"a busy line when it is due", 33000, [&] { p.WaitForKeyOrLine(line[0], 1000); },
       true},
      {"a wait for a key", 1000, [&] { p.WaitForKey(0); }, true},
      {"a wait for a key or the quiet line", 1000, [&] { p.WaitForKeyOrLine(-1, 0); },
       true},
  };
  char ch = 'a';
  for (const Step& step : steps) {
    p.terminal->Present();
    p.Drain();
    p.screen.at(40, 12) = {static_cast<std::uint8_t>(ch), 0x07};
    clock.AdvanceUs(step.after_us);
    step.act();
    p.Drain();
    EXPECT_EQ(p.vt.Cell(40, 12).text == std::string(1, ch), step.drawn) << step.what;
    ++ch;
  }
  close(line[0]);
  close(line[1]);
}

TEST_P(TerminalTypes, IdleQueuesTypedKeys) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.Write("xy\033[A");
  p.Idle(100);
  EXPECT_EQ(p.terminal->pending(), 3u);
  EXPECT_EQ(p.ReadKey(), 'x');
}

TEST_P(TerminalTypes, ClosedInputEndsTheWaiting) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  close(p.master);
  p.master = -1;
  EXPECT_EQ(p.ReadKey(), 27);
  EXPECT_TRUE(p.terminal->input_closed());
  EXPECT_FALSE(p.terminal->KeyPressed());
}

TEST_P(TerminalTypes, ClosedInputWithUnwindingAnswersEscToEveryWait) {
  TerminalOptions o;
  o.unwind_on_end = true;
  PtyTerminal p(GetParam(), 80, 25, o);
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_FALSE(p.terminal->ending());
  EXPECT_EQ(p.terminal->end_signal(), 0);
  close(p.master);
  p.master = -1;
  EXPECT_EQ(p.ReadKey(), 27);
  EXPECT_TRUE(p.terminal->ending());
  EXPECT_EQ(p.terminal->end_signal(), SIGHUP);
  // A dialog that only looks for a key, or waits for one, is not left waiting.
  EXPECT_TRUE(p.terminal->KeyPressed());
  EXPECT_TRUE(p.WaitForKey(5000));
  EXPECT_EQ(p.WaitForKeyOrLine(-1, 5000), Woke::kKey);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.ReadKey(), 27);
}

TEST_P(TerminalTypes, WaitForKeyOrASecondDescriptor) {
  TerminalOptions o;
  o.title_counter = true;
  PtyTerminal p(GetParam(), 80, 25, o);
  ASSERT_TRUE(p.terminal) << p.error;
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  EXPECT_EQ(p.WaitForKeyOrLine(line[0], 10), Woke::kTimeout);
  ASSERT_EQ(write(line[1], "x", 1), 1);
  EXPECT_EQ(p.WaitForKeyOrLine(line[0], 5000), Woke::kLine) << "the line woke it, no key";
  char byte = 0;
  ASSERT_EQ(read(line[0], &byte, 1), 1);  // taken, as the byte terminal takes it
  p.screen.at(3, 3) = {'L', 0x07};
  EXPECT_EQ(p.WaitForKeyOrLine(line[0], 0), Woke::kTimeout);
  p.Drain();
  EXPECT_EQ(p.vt.Cell(3, 3).text, "L") << "drawn before waiting";
  p.Write("k");
  EXPECT_EQ(p.WaitForKeyOrLine(line[0], 5000), Woke::kKey);
  const unsigned titles = p.vt.title_count();
  EXPECT_EQ(p.ReadKey(), 'k');
  EXPECT_EQ(p.WaitForKeyOrLine(-1, 0), Woke::kTimeout);
  p.Drain();
  EXPECT_EQ(p.vt.title_count(), titles + 1);
  close(line[0]);
  close(line[1]);
  close(p.master);
  p.master = -1;
  EXPECT_EQ(p.WaitForKeyOrLine(-1, 5000), Woke::kInputEnded) << "the end of the input ends the wait";
  EXPECT_TRUE(p.terminal->input_closed());
  EXPECT_EQ(p.ReadKey(), 27);
}

TEST_P(TerminalTypes, NoColorGivesMonochrome) {
  TerminalOptions o;
  o.no_color = true;
  PtyTerminal p(GetParam(), 80, 25, o);
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.terminal->display_kind(), terminal::DisplayKind::kMonochrome);
  p.screen.at(1, 1) = {'M', 0x70};
  p.terminal->Present();
  p.Drain();
  EXPECT_TRUE(p.vt.Cell(1, 1).reverse);
  EXPECT_EQ(p.vt.Cell(1, 1).fg, -1);
}

TEST(Terminal, ColourTerminalsAreColour) {
  PtyTerminal p("xterm-256color");
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.terminal->display_kind(), terminal::DisplayKind::kColour);
  PtyTerminal q("vt100");
  ASSERT_TRUE(q.terminal) << q.error;
  EXPECT_EQ(q.terminal->display_kind(), terminal::DisplayKind::kMonochrome);
}

// The terminal speaks the character set its options name, whatever the
// program's own locale, and leaves that locale alone: UTF-8 unless told,
// and the set of a locale (Latin-1 here) with its letters as the set has
// them and the lines through the alternate character set, written and read.
TEST(Terminal, SpeaksTheCharsetItIsToldAndLeavesTheLocaleAlone) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  struct Case {
    const char* charset;  // nullptr: not told
    std::string typed, ae_bytes;
  };
  const Case cases[] = {
      {nullptr, "äß", "\xc3\xa4"},
      {"UTF-8", "äß", "\xc3\xa4"},
      {"ISO-8859-1", "\xe4\xdf", "\xe4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset != nullptr ? c.charset : "not told");
    TerminalOptions o;
    if (c.charset != nullptr) o.charset = c.charset;
    PtyTerminal p("xterm-256color", 80, 25, o);
    ASSERT_TRUE(p.terminal) << p.error;
    p.vt.SetCharset(o.charset);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    p.screen.at(1, 1) = {0x84, 0x07};  // ä
    p.screen.at(2, 1) = {0xC9, 0x07};  // ╔
    p.terminal->Present();
    const std::string bytes = p.Drain();
    EXPECT_NE(bytes.find(c.ae_bytes), std::string::npos) << testing::PrintToString(bytes);
    EXPECT_EQ(p.vt.Cell(1, 1).text, "ä");
    EXPECT_EQ(p.vt.Cell(2, 1).text, o.charset == "UTF-8" ? "╔" : "┌");
    EXPECT_EQ(p.KeysFor(c.typed), (std::vector<int>{0x84, 0xE1}));
  }
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  std::setlocale(LC_CTYPE, before.c_str());
}

// The locale's set is read from the environment as setlocale reads it, and
// the program's own locale stays as it was; a locale the machine lacks gives
// the set its name says.
TEST(LocaleCodeset, FromTheEnvironmentWithoutChangingTheLocale) {
  struct Case {
    const char* lc_all;
    const char* codeset;
  };
  const Case cases[] = {
      {"C", "ANSI_X3.4-1968"},
      {"C.UTF-8", "UTF-8"},
      {"xx_NO.UTF-8", "UTF-8"},  // no such locale
      {"xx_NO.ISO-8859-1@euro", "ISO-8859-1"},
  };
  const char* had = std::getenv("LC_ALL");
  const std::string kept = had != nullptr ? had : "";
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lc_all);
    setenv("LC_ALL", c.lc_all, 1);
    EXPECT_EQ(terminal::LocaleCodeset(), c.codeset);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
  }
  if (had != nullptr) setenv("LC_ALL", kept.c_str(), 1);
  else unsetenv("LC_ALL");
  EXPECT_TRUE(terminal::IsUtf8Codeset("utf8"));
  EXPECT_TRUE(terminal::IsUtf8Codeset("UTF-8"));
  EXPECT_FALSE(terminal::IsUtf8Codeset("ISO-8859-1"));
}

TEST(Terminal, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::Screen screen;
  TerminalOptions o;
  o.in_fd = fds[0];
  o.out_fd = fds[1];
  o.term = "xterm-256color";
  std::string error;
  EXPECT_EQ(Terminal::Open(screen, o, &error), nullptr);
  EXPECT_FALSE(error.empty());
  close(fds[0]);
  close(fds[1]);
  PtyTerminal p("no-such-terminal-type");
  EXPECT_EQ(p.terminal, nullptr);
  EXPECT_NE(p.error.find("no-such-terminal-type"), std::string::npos);
}

TEST(Terminal, ReopensAfterClose) {
  for (int i = 0; i < 3; ++i) {
    PtyTerminal p("xterm-256color");
    ASSERT_TRUE(p.terminal) << p.error;
    EXPECT_EQ(p.KeysFor("\033OA"), (std::vector<int>{0, 72}));
  }
}

TEST(DisplayKindOf, ColoursAndNoColor) {
  using terminal::DisplayKind;
  EXPECT_EQ(terminal::ChooseDisplayKind(true, nullptr), DisplayKind::kColour);
  EXPECT_EQ(terminal::ChooseDisplayKind(true, ""), DisplayKind::kColour);
  EXPECT_EQ(terminal::ChooseDisplayKind(true, "1"), DisplayKind::kMonochrome);
  EXPECT_EQ(terminal::ChooseDisplayKind(false, nullptr), DisplayKind::kMonochrome);
}

}  // namespace
