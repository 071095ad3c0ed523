// The real terminal: shows the in-memory 80x25 screen and reads the keyboard,
// with the terminal type's capabilities from terminfo. It joins three parts:
// the tty session (terminal/tty_session.*: raw mode, start and reset bytes,
// signals), the frame writer (terminal/frame_writer.*: the bytes of each
// frame) and the input decoder (terminal/input_decoder.*: bytes to keys,
// pastes and mouse reports), and is the program's key source, presenter and
// mouse driver, and an input its waiter waits on. It never waits itself but
// for the rest of what the decoder holds. The screen is drawn always before
// the program waits for a key, and
// at most about 30 times a second while it works without waiting (looks for
// a key, pauses for time); only what changed since the last drawing reaches
// the terminal.
//
// A program uses it like this:
//   platform::Screen screen;
//   std::string error;
//   auto term = terminal::Terminal::Open(screen, terminal::TerminalOptions::ForProcess(), &error);
//   if (!term) { /* report error on stderr, exit */ }
//   platform::RealClock clock;
//   platform::Waiter waiter(*term, clock, term.get());
//   waiter.Watch(*term);
//   waiter.WatchWakeUp(term->WakeFd());
//   clock.SetIdle([&](int ms) { waiter.Idle(ms); });
//   // *term is the KeySource and the Presenter, the waiter waits on its
//   // input; term->display_kind() picks the colours.
//
// The terminal speaks the character set its options name (UTF-8 unless
// told; the program names the one of the user's locale, LocaleCodeset()).
// While it is open, stderr of the process terminal is held back and shown
// after the screen is given back.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/wait.h"
#include "terminal/frame_writer.h"
#include "terminal/input_decoder.h"
#include "terminal/mouse_report.h"
#include "terminal/tty_session.h"

namespace terminal {

// What the start-up chooses its colours by.
enum class DisplayKind { kColour, kMonochrome };
// Monochrome when the terminal has no colours or NO_COLOR is set (and not empty).
DisplayKind ChooseDisplayKind(bool terminal_has_colours, const char* no_color_env);

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  std::string term;  // terminal type; empty: $TERM
  // The process's own terminal: restores it on signals, crashes and exit(),
  // holds back stderr while the screen is up and gives up on hangup.
  bool process_terminal = false;
  // Test switch (ROVA_TEST_TITLE=1 for the process): once keys have been
  // read, the next wait for input sets the terminal title to a running count
  // after the screen is drawn. A wait is a wait for a key (or for the line)
  // finding nothing to read (BeforeWait); looks for a key (KeyPressed) and
  // pauses for time do not count.
  bool title_counter = false;
  // The user asked for no colours (NO_COLOR).
  bool no_color = false;
  // The character set the terminal speaks, by its codeset name (see
  // terminal/charset.h): the frames are drawn and the typed bytes read in it.
  std::string charset = "UTF-8";
  int escape_delay_ms = 25;
  // Mouse tracking (any motion, SGR positions) where the terminal type has
  // a mouse; off for the process when ROVA_NO_MOUSE is set (and not empty).
  bool mouse = false;
  // With process_terminal: a hangup, SIGTERM or the end of the input do not
  // end the process at once. The terminal then ends every wait at once and
  // answers every read with Esc, so that each dialog unwinds the way Esc
  // leaves it and the program can save its work before it ends; a second
  // such signal ends the process as before. See ending() and end_signal().
  bool unwind_on_end = false;
  // The clock of the frame rate; nullptr: the host's monotonic clock. A test
  // passes a virtual one.
  platform::Clock* clock = nullptr;

  // The process's terminal on stdin/stdout, switches from the environment.
  static TerminalOptions ForProcess();
};

