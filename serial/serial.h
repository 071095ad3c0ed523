// The serial line to the target: bytes both ways and the two modem-control
// lines DTR and RTS. One interface over a termios device, an RFC 2217 network
// serial server and an in-memory recorder for tests (serial_memory.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace serial {

// Bits of a modem-control value. A set bit means the line is asserted.
constexpr std::uint8_t kModemDtr = 0x01;
constexpr std::uint8_t kModemRts = 0x02;

// The line format of this system: 9600 baud, 8 data bits, no parity, 2 stop
// bits, no flow control.
struct LineFormat {
  std::uint32_t baud = 9600;
  std::uint8_t data_bits = 8;
  char parity = 'N';  // 'N', 'E' or 'O'
  std::uint8_t stop_bits = 2;
  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

enum class SerialFault : std::uint8_t {
  kNone,
  kMissing,       // no such device, or nothing answers at the network address
  kNoAccess,      // the device exists but may not be opened (permissions)
  kNotSerial,     // opened, but it is no serial device
  kNotRfc2217,    // a network server answers, but not as an RFC 2217 com port
  kClosedAtOnce,  // a network server closed the connection as soon as it took it
  kBusy,          // in use by another program
  kLineFormat,    // the driver does not keep the line format (e.g. 2 stop bits)
  kDisconnected,  // unplugged, or the network peer closed the connection
  kStalled,       // the line took no byte for a long time
  kIo,            // any other system error
};

struct SerialError {
  SerialFault fault = SerialFault::kNone;
  int errnum = 0;      // errno when the system reported one
  std::string detail;  // the system's text or a short English description
  explicit operator bool() const { return fault != SerialFault::kNone; }
};

// "Missing", "busy", ... with the detail: for messages on stderr.
std::string DescribeSerialError(const SerialError& error);

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Sets baud rate, size, parity, stop bits and turns flow control off.
  virtual bool SetLineFormat(const LineFormat& format) = 0;
  // Sets DTR and RTS together (kModemDtr, kModemRts); the change happens only
  // after every byte sent before it has left.
  virtual bool SetModemControl(std::uint8_t value) = 0;
  // Waits until the line can take the byte and writes it; returns at once
  // after the write (the byte may still be on the wire).
  virtual bool Send(std::uint8_t byte) = 0;
  // Waits until every byte and line state written has left: out of the
  // device, or taken by the network peer. False (the line failed, kStalled)
  // when nothing more leaves for a long time. The line does it itself before
  // each change of the modem lines and when it is closed.
  virtual bool Drain() { return !failed(); }
  // Never blocks. False also after a failure (see error()).
  virtual bool DataReady() = 0;
  // Waits at most timeout_ms for a byte; false on time-out or failure.
  virtual bool Receive(std::uint8_t& byte, int timeout_ms) = 0;
  // Drops what was received and not yet read.
  virtual void DiscardInput() = 0;
  // A descriptor that becomes readable when a byte (or a fault) arrives, or
  // -1 when there is none to poll.
  virtual int PollFd() const = 0;
  // False for a line that carries bytes only (a pseudo-terminal): its
  // SetModemControl changes nothing on the far side.
  virtual bool HasModemLines() const { return true; }

  // The first failure; a line that failed stays failed and does nothing.
  const SerialError& error() const { return error_; }
  bool failed() const { return error_.fault != SerialFault::kNone; }

 protected:
  bool Fail(SerialFault fault, int errnum, std::string detail);
  SerialError error_;
};

// The device behind COMn (1..4): the value of the environment variable
// ROVA_COMn when it is set and not empty, else /dev/ttyS(n-1).
std::string ComDevice(int com_number);
// The same with the variable's value given (nullptr: not set).
std::string ComDeviceFrom(int com_number, const char* env_value);

// "rfc2217://HOST:PORT" (HOST may be [v6-address]); false for anything else.
bool ParseRfc2217Address(std::string_view device, std::string& host, std::uint16_t& port);

// Opens a device path or an rfc2217:// address, clears DTR and RTS at once
// and sets the line format. nullptr and *error filled when it cannot be used;
// a successful open is the presence test of the port.
std::unique_ptr<SerialLine> OpenSerialLine(const std::string& device, SerialError& error,
                                           const LineFormat& format = {});

// How a program opens its line; tests substitute an in-memory one.
using SerialOpener = std::function<std::unique_ptr<SerialLine>(const std::string& device,
                                                               SerialError& error)>;

}  // namespace serial
