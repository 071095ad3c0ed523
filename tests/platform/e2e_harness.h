// End-to-end test harness: a program runs under a pseudo-terminal while a
// terminal emulator (libvterm) reads everything it writes, so a test sees the
// screen a user would see, cell by cell with its colours, and types keys as
// the bytes a terminal of the chosen type sends.
//
// Synchronisation without sleeps: the program under test is started with
// ROVA_TEST_TITLE=1 and sets the terminal title to a running count each time
// it has drawn the screen after handling input and waits again; the test
// waits for that count (WaitForTitle) or for a text to appear.
//
//   e2e::PtySession s;
//   e2e::LaunchOptions o;
//   o.program = ROVA_PATH;          // e.g. a definition from $<TARGET_FILE:rova>
//   o.term = "tmux-256color";
//   o.cwd = some_directory;
//   ASSERT_TRUE(s.Start(o));
//   ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();   // first screen drawn
//   s.SendKey(e2e::Key::kDown);
//   ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();   // handled and drawn
//   EXPECT_EQ(s.RowText(3).substr(0, 10), "...");
//   EXPECT_EQ(s.Cell(1, 1).bg, 4);                    // ANSI colour numbers
//
// Link rova_e2e_harness. Keys other than the named ones go in with Send as
// bytes ("\x1b" "b" is Alt+B).
//
// The harness also runs a program without a terminal (Run) and reads the
// JSON logs of rovasim and of the programs' session log (ReadLog).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// One cell as the emulator shows it.
struct CellInfo {
  std::string text;  // UTF-8; " " for an empty cell
  int fg = -1;       // palette index 0..255, -1 the default colour, -2 an RGB colour
  int bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false;
};

enum class CursorShape { kBlock, kUnderline, kBar };

