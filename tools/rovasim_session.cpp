#include "tools/rovasim_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "serial/rfc2217.h"
#include "tools/rovasim_frame.h"

namespace rovasim {

void Log::WriteHuman(const std::string& text) {
  std::fflush(human_);  // what went through the stream before
  const int fd = fileno(human_);
  std::size_t done = 0;
  while (done < text.size() && !human_gone_) {
    if (stop_ != nullptr && *stop_) {
      human_gone_ = true;
      break;
    }
    // A pipe with room takes up to PIPE_BUF bytes without blocking; the wait
    // for that room is where a stop signal gets through.
    pollfd p{fd, POLLOUT, 0};
    const int r = wait_mask_ != nullptr ? ::ppoll(&p, 1, nullptr, wait_mask_) : ::poll(&p, 1, -1);
    if (r < 0) {
      if (errno != EINTR) human_gone_ = true;
      continue;
    }
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      human_gone_ = true;
      break;
    }
    const std::size_t n = std::min<std::size_t>(text.size() - done, PIPE_BUF);
    const ssize_t w = ::write(fd, text.data() + done, n);
    if (w < 0) {
      if (errno != EINTR && errno != EAGAIN) human_gone_ = true;
      continue;
    }
    done += static_cast<std::size_t>(w);
  }
}

void Log::Event(double t, const std::string& human, const std::string& json_fields) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%10.3f ms  ", t);
  WriteHuman(stamp + human + "\n");
  if (json_) {
    std::fprintf(json_, "{\"t_ms\":%.3f,%s}\n", t, json_fields.c_str());
    std::fflush(json_);
  }
}

void Log::Line(const std::string& human) { WriteHuman(human + "\n"); }

namespace {

using namespace serial::rfc2217;

double Ns(const timespec& ts) {
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

}  // namespace

double RealNowNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Ns(ts);
}

namespace {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class Session {
 public:
  Session(int fd, int listener, const Options& options, Log& log, double start_ns,
          const sigset_t& wait_mask, const volatile sig_atomic_t& stop)
      : fd_(fd), listener_(listener), options_(options), log_(log), start_ns_(start_ns),
        wait_mask_(wait_mask), stop_(stop), frames_(options.tolerance_ms) {}

  void Run() {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A board at 9600 baud answers a few bytes at a time; a small kernel
    // buffer lets a client that does not read show itself early.
    int send_buffer = 16 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    log_.Event(Now(), "connected", "\"event\":\"connect\"");
    while (!stop_) {
      timespec timeout{};
      timespec* bound = nullptr;
      const double next = frames_.NextTick();
      if (next >= 0) {
        const double ms = std::max(0.0, next - Now()) + 1;
        timeout.tv_sec = static_cast<time_t>(ms / 1000);
        timeout.tv_nsec = static_cast<long>((ms - 1000.0 * static_cast<double>(timeout.tv_sec)) * 1e6);
        bound = &timeout;
      }
      const bool sending = !out_.empty() || burst_left_ > 0;
      const short client_events = static_cast<short>(POLLIN | (sending ? POLLOUT : 0));
      pollfd p[2] = {{fd_, client_events, 0}, {listener_, POLLIN, 0}};
      // The stop signals are let through only while waiting here.
      const int r = ::ppoll(p, 2, bound, &wait_mask_);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (r == 0) {
        frames_.Tick(Now());
        Reports();
        continue;
      }
      if ((p[0].revents & POLLOUT) && !Flush()) break;
      if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && Receive() == Read::kEnded) break;
      // A client that reconnects at once: its old connection's end may be
      // waiting behind the new one; read it before calling the port busy.
      if ((p[1].revents & POLLIN) && !Drain()) break;
      if (p[1].revents & POLLIN) Refuse();
    }
    frames_.End(Now());
    Reports();
    log_.Event(Now(), "disconnected", "\"event\":\"disconnect\"");
  }

 private:
  enum class Read { kData, kNothing, kEnded };

  double Now() const { return MsSinceStart(RealNowNs()); }
  double MsSinceStart(double ns) const { return (ns - start_ns_) / 1e6; }

  // Reads all that is waiting; false when the client has gone.
  bool Drain() {
    for (;;) {
      const Read r = Receive();
      if (r == Read::kEnded) return false;
      if (r == Read::kNothing) return true;
    }
  }

