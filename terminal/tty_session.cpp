#include "terminal/tty_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/process_restore.h"
#include "terminal/terminal_caps.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// The terminfo library keeps some of what it read until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }
// A refused terminal type ends the program with a one-line message; the
// count of suppressed leaks (what the library keeps of the type) is no news.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
// An undefined-behaviour report ends the program without the death callback;
// as an abort it passes the signal handler, which gives the terminal back.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }
#endif

namespace terminal {

namespace {

// Any-motion tracking with SGR positions; a terminal without SGR sends X10
// reports, which are decoded as well.
constexpr char kMouseOn[] = "\033[?1003h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l";

// Bracketed paste, where the terminal type names it, and for the families
// that have it though their entries do not say so.
constexpr char kPasteOn[] = "\033[?2004h";
constexpr char kPasteOff[] = "\033[?2004l";
bool OffersPaste(const std::string& term) {
  if (!termcaps::String("BE").empty()) return true;
  for (const char* family : {"screen", "rxvt"})
    if (term.rfind(family, 0) == 0) return true;
  return false;
}

// Set by the window-size signal; the next look for news reports it.
volatile sig_atomic_t g_resized = 0;
void OnResize(int) { g_resized = 1; }

// A size from the environment (LINES, COLUMNS), or 0.
int EnvSize(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end != v && *end == '\0' && n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

}  // namespace

bool TtySession::Open(const TtyOptions& options, std::string* error) {
  options_ = options;
  if (!isatty(options.in_fd) || !isatty(options.out_fd)) {
    *error = "Eingabe und Ausgabe müssen ein Terminal sein";
    return false;
  }
  if (options.process_terminal && g_restore.in_use) {
    *error = "Das Terminal ist schon in Gebrauch";
    return false;
  }
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    term = env != nullptr ? env : "";
  }
  if (term.empty()) {
    *error = "TERM ist nicht gesetzt";
    return false;
  }
  termios saved_modes{};
  if (tcgetattr(options.in_fd, &saved_modes) != 0) {
    *error = "Terminal kann nicht geöffnet werden";
    return false;
  }
  in_fd_ = options.in_fd;
  out_fd_ = options.out_fd;
  saved_modes_ = saved_modes;

  if (options.process_terminal) {
    g_restore.in_use = true;
    g_restore.tty_fd = options.out_fd;
    g_restore.saved = saved_modes;
    g_restore.end_signal = 0;
    g_restore.unwind_on_end = options.unwind_on_end;
    if (options.unwind_on_end) OpenWakePipe();
    InstallSignalHandlers();
    if (!g_restore.atexit_registered) {
      g_restore.atexit_registered = true;
      std::atexit(OnExit);
#if defined(__SANITIZE_ADDRESS__)
      __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
    }
  }

  // The type is read once; one that cannot place the cursor is refused.
  const termcaps::TypeCheck type = termcaps::Setup(term, options.out_fd);
  if (type != termcaps::TypeCheck::kUsable) {
    if (options.process_terminal) {
      RemoveSignalHandlers();
      g_restore.in_use = false;
    }
    *error = type == termcaps::TypeCheck::kNoCursorAddressing
                 ? "Terminaltyp " + term + " kann den Cursor nicht setzen; TERM=xterm versuchen"
                 : "Unbekannter Terminaltyp: " + term;
    return false;
  }
  description_ = termcaps::Current();
  open_ = true;
  // From here on a signal gives the terminal modes back; the reset sequence
  // follows below.
  if (options.process_terminal) g_restore.active = 1;
  // Every byte as it is typed, none echoed, none changed on its way in; on
  // the way out a line feed stays a line feed.
  termios raw = saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(options.in_fd, TCSADRAIN, &raw);
  g_resized = 0;
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  resize_installed_ = sigaction(SIGWINCH, &sa, &old_resize_) == 0;

