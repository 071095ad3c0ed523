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
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"
#include "tests/platform/e2e_harness.h"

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
class PtyTerminal {
 public:
  explicit PtyTerminal(const std::string& term, int cols = 80, int rows = 25,
                       TerminalOptions options = {})
      : vt(cols, rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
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
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // What the terminal wrote since the last call, fed to the emulator.
  std::string Drain() {
    std::string got;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    vt.Feed(got);
    return got;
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

  int master = -1, slave = -1;
  platform::Screen screen;
  platform::RealClock clock;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<platform::Waiter> waiter;
  std::unique_ptr<platform::Keyboard> keys;
  std::string error;
  e2e::VtScreen vt;
};

class TerminalTypes : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Terms, TerminalTypes,
                         testing::Values("xterm-256color", "tmux-256color", "screen"),
                         [](const auto& i) { return e2e::TermTestName(i.param); });

TEST_P(TerminalTypes, KeysOfTheTerminalTypeGivePcKeys) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  using e2e::Key;
  struct KeyCase {
    Key key;
    std::vector<int> expected;
  };
  const KeyCase cases[] = {
      {Key::kUp, {0, 72}},        {Key::kDown, {0, 80}},      {Key::kLeft, {0, 75}},
      {Key::kRight, {0, 77}},     {Key::kHome, {0, 71}},      {Key::kEnd, {0, 79}},
      {Key::kPgUp, {0, 73}},      {Key::kPgDn, {0, 81}},      {Key::kIns, {0, 82}},
      {Key::kDel, {0, 83}},       {Key::kCtrlLeft, {0, 115}}, {Key::kCtrlRight, {0, 116}},
      {Key::kCtrlHome, {0, 119}}, {Key::kCtrlEnd, {0, 117}},  {Key::kCtrlPgUp, {0, 132}},
      {Key::kCtrlPgDn, {0, 118}}, {Key::kF1, {0, 59}},        {Key::kF5, {0, 63}},
      {Key::kF10, {0, 68}},       {Key::kF11, {0, 133}},      {Key::kF12, {0, 134}},
      {Key::kShiftTab, {0, 15}},  {Key::kBackspace, {8}},     {Key::kEnter, {13}},
      {Key::kTab, {9}},
  };
  for (const KeyCase& c : cases) {
    const std::string seq = e2e::KeySequence(GetParam(), c.key);
    EXPECT_EQ(p.KeysFor(seq), c.expected) << "key " << static_cast<int>(c.key);
  }
}

TEST_P(TerminalTypes, HomeAndEndInAllTheirForms) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  for (const char* seq : terminal::kHomeSequences) EXPECT_EQ(p.KeysFor(seq), (std::vector<int>{0, 71})) << seq + 1;
  for (const char* seq : terminal::kEndSequences) EXPECT_EQ(p.KeysFor(seq), (std::vector<int>{0, 79})) << seq + 1;
}

TEST_P(TerminalTypes, XtermModifiedKeysEvenWhereTheTypeLacksThem) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.KeysFor("\033[1;5D"), (std::vector<int>{0, 115}));
  EXPECT_EQ(p.KeysFor("\033[1;5C"), (std::vector<int>{0, 116}));
  EXPECT_EQ(p.KeysFor("\033[5;5~"), (std::vector<int>{0, 132}));
  EXPECT_EQ(p.KeysFor("\033[6;5~"), (std::vector<int>{0, 118}));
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

TEST_P(TerminalTypes, EscAltAndLetters) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  EXPECT_EQ(p.KeysFor("\033"), (std::vector<int>{27}));
  EXPECT_EQ(p.KeysFor("\033b"), (std::vector<int>{0, 48}));
  EXPECT_EQ(p.KeysFor("\033x"), (std::vector<int>{0, 45}));
  EXPECT_EQ(p.KeysFor("\0337"), (std::vector<int>{0, 126}));
  EXPECT_EQ(p.KeysFor("\033\033"), (std::vector<int>{27, 27}));
  EXPECT_EQ(p.KeysFor("äöüÄÖÜßé"), (std::vector<int>{0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1, 0x82}));
  EXPECT_EQ(p.KeysFor("€a"), (std::vector<int>{'a'}));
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

