#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "link/link_internal.h"
#include "link/pipeline.h"
#include "platform/keys.h"
#include "platform/wait.h"
#include "ui/ui.h"

namespace boardlink {

namespace {

// Longest sleep between two looks at keyboard and line when one of them has
// no descriptor to wait on (a scripted key source, an in-memory line): only
// a look can find its input then. With both descriptors the wait has no
// bound, and an idle terminal does not wake at all.
constexpr int kWakeMs = 1000;

// Received bytes taken in one pass at most: a board that sends without a
// pause still leaves the keys their turn.
constexpr std::size_t kMaxBurst = 64 * 1024;

// The value of a typed digit in the base, or -1.
int DigitValue(std::uint8_t c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// Digits to a number as a 32-bit signed conversion takes them: empty, a
// digit foreign to the base, or beyond 2147483647 does not convert.
bool ToNumber(std::string_view digits, int base, std::uint32_t& value) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = DigitValue(static_cast<std::uint8_t>(c), base);
    if (d < 0) return false;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (v > 2147483647u) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// The receive window: what came at once is drawn at once, in the format on.
class ReceiveDisplay : public ByteDisplay {
 public:
  ReceiveDisplay(ui::Ui& ui, int window, int back_to) : ui_(ui), window_(window), back_to_(back_to) {}
  const ByteFormat& format() const { return ByteFormats()[index_]; }

  void Received(std::span<const std::uint8_t> bytes) override {
    ui::SelectWindow(ui_, window_);
    for (std::uint8_t b : bytes) {
      text_.clear();
      format().append(b, text_);
      WriteWhole(ui_.console, text_);
    }
    ui::SelectWindow(ui_, back_to_);
  }

  // The next format; its numbers start on a row of their own.
  void Next() {
    index_ = (index_ + 1) % ByteFormats().size();
    ui::SetWindowTitle(ui_, window_, format().title);
    ui::SelectWindow(ui_, window_);
    if (ui_.console.WhereX() > 1) ui_.console.WriteLn();
    ui::SelectWindow(ui_, back_to_);
  }

 private:
  ui::Ui& ui_;
  int window_, back_to_;
  std::size_t index_ = 0;
  std::string text_;
};

struct Session {
  ui::Ui& ui;
  SerialPort& port;
  ReceiveDisplay& display;
  Sink& sink;
  platform::String255 input;  // the digits typed since the last Enter
  bool after_pasted_cr = false;  // a pasted CR LF is one line end
  bool done = false;
  bool failed = false;
  std::vector<std::uint8_t> burst;
};

void SendLine(Session& s) {
  std::uint32_t value = 0;
  if (ToNumber(s.input.view(), s.display.format().base, value)) {
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (!SendByte(s.port, byte)) {
      s.failed = true;
      return;
    }
    s.sink.Sent(byte);
  }
  s.input.clear();
  s.ui.console.WriteLn();
}

void End(Session& s) { s.done = true; }

// The last digit goes from the number and from the screen, across the row
// end when the number had wrapped there.
void Rubout(Session& s) {
  if (s.input.empty()) return;
  s.input.truncate(s.input.size() - 1);
  platform::Console& c = s.ui.console;
  int col = c.WhereX() - 1, row = c.WhereY();
  if (col < 1) {
    col = c.viewport().Width();
    --row;
  }
  if (row < 1) return;  // scrolled away: only the number keeps it
  c.GotoXY(col, row);
  c.screen().at(c.viewport().left + col - 1, c.viewport().top + row - 1) = platform::Cell{' ', c.attr()};
}

void NextFormat(Session& s) { s.display.Next(); }

void AddDigit(Session& s, std::uint8_t c) {
  // A digit the number cannot hold is not shown either: screen and number
  // stay alike for Backspace.
  if (c >= 'a' && c <= 'f') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  if (!s.input.push_back(static_cast<char>(c))) return;
  s.ui.console.Write(static_cast<char>(c));
}

// Each pasted line is one number, sent as if typed with Enter, the last one
// too; nothing else of a paste acts (its Esc ends nothing).
void OnPasted(Session& s, std::uint8_t k) {
  const bool line_end = k == '\r' || k == '\n';
  const bool rest_of_crlf = k == '\n' && s.after_pasted_cr;
  s.after_pasted_cr = k == '\r';
  if (rest_of_crlf) return;
  if (!line_end && DigitValue(k, s.display.format().base) >= 0) AddDigit(s, k);
  if (line_end || !s.ui.keys.PastedKeyWaiting()) SendLine(s);
}

using Action = void (*)(Session&);
struct Binding {
  std::uint8_t code;
  Action action;
};

constexpr Binding kKeys[] = {
    {platform::key::kEnter, SendLine},
    {platform::key::kEsc, End},
    {platform::key::kBackspace, Rubout},
};
// By scan code, after the 0 of an extended key.
constexpr Binding kExtendedKeys[] = {
    {platform::scan::kF2, NextFormat},
};

Action Find(std::span<const Binding> table, std::uint8_t code) {
  for (const Binding& b : table)
    if (b.code == code) return b.action;
  return nullptr;
}

// A code of the keyboard's PC form: a character, an extended key's 0 (which
// does nothing), or the scan code that follows that 0.
void OnKey(Session& s, std::uint8_t k, bool scan_code) {
  if (scan_code) {
    if (Action a = Find(kExtendedKeys, k)) return a(s);
    // The scan code read as a character adds a decimal digit (Alt+B gives
    // "0"), in every format: F7 to F10 give "A" to "D" and add nothing.
    if (k >= '0' && k <= '9') AddDigit(s, k);
    return;
  }
  if (k == platform::key::kExtended) return;
  if (Action a = Find(kKeys, k)) return a(s);
  if (DigitValue(k, s.display.format().base) >= 0) AddDigit(s, k);
}

// Everything that has come, up to a burst's bound, in one go.
void TakeBurst(Session& s) {
  s.burst.clear();
  while (s.burst.size() < kMaxBurst && DataReady(s.port)) s.burst.push_back(ReceiveByte(s.port, s.ui.clock));
  if (!s.burst.empty()) s.sink.Received(s.burst);
}

// Until a key or a byte is there (or, without descriptors, a while).
// True when the keys are to be read even though they say no key waits.
bool Wait(Session& s) {
  platform::Waiter& waiter = s.ui.waiter;
  const int line_fd = s.port.line->PollFd();
  // Without any descriptor to wait on only the key source can end the wait:
  // read from it.
  if (!waiter.CanBlock() && line_fd < 0) return !s.ui.keys.KeyPressed();
  waiter.WaitForKeyOrLine(line_fd, waiter.CanBlock() && line_fd >= 0 ? -1 : kWakeMs);
  return false;
}

void Loop(Session& s) {
  bool read_anyway = false;
  while (!s.done && !s.failed) {
    bool acted = false;
    if (read_anyway || s.ui.keys.KeyPressed()) {
      read_anyway = false;
      if (s.ui.keys.PastedKeyWaiting()) {
        OnPasted(s, s.ui.keys.ReadKeyEvent().code);
      } else {
        s.after_pasted_cr = false;
        const bool scan_code = s.ui.keys.ScanCodeOwed();
        OnKey(s, s.ui.keys.ReadKey(), scan_code);
      }
      acted = true;
    }
    if (!s.done && !s.failed && DataReady(s.port)) {
      TakeBurst(s);
      acted = true;
    }
    if (PortFailed(s.port)) s.failed = true;
    if (!acted && !s.done && !s.failed) read_anyway = Wait(s);
  }
}

}  // namespace

void RunByteTerminal(ui::Ui& ui, SerialPort& port) {
  NoteLogFailure(ui, port);
  platform::Console& c = ui.console;
  ui::OpenTitledWindow(ui, 1, 4, 30, 24, " Senden ");
  const int send_window = ui.windows.current;
  ui::OpenTitledWindow(ui, 35, 4, 80, 24, ByteFormats()[0].title);
  const int receive_window = ui.windows.current;
  c.ClrScr();
  ui::SelectWindow(ui, send_window);
  c.Write("Bytes eingeben,  Esc = Ende");
  c.WriteLn();

  ReceiveDisplay display(ui, receive_window, send_window);
  Sink sink(port.log, &display);
  Session s{ui, port, display, sink, {}, false, false, false, {}};
  sink.Mark("terminal_start");
  s.failed = !EnsureOpen(port);
  if (!s.failed) Loop(s);
  // The bytes typed have left before the session counts as ended.
  if (!s.failed && !DrainPort(port)) s.failed = true;
  if (s.failed) sink.LineClosed();
  sink.Mark("terminal_end", s.failed ? "\"result\":\"failed\"" : "\"result\":\"ok\"");
  if (s.failed) ShowPortFault(ui, port);
  ui::CloseWindow(ui);
  ui::CloseWindow(ui);
  NoteLogFailure(ui, port);
}

}  // namespace boardlink
