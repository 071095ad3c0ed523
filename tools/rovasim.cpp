// rovasim: a stand-in for the target board behind an RFC 2217 server on
// 127.0.0.1. It logs every line-state change and every byte with a time stamp,
// recognises load frames and reset pulses, and answers bytes between frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rfc2217.h"
#include "tools/rovasim_frame.h"

namespace {

using namespace platform::rfc2217;

volatile sig_atomic_t g_stop = 0;  // set by SIGINT/SIGTERM only
void OnSignal(int) { g_stop = 1; }

struct Options {
  int port = 2217;
  std::string log_file;
  std::string save_file;
  int answer = -1;  // -1: echo
  bool once = false;
  double tolerance_ms = 0.5;
};

// UTF-8 like the terminal it is read in.
void Usage(FILE* f) {
  std::fputs(
      "Aufruf: rovasim [--port N] [--log DATEI] [--save DATEI] [--answer BYTE] [--once]\n"
      "                [--tolerance MS]\n"
      "        rovasim --help | -h | --version\n"
      "Ein RFC-2217-Server auf 127.0.0.1, der das Zielsystem nachbildet: er\n"
      "protokolliert jede Änderung der Steuerleitungen und jedes Byte mit Zeitstempel,\n"
      "erkennt Ladevorgänge und Reset-Impulse und antwortet auf Bytes außerhalb\n"
      "eines Ladevorgangs.\n"
      "  --port N        TCP-Port (Vorgabe 2217; 0 wählt einen freien)\n"
      "  --log DATEI     jedes Ereignis zusätzlich als JSON-Zeile in DATEI\n"
      "  --save DATEI    das Programm des letzten Ladevorgangs in DATEI schreiben\n"
      "  --answer BYTE   jedes Byte außerhalb eines Ladevorgangs mit BYTE\n"
      "                  beantworten (Vorgabe: Echo)\n"
      "  --once          nach dem Ende der ersten Verbindung beenden\n"
      "  --tolerance MS  Pausen melden, die um mehr als MS kürzer sind als\n"
      "                  vorgeschrieben (Vorgabe 0.5)\n"
      "rova oder rovaload erreichen ihn mit ROVA_COM2=rfc2217://127.0.0.1:PORT.\n"
      "Ein Client, der seine Antworten nicht liest, wird getrennt. Mehr: man rovasim.\n",
      f);
}

bool ParseInt(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 0);
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

double Ns(const timespec& ts) {
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double RealNowNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Ns(ts);
}

class Log {
 public:
  explicit Log(FILE* json) : json_(json) {}
  void Event(double t, const std::string& human, const std::string& json_fields) {
    std::printf("%10.3f ms  %s\n", t, human.c_str());
    std::fflush(stdout);
    if (json_) {
      std::fprintf(json_, "{\"t_ms\":%.3f,%s}\n", t, json_fields.c_str());
      std::fflush(json_);
    }
  }