TEST_P(TerminalTypes, ShowsCp437GlyphsInPcColours) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  for (int code = 0; code < 256; ++code)
    p.screen.at(1 + code % 64, 1 + code / 64) = {static_cast<std::uint8_t>(code), 0x07};
  p.screen.at(1, 6) = {0xC9, 0x1E};  // ╔ yellow on blue
  p.screen.at(2, 6) = {0x84, 0x4F};  // ä white on red
  p.screen.at(3, 6) = {'x', 0x8A};   // light green, blink bit set
  p.screen.at(80, 25) = {0xDB, 0x70};
  p.terminal->Present();
  p.Drain();
  for (int code = 1; code < 256; ++code) {
    std::string want;
    platform::AppendUtf8(want, platform::kCp437Glyphs[code]);
    EXPECT_EQ(p.vt.Cell(1 + code % 64, 1 + code / 64).text, want) << code;
  }
  EXPECT_EQ(p.vt.Cell(1, 1).text, " ");
  EXPECT_EQ(p.vt.Cell(80, 25).text, "█");
  const e2e::CellInfo box = p.vt.Cell(1, 6), ae = p.vt.Cell(2, 6), x = p.vt.Cell(3, 6);
  EXPECT_EQ(box.text, "╔");
  EXPECT_EQ(ae.text, "ä");
  EXPECT_FALSE(x.blink);
  EXPECT_EQ(box.bg, 4);  // blue
  EXPECT_EQ(ae.bg, 1);   // red
  EXPECT_EQ(x.bg, 0);
  if (p.terminal->colour_mode() == ColourMode::kSixteenColours) {
    EXPECT_EQ(box.fg, 11);
    EXPECT_EQ(ae.fg, 15);
    EXPECT_EQ(x.fg, 10);
    EXPECT_FALSE(box.bold);
  } else {
    ASSERT_EQ(p.terminal->colour_mode(), ColourMode::kEightColours);
    EXPECT_EQ(box.fg, 3);
    EXPECT_EQ(x.fg, 2);
    EXPECT_TRUE(box.bold);
  }
  EXPECT_EQ(p.vt.Cell(1, 2).fg, 7);  // light grey on black is drawn explicitly
  EXPECT_EQ(p.vt.Cell(1, 2).bg, 0);
}

TEST_P(TerminalTypes, DrawsOnlyWhatChanged) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  EXPECT_GT(p.Drain().size(), 0u);
  p.terminal->Present();
  EXPECT_EQ(p.Drain().size(), 0u) << "unchanged frame";
  EXPECT_FALSE(p.terminal->KeyPressed());
  EXPECT_EQ(p.Drain().size(), 0u) << "a poll draws nothing new";
  p.screen.at(40, 12) = {'Q', 0x07};
  p.terminal->Present();
  const std::string one = p.Drain();
  EXPECT_GT(one.size(), 0u);
  EXPECT_LT(one.size(), 64u) << "one cell: " << testing::PrintToString(one);
  EXPECT_EQ(p.vt.Cell(40, 12).text, "Q");
}

// Frames of random cells and random changes (runs of blanks, single cells,
// whole rows) end up on the terminal cell for cell, in every colour mode.
TEST_P(TerminalTypes, EveryFrameShowsTheScreenCellForCell) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    TerminalOptions o;
    o.no_color = mono;
    PtyTerminal p(GetParam(), 80, 25, o);
    ASSERT_TRUE(p.terminal) << p.error;
    const ColourMode mode = p.terminal->colour_mode();
    std::uint32_t seed = 12345;
    const auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) & 0xFFFF;
    };
    const std::uint8_t attrs[] = {0x07, 0x1F, 0x1E, 0x70, 0x4F, 0x0B, 0x01, 0x30, 0x8A, 0x77};
    const auto random_cell = [&] {
      const std::uint8_t ch = next() % 3 == 0 ? ' ' : static_cast<std::uint8_t>(33 + next() % 200);
      return platform::Cell{ch, attrs[next() % std::size(attrs)]};
    };
    for (platform::Cell& c : p.screen.cells) c = random_cell();
    for (int frame = 0; frame < 40; ++frame) {
      p.PresentLarge();
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
          if (row == 25 && col == 80) continue;  // some types cannot write it
          const CellLook want = terminal::LookOf(p.screen.at(col, row), mode);
          const e2e::CellInfo got = p.vt.Cell(col, row);
          std::string glyph;
          platform::AppendUtf8(glyph, want.glyph);
          ASSERT_EQ(got.text, glyph) << "frame " << frame << " at " << col << "," << row;
          if (want.glyph == U' ') {
            if (!mono) {
              ASSERT_EQ(got.bg, want.bg) << "frame " << frame << " at " << col << "," << row;
            }
            continue;
          }
          ASSERT_EQ(got.reverse, want.reverse) << "frame " << frame << " at " << col << "," << row;
          ASSERT_EQ(got.underline, want.underline) << col << "," << row;
          if (!mono) {
            ASSERT_EQ(got.fg, want.fg) << "frame " << frame << " at " << col << "," << row;
            ASSERT_EQ(got.bg, want.bg) << "frame " << frame << " at " << col << "," << row;
          }
        }
      }
      // Changes of every kind for the next frame.
      switch (frame % 4) {
        case 0:  // scattered cells
          for (int i = 0; i < 30; ++i) p.screen.cells[next() % 2000] = random_cell();
          break;
        case 1: {  // a run of blanks to the end of a row, or to the end of the screen
          const int row = static_cast<int>(next() % 25), col = static_cast<int>(next() % 80);
          const platform::Cell blank{' ', attrs[next() % std::size(attrs)]};
          const std::size_t end = frame % 8 == 1 ? 2000 : static_cast<std::size_t>(row * 80 + 80);
          std::fill(p.screen.cells.begin() + row * 80 + col, p.screen.cells.begin() + end, blank);
          break;
        }
        case 2: {  // whole rows of text
          const int row = static_cast<int>(next() % 25);
          for (int col = 0; col < 80; ++col) p.screen.cells[row * 80 + col] = random_cell();
          break;
        }
        default:  // neighbours one or two cells apart, in the same colours
          for (int i = 0; i < 20; ++i) {
            const std::size_t at = next() % 1990;
            p.screen.cells[at].ch = static_cast<std::uint8_t>('a' + i);
            p.screen.cells[at + 2 + next() % 2].ch = static_cast<std::uint8_t>('A' + i);
          }
          break;
      }
    }
  }
}

