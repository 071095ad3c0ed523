#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "terminal/key_sequences.h"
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

DisplayKind ChooseDisplayKind(bool terminal_has_colours, const char* no_color_env) {
  if (!terminal_has_colours) return DisplayKind::kMonochrome;
  if (no_color_env != nullptr && no_color_env[0] != '\0') return DisplayKind::kMonochrome;
  return DisplayKind::kColour;
}

namespace {

// PC colour number -> terminal (ANSI) colour number.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// While the program works without waiting, the terminal is brought up to
// date at most this often: more frames than the eye takes in only cost the
// terminal's time.
constexpr std::uint64_t kFrameUs = 33000;
// Between waits, typed input is looked for at most this often.
constexpr std::uint64_t kInputLookUs = 1000;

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
// How long the rest of a paste may take to come before it is taken as cut off.
constexpr int kPasteLagMs = 500;

// Set by the window-size signal; the next read reports the new size.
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

CellLook LookOf(platform::Cell cell, ColourMode mode) {
  CellLook look;
  look.glyph = platform::kCp437Glyphs[cell.ch];
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;  // the blink bit is not shown
  switch (mode) {
    case ColourMode::kSixteenColours:
      look.fg = kAnsiOfPc[fg & 7] + (fg & 8);
      look.bg = kAnsiOfPc[bg];
      break;
    case ColourMode::kEightColours:
      look.fg = kAnsiOfPc[fg & 7];
      look.bg = kAnsiOfPc[bg];
      look.bold = (fg & 8) != 0;
      // 64 colour pairs minus the fixed pair 0 leave out grey on grey, which
      // only shows the background (dark grey on grey where the bright bit is set).
      if ((fg & 7) == 7 && bg == 7) {
        look.fg = 0;
        if (!look.bold) look.glyph = U' ';
      }
      break;
    case ColourMode::kMonochrome:
      look.fg = look.bg = -1;
      look.bold = (fg & 8) != 0;
      look.reverse = bg != 0;
      look.underline = (cell.attr & 0x77) == 0x01;
      if ((fg & 7) == bg && !look.bold) look.glyph = U' ';  // invisible text
      break;
  }
  return look;
}

CursorLook CursorLookOf(bool visible, std::uint8_t start, std::uint8_t end) {
  if (!visible || (start & 0x20) != 0) return CursorLook::kHidden;
  // Half the cell or more reads as a block, less as an underline.
  const int height = static_cast<int>(end & 0x1F) - static_cast<int>(start & 0x1F) + 1;
  return height >= 4 ? CursorLook::kBlock : CursorLook::kUnderline;
}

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

struct Terminal::Impl {
  int in_fd = -1;
  int out_fd = -1;
  void* description = nullptr;  // the terminal type's, from terminfo
  termios saved_modes{};        // the modes the terminal had before
  struct sigaction old_resize {};
  bool resize_installed = false;
  std::string cursor_shape_cap;  // Ss, empty when the terminal has none
  std::string cursor_reset_cap;  // the default shape; empty without Ss

  // The keys' sequences (bound when the first input comes: a start that is
  // not typed at does not wait for them), and the bytes read but not yet taken.
  KeySequences keys;
  bool keys_bound = false;
  std::string input;
  std::size_t input_at = 0;
  int escape_delay_ms = 25;
  // The window's size in rows and columns; the type's own where the
  // terminal does not tell.
  int rows = 0, cols = 0;
  int type_rows = 0, type_cols = 0;

