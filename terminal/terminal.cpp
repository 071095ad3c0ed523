#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "terminal/process_restore.h"
#include "terminal/terminal_caps.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// ncurses keeps its terminfo and key tables until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libncursesw.so\nleak:libtinfo.so\n";
}
// A refused terminal type ends the program with a one-line message; the
// count of suppressed leaks (what newterm keeps of the type) is no news.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
// An undefined-behaviour report ends the program without the death callback;
// as an abort it passes the signal handler, which gives the terminal back.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }
#endif

namespace platform {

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

}  // namespace

CellLook LookOf(Cell cell, ColourMode mode) {
  CellLook look;
  look.glyph = kCp437Glyphs[cell.ch];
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

namespace {

// ncursesw needs a UTF-8 character type to draw box characters and read umlauts.
bool EnsureUtf8Ctype() {
  auto is_utf8 = [] {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  };
  if (std::setlocale(LC_CTYPE, "") != nullptr && is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr && is_utf8()) return true;
  return false;
}

}  // namespace

struct Terminal::Impl {
  SCREEN* scr = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  std::string cursor_shape_cap;  // Ss, empty when the terminal has none
  std::string cursor_reset_cap;  // the default shape; empty without Ss
  std::string saved_ctype;  // the character type the program had before

  // The frames are written here, not through ncurses, which sets both
  // colours at every change of either and re-sets colours already in force.
  // ncurses keeps the terminal's modes, the keys, and the rare screens drawn
  // outside the 80x25 grid (the too-small message); after those, what the
  // terminal shows is unknown (Forget).
  std::string cup, hpa, sgr0, bold, rev, smul, civis, cnorm, el, ed, ech, bel, cr, cud1, clear;
  bool cleared = false;  // the screen was cleared once
  std::array<std::string, 16> setaf;
  std::array<std::string, 8> setab;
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
  void Move(int r, int c, const Cell* shown_row, ColourMode mode);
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
  const std::string af = termcaps::String("setaf"), ab = termcaps::String("setab");
  for (int i = 0; i < 16; ++i) setaf[static_cast<std::size_t>(i)] = termcaps::WithParam(af, i);
  for (int i = 0; i < 8; ++i) setab[static_cast<std::size_t>(i)] = termcaps::WithParam(ab, i);
  bce = termcaps::Flag("bce");
  last_cell_scrolls = termcaps::Flag("am") && !termcaps::Flag("xenl");
  wrap_waits = !termcaps::Flag("am") || termcaps::Flag("xenl");
}

// To row r, column c; a short step to the right along the row rewrites the
// cells between (as shown, in the pen in force) when that is shorter.
void Terminal::Impl::Move(int r, int c, const Cell* shown_row, ColourMode mode) {
  if (row == r && col == c && !wrapping) return;
  // To the start of the next row, a carriage return and a line down.
  if (row == r - 1 && c == 0 && r < kScreenRows && (col >= 0 || wrapping) && !cr.empty() &&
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
      AppendUtf8(bridge, look.glyph);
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
  if (look.fg >= 0 && look.fg != pen.fg) frame += setaf[static_cast<std::size_t>(look.fg & 15)];
  if (look.bg >= 0 && look.bg != pen.bg) frame += setab[static_cast<std::size_t>(look.bg & 7)];
  pen = look;
}

void Terminal::Impl::Glyph(char32_t g) {
  AppendUtf8(frame, g);
  ++col;
  // Past the last column the cursor waits to wrap (or has wrapped, where
  // the terminal wraps at once: then where it is, is its own affair).
  if (col >= kScreenCols) {
    col = -1;
    wrapping = wrap_waits;
    if (!wrapping) row = -1;
  }
}

void Terminal::RestoreCtype() {
  if (!impl_->saved_ctype.empty()) std::setlocale(LC_CTYPE, impl_->saved_ctype.c_str());
}

Terminal::Terminal(Screen& screen, const TerminalOptions& options)
    : screen_(screen), options_(options), impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Terminal> Terminal::Open(Screen& screen, const TerminalOptions& options,
                                         std::string* error) {
  std::unique_ptr<Terminal> t(new Terminal(screen, options));
  std::string err;
  if (!t->Init(&err)) {
    t->RestoreCtype();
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
  if (const char* ctype = std::setlocale(LC_CTYPE, nullptr); ctype != nullptr)
    impl_->saved_ctype = ctype;
  if (!EnsureUtf8Ctype()) {
    *error = "Kein UTF-8-Zeichensatz verfügbar";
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
  tcgetattr(options_.in_fd, &saved_modes);

  const int in_dup = fcntl(options_.in_fd, F_DUPFD_CLOEXEC, 3);
  const int out_dup = fcntl(options_.out_fd, F_DUPFD_CLOEXEC, 3);
  impl_->in = in_dup >= 0 ? fdopen(in_dup, "r") : nullptr;
  impl_->out = out_dup >= 0 ? fdopen(out_dup, "w") : nullptr;
  if (impl_->in == nullptr || impl_->out == nullptr) {
    if (impl_->in != nullptr) std::fclose(impl_->in); else if (in_dup >= 0) close(in_dup);
    if (impl_->out != nullptr) std::fclose(impl_->out); else if (out_dup >= 0) close(out_dup);
    impl_->in = impl_->out = nullptr;
    *error = "Terminal kann nicht geöffnet werden";
    return false;
  }
  impl_->in_fd = in_dup;
  impl_->out_fd = out_dup;

  if (options_.process_terminal) {
    g_restore.in_use = true;
    g_restore.tty_fd = options_.out_fd;
    g_restore.saved = saved_modes;
    g_restore.end_signal = 0;
    g_restore.unwind_on_end = options_.unwind_on_end;
    if (options_.unwind_on_end) OpenWakePipe();
    // Installed before newterm, so that ncurses keeps its own hands off them.
    InstallSignalHandlers();
    if (!g_restore.atexit_registered) {
      g_restore.atexit_registered = true;
      std::atexit(OnExit);
#if defined(__SANITIZE_ADDRESS__)
      __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
    }
  }

  // The type is read once, by newterm, which answers an unknown one with no
  // screen; a type that cannot place the cursor is given back at once.
  impl_->scr = newterm(term.c_str(), impl_->out, impl_->in);
  termcaps::TypeCheck type = termcaps::TypeCheck::kUsable;
  if (impl_->scr == nullptr) {
    type = termcaps::CheckType(term, options_.out_fd);
  } else {
    set_term(impl_->scr);
    if (termcaps::String("cup").empty()) {
      endwin();
      delscreen(impl_->scr);
      impl_->scr = nullptr;
      type = termcaps::TypeCheck::kNoCursorAddressing;
    }
  }
  if (impl_->scr == nullptr) {
    if (options_.process_terminal) {
      RemoveSignalHandlers();
      g_restore.in_use = false;
    }
    std::fclose(impl_->in);
    std::fclose(impl_->out);
    impl_->in = impl_->out = nullptr;
    switch (type) {
      case termcaps::TypeCheck::kUnknown:
        *error = "Unbekannter Terminaltyp: " + term;
        break;
      case termcaps::TypeCheck::kNoCursorAddressing:
        *error = "Terminaltyp " + term + " kann den Cursor nicht setzen; TERM=xterm versuchen";
        break;
      case termcaps::TypeCheck::kUsable:
        *error = "Terminal kann nicht eingerichtet werden: " + term;
        break;
    }
    return false;
  }
  open_ = true;
  // From here on a signal gives the terminal modes back; the reset sequence
  // follows below.
  if (options_.process_terminal) g_restore.active = 1;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  typeahead(-1);  // a frame is always drawn completely, even while keys arrive
  set_escdelay(options_.escape_delay_ms);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(0);

  SetupColours();
  BindKeys();
  StartMouse();
  StartPaste(term);
  impl_->cursor_shape_cap = termcaps::String("Ss");
  // Back to the shape the terminal's user chose (ESC [ 0 SP q). terminfo's
  // own reset (Se) is a steady block on xterm and tmux, no one's default.
  impl_->cursor_reset_cap = impl_->cursor_shape_cap.empty() ? "" : "\033[0 q";
  impl_->TakeCaps();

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
  }
  // ncurses takes its window for drawn (it would draw it over the frames at
  // the next read otherwise); the first frame clears the screen itself, in
  // the same write as its cells.
  werase(stdscr);
  wnoutrefresh(stdscr);
  impl_->Forget();
  // Hidden by curs_set above.
  shown_cursor_ = CursorLook::kHidden;
  cursor_valid_ = true;
  return true;
}

void Terminal::StartMouse() {
  // Reports are decoded here, also those of a terminal that another program
  // left in mouse mode: ncurses must not take their first bytes as a key.
  keyok(KEY_MOUSE, FALSE);
  if (!options_.mouse || termcaps::String("kmous").empty()) return;
  WriteAll(impl_->out_fd, kMouseOn, sizeof kMouseOn - 1);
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
    WriteAll(impl_->out_fd, kPasteOn, sizeof kPasteOn - 1);
    paste_off_ = kPasteOff;
  } else {
    WriteAll(impl_->out_fd, on.data(), on.size());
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
  if (!drop && mouse_on_) {
    if (!mouse_.Pending() && !reports.empty()) pending_tick_ = MonotonicMs() / kTickMs;
    for (const MouseReport& r : reports) mouse_.Add(r);
  }
  reports.clear();
}

int Terminal::UntilTick(int timeout_ms) const {
  if (!tick_hook_ || !mouse_.Pending()) return timeout_ms;
  const std::uint64_t now = MonotonicMs();
  const std::uint64_t next = (pending_tick_ + 1) * kTickMs;
  const int wait = next > now ? static_cast<int>(next - now) : 0;
  return timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
}

// Motion and clicks are handed on at the next tick after they arrived, as a
// tick handler reading the mouse would see them.
void Terminal::Tick() {
  if (!tick_hook_ || !mouse_.Pending()) return;
  if (MonotonicMs() / kTickMs <= pending_tick_) return;
  mouse_.ClearPending();
  tick_hook_();
}

bool Terminal::StuffKey(std::uint8_t ch, std::uint8_t scan) {
  if (ScreenTooSmall()) return false;  // it would act unseen
  return platform::StuffKey(queue_, ch, scan);
}

void Terminal::SetupColours() {
  display_kind_ = ChooseDisplayKind(has_colors(), options_.no_color ? "1" : nullptr);
  colour_mode_ = ColourMode::kMonochrome;
  if (display_kind_ != DisplayKind::kColour || start_color() != OK) {
    display_kind_ = DisplayKind::kMonochrome;
    return;
  }
  // The frames set the colours by number themselves (setaf, setab); ncurses'
  // colour pairs would only cost time at the start.
  if (COLORS >= 16) {
    colour_mode_ = ColourMode::kSixteenColours;
  } else if (COLORS >= 8) {
    colour_mode_ = ColourMode::kEightColours;
  } else {
    display_kind_ = DisplayKind::kMonochrome;
  }
}

void Terminal::BindKeys() {
  // Codes for sequences bound by hand, above everything ncurses hands out.
  int next_code = KEY_MAX + 512;
  auto free_code = [&] {
    for (;; ++next_code) {
      char* bound = keybound(next_code, 0);
      if (bound == nullptr) return next_code++;
      std::free(bound);
    }
  };
  auto bind = [&](const std::string& seq, std::uint8_t scan) {
    if (seq.empty()) return;
    const int code = key_defined(seq.c_str());
    if (code > 0) {
      translator_.Bind(static_cast<std::uint32_t>(code), scan);
    } else if (code == 0) {
      const int c = free_code();
      if (define_key(seq.c_str(), c) == OK) translator_.Bind(static_cast<std::uint32_t>(c), scan);
    }
    // -1: the sequence is a prefix of another key; ncurses cannot take it.
  };
  for (const ModifiedKeyCap& cap : ModifiedKeyCaps()) {
    const std::string seq = termcaps::String(cap.name);
    bind(seq.empty() ? std::string(cap.xterm) : seq, cap.scan);
  }
  // Whatever a Home or End sequence is already bound to is Home or End here.
  auto home_end = [&](const char* const (&seqs)[3], int key, NavKey nav) {
    for (const char* seq : seqs)
      if (key_defined(seq) == 0) define_key(seq, key);
    for (const char* seq : seqs)
      if (const int c = key_defined(seq); c > 0 && c != key)
        translator_.Bind(static_cast<std::uint32_t>(c), NavScan(nav, Modifier::kNone));
  };
  home_end(kHomeSequences, KEY_HOME, NavKey::kHome);
  home_end(kEndSequences, KEY_END, NavKey::kEnd);
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() {
  if (!open_) return;
  set_term(impl_->scr);
  StopMouse();
  StopPaste();
  open_ = false;
  // ncurses does not know where the frames left the cursor and the pen: at
  // the start of the last row, where it takes it for home (column 0), the
  // way it moves there at the end cannot go astray.
  impl_->frame += impl_->sgr0;
  impl_->frame += termcaps::WithParams(impl_->cup, getmaxy(stdscr) - 1, 0);
  impl_->Flush();
  curs_set(1);
  endwin();
  WriteAll(impl_->out_fd, impl_->cursor_reset_cap.data(), impl_->cursor_reset_cap.size());
  delscreen(impl_->scr);
  impl_->scr = nullptr;
  std::fclose(impl_->in);
  std::fclose(impl_->out);
  impl_->in = impl_->out = nullptr;
  if (options_.process_terminal) {
    g_restore.active = 0;
    RemoveSignalHandlers();
    g_restore.unwind_on_end = false;
    CloseWakePipe();
    std::fflush(stderr);
    ReplayStderr();
    g_restore.in_use = false;
  }
  RestoreCtype();
}

std::uint64_t Terminal::NowUs() const {
  return options_.clock != nullptr ? options_.clock->NowUs() : MonotonicUs();
}

bool Terminal::FrameDue() {
  return !framed_ || NowUs() - last_frame_us_ >= kFrameUs;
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
  for (int row = 0; row < kScreenRows && !rest_erased; ++row) {
    const Cell* cells = &screen_.cells[static_cast<std::size_t>(row * kScreenCols)];
    Cell* shown = &shown_[static_cast<std::size_t>(row * kScreenCols)];
    for (int col = 0; col < kScreenCols;) {
      const Cell cell = cells[col];
      if (shown_valid_ && shown[col] == cell) {
        ++col;
        continue;
      }
      if (row == kScreenRows - 1 && col == kScreenCols - 1 && t.last_cell_scrolls) {
        shown[col] = cell;  // the terminal would scroll: left as it is
        ++col;
        continue;
      }
      const CellLook look = LookOf(cell, colour_mode_);
      // A run of blanks to the row's end, or a long one, is erased instead of
      // written where the erase fills with the background colour.
      if (t.bce && look.glyph == U' ' && !look.bold && !look.reverse && !look.underline) {
        int end = col + 1;
        while (end < kScreenCols && cells[end] == cell) ++end;
        if (end == kScreenCols && !t.ed.empty() && row < kScreenRows - 1) {
          // The same blank to the end of the screen: one erase for all of it.
          const auto rest = screen_.cells.begin() + (row + 1) * kScreenCols;
          if (std::all_of(rest, screen_.cells.end(), [&](const Cell& x) { return x == cell; })) {
            t.Move(row, col, shown, colour_mode_);
            t.Pen(look);
            t.frame += t.ed;
            std::fill(shown_.begin() + row * kScreenCols + col, shown_.end(), cell);
            rest_erased = true;
            break;
          }
        }
        const bool to_end = end == kScreenCols && !t.el.empty() && end - col >= 3;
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
  const int col = std::clamp(screen_.cursor_col, 1, kScreenCols);
  const int row = std::clamp(screen_.cursor_row, 1, kScreenRows);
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
    t.Move(row - 1, col - 1, &shown_[static_cast<std::size_t>((row - 1) * kScreenCols)],
           colour_mode_);
  shown_col_ = col;
  shown_row_ = row;
  t.Flush();
}

// The terminal cleared through ncurses, which then knows what it shows; the
// next frame draws every cell.
void Terminal::ClearAll() {
  Impl& t = *impl_;
  t.frame += t.sgr0;  // ncurses takes the attributes for plain
  t.Flush();
  werase(stdscr);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  t.Forget();
  t.row = t.col = 0;  // ncurses leaves the cursor at home
  t.cleared = true;
  shown_valid_ = false;
}

void Terminal::DrawTooSmall() {
  ClearAll();
  // ncurses still takes the cursor for hidden, as it was left at the start.
  WriteAll(impl_->out_fd, impl_->civis.data(), impl_->civis.size());
  shown_cursor_ = CursorLook::kHidden;
  cursor_valid_ = true;
  static const wchar_t kMessage[] = L"Fenster zu klein: 80\u00d725 n\u00f6tig";
  const int len = static_cast<int>(std::wcslen(kMessage));
  const int lines = getmaxy(stdscr), cols = getmaxx(stdscr);
  if (lines >= 1 && cols >= 1) {
    const int n = std::min(len, cols);
    const int col = (cols - n) / 2;
    mvwaddnwstr(stdscr, lines / 2, col, kMessage, n);
    wmove(stdscr, 0, 0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  impl_->Forget();
}

void Terminal::HandleResize() {
  // ncurses has taken the new size; everything is drawn again. For the test
  // title a resize is input that was handled.
  delivered_since_title_ = true;
  too_small_ = false;
  ClearAll();
}

bool Terminal::ScreenTooSmall() const {
  // The window's own size: LINES and COLS follow any terminfo look-up.
  return open_ && (getmaxy(stdscr) < kScreenRows || getmaxx(stdscr) < kScreenCols);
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
  const bool got = ReadInput(UntilTick(timeout_ms));
  if (got) DropKeysWhileTooSmall(queued_before, small_before);
  TakeMouseReports(small_before || ScreenTooSmall());
  Tick();
  return got;
}

bool Terminal::ReadInput(int timeout_ms) {
  if (!open_ || input_closed_) return false;
  // Bytes, not wide characters: ncurses would swallow the keys that follow
  // a byte that is not UTF-8; the translator assembles UTF-8 itself.
  wtimeout(stdscr, 0);
  int c = wgetch(stdscr);
  if (c == ERR) {
    if (timeout_ms == 0) return false;
    pollfd fds[2] = {{impl_->in_fd, POLLIN, 0}, {g_restore.wake[0], POLLIN, 0}};
    const pollfd& p = fds[0];
    const int n = poll(fds, options_.unwind_on_end ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0 && (p.revents & POLLNVAL)) {
      InputClosed();
      return false;
    }
    // After a signal (a resize) ncurses has its own news to tell.
    c = wgetch(stdscr);
    if (c == ERR) {
      if (n > 0 && (p.revents & (POLLHUP | POLLERR))) InputClosed();
      return false;
    }
  }
  for (;;) {
    if (c == KEY_RESIZE) {
      translator_.EndOfBurst(queue_);
      HandleResize();
      break;
    }
    translator_.Feed(c >= KEY_MIN ? TermEvent::Key(static_cast<std::uint32_t>(c))
                                  : TermEvent::Byte(static_cast<std::uint8_t>(c)),
                     queue_);
    if (translator_.Pasting()) {
      if (!ReadPaste()) {
        translator_.EndOfBurst(queue_);  // its rest did not come: cut off
        break;
      }
      // What followed the paste is ncurses' again.
      wtimeout(stdscr, 0);
      c = wgetch(stdscr);
      if (c == ERR) break;
      continue;
    }
    if (!translator_.Holding()) break;
    // The rest of an escape sequence is already there (ncurses has waited the
    // escape delay), or there is none; the rest of a character or of a mouse
    // report may lag a little.
    const bool lagging = translator_.HoldingUtf8() || translator_.HoldingReport();
    wtimeout(stdscr, lagging ? options_.escape_delay_ms : 0);
    c = wgetch(stdscr);
    if (c == ERR) {
      translator_.EndOfBurst(queue_);
      break;
    }
  }
  return true;
}

// A paste is read here in blocks: ncurses would read it byte by byte, and a
// long paste would take a read call per byte. ncurses holds nothing read
// ahead at this point: the paste's start mark is no key, so its last byte
// was read on its own. What follows the end mark in the last block is handed
// back to ncurses (a block is small enough for its push-back store).
bool Terminal::ReadPaste() {
  char block[64];
  while (translator_.Pasting()) {
    pollfd p{impl_->in_fd, POLLIN, 0};
    const int r = poll(&p, 1, kPasteLagMs);
    if (r < 0 && errno == EINTR && !ending()) continue;  // a resize, say
    if (r <= 0 || (p.revents & POLLIN) == 0) return false;
    const ssize_t n = read(impl_->in_fd, block, sizeof block);
    if (n <= 0) return false;
    ssize_t used = 0;
    while (used < n && translator_.Pasting())
      translator_.Feed(TermEvent::Byte(static_cast<std::uint8_t>(block[used++])), queue_);
    for (ssize_t i = n; i > used; --i) ungetch(static_cast<unsigned char>(block[i - 1]));
  }
  return true;
}

void Terminal::Pump() {
  while (ReadEvent(0)) {
  }
}

bool Terminal::PresentAndPump() {
  Present();
  Pump();
  return Deliverable();
}

bool Terminal::PumpWaiting() {
  Pump();
  input_looked_ = false;
  if (!Deliverable()) return false;
  PresentIfDue();
  return true;
}

bool Terminal::InputMayWait() {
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
  // doupdate has flushed everything ncurses had to say.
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
  if (half_read_ || ending()) return true;
  if (Deliverable()) return true;
  // A look for a key is no wait: it draws only when a frame is due, so that
  // work that looks between its steps (the editor between the rows it draws,
  // a replace between its matches) is shown at the frame rate, and a test
  // never takes a half-drawn screen for a finished one.
  PresentIfDue();
  if (!open_ || input_closed_) return false;
  if (InputMayWait()) {
    Pump();
  } else {
    Tick();
  }
  return Deliverable();
}

KeyEvent Terminal::ReadKeyEvent() {
  if (half_read_) return *std::exchange(half_read_, std::nullopt);
  const KeyEvent esc = KeyEvent::Char(27);
  if (ending()) return esc;
  while (!Deliverable()) {
    if (!open_ || input_closed_) return esc;
    // Keys typed ahead or pasted are taken without a frame of their own;
    // before the wait the screen is always drawn.
    if (PumpWaiting()) break;
    if (PresentAndPump()) break;
    AfterWait();
    ReadEvent(-1);
    if (ending()) return esc;
  }
  const KeyEvent k = queue_.front();
  queue_.pop_front();
  delivered_since_title_ = true;
  input_looked_ = false;
  return k;
}

bool Terminal::PastedKeyWaiting() {
  return !half_read_ && !ending() && Deliverable() && queue_.front().pasted;
}

std::uint8_t Terminal::ReadKey() {
  if (half_read_) return std::exchange(half_read_, std::nullopt)->code;
  const KeyEvent k = ReadKeyEvent();
  if (k.extended()) half_read_ = k;
  return k.first_byte();
}

bool Terminal::WaitForKey(int timeout_ms) {
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(0, timeout_ms));
  for (;;) {
    if (half_read_ || Deliverable() || ending()) return true;
    if (!open_ || input_closed_) return false;
    if (PumpWaiting()) return true;
    if (PresentAndPump()) return true;
    AfterWait();
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return false;
    ReadEvent(static_cast<int>(deadline - now));
  }
}

int Terminal::PollFd() const { return open_ ? impl_->in_fd : -1; }

bool Terminal::WaitForKeyOrFd(int fd, int timeout_ms) {
  if (half_read_ || Deliverable() || ending()) return true;
  if (!open_ || input_closed_) return true;  // reading gives the end key
  if (PumpWaiting()) return true;
  // While the line keeps bytes coming, the screen is drawn at the frame rate;
  // before a wait, always.
  if (fd >= 0) {
    pollfd line{fd, POLLIN, 0};
    if (poll(&line, 1, 0) > 0) {
      PresentIfDue();
      return false;
    }
  }
  if (PresentAndPump()) return true;
  AfterWait();
  pollfd fds[3] = {{impl_->in_fd, POLLIN, 0}, {fd, POLLIN, 0}, {g_restore.wake[0], POLLIN, 0}};
  if (fd < 0) fds[1].fd = -1;
  const int n = poll(fds, options_.unwind_on_end ? 3 : (fd >= 0 ? 2 : 1), UntilTick(timeout_ms));
  if (n > 0 && fds[0].revents != 0) {
    const bool got = ReadEvent(0);
    if (!got && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) InputClosed();
    Pump();
  } else if (n < 0) {
    Pump();  // a signal: ncurses may have a resize to report
  }
  Tick();
  return Deliverable() || input_closed_ || ending();
}

void Terminal::Idle(int timeout_ms) {
  if (!open_) return;
  if (ending()) {
    // Nothing is drawn or read any more; the delay still passes.
    poll(nullptr, 0, std::max(0, timeout_ms));
    return;
  }
  // A pause draws when a frame is due; otherwise it waits until one is, at
  // the most, and the caller's next pause draws.
  if (FrameDue()) {
    Present();
  } else {
    const std::uint64_t next = last_frame_us_ + kFrameUs;
    const std::uint64_t now = NowUs();
    const int until_frame = next > now ? static_cast<int>((next - now + 999) / 1000) : 0;
    timeout_ms = std::min(timeout_ms, until_frame);
  }
  // A lone Esc must not hold up a delay longer than the delay itself.
  set_escdelay(std::clamp(timeout_ms, 1, options_.escape_delay_ms));
  Pump();
  input_looked_ = false;
  if (timeout_ms > 0 && ReadEvent(timeout_ms)) Pump();
  set_escdelay(options_.escape_delay_ms);
}

}  // namespace platform
