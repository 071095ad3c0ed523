#include "serial/rfc2217.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "serial/serial_backends.h"

namespace serial::rfc2217 {

void Decoder::Feed(std::span<const std::uint8_t> bytes,
                   const std::function<void(std::uint8_t)>& on_data,
                   const std::function<void(const Command&)>& on_command) {
  for (std::uint8_t b : bytes) {
    switch (state_) {
      case State::kData:
        if (b == kIac)
          state_ = State::kIac;
        else
          on_data(b);
        break;
      case State::kIac:
        if (b == kIac) {
          on_data(b);
          state_ = State::kData;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          cmd_ = Command{b, 0, {}};
          state_ = State::kVerb;
        } else if (b == kSb) {
          cmd_ = Command{kSb, 0, {}};
          state_ = State::kSbOption;
        } else {
          state_ = State::kData;  // NOP, GA and the like carry nothing for us
        }
        break;
      case State::kVerb:
        cmd_.option = b;
        on_command(cmd_);
        state_ = State::kData;
        break;
      case State::kSbOption:
        cmd_.option = b;
        state_ = State::kSb;
        break;
      case State::kSb:
        if (b == kIac)
          state_ = State::kSbIac;
        else if (cmd_.sub.size() < 1024)
          cmd_.sub.push_back(b);
        break;
      case State::kSbIac:
        if (b == kSe) {
          on_command(cmd_);
          state_ = State::kData;
        } else {
          if (cmd_.sub.size() < 1024) cmd_.sub.push_back(b);  // IAC IAC inside
          state_ = State::kSb;
        }
        break;
    }
  }
}

void AppendData(std::string& out, std::uint8_t byte) {
  out.push_back(static_cast<char>(byte));
  if (byte == kIac) out.push_back(static_cast<char>(kIac));
}

void AppendData(std::string& out, std::span<const std::uint8_t> data) {
  for (auto b : data) AppendData(out, b);
}

void AppendNegotiation(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

void AppendComPort(std::string& out, std::uint8_t command, std::span<const std::uint8_t> value) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSb));
  out.push_back(static_cast<char>(kOptComPort));
  out.push_back(static_cast<char>(command));
  AppendData(out, value);
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
}

void AppendComPort(std::string& out, std::uint8_t command, std::uint8_t value) {
  AppendComPort(out, command, std::span<const std::uint8_t>(&value, 1));
}

void AppendBaudrate(std::string& out, std::uint8_t command, std::uint32_t baud) {
  const std::uint8_t v[4] = {static_cast<std::uint8_t>(baud >> 24),
                             static_cast<std::uint8_t>(baud >> 16),
                             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
  AppendComPort(out, command, v);
}

std::vector<std::uint8_t> ModemCommands(std::uint8_t from, std::uint8_t to, bool all) {
  constexpr std::uint8_t kDtr = 0x01, kRts = 0x02;
  from &= 3;
  to &= 3;
  if (all) from = static_cast<std::uint8_t>(to ^ 3);
  const std::uint8_t dtr_first_between = static_cast<std::uint8_t>((to & kDtr) | (from & kRts));
  const bool rts_first = dtr_first_between == kRts && to != kRts;
  std::vector<std::uint8_t> out;
  auto dtr = [&] {
    if ((from ^ to) & kDtr) out.push_back(to & kDtr ? kControlDtrOn : kControlDtrOff);
  };
  auto rts = [&] {
    if ((from ^ to) & kRts) out.push_back(to & kRts ? kControlRtsOn : kControlRtsOff);
  };
  if (rts_first) {
    rts();
    dtr();
  } else {
    dtr();
    rts();
  }
  return out;
}

}  // namespace serial::rfc2217

namespace serial {

namespace {

using namespace rfc2217;

constexpr int kConnectTimeoutMs = 2000;
constexpr int kNegotiationTimeoutMs = 1000;
constexpr int kSendStallMs = 2000;
// How long a line that is closed waits for the server to close its side.
constexpr int kCloseWaitMs = 1000;
// How often a drain looks whether the server has taken what was sent.
constexpr int kDrainLookMs = 2;
// Received data the line keeps for its reader; beyond it the server waits.
constexpr std::size_t kMaxBuffered = 65536;

class Rfc2217Line : public SerialLine {
 public:
  ~Rfc2217Line() override { Close(); }

