#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

#include "link/link.h"
#include "link/link_internal.h"
#include "ui/ui.h"

namespace boardlink {

int ComNumberOf(std::uint16_t com_base) {
  switch (com_base) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    default: return 0;
  }
}

namespace {

// A failed line is given up, so that the next use opens it again. Closing a
// failed device leaves both lines off (HUPCL).
void GiveUp(SerialPort& port) {
  port.error = port.line->error();
  port.line.reset();
}

bool Check(SerialPort& port, bool ok) {
  if (!ok && port.line && port.line->failed()) GiveUp(port);
  return ok;
}

}  // namespace

bool EnsureOpen(SerialPort& port) {
  if (port.line && !port.line->failed()) return true;
  if (port.line) GiveUp(port);
  if (port.device.empty()) port.device = serial::ComDevice(port.com_number);
  serial::SerialError error;
  port.line = port.opener ? port.opener(port.device, error)
                          : serial::OpenSerialLine(port.device, error);
  if (!port.line) {
    port.error = error.fault != serial::SerialFault::kNone
                     ? error
                     : serial::SerialError{serial::SerialFault::kMissing, 0, ""};
    return false;
  }
  port.error = {};
  return true;
}

bool AttachPort(SerialPort& port, int com_number) {
  port.line.reset();
  port.com_number = com_number;
  port.device = serial::ComDevice(com_number);
  return EnsureOpen(port);
}

bool InitSerialPort(SerialPort& port) {
  if (!EnsureOpen(port)) return false;
  serial::SerialLine& line = *port.line;
  if (!Check(port, line.SetModemControl(0))) return false;
  if (!Check(port, line.SetLineFormat(serial::LineFormat{}))) return false;
  line.DiscardInput();
  return Check(port, !line.failed());
}

bool SendByte(SerialPort& port, std::uint8_t byte) {
  if (!port.line) return false;
  return Check(port, port.line->Send(byte));
}

std::uint8_t ReceiveByte(SerialPort& port, platform::Clock& clock) {
  std::uint8_t byte = 0;
  if (port.line && port.line->Receive(byte, kReceiveTimeoutMs)) return byte;
  if (port.line) Check(port, false);
  clock.DelayMs(10);
  return 0;
}

bool DataReady(SerialPort& port) {
  if (!port.line) return false;
  const bool ready = port.line->DataReady();
  Check(port, ready);
  return ready;
}

bool SetModemControl(SerialPort& port, std::uint8_t value) {
  if (!port.line) return false;
  return Check(port, port.line->SetModemControl(value));
}

bool DrainPort(SerialPort& port) {
  if (!port.line) return false;
  return Check(port, port.line->Drain());
}

void ClosePort(SerialPort& port) { port.line.reset(); }

bool PortFailed(const SerialPort& port) { return !port.line || port.line->failed(); }

