#include <cstdint>
#include <string_view>

#include "link/link.h"
#include "link/link_internal.h"
#include "platform/keys.h"
#include "ui/ui.h"

namespace targetlink {

namespace {

// Longest sleep between two looks at keyboard and line when one of them has
// no descriptor to wait on (a scripted key source, an in-memory line): only
// a look can find its input then. With both descriptors the wait has no
// bound, and an idle terminal does not wake at all.
constexpr int kWakeMs = 1000;

// Decimal digits to a number as a 32-bit signed conversion takes them: empty
// or beyond 2147483647 does not convert.
bool ToNumber(std::string_view digits, std::uint32_t& value) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 2147483647u) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

void RunTerminal(ui::Ui& ui, SerialPort& port) {
  platform::KeySource& keys = ui.keys;
  platform::Console& c = ui.console;
  ui::OpenTitledWindow(ui, 1, 4, 30, 24, " Senden ");
  const int send_window = ui.windows.current;
  ui::OpenTitledWindow(ui, 35, 4, 80, 24, " Empfangen ");
  const int receive_window = ui.windows.current;
  c.ClrScr();
  ui::SelectWindow(ui, send_window);
  c.Write("Bytes eingeben,  Esc = Ende");
  c.WriteLn();

  bool failed = !EnsureOpen(port);
  std::uint8_t last_key = 0;
  bool after_pasted_cr = false;  // a pasted CR LF is one line end
  while (!failed && last_key != 27) {
    platform::String255 input;
    last_key = 0;
    bool read_anyway = false;
    for (;;) {
      bool acted = false;
      if (read_anyway || keys.KeyPressed()) {
        read_anyway = false;
        acted = true;
        std::uint8_t k = 0;
        if (keys.PastedKeyWaiting()) {
          // Each pasted line is one number, sent as if typed with Enter, the
          // last one too; nothing else of a paste acts (its Esc ends nothing).
          k = keys.ReadKeyEvent().code;
          const bool line_end = k == '\r' || k == '\n';
          const bool rest_of_crlf = k == '\n' && after_pasted_cr;
          after_pasted_cr = k == '\r';
          if (rest_of_crlf) continue;
          if (line_end || !keys.PastedKeyWaiting()) last_key = platform::key::kEnter;
        } else {
          after_pasted_cr = false;
          k = last_key = keys.ReadKey();
        }
        if (k >= '0' && k <= '9') {
          input.push_back(static_cast<char>(k));
          c.Write(static_cast<char>(k));
        }
      }
      if (DataReady(port)) {
        ui::SelectWindow(ui, receive_window);
        c.WriteNumber(ReceiveByte(port, ui.clock));
        c.Write(' ');
        ui::SelectWindow(ui, send_window);
        acted = true;
      }
      if (PortFailed(port)) {
        failed = true;
        break;
      }
      if (last_key == platform::key::kEnter || last_key == platform::key::kEsc) break;
      if (!acted) {
        const int line_fd = port.line->PollFd();
        const int bound = keys.PollFd() >= 0 && line_fd >= 0 ? -1 : kWakeMs;
        // Without any descriptor to wait on only the key source can end the
        // wait: read from it.
        if (!keys.WaitForKeyOrFd(line_fd, bound) && keys.PollFd() < 0 && line_fd < 0)
          read_anyway = true;
      }
    }
    if (failed) break;
    std::uint32_t value = 0;
    if (last_key == platform::key::kEnter && ToNumber(input.view(), value) &&
        !SendByte(port, static_cast<std::uint8_t>(value & 0xFF))) {
      failed = true;
      break;
    }
    c.WriteLn();
  }
  if (failed) ShowPortFault(ui, port);
  ui::CloseWindow(ui);
  ui::CloseWindow(ui);
}

}  // namespace targetlink