  type_rows_ = termcaps::Number("lines");
  type_cols_ = termcaps::Number("cols");
  TakeSize();
  // Back to the shape the terminal's user chose (ESC [ 0 SP q). terminfo's
  // own reset (Se) is a steady block on xterm and tmux, no one's default.
  cursor_reset_ = termcaps::String("Ss").empty() ? "" : "\033[0 q";
  // The full screen, a whole scrolling region, plain attributes, no insert
  // mode, wrapping, the keypad's keys as sequences, eight-bit input and a
  // hidden cursor; then the mouse and pasting. One write for all of it.
  std::string start = termcaps::String("smcup");
  if (rows_ > 0) start += termcaps::WithParams(termcaps::String("csr"), 0, rows_ - 1);
  for (const char* cap : {"sgr0", "rmir", "smam", "smkx", "smm", "civis"}) start += termcaps::String(cap);
  StartMouse(start);
  StartPaste(term, start);
  if (options.process_terminal) KeepRestoreBytes(raw, start);
  Write(start);
  if (options.process_terminal) {
    CaptureStderr();
    InstallStopHandler();
  }
  return true;
}

// What the signal handlers send: the start bytes for the continue after a
// stop, the reset bytes for the stop and every way out.
void TtySession::KeepRestoreBytes(const termios& raw, const std::string& start) {
  g_restore.raw = raw;
  std::size_t n = std::min(start.size(), sizeof g_restore.resume);
  std::memcpy(g_restore.resume, start.data(), n);
  g_restore.resume_len = n;
  g_restore.resumed = 0;
  std::string reset = mouse_on_ ? kMouseOff : "";
  if (paste_on_) reset += paste_off_;
  for (const char* cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) reset += termcaps::String(cap);
  reset += cursor_reset_;
  reset += "\r\n";
  n = std::min(reset.size(), sizeof g_restore.reset);
  std::memcpy(g_restore.reset, reset.data(), n);
  g_restore.reset_len = n;
}

void TtySession::StartMouse(std::string& out) {
  // Reports are decoded by the translator, also those of a terminal that
  // another program left in mouse mode: no key sequence stands for them.
  if (!options_.mouse || termcaps::String("kmous").empty()) return;
  out += kMouseOn;
  mouse_on_ = true;
}

void TtySession::StopMouse() {
  if (!mouse_on_) return;
  mouse_on_ = false;
  WriteAll(out_fd_, kMouseOff, sizeof kMouseOff - 1);
}

void TtySession::StartPaste(const std::string& term, std::string& out) {
  if (!OffersPaste(term)) return;
  const std::string on = termcaps::String("BE");
  paste_off_ = termcaps::String("BD");
  if (on.empty() || paste_off_.empty()) {
    out += kPasteOn;
    paste_off_ = kPasteOff;
  } else {
    out += on;
  }
  paste_on_ = true;
}

void TtySession::StopPaste() {
  if (!paste_on_) return;
  paste_on_ = false;
  WriteAll(out_fd_, paste_off_.data(), paste_off_.size());
}

void TtySession::Close() {
  if (!open_) return;
  StopMouse();
  StopPaste();
  open_ = false;
  // The cursor to the start of the last row, cleared, the terminal's own
  // colours and cursor, out of the full screen, the keypad as it was.
  void* was = termcaps::MakeCurrent(description_);
  std::string end = termcaps::String("sgr0") + termcaps::String("op");
  end += termcaps::WithParams(termcaps::String("cup"), std::max(rows_, 1) - 1, 0);
  end += termcaps::String("el") + termcaps::String("cnorm") + termcaps::String("rmcup");
  const std::string cr = termcaps::String("cr");
  end += cr.empty() ? std::string("\r") : cr;
  end += termcaps::String("rmkx");
  end += cursor_reset_;
  Write(end);
  tcsetattr(in_fd_, TCSADRAIN, &saved_modes_);
  if (resize_installed_) sigaction(SIGWINCH, &old_resize_, nullptr);
  resize_installed_ = false;
  if (was != description_) termcaps::MakeCurrent(was);
  termcaps::Release(description_);
  description_ = nullptr;
  if (options_.process_terminal) {
    g_restore.active = 0;
    RemoveStopHandler();
    RemoveSignalHandlers();
    g_restore.unwind_on_end = false;
    CloseWakePipe();
    std::fflush(stderr);
    ReplayStderr();
    g_restore.in_use = false;
  }
}

void TtySession::Write(std::string_view bytes) const {
  if (!bytes.empty()) WriteAll(out_fd_, bytes.data(), bytes.size());
}

int TtySession::wake_fd() const { return g_restore.wake[0]; }

bool TtySession::Read(std::string& into) const {
  pollfd p{in_fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return false;
  char block[4096];
  const ssize_t n = read(in_fd_, block, sizeof block);
  if (n <= 0) return false;
  into.append(block, static_cast<std::size_t>(n));
  return true;
}

TtySession::Wait TtySession::WaitReadable(int wait_ms) const {
  pollfd p{in_fd_, POLLIN, 0};
  const int n = poll(&p, 1, wait_ms);
  if (n < 0 && errno == EINTR) return Wait::kInterrupted;
  return n > 0 && (p.revents & POLLIN) != 0 ? Wait::kReadable : Wait::kNothing;
}

TtySession::News TtySession::TakeNews() {
  if (options_.process_terminal && g_restore.resumed != 0) {
    g_restore.resumed = 0;
    g_resized = 0;
    return News::kResumed;
  }
  if (g_resized == 0) return News::kNone;
  g_resized = 0;
  return News::kResized;
}

void TtySession::TakeSize() {
  winsize ws{};
  const bool told = ioctl(out_fd_, TIOCGWINSZ, &ws) == 0;
  rows_ = told ? ws.ws_row : 0;
  cols_ = told ? ws.ws_col : 0;
  if (rows_ <= 0) rows_ = EnvSize("LINES") > 0 ? EnvSize("LINES") : type_rows_;
  if (cols_ <= 0) cols_ = EnvSize("COLUMNS") > 0 ? EnvSize("COLUMNS") : type_cols_;
}

int TtySession::end_signal_received() const { return g_restore.end_signal; }

}  // namespace terminal
