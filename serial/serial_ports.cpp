#include "serial/serial_ports.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace serial {

namespace {

namespace fs = std::filesystem;

// The device families, in the order they are listed.
struct Family {
  std::string_view prefix;
  FoundPort::Kind kind;
};
constexpr Family kFamilies[] = {
    {"ttyACM", FoundPort::Kind::kUsbModem},
    {"ttyUSB", FoundPort::Kind::kUsbSerial},
    {"ttyS", FoundPort::Kind::kUart},
};

// The UART types of the kernel's serial core that a PC card or board has.
constexpr std::string_view kUartNames[] = {
    "", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2",
    "16750", "Startech", "16C950", "16654", "16850", "RSA", "NS16550A",
};

// The family and number of a name such as ttyUSB12; false for other names.
bool ParseName(std::string_view name, const Family*& family, unsigned long& number) {
  for (const Family& f : kFamilies) {
    if (name.substr(0, f.prefix.size()) != f.prefix) continue;
    const std::string_view digits = name.substr(f.prefix.size());
    if (digits.empty() || digits.size() > 6) return false;
    number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    family = &f;
    return true;
  }
  return false;
}

// The first line of a small attribute file, without its line end; empty when
// it cannot be read.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  // Attribute values are short; a long one is no attribute.
  if (line.size() > 200) line.resize(200);
  return line;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// What the kernel's device tree says of the tty `name`.
void Describe(const fs::path& sys, const std::string& name, FoundPort& port) {
  const fs::path tty = sys / "class" / "tty" / name;
  std::error_code ec;
  const fs::path device = fs::canonical(tty / "device", ec);
  if (ec) return;
  const fs::path driver = fs::read_symlink(device / "driver", ec);
  if (!ec) port.driver = driver.filename().string();
  if (port.kind == FoundPort::Kind::kUart) {
    const std::string type = ReadAttribute(tty / "type");
    unsigned long t = 0;
    for (char c : type) t = c >= '0' && c <= '9' ? t * 10 + static_cast<unsigned long>(c - '0') : t;
    if (t > 0 && t < std::size(kUartNames))
      port.uart = kUartNames[t];
    else if (t > 0)
      port.uart = "Typ " + type;
    return;
  }
  // The USB device is the first folder up from the tty's device with a
  // vendor number (the interface, or the port below it, has none).
  const fs::path root = fs::canonical(sys, ec);
  fs::path dir = device;
  for (int depth = 0; depth < 8 && !dir.empty(); ++depth) {
    if (Exists(dir / "idVendor")) {
      port.manufacturer = ReadAttribute(dir / "manufacturer");
      port.product = ReadAttribute(dir / "product");
      const std::string vendor = ReadAttribute(dir / "idVendor");
      const std::string product = ReadAttribute(dir / "idProduct");
      if (!vendor.empty() && !product.empty()) port.usb_id = vendor + ":" + product;
      return;
    }
    if (!root.empty() && dir == root) return;
    const fs::path up = dir.parent_path();
    if (up == dir) return;
    dir = up;
  }
}

// True when the kernel has a device behind the tty: for a UART, one that
// answered at its address (type 0 is a slot with nothing in it).
bool Answers(const fs::path& sys, const std::string& name, FoundPort::Kind kind) {
  const fs::path tty = sys / "class" / "tty" / name;
  if (!Exists(tty / "device")) return false;
  if (kind != FoundPort::Kind::kUart) return true;
  const std::string type = ReadAttribute(tty / "type");
  return !type.empty() && type != "0";
}

struct Candidate {
  const Family* family;
  unsigned long number;
  std::string name;
};

}  // namespace

std::vector<FoundPort> FindSerialPorts(const DeviceRoots& roots) {
  const fs::path dev = roots.dev;
  const fs::path sys = roots.sys;
  std::vector<FoundPort> found;
  std::error_code ec;

  // The stable names first.
  std::vector<fs::path> links;
  for (fs::directory_iterator it(dev / "serial" / "by-id", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_symlink(ec)) links.push_back(it->path());
  }
  std::sort(links.begin(), links.end());
  for (const fs::path& link : links) {
    std::error_code lec;
    const fs::path target = fs::read_symlink(link, lec);
    if (lec) continue;
    FoundPort port;
    port.stable = link.string();
    port.device = (target.is_absolute() ? target : (link.parent_path() / target)).lexically_normal().string();
    const std::string name = fs::path(port.device).filename().string();
    const Family* family = nullptr;
    unsigned long number = 0;
    if (ParseName(name, family, number)) {
      port.kind = family->kind;
      Describe(sys, name, port);
    }
    found.push_back(std::move(port));
  }

  // Then the devices of the families that no stable name has named.
  std::vector<Candidate> candidates;
  ec.clear();
  for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const Family* family = nullptr;
    unsigned long number = 0;
    if (ParseName(name, family, number)) candidates.push_back({family, number, name});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.family != b.family) return a.family < b.family;
    return a.number < b.number;
  });
  for (const Candidate& c : candidates) {
    const std::string device = (dev / c.name).string();
    const bool named = std::any_of(found.begin(), found.end(),
                                   [&](const FoundPort& p) { return p.device == device; });
    if (named || !Answers(sys, c.name, c.family->kind)) continue;
    FoundPort port;
    port.device = device;
    port.kind = c.family->kind;
    Describe(sys, c.name, port);
    found.push_back(std::move(port));
  }
  return found;
}

}  // namespace serial
