// The tty session on a pseudo-terminal of this process: raw mode while it
// is open, the start and reset bytes as a terminal emulator takes them, the
// window size and its news, and the refusals.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal/tty_session.h"
#include "tests/platform/e2e_harness.h"
#include "tests/terminal/pty_pair.h"

namespace {

using terminal::TtyOptions;
using terminal::TtySession;

// A pseudo-terminal whose output goes to an emulator.
struct Pty : terminal_test::PtyPair {
  using PtyPair::PtyPair;
  TtyOptions Options(const std::string& term) const {
    TtyOptions o;
    o.in_fd = slave;
    o.out_fd = slave;
    o.term = term;
    return o;
  }
  termios Modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// Every byte as it is typed, none echoed or changed, no signal keys; and
// afterwards the modes as they were.
TEST(TtySession, RawModeWhileOpenAndTheModesBackAfterwards) {
  Pty pty;
  const termios before = pty.Modes();
  TtySession s;
  std::string error;
  ASSERT_TRUE(s.Open(pty.Options("xterm-256color"), &error)) << error;
  const termios raw = pty.Modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | BRKINT | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(raw.c_oflag & ONLCR, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  s.Close();
  const termios after = pty.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_FALSE(s.open());
}

// The start bytes take the full screen, hide the cursor and switch on the
// mouse and bracketed paste where the type has them; the reset bytes undo
// all of it.
TEST(TtySession, StartAndResetBytes) {
  struct Case {
    const char* term;
    bool mouse, paste;
  };
  const Case cases[] = {{"xterm-256color", true, true}, {"tmux-256color", true, true},
                        {"screen", true, true},         {"vt100", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Pty pty;
    TtySession s;
    TtyOptions o = pty.Options(c.term);
    o.mouse = true;
    std::string error;
    ASSERT_TRUE(s.Open(o, &error)) << error;
    pty.Drain();
    EXPECT_EQ(s.mouse_on(), c.mouse);
    EXPECT_EQ(pty.vt.mouse_mode(), c.mouse ? e2e::VtScreen::MouseMode::kMove : e2e::VtScreen::MouseMode::kNone);
    EXPECT_EQ(pty.vt.bracketed_paste(), c.paste);
    if (std::string(c.term) != "vt100") {  // no alternate screen, no civis there
      EXPECT_TRUE(pty.vt.alt_screen());
      EXPECT_FALSE(pty.vt.cursor_visible());
    }
    s.Close();
    pty.Drain();
    EXPECT_FALSE(s.mouse_on());
    EXPECT_EQ(pty.vt.mouse_mode(), e2e::VtScreen::MouseMode::kNone);
    EXPECT_FALSE(pty.vt.bracketed_paste());
    EXPECT_FALSE(pty.vt.alt_screen());
    EXPECT_TRUE(pty.vt.cursor_visible());
    // Out of the full screen the cursor is where it was before; a type
    // without one leaves it at the start of the last row.
    const bool full_screen = std::string(c.term) != "vt100";
    EXPECT_EQ(pty.vt.cursor_row(), full_screen ? 1 : 25);
    EXPECT_EQ(pty.vt.cursor_col(), 1);
  }
}

TEST(TtySession, RefusesWhatItCannotUse) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pty pty;
  struct Case {
    const char* what;
    TtyOptions options;
    std::string error;
  };
  TtyOptions no_tty;
  no_tty.in_fd = fds[0];
  no_tty.out_fd = fds[1];
  no_tty.term = "xterm-256color";
  const Case cases[] = {
      {"not a terminal", no_tty, "Eingabe und Ausgabe müssen ein Terminal sein"},
      {"unknown type", pty.Options("no-such-terminal-type"), "Unbekannter Terminaltyp: no-such-terminal-type"},
      {"no cursor addressing", pty.Options("dumb"),
       "Terminaltyp dumb kann den Cursor nicht setzen; TERM=xterm versuchen"},
  };
  for (const Case& c : cases) {
    TtySession s;
    std::string error;
    EXPECT_FALSE(s.Open(c.options, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_FALSE(s.open()) << c.what;
  }
  EXPECT_EQ(pty.Drain(), "") << "nothing written";
  close(fds[0]);
  close(fds[1]);
}

TEST(TtySession, TellsTheWindowSizeAndItsChanges) {
  Pty pty(100, 30);
  TtySession s;
  std::string error;
  ASSERT_TRUE(s.Open(pty.Options("xterm-256color"), &error)) << error;
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.cols(), 100);
  EXPECT_EQ(s.TakeNews(), TtySession::News::kNone);
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 10;
  ioctl(pty.master, TIOCSWINSZ, &ws);
  raise(SIGWINCH);  // the pty is not our controlling terminal: tell the session ourselves
  EXPECT_EQ(s.TakeNews(), TtySession::News::kResized);
  EXPECT_EQ(s.TakeNews(), TtySession::News::kNone) << "told once";
  s.TakeSize();
  EXPECT_EQ(s.rows(), 10);
  EXPECT_EQ(s.cols(), 40);
}

TEST(TtySession, ReadsWhatIsThere) {
  Pty pty;
  TtySession s;
  std::string error;
  ASSERT_TRUE(s.Open(pty.Options("xterm-256color"), &error)) << error;
  std::string got;
  EXPECT_EQ(s.WaitReadable(0), TtySession::Wait::kNothing);
  EXPECT_FALSE(s.Read(got));
  ASSERT_EQ(write(pty.master, "a\003\r", 3), 3);
  EXPECT_EQ(s.WaitReadable(2000), TtySession::Wait::kReadable);
  EXPECT_TRUE(s.Read(got));
  EXPECT_EQ(got, "a\003\r") << "as typed";
  EXPECT_FALSE(s.Read(got));
}

}  // namespace
