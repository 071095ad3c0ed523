// A device folder and a kernel device tree in a temporary folder, laid out as
// Linux lays them out, so that the search for serial devices can be tried on
// known devices without touching the real ones.
#pragma once

#include <filesystem>
#include <string>

#include "serial/serial_ports.h"
#include "tests/support/files.h"

namespace test_support {

class FakeDevices {
 public:
  FakeDevices() {
    std::filesystem::create_directories(dev());
    std::filesystem::create_directories(sys() / "class" / "tty");
  }

  std::filesystem::path dev() const { return tmp_.path() / "dev"; }
  std::filesystem::path sys() const { return tmp_.path() / "sys"; }
  serial::DeviceRoots roots() const { return {dev().string(), sys().string()}; }

  // A device file with no kernel device behind it.
  void Node(const std::string& name) const { WriteFile(dev() / name, ""); }

  // A USB-serial adapter (ttyUSB) or a USB modem-class device (ttyACM) on
  // USB port `usb_port` (e.g. "1-2"), with its stable name when by_id is set.
  void Usb(const std::string& name, const std::string& usb_port, const std::string& vendor,
           const std::string& product_id, const std::string& manufacturer,
           const std::string& product, const std::string& driver,
           const std::string& by_id = "") const {
    namespace fs = std::filesystem;
    Node(name);
    const fs::path usb = sys() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / usb_port;
    fs::create_directories(usb);
    WriteFile(usb / "idVendor", vendor + "\n");
    WriteFile(usb / "idProduct", product_id + "\n");
    if (!manufacturer.empty()) WriteFile(usb / "manufacturer", manufacturer + "\n");
    if (!product.empty()) WriteFile(usb / "product", product + "\n");
    const fs::path interface = usb / (usb_port + ":1.0");
    // A USB-serial port is a device of its own below the interface; a modem
    // class tty hangs on the interface itself.
    const bool serial = name.rfind("ttyUSB", 0) == 0;
    const fs::path device = serial ? interface / name : interface;
    fs::create_directories(device);
    const fs::path drivers = sys() / "bus" / "usb" / "drivers" / driver;
    fs::create_directories(drivers);
    fs::create_symlink(drivers, device / "driver");
    TtyDevice(name, device);
    if (!by_id.empty()) ById(by_id, name);
  }

  // A ttyS slot; type 0 is a slot where no UART answered.
  void Uart(const std::string& name, int type) const {
    namespace fs = std::filesystem;
    Node(name);
    const fs::path device = sys() / "devices" / "pnp0" / ("00:0" + name.substr(4));
    fs::create_directories(device);
    TtyDevice(name, device);
    WriteFile(sys() / "class" / "tty" / name / "type", std::to_string(type) + "\n");
  }

  // A stable name for a device, as the device manager makes it (relative).
  void ById(const std::string& link, const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::path dir = dev() / "serial" / "by-id";
    fs::create_directories(dir);
    fs::create_symlink(fs::path("..") / ".." / name, dir / link);
  }

  // The path of a device file.
  std::string Path(const std::string& name) const { return (dev() / name).string(); }

 private:
  void TtyDevice(const std::string& name, const std::filesystem::path& device) const {
    namespace fs = std::filesystem;
    const fs::path tty = sys() / "class" / "tty" / name;
    fs::create_directories(tty);
    fs::create_symlink(fs::relative(device, tty), tty / "device");
  }

  TempDir tmp_{"rova_devices"};
};

}  // namespace test_support