 private:
  FILE* json_;
};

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
          const sigset_t& wait_mask)
      : fd_(fd), listener_(listener), options_(options), log_(log), start_ns_(start_ns),
        wait_mask_(wait_mask), frames_(options.tolerance_ms) {}

  void Run() {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A board at 9600 baud answers a few bytes at a time; a small kernel
    // buffer lets a client that does not read show itself early.
    int send_buffer = 16 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    log_.Event(Now(), "connected", "\"event\":\"connect\"");
    while (!g_stop) {
      timespec timeout{};
      timespec* bound = nullptr;
      const double next = frames_.NextTick();
      if (next >= 0) {
        const double ms = std::max(0.0, next - Now()) + 1;
        timeout.tv_sec = static_cast<time_t>(ms / 1000);
        timeout.tv_nsec = static_cast<long>((ms - 1000.0 * static_cast<double>(timeout.tv_sec)) * 1e6);
        bound = &timeout;
      }
      const short client_events = static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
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
    const std::uint8_t answer = options_.answer >= 0 ? static_cast<std::uint8_t>(options_.answer) : b;
    AppendData(out_, answer);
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
    for (const rovasim::Report& r : frames_.TakeReports()) {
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
      char human[160];
      std::string json;
      switch (r.kind) {
        case rovasim::Report::Kind::kFrame:
          std::snprintf(human, sizeof human, "loaded %zu bytes%s", r.program.size(),
                        r.short_gaps.empty() ? "" : ", with pauses too short:");
          json = "\"event\":\"frame\",\"bytes\":" + std::to_string(r.program.size()) + ",\"short_gaps\":" + gaps_json;
          if (!options_.save_file.empty()) Save(r.program);
          break;
        case rovasim::Report::Kind::kReset:
          std::snprintf(human, sizeof human, "reset pulse %.3f ms%s", r.pulse_ms,
                        r.short_gaps.empty() ? "" : ", too short:");
          json = "\"event\":\"reset\",\"ms\":" + std::to_string(r.pulse_ms) + ",\"short_gaps\":" + gaps_json;
          break;
        case rovasim::Report::Kind::kAborted:
          std::snprintf(human, sizeof human, "frame aborted after %zu bytes: %s", r.program.size(),
                        r.reason.c_str());
          json = "\"event\":\"aborted\",\"bytes\":" + std::to_string(r.program.size()) +
                 ",\"reason\":" + JsonString(r.reason) + ",\"short_gaps\":" + gaps_json;
          break;
      }
      log_.Event(r.t_ms, human, json);
      for (const auto& g : gap_lines) std::printf("%s\n", g.c_str());
      std::fflush(stdout);
    }
  }

  void Save(const std::vector<std::uint8_t>& program) {
    FILE* f = std::fopen(options_.save_file.c_str(), "wb");
    if (f == nullptr || std::fwrite(program.data(), 1, program.size(), f) != program.size()) {
      std::fprintf(stderr, "rovasim: %s: %s\n", options_.save_file.c_str(), std::strerror(errno));
    }
    if (f != nullptr) std::fclose(f);
  }

  // Sends what the socket takes now; the rest waits for POLLOUT. A client
  // that lets more than kMaxPending pile up does not read and is dropped, so
  // that it can hold up neither other clients nor a stop signal.
  bool Flush() {
    std::size_t done = 0;
    while (done < out_.size()) {
      const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    out_.erase(0, done);
    if (out_.size() > kMaxPending) {
      log_.Event(Now(), "client does not read its answers: disconnected",
                 "\"event\":\"dropped\",\"reason\":\"not reading\"");
      return false;
    }
    return true;
  }

  static constexpr std::size_t kMaxPending = 64 * 1024;

  int fd_;
  int listener_;
  const Options& options_;
  Log& log_;
  double start_ns_;
  const sigset_t& wait_mask_;
  rovasim::FrameRecognizer frames_;
  Decoder decoder_;
  std::string out_;
  bool do_sent_[256] = {};
  bool will_sent_[256] = {};
  std::uint8_t lines_ = 0;
  std::uint32_t baud_ = 0;
  std::uint8_t data_bits_ = 0;
  char parity_ = '?';
  std::uint8_t stop_bits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rovasim: %s braucht einen Wert\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    long v = 0;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (a == "--version") {
      std::fputs("rovasim 1.1\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (a == "--port") {
      if (!ParseInt(value(), 0, 65535, v)) {
        std::fprintf(stderr, "rovasim: ungültiger Port\n");
        return 2;
      }
      options.port = static_cast<int>(v);
    } else if (a == "--log") {
      options.log_file = value();
    } else if (a == "--save") {
      options.save_file = value();
    } else if (a == "--answer") {
      if (!ParseInt(value(), 0, 255, v)) {
        std::fprintf(stderr, "rovasim: --answer braucht ein Byte (0..255 oder 0x00..0xFF)\n");
        return 2;
      }
      options.answer = static_cast<int>(v);
    } else if (a == "--once") {
      options.once = true;
    } else if (a == "--tolerance") {
      options.tolerance_ms = std::atof(value());
    } else {
      Usage(stderr);
      return 2;
    }
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The stop signals stay blocked except inside the waits, so that one that
  // comes between the check of g_stop and the wait still ends the wait.
  sigset_t stop_signals, wait_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
  sigdelset(&wait_mask, SIGINT);
  sigdelset(&wait_mask, SIGTERM);

  FILE* json = nullptr;
  if (!options.log_file.empty()) {
    json = std::fopen(options.log_file.c_str(), "w");
    if (json == nullptr) {
      std::fprintf(stderr, "rovasim: %s: %s\n", options.log_file.c_str(), std::strerror(errno));
      return 1;
    }
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(options.port));
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 4) != 0) {
    std::fprintf(stderr, "rovasim: 127.0.0.1:%d: %s\n", options.port, std::strerror(errno));
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("rovasim: listening on 127.0.0.1:%u\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  Log log(json);
  const double start_ns = RealNowNs();
  while (!g_stop) {
    pollfd p{listener, POLLIN, 0};
    const int r = ::ppoll(&p, 1, nullptr, &wait_mask);
    if (r < 0 && errno == EINTR) continue;
    const int fd = r > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "rovasim: accept: %s\n", std::strerror(errno));
      break;
    }
    Session(fd, listener, options, log, start_ns, wait_mask).Run();
    ::close(fd);
    if (options.once) break;
  }
  ::close(listener);
  if (json) std::fclose(json);
  return 0;
}