  // Everything written to the terminal goes through `frame`: the frames, and
  // the rare screens drawn outside the 80x25 grid (the too-small message);
  // after those, what the terminal shows is unknown (Forget).
  std::string cup, hpa, sgr0, bold, rev, smul, civis, cnorm, el, ed, ech, bel, cr, cud1, clear;
  std::string smcup, rmcup, smkx, rmkx, smm, csr, rmir, smam, op;
  bool cleared = false;  // the screen was cleared once
  // The colour settings, each made when it is first needed.
  std::string af, ab;
  std::array<std::string, 16> setaf;
  std::array<std::string, 8> setab;
  std::uint32_t setaf_made = 0, setab_made = 0;  // one bit per colour
  const std::string& Foreground(int n) {
    if (!(setaf_made >> n & 1)) {
      setaf[static_cast<std::size_t>(n)] = termcaps::WithParam(af, n);
      setaf_made |= 1u << n;
    }
    return setaf[static_cast<std::size_t>(n)];
  }
  const std::string& Background(int n) {
    if (!(setab_made >> n & 1)) {
      setab[static_cast<std::size_t>(n)] = termcaps::WithParam(ab, n);
      setab_made |= 1u << n;
    }
    return setab[static_cast<std::size_t>(n)];
  }
  bool bce = false;                // an erase fills with the background colour
  bool last_cell_scrolls = false;  // writing the bottom right cell scrolls
  bool wrap_waits = false;  // after the last column the cursor waits to wrap
  bool wrapping = false;    // it does so now, in row `row`
  std::string frame;               // what the frame being drawn writes
  CellLook pen;                    // the terminal's attributes, when known
  bool pen_known = false;
  int row = -1, col = -1;  // the terminal's cursor (0-based), -1: unknown

  void TakeCaps();
  void Forget() {
    pen_known = false;
    row = col = -1;
    wrapping = false;
  }
  void Move(int r, int c, const platform::Cell* shown_row, ColourMode mode);
  void Pen(const CellLook& look);
  void Glyph(char32_t g);
  void Flush() {
    WriteAll(out_fd, frame.data(), frame.size());
    frame.clear();
  }
};

void Terminal::Impl::TakeCaps() {
  cup = termcaps::String("cup");
  hpa = termcaps::String("hpa");
  sgr0 = termcaps::String("sgr0");
  bold = termcaps::String("bold");
  rev = termcaps::String("rev");
  smul = termcaps::String("smul");
  civis = termcaps::String("civis");
  cnorm = termcaps::String("cnorm");
  el = termcaps::String("el");
  ed = termcaps::String("ed");
  cr = termcaps::String("cr");
  cud1 = termcaps::String("cud1");
  clear = termcaps::String("clear");
  ech = termcaps::String("ech");
  bel = termcaps::String("bel");
  if (bel.empty()) bel = "\a";
  smcup = termcaps::String("smcup");
  rmcup = termcaps::String("rmcup");
  smkx = termcaps::String("smkx");
  rmkx = termcaps::String("rmkx");
  smm = termcaps::String("smm");
  csr = termcaps::String("csr");
  rmir = termcaps::String("rmir");
  smam = termcaps::String("smam");
  op = termcaps::String("op");
  type_rows = termcaps::Number("lines");
  type_cols = termcaps::Number("cols");
  af = termcaps::String("setaf");
  ab = termcaps::String("setab");
  bce = termcaps::Flag("bce");
  last_cell_scrolls = termcaps::Flag("am") && !termcaps::Flag("xenl");
  wrap_waits = !termcaps::Flag("am") || termcaps::Flag("xenl");
}

// To row r, column c; a short step to the right along the row rewrites the
// cells between (as shown, in the pen in force) when that is shorter.
void Terminal::Impl::Move(int r, int c, const platform::Cell* shown_row, ColourMode mode) {
  if (row == r && col == c && !wrapping) return;
  // To the start of the next row, a carriage return and a line down.
  if (row == r - 1 && c == 0 && r < platform::kScreenRows && (col >= 0 || wrapping) && !cr.empty() &&
      !cud1.empty()) {
    frame += cr;
    frame += cud1;
    row = r;
    col = 0;
    wrapping = false;
    return;
  }
  const bool along = row == r && col >= 0 && !wrapping && !hpa.empty();
  const std::string jump = along ? termcaps::WithParam(hpa, c) : termcaps::WithParams(cup, r, c);
  if (along && shown_row != nullptr && c > col && c - col <= 4 && pen_known) {
    std::string bridge;
    bool fits = true;
    for (int x = col; x < c && fits; ++x) {
      CellLook look = LookOf(shown_row[x], mode);
      fits = look.fg == pen.fg && look.bg == pen.bg && look.bold == pen.bold &&
             look.reverse == pen.reverse && look.underline == pen.underline;
      platform::AppendUtf8(bridge, look.glyph);
    }
    if (fits && bridge.size() <= jump.size()) {
      frame += bridge;
      col = c;
      return;
    }
  }
  frame += jump;
  row = r;
  col = c;
  wrapping = false;
}

void Terminal::Impl::Pen(const CellLook& look) {
  if (!pen_known || (pen.bold && !look.bold) || (pen.reverse && !look.reverse) ||
      (pen.underline && !look.underline)) {
    frame += sgr0;
    pen = CellLook{};
    pen.fg = pen.bg = -2;  // the terminal's own colours: not any of ours
    pen_known = true;
  }
  if (look.bold && !pen.bold) frame += bold;
  if (look.reverse && !pen.reverse) frame += rev;
  if (look.underline && !pen.underline) frame += smul;
  if (look.fg >= 0 && look.fg != pen.fg) frame += Foreground(look.fg & 15);
  if (look.bg >= 0 && look.bg != pen.bg) frame += Background(look.bg & 7);
  pen = look;
}

void Terminal::Impl::Glyph(char32_t g) {
  platform::AppendUtf8(frame, g);
  ++col;
  // Past the last column the cursor waits to wrap (or has wrapped, where
  // the terminal wraps at once: then where it is, is its own affair).
  if (col >= platform::kScreenCols) {
    col = -1;
    wrapping = wrap_waits;
    if (!wrapping) row = -1;
  }
}

Terminal::Terminal(platform::Screen& screen, const TerminalOptions& options)
    : screen_(screen), options_(options), impl_(std::make_unique<Impl>()) {}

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

bool Terminal::Init(std::string* error) {
  if (!isatty(options_.in_fd) || !isatty(options_.out_fd)) {
    *error = "Eingabe und Ausgabe müssen ein Terminal sein";
    return false;
  }
  if (options_.process_terminal && g_restore.in_use) {
    *error = "Das Terminal ist schon in Gebrauch";
    return false;
  }
  std::string term = options_.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    term = env != nullptr ? env : "";
  }
  if (term.empty()) {
    *error = "TERM ist nicht gesetzt";
    return false;
  }
  termios saved_modes{};
  if (tcgetattr(options_.in_fd, &saved_modes) != 0) {
    *error = "Terminal kann nicht geöffnet werden";
    return false;
  }
  impl_->in_fd = options_.in_fd;
  impl_->out_fd = options_.out_fd;
  impl_->saved_modes = saved_modes;
  impl_->escape_delay_ms = options_.escape_delay_ms;

