// The two real backends behind OpenSerialLine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial.h"

namespace platform {

std::unique_ptr<SerialLine> OpenDeviceLine(const std::string& path, SerialError& error,
                                           const LineFormat& format);
std::unique_ptr<SerialLine> OpenRfc2217Line(const std::string& host, std::uint16_t port,
                                            SerialError& error, const LineFormat& format);

}  // namespace platform
