#include <cstdint>
#include <string>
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

// A number and its blank never break across rows: what does not fit in the
// rest of the row starts the next one.
void WriteWhole(platform::Console& c, std::string_view text) {
  const int left = c.viewport().Width() - c.WhereX() + 1;
  if (c.WhereX() > 1 && static_cast<int>(text.size()) > left) c.WriteLn();
  c.Write(text);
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
  while (!failed && last_key != 27) {
    platform::String255 input;
    last_key = 0;
    bool read_anyway = false;
    for (;;) {
      bool acted = false;
      if (read_anyway || keys.KeyPressed()) {
        read_anyway = false;
        last_key = keys.ReadKey();
        if (last_key >= '0' && last_key <= '9') {
          input.push_back(static_cast<char>(last_key));
          c.Write(static_cast<char>(last_key));
        }
        acted = true;
      }
      if (DataReady(port)) {
        ui::SelectWindow(ui, receive_window);
        WriteWhole(c, std::to_string(ReceiveByte(port, ui.clock)) + ' ');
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
