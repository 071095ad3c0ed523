#include "loader/rovaload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/cp437.h"
#include "platform/files.h"

namespace rovaload {

namespace {

using namespace platform::literals;

constexpr int kComNumber = 2;

constexpr std::string_view kUsage =
    "Aufruf: rovaload DATEI\n"
    "        rovaload --help | -h | --version\n"
    "Sendet die Bytes von DATEI unverändert über die zweite serielle\n"
    "Schnittstelle (COM2) an das Zielsystem.\n"
    "COM2 ist das Gerät in der Umgebungsvariablen ROVA_COM2 (ein Gerätepfad wie\n"
    "/dev/ttyUSB0 oder rfc2217://HOST:PORT), sonst /dev/ttyS1.\n"
    "Ende mit 0, wenn die Datei gesendet wurde, mit 1, wenn die Datei oder die\n"
    "Schnittstelle nicht benutzt werden konnte. Mehr: man rovaload.\n"_cp;

// The port as this program drives it: each line is switched on its own, the
// other keeps its state.
class Port {
 public:
  explicit Port(platform::SerialLine& line) : line_(line) {}

  bool Init() {
    if (!line_.SetLineFormat(platform::LineFormat{})) return false;
    if (!Write(0)) return false;
    line_.DiscardInput();
    return !line_.failed();
  }
  bool Dtr(bool on) { return Write(Switch(platform::kModemDtr, on)); }
  bool Rts(bool on) { return Write(Switch(platform::kModemRts, on)); }
  bool Send(std::uint8_t b) { return line_.Send(b); }

 private:
  std::uint8_t Switch(std::uint8_t bit, bool on) const {
    return on ? static_cast<std::uint8_t>(modem_ | bit) : static_cast<std::uint8_t>(modem_ & ~bit);
  }
  bool Write(std::uint8_t value) {
    if (!line_.SetModemControl(value)) return false;
    modem_ = value;
    return true;
  }
  platform::SerialLine& line_;
  std::uint8_t modem_ = 0;
};

// Reads the file byte by byte through a buffer.
class Input {
 public:
  ~Input() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      error_ = EISDIR;
      return false;
    }
    return true;
  }
  // False at the end of the file or on an error (error() tells).
  bool Next(std::uint8_t& b) {
    if (pos_ == fill_) {
      ssize_t n;
      do {
        n = ::read(fd_, buffer_, sizeof buffer_);
      } while (n < 0 && errno == EINTR);
      if (n < 0) error_ = errno;
      if (n <= 0) return false;
      pos_ = 0;
      fill_ = static_cast<std::size_t>(n);
    }
    b = buffer_[pos_++];
    return true;
  }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint8_t buffer_[4096];
  std::size_t pos_ = 0, fill_ = 0;
};

}  // namespace

int Run(std::span<const std::string> params, Environment& env) {
  std::ostream& out = env.out;
  if (!params.empty() && (params[0] == "--help" || params[0] == "-h")) {
    out << platform::Cp437ToUtf8(kUsage);
    return out.flush() ? 0 : 1;
  }
  if (!params.empty() && params[0] == "--version") {
    out << "rovaload 1.1\n";
    return out.flush() ? 0 : 1;
  }
  const std::string device = env.device.empty() ? platform::ComDevice(kComNumber) : env.device;
  bool at_line_start = true;
  auto port_failed = [&](const platform::SerialError& e) {
    if (!at_line_start) out << '\n';
    out << "Fehler!\n" << std::flush;
    env.err << "rovaload: COM" << kComNumber << " (" << device
            << "): " << platform::DescribeSerialError(e) << '\n';
    return 1;
  };

  platform::SerialError open_error;
  std::unique_ptr<platform::SerialLine> line =
      env.open ? env.open(device, open_error) : platform::OpenSerialLine(device, open_error);
  // Without a file nothing was asked for: a port that cannot be used is no
  // failure then, and the run stays silent.
  if (!line) {
    if (params.empty()) return 0;
    if (!open_error) open_error.fault = platform::SerialFault::kMissing;
    return port_failed(open_error);
  }
  Port port(*line);
  // Once for the serial module, once for the main program.
  const bool ready = port.Init() && port.Init();
  if (params.empty()) return 0;
  if (!ready) return port_failed(line->error());

  platform::Clock& clock = env.clock;
  if (!port.Rts(true) || !port.Dtr(true)) return port_failed(line->error());
  clock.DelayMs(100);
  if (!port.Rts(false)) return port_failed(line->error());
  clock.DelayMs(400);
  out << '\n' << std::flush;

  const std::string& name = params[0];
  Input file;
  int file_error = 0;
  if (!file.Open(name)) {
    file_error = file.error();
  } else {
    std::uint8_t b;
    while (file.Next(b)) {
      if (!port.Send(b)) return port_failed(line->error());
      out << '.' << std::flush;
      at_line_start = false;
      clock.DelayMs(20);
    }
    file_error = file.error();
    out << '\n';
    at_line_start = true;
  }
  out << (file_error != 0 ? "Fehler!" : "ok") << '\n' << std::flush;
  if (file_error != 0) env.err << "rovaload: " << name << ": " << platform::ErrorString(file_error) << '\n';

  if (!port.Rts(true)) return port_failed(line->error());
  clock.DelayMs(100);
  if (!port.Dtr(false)) return port_failed(line->error());
  clock.DelayMs(100);
  if (!port.Rts(false)) return port_failed(line->error());
  return file_error != 0 ? 1 : 0;
}

}  // namespace rovaload
