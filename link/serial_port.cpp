#include <string>
#include <string_view>

#include "platform/cp437.h"

#include "link/link.h"

namespace targetlink {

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
  if (port.device.empty()) port.device = platform::ComDevice(port.com_number);
  platform::SerialError error;
  port.line = port.opener ? port.opener(port.device, error)
                          : platform::OpenSerialLine(port.device, error);
  if (!port.line) {
    port.error = error.fault != platform::SerialFault::kNone
                     ? error
                     : platform::SerialError{platform::SerialFault::kMissing, 0, ""};
    return false;
  }
  port.error = {};
  return true;
}

bool AttachPort(SerialPort& port, int com_number) {
  port.line.reset();
  port.com_number = com_number;
  port.device = platform::ComDevice(com_number);
  return EnsureOpen(port);
}

bool InitSerialPort(SerialPort& port) {
  if (!EnsureOpen(port)) return false;
  platform::SerialLine& line = *port.line;
  if (!Check(port, line.SetModemControl(0))) return false;
  if (!Check(port, line.SetLineFormat(platform::LineFormat{}))) return false;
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

bool PortFailed(const SerialPort& port) { return !port.line || port.line->failed(); }

namespace {

// "%" stands for the port's name (COM1..COM4).
struct FaultTexts {
  platform::SerialFault fault;
  std::string_view text;
  std::string_view hint;  // what to do; empty: nothing to suggest
};

constexpr FaultTexts kFaultTexts[] = {
    {platform::SerialFault::kMissing, "Schnittstelle % nicht vorhanden.",
     "Gerät angeschlossen? Sonst ROVA_% auf das Gerät setzen."},
    {platform::SerialFault::kNoAccess, "Kein Zugriff auf Schnittstelle %: keine Berechtigung.",
     "Abhilfe: Benutzer in die Gruppe dialout aufnehmen, neu anmelden."},
    {platform::SerialFault::kNotSerial, "Schnittstelle % ist keine serielle Schnittstelle.",
     "ROVA_% muss ein serielles Gerät nennen, z. B. /dev/ttyUSB0."},
    {platform::SerialFault::kBusy, "Schnittstelle % wird von einem anderen Programm benutzt.",
     "Das andere Programm beenden, dann erneut versuchen."},
    {platform::SerialFault::kNotRfc2217, "Der Netzwerk-Server für % spricht kein RFC 2217.",
     "Dort muss ein RFC-2217-Server laufen, z. B. rovasim."},
    {platform::SerialFault::kLineFormat, "Schnittstelle % kann 9600 Baud 8N2 nicht einstellen.", ""},
    {platform::SerialFault::kDisconnected, "Verbindung zu % unterbrochen.",
     "Gerät wieder anschließen; der nächste Versuch öffnet es neu."},
    {platform::SerialFault::kStalled, "Schnittstelle % nimmt keine Daten an.", ""},
    {platform::SerialFault::kIo, "Fehler an Schnittstelle %.", ""},
};

const FaultTexts& TextsFor(platform::SerialFault fault) {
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

}  // namespace targetlink
