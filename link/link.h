// The target link of rova: the serial port, the program transfer with its
// modem-control framing, the target reset and the byte terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "serial/serial_ports.h"
#include "platform/short_string.h"
#include "serial/serial.h"

namespace ui {
struct Ui;
}

namespace boardlink {

class SessionLog;

// The one serial port of a run. The device is opened once and kept open:
// every open of a serial device raises DTR and RTS for a moment. A port that
// could not be opened, or that failed, is opened again on its next use.
struct SerialPort {
  int com_number = 2;
  std::string device;  // the host device or rfc2217:// address behind COMn
  std::unique_ptr<serial::SerialLine> line;
  serial::SerialError error;  // the last failure, kept for the message
  serial::SerialOpener opener;  // empty: platform::OpenSerialLine
  SessionLog* log = nullptr;  // the session log (ROVA_LOG), when one is kept
  // Where the serial devices present are looked for (a port message lists
  // them).
  serial::DeviceRoots device_roots;
  // Set once the user has been told that the line has no modem lines.
  bool told_no_modem_lines = false;
};

// COM1..COM4 from the I/O base address (0x3F8, 0x2F8, 0x3E8, 0x2E8); 0 else.
int ComNumberOf(std::uint16_t com_base);

// Chooses COMn, resolves its device and opens it. True when the port answers:
// the start-up's presence test.
bool AttachPort(SerialPort& port, int com_number);

// Opens the device when it is not open. False (and port.error set) when it
// cannot be.
bool EnsureOpen(SerialPort& port);

// Receive time-out in place of the 32000 status reads of a PC UART.
constexpr int kReceiveTimeoutMs = 32;

// Both modem lines off, 9600 baud 8N2, waiting input dropped.
bool InitSerialPort(SerialPort& port);
bool SendByte(SerialPort& port, std::uint8_t byte);
// A byte, or after the time-out DelayMs 10 and 0.
std::uint8_t ReceiveByte(SerialPort& port, platform::Clock& clock);
bool DataReady(SerialPort& port);
bool SetModemControl(SerialPort& port, std::uint8_t value);
// Waits until what was sent, bytes and line states, has left the line.
bool DrainPort(SerialPort& port);
// Closes the line as every way out of the program does: what was sent
// leaves first, and nothing still on its way is dropped.
void ClosePort(SerialPort& port);
// True when the port has failed (or could not be opened) and is closed.
bool PortFailed(const SerialPort& port);

// The German message for the port's last failure, naming the port, and what
// the user can do about it (empty when there is nothing to suggest).
platform::String80 PortFaultText(const SerialPort& port);
platform::String80 PortFaultHint(const SerialPort& port);

// What a found device is, in German ("USB-Seriell-Adapter FTDI FT232R ...").
std::string DescribePort(const serial::FoundPort& port);
// The whole list of the devices found, for rova --ports: each device with
// what it is and the ROVA_COMn= line that would use it as COMn.
std::vector<std::string> PortListing(const std::vector<serial::FoundPort>& ports,
                                     int com_number);
// True when the port's failure is one that the wrong device or a device not
// yet there explains, so that its message ends with the devices present.
bool FaultListsPorts(const SerialPort& port);
// The same list shortened to at most `rows` lines of at most `width`
// characters: a ROVA_COMn= line for each device, with what it is where that
// fits.
std::vector<std::string> ShortPortList(const std::vector<serial::FoundPort>& ports,
                                       int com_number, std::size_t width, std::size_t rows);

// Sends the program framed by the modem-control states; the transfer window
// (1,4)-(80,24) shows the bytes. Without a program the window only opens for
// its pause and the line is left alone. False when the port failed (the
// message was shown and a key awaited).
bool RunTransfer(ui::Ui& ui, SerialPort& port, std::optional<std::span<const std::uint8_t>> program,
                 std::string_view title);

// RTS alone for 100 ms, then both lines off. Shows nothing unless the port
// fails.
bool ResetTarget(ui::Ui& ui, SerialPort& port);

// The byte terminal: typed numbers go out as bytes, received bytes are shown
// as numbers. Until Esc.
void RunByteTerminal(ui::Ui& ui, SerialPort& port);

}  // namespace boardlink
