#include <algorithm>

#include "link/link.h"
#include "link/link_internal.h"
#include "platform/cp437.h"
#include "ui/ui.h"

namespace targetlink {

using namespace platform::literals;

void ShowPortFault(ui::Ui& ui, const SerialPort& port) {
  platform::Console& c = ui.console;
  if (c.WhereX() != 1) c.WriteLn();
  c.Write(PortFaultText(port).view());
  c.WriteLn();
  c.Write("Gerät: "_cp);
  c.Write(platform::Utf8ToCp437(port.device));
  c.WriteLn();
  c.Write("Bitte eine Taste drücken."_cp);
  ui::ReadKeyCode(ui);
  // The key is taken whole: what the reader keeps of it (F9's scan code "C",
  // Home's second half Left) would act on the menu behind the message.
  ui.reader.PendingKeys.clear();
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
  if (static_cast<std::uint16_t>(highest_address) > 2)
    ok = Transfer(ui, port, code_bytes, highest_address);
  if (ok)
    ui.clock.DelayMs(500);
  else
    ShowPortFault(ui, port);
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
  if (!ok) {
    ui::OpenTitledWindow(ui, 10, 10, 71, 15, " Reset ");
    ui.console.ClrScr();
    ShowPortFault(ui, port);
    ui::CloseWindow(ui);
  }
  return ok;
}

}  // namespace targetlink
