#include "serial/serial.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace serial {

namespace {

const char* FaultName(SerialFault fault) {
  switch (fault) {
    case SerialFault::kNone: return "no error";
    case SerialFault::kMissing: return "not present";
    case SerialFault::kNoAccess: return "no access";
    case SerialFault::kNotSerial: return "not a serial port";
    case SerialFault::kNotRfc2217: return "not an RFC 2217 server";
    case SerialFault::kClosedAtOnce: return "closed by the server at once";
    case SerialFault::kBusy: return "in use by another program";
    case SerialFault::kLineFormat: return "line format not supported";
    case SerialFault::kDisconnected: return "disconnected";
    case SerialFault::kStalled: return "does not take data";
    case SerialFault::kIo: return "input/output error";
  }
  return "error";
}

}  // namespace

std::string DescribeSerialError(const SerialError& error) {
  std::string s = FaultName(error.fault);
  if (!error.detail.empty()) s += " (" + error.detail + ")";
  return s;
}

bool SerialLine::Fail(SerialFault fault, int errnum, std::string detail) {
  if (error_.fault == SerialFault::kNone) {
    error_.fault = fault;
    error_.errnum = errnum;
    error_.detail = detail.empty() && errnum != 0 ? platform::ErrorString(errnum) : std::move(detail);
  }
  return false;
}

std::string ComDeviceFrom(int com_number, const char* env_value) {
  if (env_value != nullptr && *env_value != '\0') return env_value;
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

std::string ComDevice(int com_number) {
  const std::string name = "ROVA_COM" + std::to_string(com_number);
  return ComDeviceFrom(com_number, std::getenv(name.c_str()));
}

bool ParseRfc2217Address(std::string_view device, std::string& host, std::uint16_t& port) {
  constexpr std::string_view kScheme = "rfc2217://";
  if (device.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = device.substr(kScheme.size());
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view h;
  std::string_view p;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return false;
    h = rest.substr(1, close - 1);
    p = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    h = rest.substr(0, colon);
    p = rest.substr(colon + 1);
    if (h.find(':') != std::string_view::npos) return false;
  }
  if (h.empty() || p.empty() || p.size() > 5) return false;
  unsigned long value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  host.assign(h);
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace serial

#include "serial/serial_backends.h"

namespace serial {

std::unique_ptr<SerialLine> OpenSerialLine(const std::string& device, SerialError& error,
                                           const LineFormat& format) {
  std::string host;
  std::uint16_t port = 0;
  if (ParseRfc2217Address(device, host, port)) return OpenRfc2217Line(host, port, error, format);
  if (device.rfind("rfc2217:", 0) == 0) {
    error = {SerialFault::kMissing, 0, "not an address of the form rfc2217://HOST:PORT"};
    return nullptr;
  }
  return OpenDeviceLine(device, error, format);
}

}  // namespace serial