// A terminal emulator screen fed with bytes.
class VtScreen {
 public:
  VtScreen(int cols, int rows);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);
  // The character set the emulator reads the bytes in: "UTF-8" (as it
  // starts), or a set of one byte per character by its codeset name
  // ("ISO-8859-1", "ANSI_X3.4-1968"). libvterm reads UTF-8 or ASCII, so the
  // bytes above 0x7F are read in the set (a byte that is none of its
  // characters shows as U+FFFD) and given to it as UTF-8; its alternate
  // character set works as in UTF-8.
  void SetCharset(const std::string& codeset);
  // Answers of the emulator (e.g. to status queries) are handed here.
  std::function<void(std::string_view)> on_output;
  void Resize(int cols, int rows);

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // Positions are 1-based (column, row).
  CellInfo Cell(int col, int row) const;
  std::string RowText(int row) const;  // every column, trailing blanks included
  std::string Text() const;            // all rows, each ended by '\n'
  bool Contains(std::string_view utf8) const;

  int cursor_col() const;
  int cursor_row() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool cursor_blink() const { return cursor_blink_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  bool alt_screen() const { return alt_screen_; }
  // The mouse tracking the program asked for.
  enum class MouseMode { kNone, kClick, kDrag, kMove };
  MouseMode mouse_mode() const { return mouse_mode_; }
  // The pointer moved to a cell, a button (1 left, 2 middle, 3 right, 4 and
  // 5 the wheel) went down or up: the emulator reports it to the program as
  // the tracking mode and protocol it asked for say (through on_output).
  void MouseMove(int col, int row);
  void MouseButton(int button, bool pressed);
  // The program has switched bracketed paste on (ESC [ ? 2004 h) and not off.
  bool bracketed_paste() const { return bracketed_paste_; }
  const std::string& title() const { return title_; }
  unsigned title_count() const;  // the title as a number, 0 if it is none
  int bells() const { return bells_; }
  std::size_t bytes_fed() const { return bytes_fed_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int cols_, rows_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  CursorShape cursor_shape_ = CursorShape::kBlock;
  bool alt_screen_ = false;
  MouseMode mouse_mode_ = MouseMode::kNone;
  std::string title_;
  bool bracketed_paste_ = false;
  std::string paste_tail_;
  bool utf8_ = true;
  std::array<std::string, 128> high_;  // bytes 0x80-0xFF of the set, as UTF-8
  int bells_ = 0;
  std::size_t bytes_fed_ = 0;
  friend struct VtCallbacks;
};

// Keys by name, sent as the bytes the terminal type sends for them.
enum class Key {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kCtrlLeft, kCtrlRight, kCtrlHome, kCtrlEnd, kCtrlPgUp, kCtrlPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kShiftTab, kEnter, kBackspace, kTab, kEsc,
};
// The sequence from the terminfo entry of the type (keypad transmit mode, as
// full-screen programs run), or xterm's where the entry lacks the key.
std::string KeySequence(const std::string& term, Key key);

// A terminal type as a test name part: gtest allows no '-' there.
inline std::string TermTestName(std::string term) {
  for (char& c : term)
    if (c == '-') c = '_';
  return term;
}

struct LaunchOptions {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value", added to or replacing the inherited ones
  std::string cwd;               // empty: the current directory
  std::string term = "xterm-256color";
  // The character set of the terminal (see VtScreen::SetCharset); the
  // program's locale is for env to say (LANG=C.UTF-8 unless it does).
  std::string charset = "UTF-8";
  int cols = 80, rows = 25;
  bool title_counter = true;     // ROVA_TEST_TITLE=1
};

class PtySession {
 public:
  PtySession() = default;
  ~PtySession();  // kills a program still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Also again, once the program started before has ended.
  bool Start(const LaunchOptions& options, std::string* error = nullptr);

  void Send(std::string_view bytes);
  void SendKey(Key key) { Send(KeySequence(term_, key)); }
  // Text pasted as the terminal pastes it: between the bracketed paste marks
  // when the program has switched that on; in one write either way.
  void Paste(std::string_view utf8);
  // The mouse, through the emulator (see VtScreen::MouseMove).
  void MouseMove(int col, int row) { screen_->MouseMove(col, row); }
  void MouseButton(int button, bool pressed) { screen_->MouseButton(button, pressed); }
  void Resize(int cols, int rows);
  void Signal(int sig);

  // Reads the program's output for up to timeout_ms; true when something came.
  bool Pump(int timeout_ms);
  // Reads what the program has written so far.
  void Drain();
  // Input that is handled: Mark before it is sent (what has come so far is
  // read, the title count taken), Handled once the program has drawn after
  // it and waits again (the count one higher). Only the title says that a
  // drawing is complete: the screen can be read halfway through one, so a
  // wait for a text alone may see a mixture.
  unsigned Mark();
  bool Handled(unsigned mark, int timeout_ms = 10000);
  // Sends bytes and waits until they were handled.
  bool Handle(std::string_view bytes, int timeout_ms = 10000);
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000);
  bool WaitForTitle(unsigned count, int timeout_ms = 10000);
  bool WaitForText(std::string_view utf8, int timeout_ms = 10000);
  bool WaitForExit(int timeout_ms = 10000);

  const VtScreen& screen() const { return *screen_; }
  std::string RowText(int row) const { return screen_->RowText(row); }
  CellInfo Cell(int col, int row) const { return screen_->Cell(col, row); }
  unsigned title_count() const { return screen_->title_count(); }
  const std::string& term() const { return term_; }
  // Every byte the program wrote, as it came.
  const std::string& output() const { return output_; }
  // The last cursor shape request (ESC [ n SP q) in the output: "n", or
  // "none" when there was none.
  std::string LastCursorShapeRequest() const;

  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }      // -1 when ended by a signal
  int exit_signal() const { return exit_signal_; }  // 0 when it exited
  pid_t pid() const { return pid_; }
  // The terminal modes of the program's side of the pseudo-terminal.
  termios Modes() const;
  std::string Describe() const;  // for failure messages: screen, title, status

 private:
  void CheckChild();
  pid_t pid_ = -1;
  int master_ = -1;
  std::string term_;
  std::string output_;
  std::unique_ptr<VtScreen> screen_;
  bool exited_ = false;
  int exit_code_ = -1;
  int exit_signal_ = 0;
};

// A program run to its end without a terminal: stdin from /dev/null, no
// controlling terminal and TERM not passed on (a program that takes the
// screen fails), stdout and stderr caught.
struct RunOptions {
  std::vector<std::string> argv;   // the program's path first
  std::vector<std::string> env;    // "NAME=value", added to or replacing the inherited ones
  std::vector<std::string> unset;  // names of inherited variables not passed on
  std::string cwd;                 // empty: the current directory
  bool stdout_pipe = false;        // stdout a pipe read to its end instead of a file
};

struct RunResult {
  int status = -1;  // the exit status, 128 + the signal that ended it; -1 when it did not start
  std::string out, err;
};

RunResult Run(const RunOptions& options);
inline RunResult Run(std::vector<std::string> argv) {
  RunOptions o;
  o.argv = std::move(argv);
  return Run(o);
}

// One line of a JSON log, rovasim's (--log) or a program's session log
// (ROVA_LOG): {"t_ms":12.345,"event":"byte","value":65}.
struct LogEvent {
  double t_ms = 0;
  std::string event;  // empty on a line without one
  std::string line;   // the whole line
  // The whole number after "field":, -1 when the line has none.
  long Number(const std::string& field) const;
};

// Every line of the log, in order; none when there is no file.
std::vector<LogEvent> ReadLog(const std::filesystem::path& path);
int Count(const std::vector<LogEvent>& log, const std::string& event);

}  // namespace e2e