  if (options_.process_terminal) {
    g_restore.in_use = true;
    g_restore.tty_fd = options_.out_fd;
    g_restore.saved = saved_modes;
    g_restore.end_signal = 0;
    g_restore.unwind_on_end = options_.unwind_on_end;
    if (options_.unwind_on_end) OpenWakePipe();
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
  const termcaps::TypeCheck type = termcaps::Setup(term, options_.out_fd);
  if (type != termcaps::TypeCheck::kUsable) {
    if (options_.process_terminal) {
      RemoveSignalHandlers();
      g_restore.in_use = false;
    }
    *error = type == termcaps::TypeCheck::kNoCursorAddressing
                 ? "Terminaltyp " + term + " kann den Cursor nicht setzen; TERM=xterm versuchen"
                 : "Unbekannter Terminaltyp: " + term;
    return false;
  }
  impl_->description = termcaps::Current();
  open_ = true;
  // From here on a signal gives the terminal modes back; the reset sequence
  // follows below.
  if (options_.process_terminal) g_restore.active = 1;
  // Every byte as it is typed, none echoed, none changed on its way in; on
  // the way out a line feed stays a line feed.
  termios raw = saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(options_.in_fd, TCSADRAIN, &raw);
  g_resized = 0;
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  impl_->resize_installed = sigaction(SIGWINCH, &sa, &impl_->old_resize) == 0;

  impl_->TakeCaps();
  TakeSize();
  SetupColours();
  impl_->cursor_shape_cap = termcaps::String("Ss");
  // Back to the shape the terminal's user chose (ESC [ 0 SP q). terminfo's
  // own reset (Se) is a steady block on xterm and tmux, no one's default.
  impl_->cursor_reset_cap = impl_->cursor_shape_cap.empty() ? "" : "\033[0 q";
  // The full screen, a whole scrolling region, plain attributes, no insert
  // mode, wrapping, the keypad's keys as sequences, eight-bit input and a
  // hidden cursor; then the mouse and pasting. One write for all of it.
  Impl& t = *impl_;
  t.frame += t.smcup;
  if (t.rows > 0) t.frame += termcaps::WithParams(t.csr, 0, t.rows - 1);
  for (const std::string* cap : {&t.sgr0, &t.rmir, &t.smam, &t.smkx, &t.smm, &t.civis})
    t.frame += *cap;
  StartMouse();
  StartPaste(term);
  if (options_.process_terminal) {
    g_restore.raw = raw;
    const std::size_t n = std::min(t.frame.size(), sizeof g_restore.resume);
    std::memcpy(g_restore.resume, t.frame.data(), n);
    g_restore.resume_len = n;
    g_restore.resumed = 0;
  }
  t.Flush();

  if (options_.process_terminal) {
    std::string reset = mouse_on_ ? kMouseOff : "";
    if (paste_on_) reset += paste_off_;
    for (const char* cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) reset += termcaps::String(cap);
    reset += impl_->cursor_reset_cap;
    reset += "\r\n";
    const std::size_t n = std::min(reset.size(), sizeof g_restore.reset);
    std::memcpy(g_restore.reset, reset.data(), n);
    g_restore.reset_len = n;
    CaptureStderr();
    InstallStopHandler();
  }
  // The first frame clears the screen itself, in the same write as its cells.
  impl_->Forget();
  // Hidden above.
  shown_cursor_ = CursorLook::kHidden;
  cursor_valid_ = true;
  return true;
}

void Terminal::StartMouse() {
  // Reports are decoded by the translator, also those of a terminal that
  // another program left in mouse mode: no key sequence stands for them.
  if (!options_.mouse || termcaps::String("kmous").empty()) return;
  impl_->frame += kMouseOn;
  mouse_on_ = true;
}

void Terminal::StopMouse() {
  if (!mouse_on_) return;
  mouse_on_ = false;
  WriteAll(impl_->out_fd, kMouseOff, sizeof kMouseOff - 1);
}

void Terminal::StartPaste(const std::string& term) {
  if (!OffersPaste(term)) return;
  const std::string on = termcaps::String("BE");
  paste_off_ = termcaps::String("BD");
  if (on.empty() || paste_off_.empty()) {
    impl_->frame += kPasteOn;
    paste_off_ = kPasteOff;
  } else {
    impl_->frame += on;
  }
  paste_on_ = true;
}

void Terminal::StopPaste() {
  if (!paste_on_) return;
  paste_on_ = false;
  WriteAll(impl_->out_fd, paste_off_.data(), paste_off_.size());
}

void Terminal::TakeMouseReports(bool drop) {
  std::deque<MouseReport>& reports = translator_.mouse_reports();
  if (!drop && mouse_on_)
    for (const MouseReport& r : reports) mouse_.Add(r);
  reports.clear();
}

void Terminal::SetupColours() {
  // Colours where the type counts them and can set them; the frames set
  // them by number (setaf, setab).
  const int colours = termcaps::Number("colors");
  auto has = [](const char* cap) { return !termcaps::String(cap).empty(); };
  const bool settable = termcaps::Number("pairs") >= 0 &&
                        ((has("setaf") && has("setab")) || (has("setf") && has("setb")) || has("scp"));
  display_kind_ = ChooseDisplayKind(colours >= 0 && settable, options_.no_color ? "1" : nullptr);
  colour_mode_ = ColourMode::kMonochrome;
  if (display_kind_ != DisplayKind::kColour) return;
  if (colours >= 16) {
    colour_mode_ = ColourMode::kSixteenColours;
  } else if (colours >= 8) {
    colour_mode_ = ColourMode::kEightColours;
  } else {
    display_kind_ = DisplayKind::kMonochrome;
  }
}

void Terminal::BindKeys() {
  KeySequences& keys = impl_->keys;
  DefineTerminfoKeys(keys);
  std::uint32_t next_code = termkey::kFirstBound;
  auto bind = [&](const std::string& seq, std::uint8_t scan) {
    if (seq.empty()) return;
    const std::int64_t code = keys.Defined(seq);
    if (code > 0) {
      translator_.Bind(static_cast<std::uint32_t>(code), scan);
    } else if (code == 0) {
      keys.Define(seq, next_code);
      translator_.Bind(next_code++, scan);
    }
    // -1: the start of another key's sequence, which could never come.
  };
  for (const ModifiedKeyCap& cap : ModifiedKeyCaps()) {
    const std::string seq = termcaps::String(cap.name);
    bind(seq.empty() ? std::string(cap.xterm) : seq, cap.scan);
  }
  // Whatever a Home or End sequence is already bound to is Home or End here.
  auto home_end = [&](const char* const (&seqs)[3], std::uint32_t key, NavKey nav) {
    for (const char* seq : seqs)
      if (keys.Defined(seq) == 0) keys.Define(seq, key);
    for (const char* seq : seqs)
      if (const std::int64_t c = keys.Defined(seq); c > 0 && c != key)
        translator_.Bind(static_cast<std::uint32_t>(c), NavScan(nav, Modifier::kNone));
  };
  home_end(kHomeSequences, termkey::kHome, NavKey::kHome);
  home_end(kEndSequences, termkey::kEnd, NavKey::kEnd);
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() {
  if (!open_) return;
  StopMouse();
  StopPaste();
  open_ = false;
  // The cursor to the start of the last row, cleared, the terminal's own
  // colours and cursor, out of the full screen, the keypad as it was.
  Impl& t = *impl_;
  t.frame += t.sgr0;
  t.frame += t.op;
  t.frame += termcaps::WithParams(t.cup, std::max(t.rows, 1) - 1, 0);
  t.frame += t.el;
  t.frame += t.cnorm;
  t.frame += t.rmcup;
  t.frame += t.cr.empty() ? std::string("\r") : t.cr;
  t.frame += t.rmkx;
  t.frame += t.cursor_reset_cap;
  t.Flush();
  tcsetattr(t.in_fd, TCSADRAIN, &t.saved_modes);
  if (t.resize_installed) sigaction(SIGWINCH, &t.old_resize, nullptr);
  t.resize_installed = false;
  termcaps::Release(t.description);
  t.description = nullptr;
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

std::uint64_t Terminal::NowUs() const {
  return options_.clock != nullptr ? options_.clock->NowUs() : platform::MonotonicUs();
}

bool Terminal::FrameDue() {
  return !framed_ || NowUs() - last_frame_us_ >= kFrameUs;
}

int Terminal::MsUntilFrame() {
  if (FrameDue()) return 0;
  const std::uint64_t next = last_frame_us_ + kFrameUs;
  const std::uint64_t now = NowUs();
  return next > now ? static_cast<int>((next - now + 999) / 1000) : 0;
}

void Terminal::PresentIfDue() {
  if (FrameDue()) Present();
}

void Terminal::Present() {
  if (!open_ || ending()) return;
  last_frame_us_ = NowUs();
  framed_ = true;
  Impl& t = *impl_;
  if (!t.cleared) {
    t.cleared = true;
    t.frame += t.sgr0;
    t.frame += t.clear;
    t.Forget();
    t.row = t.col = 0;  // a clear homes the cursor
    shown_valid_ = false;
  }
  if (screen_.bells != shown_bells_) {
    shown_bells_ = screen_.bells;
    t.frame += t.bel;
  }
  if (ScreenTooSmall()) {
    t.Flush();
    if (!too_small_) {
      too_small_ = true;
      DrawTooSmall();
    }
    return;
  }
  if (too_small_) {
    too_small_ = false;
    ClearAll();
  }

  bool rest_erased = false;
  for (int row = 0; row < platform::kScreenRows && !rest_erased; ++row) {
    const platform::Cell* cells = &screen_.cells[static_cast<std::size_t>(row * platform::kScreenCols)];
    platform::Cell* shown = &shown_[static_cast<std::size_t>(row * platform::kScreenCols)];
    for (int col = 0; col < platform::kScreenCols;) {
      const platform::Cell cell = cells[col];
      if (shown_valid_ && shown[col] == cell) {
        ++col;
        continue;
      }
      if (row == platform::kScreenRows - 1 && col == platform::kScreenCols - 1 && t.last_cell_scrolls) {
        shown[col] = cell;  // the terminal would scroll: left as it is
        ++col;
        continue;
      }
      const CellLook look = LookOf(cell, colour_mode_);
      // A run of blanks to the row's end, or a long one, is erased instead of
      // written where the erase fills with the background colour.
      if (t.bce && look.glyph == U' ' && !look.bold && !look.reverse && !look.underline) {
        int end = col + 1;
        while (end < platform::kScreenCols && cells[end] == cell) ++end;
        if (end == platform::kScreenCols && !t.ed.empty() && row < platform::kScreenRows - 1) {
          // The same blank to the end of the screen: one erase for all of it.
          const auto rest = screen_.cells.begin() + (row + 1) * platform::kScreenCols;
          if (std::all_of(rest, screen_.cells.end(), [&](const platform::Cell& x) { return x == cell; })) {
            t.Move(row, col, shown, colour_mode_);
            t.Pen(look);
            t.frame += t.ed;
            std::fill(shown_.begin() + row * platform::kScreenCols + col, shown_.end(), cell);
            rest_erased = true;
            break;
          }
        }
        const bool to_end = end == platform::kScreenCols && !t.el.empty() && end - col >= 3;
        const bool long_run = end - col >= 8 && !t.ech.empty();
        if (to_end || long_run) {
          t.Move(row, col, shown, colour_mode_);
          t.Pen(look);
          t.frame += to_end ? t.el : termcaps::WithParam(t.ech, end - col);
          std::fill(shown + col, shown + end, cell);
          col = end;
          continue;
        }
      }
      t.Move(row, col, shown, colour_mode_);
      t.Pen(look);
      t.Glyph(look.glyph);
      shown[col] = cell;
      ++col;
    }
  }
  shown_valid_ = true;

  const CursorLook cursor =
      CursorLookOf(screen_.cursor_visible, screen_.cursor_start, screen_.cursor_end);
  const int col = std::clamp(screen_.cursor_col, 1, platform::kScreenCols);
  const int row = std::clamp(screen_.cursor_row, 1, platform::kScreenRows);
  if (!cursor_valid_ || cursor != shown_cursor_) {
    if (cursor == CursorLook::kHidden) {
      t.frame += t.civis;
    } else {
      if (!cursor_valid_ || shown_cursor_ == CursorLook::kHidden) t.frame += t.cnorm;
      // Blinking block or blinking underline, as the PC shows its cursor.
      if (!impl_->cursor_shape_cap.empty())
        t.frame += termcaps::WithParam(impl_->cursor_shape_cap,
                                       cursor == CursorLook::kBlock ? 1 : 3);
    }
    shown_cursor_ = cursor;
    cursor_valid_ = true;
  }
  if (cursor != CursorLook::kHidden)
    t.Move(row - 1, col - 1, &shown_[static_cast<std::size_t>((row - 1) * platform::kScreenCols)],
           colour_mode_);
  shown_col_ = col;
  shown_row_ = row;
  t.Flush();
}

// The whole terminal cleared; the next frame draws every cell.
void Terminal::ClearAll() {
  Impl& t = *impl_;
  t.frame += t.sgr0;
  t.frame += t.clear;
  t.Forget();
  t.row = t.col = 0;  // a clear homes the cursor
  t.cleared = true;
  shown_valid_ = false;
}

void Terminal::DrawTooSmall() {
  ClearAll();
  Impl& t = *impl_;
  t.frame += t.civis;
  shown_cursor_ = CursorLook::kHidden;
  cursor_valid_ = true;
  static constexpr char32_t kMessage[] = U"Fenster zu klein: 80\u00d725 n\u00f6tig";
  const int len = static_cast<int>(std::size(kMessage)) - 1;
  if (t.rows >= 1 && t.cols >= 1) {
    const int n = std::min(len, t.cols);
    const int col = (t.cols - n) / 2;
    t.frame += termcaps::WithParams(t.cup, t.rows / 2, col);
    for (int i = 0; i < n; ++i) platform::AppendUtf8(t.frame, kMessage[i]);
    t.frame += termcaps::WithParams(t.cup, 0, 0);
  }
  t.Flush();
  t.Forget();
}

void Terminal::TakeSize() {
  Impl& t = *impl_;
  winsize ws{};
  const bool told = ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0;
  t.rows = told ? ws.ws_row : 0;
  t.cols = told ? ws.ws_col : 0;
  if (t.rows <= 0) t.rows = EnvSize("LINES") > 0 ? EnvSize("LINES") : t.type_rows;
  if (t.cols <= 0) t.cols = EnvSize("COLUMNS") > 0 ? EnvSize("COLUMNS") : t.type_cols;
}

void Terminal::HandleResize() {
  // Everything is drawn again at the new size. For the test title a resize
  // is input that was handled.
  TakeSize();
  delivered_since_title_ = true;
  too_small_ = false;
  ClearAll();
}

bool Terminal::ScreenTooSmall() const {
  return open_ && (impl_->rows < platform::kScreenRows || impl_->cols < platform::kScreenCols);
}

bool Terminal::Deliverable() const { return !queue_.empty() && !ScreenTooSmall(); }

void Terminal::DropKeysWhileTooSmall(std::size_t queued_before, bool small_before) {
  if (!small_before && !ScreenTooSmall()) return;
  if (queue_.size() <= queued_before) return;
  queue_.resize(queued_before);
  delivered_since_title_ = true;  // handled: by dropping it
}

bool Terminal::ReadEvent(int timeout_ms) {
  const std::size_t queued_before = queue_.size();
  const bool small_before = ScreenTooSmall();
  const bool got = ReadInput(timeout_ms);
  if (got) DropKeysWhileTooSmall(queued_before, small_before);
  TakeMouseReports(small_before || ScreenTooSmall());
  return got;
}

bool Terminal::FillInput(int wait_ms) {
  pollfd p{impl_->in_fd, POLLIN, 0};
  return poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0 && TakeInput();
}

bool Terminal::TakeInput() {
  Impl& t = *impl_;
  if (t.input_at == t.input.size()) {
    t.input.clear();
    t.input_at = 0;
  }
  char block[4096];
  const ssize_t n = read(t.in_fd, block, sizeof block);
  if (n <= 0) return false;
  t.input.append(block, static_cast<std::size_t>(n));
  return true;
}

// A key's sequence is taken whole; the rest of one that has begun may lag
// by the escape delay. Bytes that begin no sequence come one by one.
Terminal::Input Terminal::NextInput(int wait_ms, TermEvent* e) {
  Impl& t = *impl_;
  // After a stop the screen is drawn again as after a resize, the cursor too.
  auto news = [&] {
    if (options_.process_terminal && g_restore.resumed != 0) {
      g_restore.resumed = 0;
      g_resized = 0;
      cursor_valid_ = false;
      return true;
    }
    if (g_resized == 0) return false;
    g_resized = 0;
    return true;
  };
  if (news()) return Input::kResize;
  if (t.input_at == t.input.size() && !FillInput(wait_ms))
    return news() ? Input::kResize : Input::kNone;
  if (!t.keys_bound) {
    t.keys_bound = true;
    void* was = termcaps::MakeCurrent(t.description);
    BindKeys();
    termcaps::MakeCurrent(was);
  }
  for (;;) {
    const std::string_view rest(t.input.data() + t.input_at, t.input.size() - t.input_at);
    const KeySequences::Match m = t.keys.Look(rest);
    if (m.more && FillInput(t.escape_delay_ms)) continue;
    if (m.code != 0) {
      t.input_at += m.length;
      *e = TermEvent::Key(m.code);
    } else {
      *e = TermEvent::Byte(static_cast<std::uint8_t>(rest[0]));
      ++t.input_at;
    }
    return Input::kEvent;
  }
}

bool Terminal::ReadInput(int timeout_ms) {
  if (!open_ || input_closed_) return false;
  TermEvent e;
  Input got = NextInput(0, &e);
  if (got == Input::kNone) {
    if (timeout_ms == 0) return false;
    pollfd fds[2] = {{impl_->in_fd, POLLIN, 0}, {g_restore.wake[0], POLLIN, 0}};
    const pollfd& p = fds[0];
    const int n = poll(fds, options_.unwind_on_end ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0 && (p.revents & POLLNVAL)) {
      InputClosed();
      return false;
    }
    // After a signal there may be a new size to take.
    got = NextInput(0, &e);
    if (got == Input::kNone) {
      if (n > 0 && (p.revents & (POLLHUP | POLLERR))) InputClosed();
      return false;
    }
  }
  for (;;) {
    if (got == Input::kResize) {
      translator_.EndOfBurst(queue_);
      HandleResize();
      break;
    }
    translator_.Feed(e, queue_);
    if (translator_.Pasting()) {
      if (!ReadPaste()) {
        translator_.EndOfBurst(queue_);  // its rest did not come: cut off
        break;
      }
      got = NextInput(0, &e);
      if (got == Input::kNone) break;
      continue;
    }
    if (!translator_.Holding()) break;
    // The rest of a key's sequence has been waited for already, or there is
    // none; the rest of a character or of a mouse report may lag a little.
    const bool lagging = translator_.HoldingUtf8() || translator_.HoldingReport();
    got = NextInput(lagging ? impl_->escape_delay_ms : 0, &e);
    if (got == Input::kNone) {
      translator_.EndOfBurst(queue_);
      break;
    }
  }
  return true;
}

// A paste is text: its bytes go to the translator as they are, without a
// look for key sequences, up to its end mark.
bool Terminal::ReadPaste() {
  Impl& t = *impl_;
  while (translator_.Pasting()) {
    if (t.input_at == t.input.size()) {
      pollfd p{t.in_fd, POLLIN, 0};
      const int r = poll(&p, 1, kPasteLagMs);
      if (r < 0 && errno == EINTR && !ending()) continue;  // a resize, say
      if (r <= 0 || (p.revents & POLLIN) == 0 || !TakeInput()) return false;
    }
    while (t.input_at < t.input.size() && translator_.Pasting())
      translator_.Feed(TermEvent::Byte(static_cast<std::uint8_t>(t.input[t.input_at++])), queue_);
  }
  return true;
}

void Terminal::Pump() {
  while (ReadEvent(0)) {
  }
}

bool Terminal::InputMayWait() {
  if (impl_->input_at < impl_->input.size()) return true;
  const std::uint64_t now = NowUs();
  if (input_looked_ && now - last_input_look_us_ < kInputLookUs) return false;
  input_looked_ = true;
  last_input_look_us_ = now;
  // An error or a hangup is for the read to find out.
  pollfd p{impl_->in_fd, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

void Terminal::AfterWait() {
  if (!options_.title_counter || !delivered_since_title_ || !open_) return;
  delivered_since_title_ = false;
  ++title_count_;
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "\033]2;%u\007", title_count_);
  WriteAll(impl_->out_fd, buf, static_cast<std::size_t>(n));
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

bool Terminal::ending() const {
  return options_.unwind_on_end && (input_closed_ || g_restore.end_signal != 0);
}

int Terminal::end_signal() const {
  if (!options_.unwind_on_end) return 0;
  if (g_restore.end_signal != 0) return g_restore.end_signal;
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
  if (!open_ || input_closed_) return false;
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

int Terminal::WaitFd() const { return open_ && !input_closed_ ? impl_->in_fd : -1; }

int Terminal::WakeFd() const {
  return options_.unwind_on_end ? g_restore.wake[0] : -1;
}

void Terminal::TakeInput(bool hung_up, int lag_ms) {
  if (!open_ || input_closed_) return;
  // Within a pause, a lone Esc must not hold it up longer than the pause.
  if (lag_ms >= 0) impl_->escape_delay_ms = std::clamp(lag_ms, 1, options_.escape_delay_ms);
  const bool got = ReadEvent(0);
  if (!got && hung_up) InputClosed();
  Pump();
  impl_->escape_delay_ms = options_.escape_delay_ms;
  input_looked_ = false;
}

}  // namespace terminal
