#include "terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "terminal/terminal_caps.h"

namespace terminal {

DisplayKind ChooseDisplayKind(bool terminal_has_colours, const char* no_color_env) {
  if (!terminal_has_colours) return DisplayKind::kMonochrome;
  if (no_color_env != nullptr && no_color_env[0] != '\0') return DisplayKind::kMonochrome;
  return DisplayKind::kColour;
}

namespace {

// While the program works without waiting, the terminal is brought up to
// date at most this often: more frames than the eye takes in only cost the
// terminal's time.
constexpr std::uint64_t kFrameUs = 33000;
// Between waits, typed input is looked for at most this often.
constexpr std::uint64_t kInputLookUs = 1000;

}  // namespace

TerminalOptions TerminalOptions::ForProcess() {
  TerminalOptions o;
  o.in_fd = 0;
  o.out_fd = 1;
  o.process_terminal = true;
  const char* t = std::getenv("ROVA_TEST_TITLE");
  o.title_counter = t != nullptr && std::strcmp(t, "1") == 0;
  o.no_color = ChooseDisplayKind(true, std::getenv("NO_COLOR")) == DisplayKind::kMonochrome;
  const char* no_mouse = std::getenv("ROVA_NO_MOUSE");
  o.mouse = no_mouse == nullptr || no_mouse[0] == '\0';
  return o;
}

Terminal::Terminal(platform::Screen& screen, const TerminalOptions& options)
    : screen_(screen), options_(options) {}

bool Terminal::Init(std::string* error) {
  TtyOptions tty;
  tty.in_fd = options_.in_fd;
  tty.out_fd = options_.out_fd;
  tty.term = options_.term;
  tty.process_terminal = options_.process_terminal;
  tty.unwind_on_end = options_.unwind_on_end;
  tty.mouse = options_.mouse;
  if (!session_.Open(tty, error)) return false;
  decoder_.set_escape_delay_ms(options_.escape_delay_ms);
  const Charset charset = Charset::Named(options_.charset);
  decoder_.SetCharset(charset);
  // The frames start on a terminal that shows nothing known and a hidden
  // cursor; the first one clears the screen itself, in the same write as its cells.
  const FrameCaps caps = FrameCaps::FromTerminfo();
  colour_mode_ = ColourModeOf(caps, options_.no_color);
  display_kind_ = colour_mode_ == ColourMode::kMonochrome ? DisplayKind::kMonochrome : DisplayKind::kColour;
  writer_ = std::make_unique<FrameWriter>(caps, colour_mode_, charset);
  return true;
}

std::uint64_t Terminal::NowUs() const {
  return options_.clock != nullptr ? options_.clock->NowUs() : platform::MonotonicUs();
}

void Terminal::PresentIfDue() {
  if (FrameDue()) Present();
}

void Terminal::Flush() {
  session_.Write(out_);
  out_.clear();
}

void Terminal::HandleResize() {
  // Everything is drawn again at the new size. For the test title a resize
  // is input that was handled.
  session_.TakeSize();
  delivered_since_title_ = true;
  writer_->Resized(out_);
}

bool Terminal::TakeNews() {
  switch (session_.TakeNews()) {
    case TtySession::News::kNone: return false;
    case TtySession::News::kResumed:
      // After a stop the screen is drawn again as after a resize, the cursor too.
      writer_->ForgetCursor();
      HandleResize();
      return true;
    case TtySession::News::kResized: HandleResize(); return true;
  }
  return false;
}

bool Terminal::ScreenTooSmall() const {
  return session_.open() &&
         (session_.rows() < platform::kScreenRows || session_.cols() < platform::kScreenCols);
}

bool Terminal::Deliverable() const { return !queue_.empty() && !ScreenTooSmall(); }

void Terminal::TakeKeys(bool drop) {
  std::deque<platform::KeyEvent>& keys = decoder_.keys();
  if (keys.empty()) return;
  if (drop) {
    delivered_since_title_ = true;  // handled: by dropping it
  } else {
    queue_.insert(queue_.end(), keys.begin(), keys.end());
  }
  keys.clear();
}

bool Terminal::ReadEvent() {
  const bool small_before = ScreenTooSmall();
  const bool got = ReadInput();
  TakeKeys(small_before || ScreenTooSmall());
  TakeMouseReports(small_before || ScreenTooSmall());
  return got;
}

bool Terminal::ReadAvailable() {
  std::string bytes;
  if (!session_.Read(bytes)) return false;
  // The keys' table is bound when the first input comes: a start that is
  // not typed at does not wait for it.
  if (!decoder_.keys_bound()) {
    void* was = termcaps::MakeCurrent(session_.description());
    decoder_.BindKeys();
    termcaps::MakeCurrent(was);
  }
  decoder_.Push(bytes, platform::MonotonicMs());
  return true;
}

// The rest of what the decoder holds is waited for until its deadline; what
// comes meanwhile goes to it as well.
void Terminal::Settle() {
  while (const std::optional<std::uint64_t> deadline = decoder_.Deadline()) {
    const std::uint64_t now = platform::MonotonicMs();
    const int wait = *deadline > now ? static_cast<int>(*deadline - now) : 0;
    const TtySession::Wait got = session_.WaitReadable(wait);
    if (got == TtySession::Wait::kReadable && ReadAvailable()) continue;
    // A signal (a resize, say) does not cut a paste short, unless it ends the run.
    if (got == TtySession::Wait::kInterrupted && decoder_.Pasting() && !ending()) continue;
    decoder_.Expire(std::max(platform::MonotonicMs(), *deadline));
  }
}

bool Terminal::ReadInput() {
  if (!session_.open() || input_closed_) return false;
  if (TakeNews()) return true;
  if (!ReadAvailable()) return false;
  Settle();
  return true;
}

void Terminal::Pump() {
  while (ReadEvent()) {
  }
}

bool Terminal::InputMayWait() {
  if (decoder_.Deadline()) return true;
  const std::uint64_t now = NowUs();
  if (input_looked_ && now - last_input_look_us_ < kInputLookUs) return false;
  input_looked_ = true;
  last_input_look_us_ = now;
  // An error or a hangup is for the read to find out.
  pollfd p{session_.in_fd(), POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

void Terminal::AfterWait() {
  if (!options_.title_counter || !delivered_since_title_ || !session_.open()) return;
  delivered_since_title_ = false;
  ++title_count_;
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "\033]2;%u\007", title_count_);
  session_.Write(std::string_view(buf, static_cast<std::size_t>(n)));
}

void Terminal::InputClosed() {
  input_closed_ = true;
  if (!options_.process_terminal || options_.unwind_on_end) return;
  // The terminal is gone (hangup): end the way the hangup signal would.
  Close();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(129);
}

void Terminal::TakeMouseReports(bool drop) {
  std::deque<MouseReport>& reports = decoder_.mouse_reports();
  if (!drop && session_.mouse_on())
    for (const MouseReport& r : reports) mouse_.Add(r);
  reports.clear();
}

// The public side: the key source, the mouse driver, the frames, the input
// the waiter waits on.

std::unique_ptr<Terminal> Terminal::Open(platform::Screen& screen, const TerminalOptions& options,
                                         std::string* error) {
  std::unique_ptr<Terminal> t(new Terminal(screen, options));
  std::string err;
  if (!t->Init(&err)) {
    if (error != nullptr) *error = err;
    return nullptr;
  }
  return t;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() { session_.Close(); }

bool Terminal::FrameDue() {
  return !framed_ || NowUs() - last_frame_us_ >= kFrameUs;
}

int Terminal::MsUntilFrame() {
  if (FrameDue()) return 0;
  const std::uint64_t next = last_frame_us_ + kFrameUs;
  const std::uint64_t now = NowUs();
  return next > now ? static_cast<int>((next - now + 999) / 1000) : 0;
}

void Terminal::Present() {
  if (!session_.open() || ending()) return;
  last_frame_us_ = NowUs();
  framed_ = true;
  if (ScreenTooSmall()) {
    writer_->TooSmallFrame(screen_, session_.rows(), session_.cols(), out_);
  } else {
    writer_->Frame(screen_, out_);
  }
  Flush();
}

bool Terminal::ending() const {
  return options_.unwind_on_end && (input_closed_ || session_.end_signal_received() != 0);
}

int Terminal::end_signal() const {
  if (!options_.unwind_on_end) return 0;
  if (session_.end_signal_received() != 0) return session_.end_signal_received();
  return input_closed_ ? SIGHUP : 0;
}

bool Terminal::KeyPressed() {
  if (ending()) return true;
  if (Deliverable()) return true;
  // A look for a key is no wait: it draws only when a frame is due, so that
  // work that looks between its steps (the editor between the rows it draws,
  // a replace between its matches) is shown at the frame rate, and a test
  // never takes a half-drawn screen for a finished one.
  PresentIfDue();
  if (!session_.open() || input_closed_) return false;
  if (InputMayWait()) Pump();
  return Deliverable();
}

platform::KeyEvent Terminal::ReadKeyEvent() {
  const platform::KeyEvent esc = platform::KeyEvent::Char(27);
  if (ending() || !Deliverable()) return esc;
  const platform::KeyEvent k = queue_.front();
  queue_.pop_front();
  delivered_since_title_ = true;
  input_looked_ = false;
  return k;
}

bool Terminal::PastedKeyWaiting() {
  return !ending() && Deliverable() && queue_.front().pasted;
}

void Terminal::BeforeWait() {
  // Before the wait the screen is always drawn; keys typed meanwhile are
  // taken then.
  Present();
  Pump();
  if (!Deliverable() && !ending()) AfterWait();
}

int Terminal::WaitFd() const { return session_.open() && !input_closed_ ? session_.in_fd() : -1; }

int Terminal::WakeFd() const { return options_.unwind_on_end ? session_.wake_fd() : -1; }

void Terminal::TakeInput(bool hung_up, int lag_ms) {
  if (!session_.open() || input_closed_) return;
  // Within a pause, a lone Esc must not hold it up longer than the pause.
  if (lag_ms >= 0) decoder_.set_escape_delay_ms(std::clamp(lag_ms, 1, options_.escape_delay_ms));
  const bool got = ReadEvent();
  if (!got && hung_up) InputClosed();
  Pump();
  decoder_.set_escape_delay_ms(options_.escape_delay_ms);
  input_looked_ = false;
}

}  // namespace terminal
