#include "tests/platform/e2e_harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/files.h"

namespace e2e {

namespace {

std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void AppendUtf8(std::string& out, std::uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

int ColourIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// The environment a program starts with: the tests' own without the
// variables that begin with one of `drop` ("NAME="), then each of `add`,
// replacing a variable of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& drop,
                                          const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool dropped = false;
    for (const std::string& d : drop) dropped = dropped || v.substr(0, d.size()) == d;
    if (!dropped) env.emplace_back(v);
  }
  for (const std::string& e : add) {
    const std::string name = e.substr(0, e.find('=') + 1);
    for (auto it = env.begin(); it != env.end();)
      it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
    env.push_back(e);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
};

struct VtCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<VtScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: s->cursor_visible_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: s->cursor_blink_ = val->boolean != 0; break;
      case VTERM_PROP_ALTSCREEN: s->alt_screen_ = val->boolean != 0; break;
      case VTERM_PROP_MOUSE:
        s->mouse_mode_ = val->number == VTERM_PROP_MOUSE_MOVE    ? VtScreen::MouseMode::kMove
                         : val->number == VTERM_PROP_MOUSE_DRAG  ? VtScreen::MouseMode::kDrag
                         : val->number == VTERM_PROP_MOUSE_CLICK ? VtScreen::MouseMode::kClick
                                                                 : VtScreen::MouseMode::kNone;
        break;
      case VTERM_PROP_TITLE: s->title_ = val->string != nullptr ? val->string : ""; break;
      case VTERM_PROP_CURSORSHAPE:
        s->cursor_shape_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::kUnderline
                           : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::kBar
                                                                            : CursorShape::kBlock;
        break;
      default: break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VtScreen*>(user)->bells_;
    return 1;
  }
  static void Output(const char* s, size_t len, void* user) {
    auto* v = static_cast<VtScreen*>(user);
    if (v->on_output) v->on_output(std::string_view(s, len));
  }
};

VtScreen::VtScreen(int cols, int rows) : impl_(std::make_unique<Impl>()), cols_(cols), rows_(rows) {
  impl_->vt = vterm_new(rows, cols);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &VtCallbacks::Output, this);
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, &VtCallbacks::SetTermProp, &VtCallbacks::Bell,
      nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(impl_->screen, &callbacks, this);
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() { vterm_free(impl_->vt); }

void VtScreen::SetCharset(const std::string& codeset) {
  utf8_ = codeset == "UTF-8";
  if (utf8_) return;
  const iconv_t cd = iconv_open("UTF-8", codeset.c_str());
  for (std::size_t i = 0; i < high_.size(); ++i) {
    high_[i] = "\xEF\xBF\xBD";
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(0x80 + i);
    char out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inleft = 1, outleft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1) && outp > out)
      high_[i].assign(out, static_cast<std::size_t>(outp - out));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

void VtScreen::Feed(std::string_view bytes) {
  bytes_fed_ += bytes.size();
  std::string read;
  if (!utf8_) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) read.push_back(c);
      else read += high_[b - 0x80u];
    }
    bytes = read;
  }
  // Bracketed paste as the program switched it last; the end of the last
  // feed is kept so that a switch split between two feeds is seen.
  std::string seen = paste_tail_ + std::string(bytes);
  for (std::size_t p = 0; (p = seen.find("\033[?2004", p)) != std::string::npos; ++p)
    if (p + 7 < seen.size() && (seen[p + 7] == 'h' || seen[p + 7] == 'l'))
      bracketed_paste_ = seen[p + 7] == 'h';
  paste_tail_ = seen.substr(seen.size() > 7 ? seen.size() - 7 : 0);
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
}

void VtScreen::MouseMove(int col, int row) {
  vterm_mouse_move(impl_->vt, row - 1, col - 1, VTERM_MOD_NONE);
}

void VtScreen::MouseButton(int button, bool pressed) {
  vterm_mouse_button(impl_->vt, button, pressed, VTERM_MOD_NONE);
}

void VtScreen::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(impl_->vt, rows, cols);
}

