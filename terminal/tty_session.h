// The tty session: the terminal taken over for the full screen and given
// back. Open checks the descriptors and the terminal type, puts the line into
// raw mode and sends the start bytes (full screen, keypad, mouse, bracketed
// paste, hidden cursor); Close sends the reset bytes and puts the modes back.
// For the process's own terminal the same restore runs at every other way
// out: signals, crashes, exit() (terminal/process_restore.*), and a stop from
// outside gives the terminal back until the continue, which sends the start
// bytes again.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace terminal {

struct TtyOptions {
  int in_fd = 0;
  int out_fd = 1;
  std::string term;  // terminal type; empty: $TERM
  // The process's own terminal: restored on signals, crashes and exit(),
  // stderr held back while the screen is up.
  bool process_terminal = false;
  // With process_terminal: a hangup or SIGTERM wakes the waits instead of
  // ending the process (see end_signal()).
  bool unwind_on_end = false;
  // Mouse tracking where the type has a mouse.
  bool mouse = false;
};

class TtySession {
 public:
  TtySession() = default;
  ~TtySession() { Close(); }
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Takes over the terminal; false and *error set when it cannot (not a
  // terminal, no or an unknown terminal type, another session of the
  // process already active). The type's terminfo description is the current
  // one afterwards.
  bool Open(const TtyOptions& options, std::string* error);
  // Gives the terminal back as it was found.
  void Close();
  bool open() const { return open_; }

  // Writes all of it to the terminal.
  void Write(std::string_view bytes) const;
  // The terminal's input and the pipe that a hangup or SIGTERM makes
  // readable (-1 without unwind_on_end).
  int in_fd() const { return in_fd_; }
  int wake_fd() const;
  // Reads what the terminal sent and is there, appending it; false when
  // nothing was there to read.
  bool Read(std::string& into) const;
  // Waits at most wait_ms (-1: no limit) for input: there is some, there is
  // none (the time passed, or the input ended), or a signal came first.
  enum class Wait { kReadable, kNothing, kInterrupted };
  Wait WaitReadable(int wait_ms) const;

  // News since the last look: a new window size, or the continue after a
  // stop (the screen is to be drawn anew, the cursor too).
  enum class News { kNone, kResized, kResumed };
  News TakeNews();
  // The window's size; the type's own where the terminal does not tell.
  void TakeSize();
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // With unwind_on_end: the hangup or SIGTERM that came, or 0.
  int end_signal_received() const;
  bool mouse_on() const { return mouse_on_; }
  // The terminal type's terminfo description.
  void* description() const { return description_; }

 private:
  void StartMouse(std::string& out);
  void StartPaste(const std::string& term, std::string& out);
  void StopMouse();
  void StopPaste();
  void KeepRestoreBytes(const termios& raw, const std::string& start);

  TtyOptions options_;
  bool open_ = false;
  int in_fd_ = -1, out_fd_ = -1;
  void* description_ = nullptr;
  termios saved_modes_{};  // the modes the terminal had before
  struct sigaction old_resize_ {};
  bool resize_installed_ = false;
  std::string cursor_reset_;  // the user's own cursor shape; empty where the type sets none
  int rows_ = 0, cols_ = 0;
  int type_rows_ = 0, type_cols_ = 0;
  bool mouse_on_ = false;
  bool paste_on_ = false;
  std::string paste_off_;
};

}  // namespace terminal