// A colour is sent only where it changes: text in one background with
// changing foregrounds sets the background once (in colours that need no
// bright bit, which eight colours show as bold and can only end with a reset).
TEST_P(TerminalTypes, SendsAColourOnlyWhereItChanges) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  p.Drain();
  for (int col = 1; col <= 40; ++col)
    p.screen.at(col, 3) = {static_cast<std::uint8_t>('a' + col % 26),
                           static_cast<std::uint8_t>(col % 2 ? 0x12 : 0x17)};
  p.terminal->Present();
  const std::string bytes = p.Drain();
  const std::string blue = terminal::termcaps::WithParam(terminal::termcaps::String("setab"), 4);
  ASSERT_FALSE(blue.empty());
  std::size_t n = 0;
  for (std::size_t at = bytes.find(blue); at != std::string::npos; at = bytes.find(blue, at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << testing::PrintToString(bytes);
  EXPECT_EQ(p.vt.Cell(40, 3).bg, 4);
  EXPECT_EQ(p.vt.Cell(39, 3).text, std::string(1, static_cast<char>('a' + 39 % 26)));
}

TEST_P(TerminalTypes, CursorPositionVisibilityAndShape) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  const bool has_shape = std::string(GetParam()) != "screen";
  p.screen.cursor_col = 7;
  p.screen.cursor_row = 9;
  p.terminal->Present();
  p.Drain();
  EXPECT_EQ(p.vt.cursor_col(), 7);
  EXPECT_EQ(p.vt.cursor_row(), 9);
  EXPECT_TRUE(p.vt.cursor_visible());
  if (has_shape) {
    EXPECT_EQ(p.vt.cursor_shape(), e2e::CursorShape::kUnderline);
  }
  p.screen.cursor_start = 0;
  p.terminal->Present();
  p.Drain();
  if (has_shape) {
    EXPECT_EQ(p.vt.cursor_shape(), e2e::CursorShape::kBlock);
  }
  p.screen.cursor_visible = false;
  p.terminal->Present();
  p.Drain();
  EXPECT_FALSE(p.vt.cursor_visible());
  p.screen.cursor_visible = true;
  p.screen.cursor_col = 80;
  p.screen.cursor_row = 25;
  p.terminal->Present();
  p.Drain();
  EXPECT_TRUE(p.vt.cursor_visible());
  EXPECT_EQ(p.vt.cursor_col(), 80);
  EXPECT_EQ(p.vt.cursor_row(), 25);
}