class Terminal : public platform::KeySource,
                 public platform::MouseDriver,
                 public platform::Presenter,
                 public platform::WaitSource {
 public:
  // Takes over the terminal. nullptr and *error set when it cannot (not a
  // terminal, unknown terminal type, another Terminal already active).
  static std::unique_ptr<Terminal> Open(platform::Screen& screen, const TerminalOptions& options,
                                        std::string* error);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back in the state it was found; also done by the destructor.
  void Close();

  // Draws what changed on the screen since the last drawing, at once.
  void Present();
  // True when the next look for a key or pause would draw: the last drawing
  // is a frame's time ago. Work whose screen lags behind it brings the
  // screen up to date first.
  bool FrameDue() override;
  int MsUntilFrame() override;
  void ShowNow() override { Present(); }
  // Draws, takes what came meanwhile and, with nothing to deliver, counts
  // the wait in the test title.
  void BeforeWait() override;

  // Takes what has come without waiting; draws only when a frame is due.
  bool KeyPressed() override;
  // Never waits: Esc when no key is there to deliver.
  platform::KeyEvent ReadKeyEvent() override;
  bool PastedKeyWaiting() override;
  bool EndRequested() override { return ending(); }

  // For the waiter: readable when typed input arrives (-1 once the input is
  // closed); TakeInput takes it, and with hung_up and nothing to read
  // closes the input.
  int WaitFd() const override;
  void TakeInput(bool hung_up, int lag_ms) override;
  // Readable once a signal asked for the end (with unwind_on_end); -1 else.
  int WakeFd() const;

  // The mouse. Reports are counted as they are read.
  bool MousePresent() const override { return session_.mouse_on(); }
  bool MouseInputWaiting() const override { return mouse_.Pending(); }
  platform::MouseMotion ReadMouseMotion() override {
    mouse_.ClearPending();
    return mouse_.TakeMotion();
  }
  int ButtonPresses(int button) override { return mouse_.TakePresses(button); }
  int ButtonReleases(int button) override { return mouse_.TakeReleases(button); }
  int WheelNotches() override { return mouse_.TakeWheel(); }
  // Keys that would act unseen are dropped while the window is too small.
  bool TakesKeys() const override { return !ScreenTooSmall(); }
  // Counted for the test title as a typed key is.
  void NoteMouseKeys() override { delivered_since_title_ = true; }

  DisplayKind display_kind() const { return display_kind_; }
  ColourMode colour_mode() const { return colour_mode_; }
  bool too_small() const { return writer_ != nullptr && writer_->too_small(); }
  bool input_closed() const { return input_closed_; }
  // With unwind_on_end: true once the terminal was told to end.
  bool ending() const;
  // The signal to end with once the program has unwound: the one received,
  // SIGHUP for the end of the input, 0 when neither came.
  int end_signal() const;
  // Keys waiting (an extended key is one).
  std::size_t pending() const { return queue_.size(); }
  std::uint32_t title_count() const { return title_count_; }

 private:
  Terminal(platform::Screen& screen, const TerminalOptions& options);
  bool Init(std::string* error);
  // Reads what has come; false when nothing came.
  bool ReadEvent();
  // What the terminal sent and the rest the decoder waits for, or the news
  // of a new window size; false when neither came.
  bool ReadInput();
  bool ReadAvailable();  // what is there, to the decoder; false when nothing was
  void Settle();         // waits for what the decoder holds, up to its deadline
  bool TakeNews();       // a new size or the continue after a stop, handled
  void HandleResize();
  // While the window is too small for the screen, keys are not delivered,
  // and keys typed meanwhile (unseen) are dropped.
  bool ScreenTooSmall() const;
  bool Deliverable() const;
  void TakeKeys(bool drop);  // the decoded keys to the queue
  void Pump();  // everything that can be read at once
  void PresentIfDue();
  void Flush();  // writes what the frame writer made
  std::uint64_t NowUs() const;
  // Whether typed input may be waiting; looks at most once a millisecond
  // between waits, so that a loop looking for keys does not pay a system
  // call at every look.
  bool InputMayWait();
  void AfterWait();  // the test title
  void InputClosed();
  void TakeMouseReports(bool drop);

  platform::Screen& screen_;
  TerminalOptions options_;
  TtySession session_;
  InputDecoder decoder_;
  std::unique_ptr<FrameWriter> writer_;
  std::string out_;  // bytes for the terminal, written with the next frame
  std::deque<platform::KeyEvent> queue_;
  bool input_closed_ = false;
  DisplayKind display_kind_ = DisplayKind::kColour;
  ColourMode colour_mode_ = ColourMode::kMonochrome;
  std::uint32_t title_count_ = 0;
  bool delivered_since_title_ = true;
  MouseCounters mouse_;
  std::uint64_t last_frame_us_ = 0;
  bool framed_ = false;  // a frame was drawn at last_frame_us_
  std::uint64_t last_input_look_us_ = 0;
  bool input_looked_ = false;
};

}  // namespace terminal