CellInfo VtScreen::Cell(int col, int row) const {
  CellInfo info;
  VTermScreenCell c{};
  if (col < 1 || row < 1 || col > cols_ || row > rows_ ||
      !vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, col - 1}, &c)) {
    info.text = " ";
    return info;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) AppendUtf8(info.text, c.chars[i]);
  if (info.text.empty()) info.text = " ";
  info.fg = ColourIndex(c.fg, true);
  info.bg = ColourIndex(c.bg, false);
  info.bold = c.attrs.bold;
  info.underline = c.attrs.underline != 0;
  info.blink = c.attrs.blink;
  info.reverse = c.attrs.reverse;
  return info;
}

std::string VtScreen::RowText(int row) const {
  std::string s;
  for (int col = 1; col <= cols_; ++col) {
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, col - 1}, &c)) break;
    if (c.width == 0) continue;  // the right half of a wide character
    if (c.chars[0] == 0) {
      s.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) AppendUtf8(s, c.chars[i]);
  }
  return s;
}

std::string VtScreen::Text() const {
  std::string s;
  for (int row = 1; row <= rows_; ++row) s += RowText(row) + "\n";
  return s;
}

bool VtScreen::Contains(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row)
    if (RowText(row).find(utf8) != std::string::npos) return true;
  return false;
}

int VtScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col + 1;
}

int VtScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row + 1;
}

unsigned VtScreen::title_count() const {
  if (title_.empty()) return 0;
  char* end = nullptr;
  const unsigned long n = std::strtoul(title_.c_str(), &end, 10);
  return *end == '\0' ? static_cast<unsigned>(n) : 0;
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::Start(const LaunchOptions& o, std::string* error) {
  // A session runs a program again once the one before has ended.
  if (pid_ > 0 && !exited_) {
    if (error != nullptr) *error = "the program started before is still running";
    return false;
  }
  if (master_ >= 0) close(master_);
  master_ = -1;
  exited_ = false;
  exit_code_ = -1;
  exit_signal_ = 0;
  term_ = o.term;
  screen_ = std::make_unique<VtScreen>(o.cols, o.rows);
  screen_->SetCharset(o.charset);
  output_.clear();
  screen_->on_output = [this](std::string_view s) { Send(s); };

  std::vector<std::string> add = {"TERM=" + o.term, "LANG=C.UTF-8"};
  if (o.title_counter) add.push_back("ROVA_TEST_TITLE=1");
  add.insert(add.end(), o.env.begin(), o.env.end());
  std::vector<std::string> env =
      ChildEnvironment({"TERM=", "LANG=", "LC_ALL=", "LC_CTYPE=", "NO_COLOR=", "ROVA_TEST_TITLE=",
                        "ROVA_NO_MOUSE=", "COLUMNS=", "LINES=", "TMUX=", "STY="},
                       add);
  std::vector<std::string> args = {o.program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  const std::vector<char*> envp = Pointers(env), argv = Pointers(args);
  const std::string& program = args[0];

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(o.cols);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) {
    if (error != nullptr) *error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the crash tests leave no core files behind
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  return true;
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      Pump(10);  // the program reads while we keep its output flowing
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void PtySession::Resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  screen_->Resize(cols, rows);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel tells the program by SIGWINCH
}

void PtySession::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

void PtySession::Paste(std::string_view utf8) {
  if (!screen_->bracketed_paste()) {
    Send(utf8);
    return;
  }
  Send("\033[200~" + std::string(utf8) + "\033[201~");
}

void PtySession::CheckChild() {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    if (WIFEXITED(status)) {
      exit_code_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      exit_signal_ = WTERMSIG(status);
    }
  }
}

bool PtySession::Pump(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  bool got = false;
  if (poll(&p, 1, timeout_ms) > 0) {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;  // EAGAIN, or EIO once the program has gone
      screen_->Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      output_.append(buf, static_cast<std::size_t>(n));
      got = true;
    }
  }
  CheckChild();
  return got;
}

void PtySession::Drain() {
  while (Pump(0)) {
  }
}

unsigned PtySession::Mark() {
  Drain();
  return title_count();
}

bool PtySession::Handled(unsigned mark, int timeout_ms) {
  return WaitForTitle(mark + 1, timeout_ms);
}

bool PtySession::Handle(std::string_view bytes, int timeout_ms) {
  const unsigned mark = Mark();
  Send(bytes);
  return Handled(mark, timeout_ms);
}