TEST_P(TerminalTypes, BellRingsOncePerPresentWithNewRings) {
  PtyTerminal p(GetParam());
  ASSERT_TRUE(p.terminal) << p.error;
  p.terminal->Present();
  p.Drain();
  const int before = p.vt.bells();
  ++p.screen.bells;
  p.terminal->Present();
  p.terminal->Present();
  p.Drain();
  EXPECT_EQ(p.vt.bells(), before + 1);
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

// Whatever the program's locale, the terminal is spoken to and read in
// UTF-8, and the locale is left as it was.
TEST(Terminal, SpeaksUtf8UnderAnyLocaleAndLeavesTheLocaleAlone) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  {
    PtyTerminal p("xterm-256color");
    ASSERT_TRUE(p.terminal) << p.error;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    p.screen.at(1, 1) = {0x84, 0x07};  // ä
    p.screen.at(2, 1) = {0xC9, 0x07};  // ╔
    p.terminal->Present();
    p.Drain();
    EXPECT_EQ(p.vt.Cell(1, 1).text, "ä");
    EXPECT_EQ(p.vt.Cell(2, 1).text, "╔");
    EXPECT_EQ(p.KeysFor("äß"), (std::vector<int>{0x84, 0xE1}));
  }
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  std::setlocale(LC_CTYPE, before.c_str());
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

// The look of cells, without a terminal.
TEST(CellLookOf, MapsPcAttributes) {
  struct C {
    std::uint8_t ch, attr;
    ColourMode mode;
    CellLook want;
  };
  const C cases[] = {
      {'A', 0x07, ColourMode::kSixteenColours, {U'A', 7, 0, false, false, false}},
      {'A', 0x1E, ColourMode::kSixteenColours, {U'A', 11, 4, false, false, false}},
      {'A', 0x9E, ColourMode::kSixteenColours, {U'A', 11, 4, false, false, false}},  // blink off
      {'A', 0x31, ColourMode::kSixteenColours, {U'A', 4, 6, false, false, false}},
      {'A', 0x08, ColourMode::kSixteenColours, {U'A', 8, 0, false, false, false}},
      {'A', 0x1E, ColourMode::kEightColours, {U'A', 3, 4, true, false, false}},
      {'A', 0x64, ColourMode::kEightColours, {U'A', 1, 3, false, false, false}},
      {'A', 0x77, ColourMode::kEightColours, {U' ', 0, 7, false, false, false}},
      {'A', 0x7F, ColourMode::kEightColours, {U'A', 0, 7, true, false, false}},
      {'A', 0x07, ColourMode::kMonochrome, {U'A', -1, -1, false, false, false}},
      {'A', 0x70, ColourMode::kMonochrome, {U'A', -1, -1, false, true, false}},
      {'A', 0x0F, ColourMode::kMonochrome, {U'A', -1, -1, true, false, false}},
      {'A', 0x01, ColourMode::kMonochrome, {U'A', -1, -1, false, false, true}},
      {'A', 0x00, ColourMode::kMonochrome, {U' ', -1, -1, false, false, false}},
      {0x00, 0x07, ColourMode::kSixteenColours, {U' ', 7, 0, false, false, false}},
      {0x01, 0x07, ColourMode::kSixteenColours, {U'☺', 7, 0, false, false, false}},
      {0x7F, 0x07, ColourMode::kSixteenColours, {U'⌂', 7, 0, false, false, false}},
      {0xCD, 0x07, ColourMode::kSixteenColours, {U'═', 7, 0, false, false, false}},
  };
  for (const C& c : cases) {
    const CellLook got = terminal::LookOf({c.ch, c.attr}, c.mode);
    EXPECT_EQ(got, c.want) << "char " << int(c.ch) << " attr " << int(c.attr) << " mode "
                           << static_cast<int>(c.mode);
  }
}

TEST(CursorLookOf, FromScanLines) {
  EXPECT_EQ(terminal::CursorLookOf(true, 6, 7), CursorLook::kUnderline);
  EXPECT_EQ(terminal::CursorLookOf(true, 7, 7), CursorLook::kUnderline);
  EXPECT_EQ(terminal::CursorLookOf(true, 0, 7), CursorLook::kBlock);
  EXPECT_EQ(terminal::CursorLookOf(true, 4, 7), CursorLook::kBlock);
  EXPECT_EQ(terminal::CursorLookOf(true, 0x20, 0), CursorLook::kHidden);
  EXPECT_EQ(terminal::CursorLookOf(false, 6, 7), CursorLook::kHidden);
  EXPECT_EQ(terminal::CursorLookOf(true, 7, 6), CursorLook::kUnderline);  // inverted: a thin line
}

TEST(DisplayKindOf, ColoursAndNoColor) {
  using terminal::DisplayKind;
  EXPECT_EQ(terminal::ChooseDisplayKind(true, nullptr), DisplayKind::kColour);
  EXPECT_EQ(terminal::ChooseDisplayKind(true, ""), DisplayKind::kColour);
  EXPECT_EQ(terminal::ChooseDisplayKind(true, "1"), DisplayKind::kMonochrome);
  EXPECT_EQ(terminal::ChooseDisplayKind(false, nullptr), DisplayKind::kMonochrome);
}

}  // namespace
