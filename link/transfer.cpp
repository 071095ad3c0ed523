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

// At most `rows` lines: where the wrong device or one not there explains the
// failure, the devices present follow the advice.
std::vector<std::string> FaultLines(const SerialPort& port, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines = {PortFaultText(port).str()};
  lines.push_back(DeviceLine(port.device, width));
  const platform::String80 hint = PortFaultHint(port);
  if (!hint.empty()) lines.push_back(hint.str());
  if (FaultListsPorts(port) && rows > lines.size() + 1) {
    // One cell to spare: a line that fills its row would put the next one a
    // row further down.
    const std::vector<std::string> list =
        ShortPortList(platform::FindSerialPorts(port.device_roots), port.com_number, width - 1,
                      rows - lines.size() - 1);
    lines.insert(lines.end(), list.begin(), list.end());
  }
  lines.emplace_back("Bitte eine Taste drücken."_cp);
  return lines;
}

std::size_t Widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.size());
  return w;
}

void AwaitKey(ui::Ui& ui) {
  ui::ReadKeyCode(ui);
  // The key is taken whole: what the reader keeps of it (F9's scan code "C",
  // Home's second half Left) would act on the menu behind the message.
  ui.reader.PendingKeys.clear();
}

}  // namespace

void ShowPortFaultBox(ui::Ui& ui, const SerialPort& port, std::string_view title) {
  constexpr std::size_t kMaxInner = platform::kScreenCols - 4;  // frame and a blank each side
  constexpr std::size_t kMaxRows = platform::kScreenRows - 5;    // below the bar, in the frame
  const std::vector<std::string> lines = FaultLines(port, kMaxInner, kMaxRows);
  const int inner = static_cast<int>(std::max(Widest(lines), title.size()));
  const int outer = inner + 4;
  const int left = (platform::kScreenCols - outer) / 2 + 1;
  const int top = std::min(10, platform::kScreenRows - 1 - static_cast<int>(lines.size()));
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
  const auto height = static_cast<std::size_t>(c.viewport().Height());
  const std::vector<std::string> lines = FaultLines(port, width, height);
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

bool Transfer(ui::Ui& ui, SerialPort& port, std::span<const std::uint8_t> code_bytes,
              std::int16_t highest_address) {
  platform::Clock& clock = ui.clock;
  if (!InitSerialPort(port)) return false;
  clock.DelayMs(50);
  if (!SetModemControl(port, platform::kModemDtr | platform::kModemRts)) return false;
  clock.DelayMs(100);
  if (!SetModemControl(port, platform::kModemDtr)) return false;
  clock.DelayMs(200);
  // A program never reaches past the image; the bound only guards the array.
  const int last = std::min<int>(highest_address, static_cast<int>(code_bytes.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    const std::uint8_t b = code_bytes[static_cast<std::size_t>(i)];
    if (!SendByte(port, b)) return false;
    WriteHex(ui.console, b);
    clock.DelayMs(20);
  }
  if (!SetModemControl(port, platform::kModemDtr | platform::kModemRts)) return false;
  clock.DelayMs(100);
  if (!SetModemControl(port, platform::kModemRts)) return false;
  clock.DelayMs(100);
  return SetModemControl(port, 0);
}

}  // namespace

bool RunTransfer(ui::Ui& ui, SerialPort& port, std::span<const std::uint8_t> code_bytes,
                 std::int16_t highest_address, std::string_view title) {
  ui::OpenTitledWindow(ui, 1, 4, 80, 24, title);
  ui.console.ClrScr();
  bool ok = true;
  if (static_cast<std::uint16_t>(highest_address) > 2) {
    ok = EnsureOpen(port);
    if (ok) NoteMissingModemLines(ui, port, " Run ");
    if (ok) ok = Transfer(ui, port, code_bytes, highest_address);
  }
  if (ok)
    ui.clock.DelayMs(500);
  else
    ShowPortFault(ui, port);
  ui.console.ClrScr();
  ui::CloseWindow(ui);
  return ok;
}

bool ResetTarget(ui::Ui& ui, SerialPort& port) {
  bool ok = EnsureOpen(port);
  if (ok) NoteMissingModemLines(ui, port, " Reset ");
  ok = ok && SetModemControl(port, platform::kModemRts);
  if (ok) {
    ui.clock.DelayMs(100);
    ok = SetModemControl(port, 0);
  }
  if (!ok) ShowPortFaultBox(ui, port, " Reset ");
  return ok;
}

}  // namespace targetlink