std::string PtySession::LastCursorShapeRequest() const {
  for (std::size_t at = output_.rfind(" q"); at != std::string::npos && at > 0;
       at = output_.rfind(" q", at - 1)) {
    std::size_t digits = at;
    while (digits > 0 && output_[digits - 1] >= '0' && output_[digits - 1] <= '9') --digits;
    if (digits >= 2 && output_.compare(digits - 2, 2, "\033[") == 0)
      return output_.substr(digits, at - digits);
  }
  return "none";
}

bool PtySession::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    if (done()) return true;
    const std::uint64_t now = NowMs();
    if (now >= deadline) return done();
    if (exited_) {
      // Whatever the program wrote before it ended is still to be read.
      if (!Pump(0)) return done();
      continue;
    }
    Pump(static_cast<int>(std::min<std::uint64_t>(deadline - now, 50)));
  }
}

bool PtySession::WaitForTitle(unsigned count, int timeout_ms) {
  return WaitFor([&] { return screen_->title_count() >= count; }, timeout_ms);
}

bool PtySession::WaitForText(std::string_view utf8, int timeout_ms) {
  return WaitFor([&] { return screen_->Contains(utf8); }, timeout_ms);
}

bool PtySession::WaitForExit(int timeout_ms) {
  const bool ok = WaitFor([&] { return exited_; }, timeout_ms);
  while (Pump(20)) {
  }
  return ok;
}

termios PtySession::Modes() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

std::string PtySession::Describe() const {
  std::ostringstream s;
  s << "title '" << screen_->title() << "', ";
  if (exited_)
    s << (exit_signal_ != 0 ? "ended by signal " + std::to_string(exit_signal_)
                            : "exited with " + std::to_string(exit_code_));
  else
    s << "running";
  s << ", cursor " << screen_->cursor_col() << "," << screen_->cursor_row() << "\n"
    << screen_->Text();
  return s.str();
}

RunResult Run(const RunOptions& o) {
  RunResult r;
  if (o.argv.empty()) return r;
  const test_support::TempDir files("rova-run");
  const std::string out = files.File("out"), err = files.File("err");
  std::vector<std::string> drop = {"TERM="};
  for (const std::string& name : o.unset) drop.push_back(name + "=");
  std::vector<std::string> env = ChildEnvironment(drop, o.env);
  std::vector<std::string> args = o.argv;
  const std::vector<char*> envp = Pointers(env), argv = Pointers(args);
  int pipe_fds[2] = {-1, -1};
  if (o.stdout_pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    const int in = ::open("/dev/null", O_RDONLY);
    const int fo =
        o.stdout_pipe ? pipe_fds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || fo < 0 || fe < 0 || ::dup2(in, 0) < 0 || ::dup2(fo, 1) < 0 || ::dup2(fe, 2) < 0)
      ::_exit(127);
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (o.stdout_pipe) {
    ::close(pipe_fds[1]);
    char buf[4096];
    for (ssize_t n; pid > 0 && (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
      if (n > 0)
        r.out.append(buf, static_cast<std::size_t>(n));
      else if (errno != EINTR)
        break;
    }
    ::close(pipe_fds[0]);
  }
  if (pid < 0) return r;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!o.stdout_pipe) r.out = test_support::ReadFile(out);
  r.err = test_support::ReadFile(err);
  return r;
}

long LogEvent::Number(const std::string& field) const {
  const std::string key = "\"" + field + "\":";
  const std::size_t p = line.find(key);
  return p == std::string::npos ? -1 : std::strtol(line.c_str() + p + key.size(), nullptr, 10);
}

std::vector<LogEvent> ReadLog(const std::filesystem::path& path) {
  std::vector<LogEvent> events;
  const std::string text = test_support::ReadFile(path);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    LogEvent e;
    e.line = text.substr(start, end - start);
    const std::size_t t = e.line.find("\"t_ms\":");
    if (t != std::string::npos) e.t_ms = std::strtod(e.line.c_str() + t + 7, nullptr);
    const std::size_t ev = e.line.find("\"event\":\"");
    if (ev != std::string::npos) {
      const std::size_t from = ev + 9;
      e.event = e.line.substr(from, e.line.find('"', from) - from);
    }
    events.push_back(e);
  }
  return events;
}

int Count(const std::vector<LogEvent>& log, const std::string& event) {
  int n = 0;
  for (const LogEvent& e : log) n += e.event == event;
  return n;
}

}  // namespace e2e