namespace {

// "%" stands for the port's name (COM1..COM4).
struct FaultTexts {
  serial::SerialFault fault;
  std::string_view text;
  std::string_view hint;  // what to do; empty: nothing to suggest
};

constexpr FaultTexts kFaultTexts[] = {
    {serial::SerialFault::kMissing, "Schnittstelle % nicht vorhanden.",
     "Gerät angeschlossen? Sonst ROVA_% auf das Gerät setzen."},
    {serial::SerialFault::kNoAccess, "Kein Zugriff auf Schnittstelle %: keine Berechtigung.",
     "Abhilfe: Benutzer in die Gruppe dialout aufnehmen, neu anmelden."},
    {serial::SerialFault::kNotSerial, "Schnittstelle % ist keine serielle Schnittstelle.",
     "ROVA_% muss ein serielles Gerät nennen, z. B. /dev/ttyUSB0."},
    {serial::SerialFault::kBusy, "Schnittstelle % wird von einem anderen Programm benutzt.",
     "Das andere Programm beenden, dann erneut versuchen."},
    {serial::SerialFault::kNotRfc2217, "Der Netzwerk-Server für % spricht kein RFC 2217.",
     "Dort muss ein RFC-2217-Server laufen, z. B. rovasim."},
    {serial::SerialFault::kClosedAtOnce, "Der Netzwerk-Server für % hat die Verbindung sofort geschlossen.",
     "Port dort belegt? Das andere Programm beenden, dann erneut versuchen."},
    {serial::SerialFault::kLineFormat, "Schnittstelle % kann 9600 Baud 8N2 nicht einstellen.", ""},
    {serial::SerialFault::kDisconnected, "Verbindung zu % unterbrochen.",
     "Gerät wieder anschließen; der nächste Versuch öffnet es neu."},
    {serial::SerialFault::kStalled, "Schnittstelle % nimmt keine Daten an.", ""},
    {serial::SerialFault::kIo, "Fehler an Schnittstelle %.", ""},
};

const FaultTexts& TextsFor(serial::SerialFault fault) {
  for (const FaultTexts& t : kFaultTexts)
    if (t.fault == fault) return t;
  return kFaultTexts[0];  // no fault recorded: the line was never there
}

std::string WithPort(std::string_view utf8, int com_number) {
  std::string out;
  for (char c : utf8) {
    if (c == '%')
      out += "COM" + std::to_string(com_number);
    else
      out += c;
  }
  return platform::Utf8ToCp437(out);
}

}  // namespace

platform::String80 PortFaultText(const SerialPort& port) {
  return platform::String80(WithPort(TextsFor(port.error.fault).text, port.com_number));
}

platform::String80 PortFaultHint(const SerialPort& port) {
  return platform::String80(WithPort(TextsFor(port.error.fault).hint, port.com_number));
}

namespace {

// The maker and the product in the product's own words, without the maker
// named twice.
std::string Words(const serial::FoundPort& p) {
  if (p.product.empty()) return p.manufacturer;
  if (p.manufacturer.empty() || p.product.rfind(p.manufacturer, 0) == 0) return p.product;
  return p.manufacturer + " " + p.product;
}

std::string ComLine(const std::string& name, int com_number) {
  return "ROVA_COM" + std::to_string(com_number) + "=" + name;
}

}  // namespace

std::string DescribePort(const serial::FoundPort& p) {
  using Kind = serial::FoundPort::Kind;
  std::string what;
  switch (p.kind) {
    case Kind::kUsbSerial: what = "USB-Seriell-Adapter"; break;
    case Kind::kUsbModem: what = "USB-Gerät (CDC-ACM)"; break;
    case Kind::kUart: what = "serielle Schnittstelle"; break;
    case Kind::kOther: what = "serielles Gerät"; break;
  }
  // A UART's driver is the same for all of them and says nothing.
  const std::vector<std::string> facts =
      p.kind == Kind::kUart ? std::vector<std::string>{p.uart.empty() ? "" : "UART " + p.uart}
                            : std::vector<std::string>{Words(p), p.usb_id, p.driver};
  bool first = true;
  for (const std::string& f : facts) {
    if (f.empty()) continue;
    what += first ? ": " : ", ";
    what += f;
    first = false;
  }
  return platform::Utf8ToCp437(what);
}

std::vector<std::string> PortListing(const std::vector<serial::FoundPort>& ports,
                                     int com_number) {
  std::vector<std::string> lines;
  if (ports.empty()) {
    lines.emplace_back("Keine serielle Schnittstelle gefunden.");
    lines.emplace_back(platform::Utf8ToCp437(
        "Ein USB-Seriell-Adapter erscheint nach dem Anschließen als /dev/ttyUSB* oder"));
    lines.emplace_back("/dev/ttyACM* und unter /dev/serial/by-id.");
    return lines;
  }
  lines.emplace_back("Serielle Schnittstellen:");
  for (const serial::FoundPort& p : ports) {
    lines.emplace_back();
    lines.push_back(platform::Utf8ToCp437(p.name()));
    if (!p.stable.empty())
      lines.push_back(platform::Utf8ToCp437("  Gerät: " + p.device));
    lines.push_back("  " + DescribePort(p));
    lines.push_back("  " + platform::Utf8ToCp437(ComLine(p.name(), com_number)));
  }
  lines.emplace_back();
  lines.push_back(platform::Utf8ToCp437(
      "Die Zeile ROVA_COM" + std::to_string(com_number) + "=... vor rova " +
      std::to_string(com_number) + " wählt das Gerät; der Name unter /dev/serial/by-id"));
  lines.emplace_back("bleibt derselbe, an welchem USB-Anschluss der Adapter auch steckt.");
  return lines;
}