  bool Open(const std::string& host, std::uint16_t port, const LineFormat& format) {
    if (!Connect(host, port)) return false;
    std::string out;
    AppendNegotiation(out, kWill, kOptBinary);
    AppendNegotiation(out, kDo, kOptBinary);
    AppendNegotiation(out, kWill, kOptSga);
    AppendNegotiation(out, kDo, kOptSga);
    AppendNegotiation(out, kWill, kOptComPort);
    if (!Write(out)) return false;
    // Only at the open: the answer tells a com port server from anything else.
    const std::uint64_t deadline = platform::MonotonicMs() + kNegotiationTimeoutMs;
    while (!com_port_agreed_) {
      if (failed()) {
        // Network serial servers close at once a connection to a port that
        // is in use there; nothing on this machine is to blame.
        if (error_.fault == SerialFault::kDisconnected) {
          error_.fault = SerialFault::kClosedAtOnce;
          error_.detail = "before the com port was agreed";
        }
        return false;
      }
      if (com_port_refused_)
        return Fail(SerialFault::kNotRfc2217, 0, "the server refuses com port control");
      const std::uint64_t now = platform::MonotonicMs();
      if (now >= deadline) return Fail(SerialFault::kNotRfc2217, 0, "no RFC 2217 answer");
      if (!WaitReadable(static_cast<int>(deadline - now))) continue;
      Pump();
    }
    if (!SendModem(0, true)) return false;
    if (!SetLineFormat(format)) return false;
    data_.clear();
    return true;
  }

  bool SetLineFormat(const LineFormat& format) override {
    if (failed()) return false;
    std::string out;
    AppendBaudrate(out, kSetBaudrate, format.baud);
    AppendComPort(out, kSetDatasize, format.data_bits);
    AppendComPort(out, kSetParity,
                  format.parity == 'E'   ? kParityEven
                  : format.parity == 'O' ? kParityOdd
                                         : kParityNone);
    AppendComPort(out, kSetStopsize, format.stop_bits == 2 ? kStop2 : kStop1);
    AppendComPort(out, kSetControl, kControlNoFlow);
    AppendComPort(out, kSetControl, kControlNoInboundFlow);
    return Write(out);
  }

  // The bytes before the change have reached the server before it is sent,
  // as a device's lines change only after its bytes have left.
  bool SetModemControl(std::uint8_t value) override { return Drain() && SendModem(value, false); }

  // Until the server's side has acknowledged every byte sent (the socket's
  // send queue is empty); meanwhile what comes is read, so that a server
  // waiting to send does not stop reading. A queue that has not shrunk for
  // kSendStallMs has stalled.
  bool Drain() override {
    if (failed()) return false;
    int queued = 0;
    int last = -1;
    std::uint64_t since = platform::MonotonicMs();
    for (;;) {
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return FailSocket(errno);
      if (queued == 0) return true;
      const std::uint64_t now = platform::MonotonicMs();
      if (queued != last) {
        last = queued;
        since = now;
      } else if (now - since >= kSendStallMs) {
        return Fail(SerialFault::kStalled, 0, "the server takes no data");
      }
      // Read beyond a full store too, as a write does, but not without end.
      Pump(data_.size() < 2 * kMaxBuffered);
      if (failed()) return false;
      WaitReadable(kDrainLookMs);
    }
  }

  bool Send(std::uint8_t byte) override {
    if (failed()) return false;
    std::string out;
    AppendData(out, byte);
    if (!Write(out)) return false;
    Pump();  // acknowledgements must not pile up unread
    return !failed();
  }

  bool DataReady() override {
    if (failed()) return false;
    if (data_.empty()) Pump();
    return !data_.empty();
  }

  bool Receive(std::uint8_t& byte, int timeout_ms) override {
    if (failed()) return false;
    const std::uint64_t deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(std::max(0, timeout_ms));
    for (;;) {
      if (!data_.empty()) {
        byte = data_.front();
        data_.pop_front();
        return true;
      }
      Pump();
      if (failed()) return false;
      if (!data_.empty()) continue;
      const std::uint64_t now = platform::MonotonicMs();
      if (now >= deadline) return false;
      WaitReadable(static_cast<int>(deadline - now));
    }
  }

  void DiscardInput() override {
    if (failed()) return;
    // What waits in the socket behind a full store has arrived as well; a
    // server that never stops sending is cut off after a few rounds.
    for (int round = 0; round < 64; ++round) {
      data_.clear();
      if (Pump(true) == 0 || failed()) break;
    }
    data_.clear();
  }

  int PollFd() const override { return failed() ? -1 : fd_; }

