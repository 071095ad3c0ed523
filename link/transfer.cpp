#include <algorithm>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_internal.h"
#include "platform/cp437.h"
#include "ui/ui.h"

namespace targetlink {

using namespace platform::literals;

namespace {

// A device path longer than a line keeps its end, where its own name is.
std::string DeviceLine(const std::string& device, std::size_t width) {
  std::string line{"Gerät: "_cp};
  std::string shown = platform::Utf8ToCp437(device);
  if (line.size() + shown.size() > width) shown = "..." + shown.substr(shown.size() - (width - line.size() - 3));
  return line + shown;
}

std::vector<std::string> FaultLines(const SerialPort& port, std::size_t width) {
  std::vector<std::string> lines = {PortFaultText(port).str()};
  lines.push_back(DeviceLine(port.device, width));
  const platform::String80 hint = PortFaultHint(port);
  if (!hint.empty()) lines.push_back(hint.str());
  lines.emplace_back("Bitte eine Taste drücken."_cp);
  return lines;
}

std::size_t Widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.size());
  return w;
}

void AwaitKey(ui::Ui& ui) {
  // The key is taken whole: what the reader keeps of it (F9's scan code "C",
  // Home's second half Left) would act on the menu behind the message.
  ui::ReadWholeKey(ui);
}

}  // namespace

void ShowPortFaultBox(ui::Ui& ui, const SerialPort& port, std::string_view title) {
  constexpr std::size_t kMaxInner = platform::kScreenCols - 4;  // frame and a blank each side
  const std::vector<std::string> lines = FaultLines(port, kMaxInner);
  const int inner = static_cast<int>(std::max(Widest(lines), title.size()));
  const int outer = inner + 4;
  const int left = (platform::kScreenCols - outer) / 2 + 1;
  const int top = 10;
  ui::OpenTitledWindow(ui, left, top, left + outer - 1, top + static_cast<int>(lines.size()) + 1, title);
  platform::Console& c = ui.console;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    c.GotoXY(2, static_cast<int>(i) + 1);
    c.Write(lines[i]);
  }
  AwaitKey(ui);
  ui::CloseWindow(ui);
}

void ShowPortFault(ui::Ui& ui, const SerialPort& port) {
  platform::Console& c = ui.console;
  const auto width = static_cast<std::size_t>(c.viewport().Width());
  const std::vector<std::string> lines = FaultLines(port, width);
  // A narrow window (the terminal's) would wrap the words: a box that fits.
  if (Widest(lines) > width) {
    ShowPortFaultBox(ui, port, {});
    return;
  }
  if (c.WhereX() != 1) c.WriteLn();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) c.WriteLn();
    c.Write(lines[i]);
  }
  AwaitKey(ui);
}

namespace {

void WriteHex(platform::Console& c, std::uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  c.Write(kDigits[b >> 4]);
  c.Write(kDigits[b & 0x0F]);
  c.Write(' ');
}

enum class Sent { kDone, kPortFailed, kCutShort };

Sent Transfer(ui::Ui& ui, SerialPort& port, std::span<const std::uint8_t> program) {
  platform::Clock& clock = ui.clock;
  // Told to end (the terminal has gone) while bytes are still to go: the rest
  // is not sent, the target is not started, and the line is left idle.
  const auto cut_short = [&] {
    if (!ui.keys.EndRequested()) return false;
    SetModemControl(port, 0);
    return true;
  };
  if (!InitSerialPort(port)) return Sent::kPortFailed;
  clock.DelayMs(50);
  if (cut_short()) return Sent::kCutShort;
  if (!SetModemControl(port, platform::kModemDtr | platform::kModemRts)) return Sent::kPortFailed;
  clock.DelayMs(100);
  if (cut_short()) return Sent::kCutShort;
  if (!SetModemControl(port, platform::kModemDtr)) return Sent::kPortFailed;
  clock.DelayMs(200);
  for (const std::uint8_t b : program) {
    if (cut_short()) return Sent::kCutShort;
    if (!SendByte(port, b)) return Sent::kPortFailed;
    WriteHex(ui.console, b);
    clock.DelayMs(20);
  }
  // Every byte is out: the frame is finished (200 ms), the program started.
  if (!SetModemControl(port, platform::kModemDtr | platform::kModemRts)) return Sent::kPortFailed;
  clock.DelayMs(100);
  if (!SetModemControl(port, platform::kModemRts)) return Sent::kPortFailed;
  clock.DelayMs(100);
  return SetModemControl(port, 0) ? Sent::kDone : Sent::kPortFailed;
}

}  // namespace

bool RunTransfer(ui::Ui& ui, SerialPort& port, std::optional<std::span<const std::uint8_t>> program,
                 std::string_view title) {
  ui::OpenTitledWindow(ui, 1, 4, 80, 24, title);
  ui.console.ClrScr();
  Sent sent = Sent::kDone;
  if (program) sent = Transfer(ui, port, *program);
  if (sent == Sent::kDone && !ui.keys.EndRequested())
    ui.clock.PauseMs(500);
  else if (sent == Sent::kPortFailed)
    ShowPortFault(ui, port);
  const bool ok = sent == Sent::kDone;
  ui.console.ClrScr();
  ui::CloseWindow(ui);
  return ok;
}

bool ResetTarget(ui::Ui& ui, SerialPort& port) {
  bool ok = EnsureOpen(port) && SetModemControl(port, platform::kModemRts);
  if (ok) {
    ui.clock.DelayMs(100);
    ok = SetModemControl(port, 0);
  }
  if (!ok) ShowPortFaultBox(ui, port, " Reset ");
  return ok;
}

}  // namespace targetlink
