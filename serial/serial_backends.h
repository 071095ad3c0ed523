// The two real backends behind OpenSerialLine.
#pragma once

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial.h"

namespace serial {

// poll() for one descriptor, started again after a signal with the same timeout.
inline int PollOne(pollfd& p, int timeout_ms) {
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r;
}

std::unique_ptr<SerialLine> OpenDeviceLine(const std::string& path, SerialError& error,
                                           const LineFormat& format);
std::unique_ptr<SerialLine> OpenRfc2217Line(const std::string& host, std::uint16_t port,
                                            SerialError& error, const LineFormat& format);

}  // namespace serial