bool FaultListsPorts(const SerialPort& port) {
  switch (port.error.fault) {
    case serial::SerialFault::kNone:
    case serial::SerialFault::kMissing:
    case serial::SerialFault::kNoAccess:
    case serial::SerialFault::kNotSerial:
    case serial::SerialFault::kBusy: return true;
    default: return false;
  }
}

std::vector<std::string> ShortPortList(const std::vector<serial::FoundPort>& ports,
                                       int com_number, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines;
  if (rows == 0) return lines;
  if (ports.empty()) {
    std::string none = "Keine serielle Schnittstelle gefunden (rova --ports).";
    if (none.size() > width) none = "Keine serielle Schnittstelle gefunden.";
    if (none.size() <= width) lines.push_back(none);
    return lines;
  }
  if (rows < 2) return lines;
  lines.push_back(platform::Utf8ToCp437("Vorhanden (rova --ports):"));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const serial::FoundPort& p = ports[i];
    // The last row says how many more there are when they do not all fit.
    if (lines.size() + 1 == rows && i + 1 < ports.size()) {
      lines.push_back("und " + std::to_string(ports.size() - i) + " weitere");
      break;
    }
    if (lines.size() == rows) break;
    // The stable name when it fits, else the device itself.
    std::string line = platform::Utf8ToCp437(ComLine(p.name(), com_number));
    if (line.size() > width) line = platform::Utf8ToCp437(ComLine(p.device, com_number));
    if (line.size() > width) continue;
    const std::string what = "  " + DescribePort(p);
    if (line.size() + what.size() <= width)
      line += what;
    else if (line.size() + 8 <= width)
      line += what.substr(0, width - line.size() - 3) + "...";
    lines.push_back(line);
  }
  return lines;
}

void NoteMissingModemLines(ui::Ui& ui, SerialPort& port, std::string_view title) {
  if (!port.line || port.line->failed() || port.line->HasModemLines() || port.told_no_modem_lines)
    return;
  port.told_no_modem_lines = true;
  constexpr std::size_t kRoom = platform::kScreenCols - 4;
  std::string device = platform::Utf8ToCp437(port.device);
  if (device.size() + 7 > kRoom) device = "..." + device.substr(device.size() - (kRoom - 10));
  const std::string lines[] = {
      WithPort("Schnittstelle % hat keine Steuerleitungen (Pseudo-Terminal).", port.com_number),
      "Ladevorgang und Reset brauchen DTR und RTS: sie erreichen dort kein",
      "Zielsystem. Die Bytes des Programms werden trotzdem gesendet.",
      platform::Utf8ToCp437("Gerät: ") + device,
      platform::Utf8ToCp437("Bitte eine Taste drücken."),
  };
  std::size_t inner = title.size();
  for (const std::string& l : lines) inner = std::max(inner, l.size());
  const int outer = static_cast<int>(inner) + 4;
  const int left = (platform::kScreenCols - outer) / 2 + 1;
  const int top = 10;
  ui::OpenTitledWindow(ui, left, top, left + outer - 1, top + static_cast<int>(std::size(lines)) + 1,
                       title);
  int row = 1;
  for (const std::string& l : lines) {
    ui.console.GotoXY(2, row++);
    ui.console.Write(l);
  }
  // The key is taken whole, as after a port message.
  ui::ReadWholeKey(ui);
  ui::CloseWindow(ui);
}

}  // namespace boardlink
