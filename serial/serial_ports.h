// The serial devices present on this machine, found in the device folder and
// the kernel's device tree without opening any of them (an open raises DTR
// and RTS, which resets many boards).
#pragma once

#include <string>
#include <vector>

namespace serial {

// Where the device folder and the kernel's device tree are; tests put a
// folder of their own in place of both.
struct DeviceRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

struct FoundPort {
  enum class Kind : unsigned char {
    kUsbSerial,  // ttyUSB: a USB-serial adapter
    kUsbModem,   // ttyACM: a USB device of the modem class (many boards)
    kUart,       // ttyS: a UART that the kernel found at its address
    kOther,      // only a stable name that names something else
  };
  std::string device;  // the device file, e.g. /dev/ttyUSB0
  std::string stable;  // its name under serial/by-id, or empty
  Kind kind = Kind::kOther;
  // What the kernel knows of it; each may be empty.
  std::string manufacturer;
  std::string product;
  std::string usb_id;  // "0403:6001"
  std::string driver;  // "ftdi_sio"
  std::string uart;    // "16550A"
  // The name to use: the stable one when there is one.
  const std::string& name() const { return stable.empty() ? device : stable; }
};

// The stable names under serial/by-id first (in name order), each with the
// device it names, then the ttyACM, ttyUSB and ttyS devices without one (in
// number order). A ttyS device counts only when a UART answers at its
// address; ttyUSB and ttyACM when the kernel has a device behind them.
std::vector<FoundPort> FindSerialPorts(const DeviceRoots& roots = {});

}  // namespace serial
