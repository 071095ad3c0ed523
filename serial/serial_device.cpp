// The serial line on a termios device.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "serial/serial.h"
#include "serial/serial_backends.h"

namespace serial {

namespace {

// A line that takes no byte for this long has stalled (no flow control is
// on, so a working line never waits that long).
constexpr int kSendStallMs = 2000;

speed_t SpeedCode(std::uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

tcflag_t SizeBits(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

SerialFault OpenFault(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
    case ENOTDIR: return SerialFault::kMissing;
    case EACCES:
    case EPERM:
    case EROFS: return SerialFault::kNoAccess;
    case EBUSY:
    case EWOULDBLOCK: return SerialFault::kBusy;
    case ENOTTY:
    case EINVAL:
    case EISDIR: return SerialFault::kNotSerial;
    default: return SerialFault::kIo;
  }
}

// The slave side of a Unix 98 pseudo-terminal (majors 136 to 143).
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

// True when fd is the terminal of the program's own standard input, output
// or error: its screen and keyboard, not a port.
bool IsOwnTerminal(int fd) {
  struct stat port {};
  if (::fstat(fd, &port) != 0 || !S_ISCHR(port.st_mode)) return false;
  for (int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::isatty(own) && ::fstat(own, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == port.st_rdev)
      return true;
  }
  return false;
}

bool IsGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE; }

class DeviceSerialLine : public SerialLine {
 public:
  ~DeviceSerialLine() override {
    // What was written leaves first; HUPCL is on: closing then leaves both
    // lines off.
    if (fd_ >= 0 && !failed()) Drain();
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::string& path, const LineFormat& format) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail(OpenFault(errno), errno, "");
    if (!::isatty(fd_)) return Fail(SerialFault::kNotSerial, ENOTTY, "");
    if (IsOwnTerminal(fd_))
      return Fail(SerialFault::kBusy, 0, "it is the terminal this program runs in");
    // The lock comes first so that a port in use keeps its lines as they are.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      return Fail(err == EWOULDBLOCK ? SerialFault::kBusy : SerialFault::kIo, err, "");
    }
    // Linux raises both lines on open; drop them before anything else. A
    // pseudo-terminal (a simulator's or a bridge's virtual port) has none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIC, &lines) != 0) {
      const int err = errno;
      if (!IsPseudoTerminal(fd_)) return Fail(SerialFault::kNotSerial, err, "");
      modem_lines_ = false;
    }
    if (::ioctl(fd_, TIOCEXCL) != 0) return Fail(SerialFault::kIo, errno, "");
    if (!SetLineFormat(format)) return false;
    ::tcflush(fd_, TCIOFLUSH);
    return true;
  }

  bool SetLineFormat(const LineFormat& format) override {
    if (failed()) return false;
    const speed_t speed = SpeedCode(format.baud);
    if (speed == 0) return Fail(SerialFault::kLineFormat, 0, "unsupported baud rate");
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return Fail(SerialFault::kNotSerial, errno, "");
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_iflag |= IGNBRK;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= SizeBits(format.data_bits) | CREAD | CLOCAL | HUPCL;
    if (format.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (format.parity == 'E' || format.parity == 'O') t.c_cflag |= PARENB;
    if (format.parity == 'O') t.c_cflag |= PARODD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(SerialFault::kLineFormat, errno, "");
    // tcsetattr succeeds when any one of the settings was taken: read back.
    termios back{};
    if (::tcgetattr(fd_, &back) != 0) return Fail(SerialFault::kIo, errno, "");
    const tcflag_t mask = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    if ((back.c_cflag & CSTOPB) != (t.c_cflag & CSTOPB))
      return Fail(SerialFault::kLineFormat, 0, "the driver ignores the stop bit setting");
    if ((back.c_cflag & mask) != (t.c_cflag & mask) || ::cfgetospeed(&back) != speed ||
        ::cfgetispeed(&back) != speed)
      return Fail(SerialFault::kLineFormat, 0, "the driver does not keep the line format");
    return true;
  }

  bool Drain() override {
    if (failed()) return false;
    if (unsent_ && ::tcdrain(fd_) != 0) return FailIo(errno);
    unsent_ = false;
    return true;
  }

  bool SetModemControl(std::uint8_t value) override {
    // The lines must not change while a byte is still on the wire.
    if (!Drain()) return false;
    if (!modem_lines_) return true;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return FailIo(errno);
    bits &= ~(TIOCM_DTR | TIOCM_RTS);
    if (value & kModemDtr) bits |= TIOCM_DTR;
    if (value & kModemRts) bits |= TIOCM_RTS;
    if (::ioctl(fd_, TIOCMSET, &bits) != 0) return FailIo(errno);
    return true;
  }

  bool Send(std::uint8_t byte) override {
    if (failed()) return false;
    for (;;) {
      const ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) {
        unsent_ = true;
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return FailIo(errno);
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, kSendStallMs);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FailIo(errno);
      if (r == 0) return Fail(SerialFault::kStalled, 0, "no byte taken for 2 s");
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return Fail(SerialFault::kDisconnected, 0, "hangup");
    }
  }

  bool DataReady() override {
    if (failed()) return false;
    if (!buffer_.empty()) return true;
    return Fill(0);
  }

  bool Receive(std::uint8_t& byte, int timeout_ms) override {
    if (failed()) return false;
    if (buffer_.empty() && !Fill(timeout_ms)) return false;
    byte = buffer_.front();
    buffer_.pop_front();
    return true;
  }

  void DiscardInput() override {
    if (failed()) return;
    buffer_.clear();
    if (::tcflush(fd_, TCIFLUSH) != 0) FailIo(errno);
  }

  int PollFd() const override { return failed() ? -1 : fd_; }
  bool HasModemLines() const override { return modem_lines_; }

 private:
  bool FailIo(int err) {
    return Fail(IsGone(err) ? SerialFault::kDisconnected : SerialFault::kIo, err, "");
  }

  // Reads what has arrived, waiting at most timeout_ms for the first byte.
  bool Fill(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    const int r = PollOne(p, timeout_ms);
    if (r < 0) return FailIo(errno);
    if (r == 0) return false;
    if (p.revents & POLLNVAL) return Fail(SerialFault::kDisconnected, 0, "device closed");
    std::uint8_t chunk[256];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.insert(buffer_.end(), chunk, chunk + n);
      return true;
    }
    if (n == 0) return Fail(SerialFault::kDisconnected, 0, "end of data");
    if (errno == EAGAIN || errno == EINTR) {
      if (p.revents & (POLLHUP | POLLERR)) return Fail(SerialFault::kDisconnected, 0, "hangup");
      return false;
    }
    return FailIo(errno);
  }

  int fd_ = -1;
  bool unsent_ = false;
  bool modem_lines_ = true;
  std::deque<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<SerialLine> OpenDeviceLine(const std::string& path, SerialError& error,
                                           const LineFormat& format) {
  auto line = std::make_unique<DeviceSerialLine>();
  if (!line->Open(path, format)) {
    error = line->error();
    return nullptr;
  }
  error = {};
  return line;
}

}  // namespace serial