 private:
  // A close with input unread would make the kernel reset the connection,
  // and the reset drops what is still on its way to the server. So what was
  // sent leaves first, then this side is shut, and the line reads (and drops)
  // what comes until the server closes too, for at most kCloseWaitMs. A line
  // that has failed drops what has come and waits for nothing.
  void Close() {
    if (fd_ < 0) return;
    const bool healthy = !failed() && Drain();
    ::shutdown(fd_, SHUT_WR);
    const std::uint64_t deadline = platform::MonotonicMs() + (healthy ? kCloseWaitMs : 0);
    for (;;) {
      std::uint8_t chunk[1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      const std::uint64_t now = platform::MonotonicMs();
      if (now >= deadline || !WaitReadable(static_cast<int>(deadline - now))) break;
    }
    ::close(fd_);
    fd_ = -1;
  }

  bool Connect(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (gai != 0) return Fail(SerialFault::kMissing, 0, ::gai_strerror(gai));
    int last_error = ECONNREFUSED;
    for (addrinfo* a = list; a != nullptr && fd_ < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              a->ai_protocol);
      if (fd < 0) {
        last_error = errno;
        continue;
      }
      int err = 0;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
          pollfd p{fd, POLLOUT, 0};
          if (PollOne(p, kConnectTimeoutMs) == 0) {
            err = ETIMEDOUT;
          } else {
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
          }
        }
      }
      if (err != 0) {
        last_error = err;
        ::close(fd);
        continue;
      }
      fd_ = fd;
    }
    ::freeaddrinfo(list);
    if (fd_ < 0) return Fail(SerialFault::kMissing, last_error, "");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }

  bool SendModem(std::uint8_t value, bool all) {
    if (failed()) return false;
    value &= kModemDtr | kModemRts;
    std::string out;
    for (std::uint8_t c : ModemCommands(modem_, value, all)) AppendComPort(out, kSetControl, c);
    // One write: both commands of one value leave together.
    if (!out.empty() && !Write(out)) return false;
    modem_ = value;
    return true;
  }

  bool FailSocket(int err) {
    const bool gone = err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ECONNABORTED ||
                      err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH;
    return Fail(gone ? SerialFault::kDisconnected : SerialFault::kIo, err, "");
  }

  bool WaitReadable(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    return PollOne(p, timeout_ms) > 0;
  }

  bool Write(const std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FailSocket(errno);
      Pump(true);
      if (failed()) return false;
      pollfd p{fd_, POLLOUT, 0};
      const int r = PollOne(p, kSendStallMs);
      if (r == 0) return Fail(SerialFault::kStalled, 0, "the server takes no data");
      if (r < 0) return FailSocket(errno);
    }
    return true;
  }

  // Reads and decodes whatever has arrived, without waiting; the number of
  // bytes read. While the data not yet taken by the reader fill the store,
  // the socket is left unread: the server then waits for room, as a serial
  // line with flow control would, and no byte is lost. `always` reads anyway,
  // up to a store's worth (a write that waits on the server must not wait on
  // it while the server waits on us, and a discard drops what waits too).
  std::size_t Pump(bool always = false) {
    std::size_t taken = 0;
    for (;;) {
      if (always ? taken >= kMaxBuffered : data_.size() >= kMaxBuffered) return taken;
      std::uint8_t chunk[1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) {
        Fail(SerialFault::kDisconnected, 0, "connection closed by the server");
        return taken;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) FailSocket(errno);
        return taken;
      }
      taken += static_cast<std::size_t>(n);
      decoder_.Feed(
          std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)),
          [this](std::uint8_t b) { data_.push_back(b); },
          [this](const Command& c) { OnCommand(c); });
      if (static_cast<std::size_t>(n) < sizeof chunk) return taken;
    }
  }

  static bool Ours(std::uint8_t option) {
    return option == kOptBinary || option == kOptSga || option == kOptComPort;
  }

  void OnCommand(const Command& c) {
    std::string reply;
    switch (c.verb) {
      case kDo:
        if (c.option == kOptComPort) com_port_agreed_ = true;
        if (!Ours(c.option)) AppendNegotiation(reply, kWont, c.option);
        break;
      case kWill:
        if (c.option == kOptComPort) com_port_agreed_ = true;
        if (c.option != kOptBinary && c.option != kOptSga && c.option != kOptComPort)
          AppendNegotiation(reply, kDont, c.option);
        break;
      case kDont:
      case kWont:
        if (c.option == kOptComPort && !com_port_agreed_) com_port_refused_ = true;
        break;
      default:
        break;  // acknowledgements and notifications: read, never needed
    }
    if (!reply.empty()) Write(reply);
  }

  int fd_ = -1;
  std::uint8_t modem_ = 0;
  Decoder decoder_;
  std::deque<std::uint8_t> data_;
  bool com_port_agreed_ = false;
  bool com_port_refused_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> OpenRfc2217Line(const std::string& host, std::uint16_t port,
                                            SerialError& error, const LineFormat& format) {
  auto line = std::make_unique<Rfc2217Line>();
  if (!line->Open(host, port, format)) {
    error = line->error();
    return nullptr;
  }
  error = {};
  return line;
}

}  // namespace serial
