// rovaload: sends the bytes of one file to the target over COM2, framed by
// the modem-control states that put the target into its loading state and
// start it.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/clock.h"
#include "serial/serial.h"

namespace rovaload {

struct Environment {
  serial::SerialOpener open;  // empty: platform::OpenSerialLine
  std::string device;           // empty: the device of COM2
  platform::Clock& clock;
  std::ostream& out;
  std::ostream& err;
  // The session log (ROVA_LOG); empty: none is kept.
  std::string log_path = {};
};

// The program with its parameters (without the program name). Returns the
// exit status: 0 when the file went out (or none was named), 1 when the file or
// the port could not be used.
int Run(std::span<const std::string> params, Environment& env);

}  // namespace rovaload