  // One board, one connection: a second one is told so and closed, the way
  // network serial servers treat a port in use.
  void Refuse() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    static constexpr char kBusy[] = "rovasim: port in use\r\n";
    ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    log_.Event(Now(), "refused a second connection", "\"event\":\"refused\"");
  }

  // One read with the kernel's arrival time stamp, so that the gaps are those
  // of the sender, not of this process's scheduling.
  Read Receive() {
    std::uint8_t buf[4096];
    char control[CMSG_SPACE(sizeof(timespec))];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kNothing;
    if (n <= 0) return Read::kEnded;
    double t = Now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec ts;
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        t = MsSinceStart(Ns(ts));
      }
    }
    frames_.Tick(t);
    Reports();
    decoder_.Feed(
        std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
        [&](std::uint8_t b) { OnData(t, b); }, [&](const Command& c) { OnCommand(t, c); });
    return Flush() ? Read::kData : Read::kEnded;
  }

  void OnData(double t, std::uint8_t b) {
    char human[64], json[64];
    std::snprintf(human, sizeof human, "byte 0x%02X (%u)", b, b);
    std::snprintf(json, sizeof json, "\"event\":\"byte\",\"value\":%u", b);
    log_.Event(t, human, json);
    const bool in_frame = frames_.Byte(t, b);
    Reports();
    if (in_frame) return;
    if (options_.burst > 0 && !burst_given_) {
      burst_given_ = true;
      burst_left_ = static_cast<std::size_t>(options_.burst);
      std::snprintf(human, sizeof human, "burst of %ld bytes", options_.burst);
      std::snprintf(json, sizeof json, "\"event\":\"burst\",\"bytes\":%ld", options_.burst);
      log_.Event(t, human, json);
      return;
    }
    const std::uint8_t answer = options_.answer >= 0 ? static_cast<std::uint8_t>(options_.answer) : b;
    // Answers to bytes that came during a burst follow it.
    AppendData(burst_left_ > 0 ? after_burst_ : out_, answer);
    std::snprintf(human, sizeof human, "answer 0x%02X (%u)", answer, answer);
    std::snprintf(json, sizeof json, "\"event\":\"answer\",\"value\":%u", answer);
    log_.Event(t, human, json);
  }

  void Negotiate(std::uint8_t verb, std::uint8_t option, bool& sent) {
    if (sent) return;
    sent = true;
    AppendNegotiation(out_, verb, option);
  }

  void OnCommand(double t, const Command& c) {
    const bool known = c.option == kOptBinary || c.option == kOptSga || c.option == kOptComPort;
    switch (c.verb) {
      case kWill:
        if (known)
          Negotiate(kDo, c.option, do_sent_[c.option]);
        else
          AppendNegotiation(out_, kDont, c.option);
        return;
      case kDo:
        if (c.option == kOptBinary || c.option == kOptSga)
          Negotiate(kWill, c.option, will_sent_[c.option]);
        else
          AppendNegotiation(out_, kWont, c.option);
        return;
      case kSb:
        if (c.option == kOptComPort && !c.sub.empty()) ComPort(t, c.sub[0], c.sub);
        return;
      default:
        return;
    }
  }

  void ComPort(double t, std::uint8_t command, const std::vector<std::uint8_t>& sub) {
    std::vector<std::uint8_t> value(sub.begin() + 1, sub.end());
    AppendComPort(out_, static_cast<std::uint8_t>(command + kServerOffset), value);
    const std::uint8_t v = value.empty() ? 0 : value[0];
    char human[96], json[128];
    switch (command) {
      case kSetBaudrate:
        if (value.size() == 4) baud_ = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                       (std::uint32_t{value[2]} << 8) | value[3];
        break;
      case kSetDatasize: data_bits_ = v; break;
      case kSetParity: parity_ = v == kParityNone ? 'N' : v == kParityOdd ? 'O' : v == kParityEven ? 'E' : '?'; break;
      case kSetStopsize: {
        stop_bits_ = v;
        const char* stop = stop_bits_ == kStop2 ? "2" : stop_bits_ == kStop15 ? "1.5" : "1";
        std::snprintf(human, sizeof human, "format %u %u%c%s", baud_, data_bits_, parity_, stop);
        std::snprintf(json, sizeof json,
                      "\"event\":\"format\",\"baud\":%u,\"data_bits\":%u,\"parity\":\"%c\",\"stop_bits\":%s",
                      baud_, data_bits_, parity_, stop);
        log_.Event(t, human, json);
        break;
      }
      case kSetControl: {
        std::uint8_t lines = lines_;
        if (v == kControlDtrOn) lines |= 1;
        if (v == kControlDtrOff) lines &= static_cast<std::uint8_t>(~1);
        if (v == kControlRtsOn) lines |= 2;
        if (v == kControlRtsOff) lines &= static_cast<std::uint8_t>(~2);
        if (lines != lines_) {
          lines_ = lines;
          std::snprintf(human, sizeof human, "lines DTR=%d RTS=%d", lines & 1, (lines >> 1) & 1);
          std::snprintf(json, sizeof json, "\"event\":\"lines\",\"dtr\":%d,\"rts\":%d,\"state\":%u",
                        lines & 1, (lines >> 1) & 1, lines);
          log_.Event(t, human, json);
          frames_.Lines(t, lines);
          Reports();
        }
        break;
      }
      default:
        break;
    }
  }

  void Reports() {
    for (const Report& r : frames_.TakeReports()) {
      std::string gaps_json = "[";
      std::vector<std::string> gap_lines;
      for (const auto& g : r.short_gaps) {
        char human[160], json[200];
        std::snprintf(human, sizeof human, "  short: %s: %.3f ms < %.0f ms", g.what.c_str(), g.ms, g.min_ms);
        std::snprintf(json, sizeof json, "%s{\"what\":%s,\"ms\":%.3f,\"min_ms\":%.0f}",
                      gaps_json.size() > 1 ? "," : "", JsonString(g.what).c_str(), g.ms, g.min_ms);
        gaps_json += json;
        gap_lines.push_back(human);
      }
      gaps_json += "]";
      if (r.more_short_gaps > 0) {
        gaps_json += ",\"more_short_gaps\":" + std::to_string(r.more_short_gaps);
        gap_lines.push_back("  and " + std::to_string(r.more_short_gaps) + " more short pauses");
      }
      char human[160];
      std::string json;
      switch (r.kind) {
        case Report::Kind::kFrame:
          std::snprintf(human, sizeof human, "loaded %zu bytes%s", r.program.size(),
                        r.short_gaps.empty() ? "" : ", with pauses too short:");
          json = "\"event\":\"frame\",\"bytes\":" + std::to_string(r.program.size()) + ",\"short_gaps\":" + gaps_json;
          break;
        case Report::Kind::kReset:
          std::snprintf(human, sizeof human, "reset pulse %.3f ms%s", r.pulse_ms,
                        r.short_gaps.empty() ? "" : ", too short:");
          json = "\"event\":\"reset\",\"ms\":" + std::to_string(r.pulse_ms) + ",\"short_gaps\":" + gaps_json;
          break;
        case Report::Kind::kAborted:
          std::snprintf(human, sizeof human, "frame aborted after %zu bytes: %s", r.program.size(),
                        r.reason.c_str());
          json = "\"event\":\"aborted\",\"bytes\":" + std::to_string(r.program.size()) +
                 ",\"reason\":" + JsonString(r.reason) + ",\"short_gaps\":" + gaps_json;
          break;
      }
      // The file holds the bytes of the last frame logged, loaded or cut
      // short (then what came before the end, perhaps nothing), so that it
      // never shows an earlier frame's program as the last one.
      if (r.kind != Report::Kind::kReset && !options_.save_file.empty()) Save(r.program);
      log_.Event(r.t_ms, human, json);
      for (const auto& g : gap_lines) log_.Line(g);
    }
  }

  void Save(const std::vector<std::uint8_t>& program) {
    FILE* f = std::fopen(options_.save_file.c_str(), "wb");
    // An empty frame leaves an empty file (and no write of nothing).
    bool ok = f != nullptr && (program.empty() || std::fwrite(program.data(), 1, program.size(), f) == program.size());
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "rovasim: %s: %s\n", options_.save_file.c_str(), std::strerror(errno));
  }

  // Sends what the socket takes now; the rest waits for POLLOUT. A client
  // that lets more than kMaxPending pile up does not read and is dropped, so
  // that it can hold up neither other clients nor a stop signal. A burst is
  // made only as fast as the socket takes it, so that it counts as pending
  // only a chunk at a time.
  bool Flush() {
    for (;;) {
      TopUpBurst();
      if (out_.empty()) break;
      const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) return false;
      out_.erase(0, static_cast<std::size_t>(n));
    }
    if (out_.size() + after_burst_.size() > kMaxPending) {
      log_.Event(Now(), "client does not read its answers: disconnected",
                 "\"event\":\"dropped\",\"reason\":\"not reading\"");
      return false;
    }
    return true;
  }

  void TopUpBurst() {
    while (burst_left_ > 0 && out_.size() < kBurstChunk) {
      AppendData(out_, burst_next_++);
      if (--burst_left_ == 0) {
        out_ += after_burst_;
        after_burst_.clear();
      }
    }
  }

  static constexpr std::size_t kBurstChunk = 16 * 1024;
  static constexpr std::size_t kMaxPending = 64 * 1024;

  int fd_;
  int listener_;
  const Options& options_;
  Log& log_;
  double start_ns_;
  const sigset_t& wait_mask_;
  const volatile sig_atomic_t& stop_;
  FrameRecognizer frames_;
  Decoder decoder_;
  std::string out_;
  bool burst_given_ = false;
  std::size_t burst_left_ = 0;
  std::uint8_t burst_next_ = 0;
  std::string after_burst_;  // answers waiting behind the burst
  bool do_sent_[256] = {};
  bool will_sent_[256] = {};
  std::uint8_t lines_ = 0;
  std::uint32_t baud_ = 0;
  std::uint8_t data_bits_ = 0;
  char parity_ = '?';
  std::uint8_t stop_bits_ = 0;
};


}  // namespace

void RunSession(int fd, int listener, const Options& options, Log& log, double start_ns,
                const sigset_t& wait_mask, const volatile sig_atomic_t& stop) {
  Session(fd, listener, options, log, start_ns, wait_mask, stop).Run();
}

}  // namespace rovasim
