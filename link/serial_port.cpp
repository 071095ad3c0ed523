#include <string>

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

platform::String80 PortFaultText(const SerialPort& port) {
  using platform::SerialFault;
  const std::string com = "COM" + std::to_string(port.com_number);
  std::string text;
  switch (port.error.fault) {
    case SerialFault::kNone:
    case SerialFault::kMissing: text = "Schnittstelle " + com + " nicht vorhanden."; break;
    case SerialFault::kNoAccess: text = "Kein Zugriff auf Schnittstelle " + com + "."; break;
    case SerialFault::kNotSerial:
      text = "Schnittstelle " + com + " ist keine serielle Schnittstelle.";
      break;
    case SerialFault::kBusy:
      text = "Schnittstelle " + com + " wird von einem anderen Programm benutzt.";
      break;
    case SerialFault::kLineFormat:
      text = "Schnittstelle " + com + " kann 9600 Baud 8N2 nicht einstellen.";
      break;
    case SerialFault::kDisconnected: text = "Verbindung zu " + com + " unterbrochen."; break;
    case SerialFault::kStalled: text = "Schnittstelle " + com + " nimmt keine Daten an."; break;
    case SerialFault::kIo: text = "Fehler an Schnittstelle " + com + "."; break;
  }
  return platform::String80(text);
}

}  // namespace targetlink
