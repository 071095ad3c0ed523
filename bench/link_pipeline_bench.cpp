// The link's pipeline on the real clock, with the real terminal drawing into
// a pseudo-terminal that a thread reads as an emulator would:
//   1. A burst of 50,000 bytes answering the terminal's first byte: the time
//      until it is on screen and the terminal bytes per received byte, beside
//      a plain program that writes the same numbers to its terminal.
//   2. The pacing of a 2048-byte Run (session log on, window drawn) beside a
//      reference sender that writes each byte 20 ms after the previous write,
//      both through rovasim in the same run, gaps from its time stamps.
// Not a test: the figures depend on the machine (its load is printed).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "link/session_log.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "platform/wait.h"
#include "terminal/terminal.h"
#include "tools/rovasim_process.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// A pseudo-terminal whose other side a thread reads all the time.
struct Pty {
  int master = -1, slave = -1;
  std::atomic<std::size_t> received{0};
  std::atomic<std::int64_t> last_ns{0};
  std::atomic<bool> stop{false};
  std::thread reader;
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
    reader = std::thread([this] {
      static char buf[1 << 16];
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          received += static_cast<std::size_t>(n);
          last_ns = Clock::now().time_since_epoch().count();
        }
      }
    });
  }
  ~Pty() {
    stop = true;
    reader.join();
    close(master);
    close(slave);
  }
  Clock::time_point Last() const { return Clock::time_point(Clock::duration(last_ns.load())); }
  // Until nothing has come for quiet_ms.
  void Quiet(int quiet_ms) {
    std::size_t seen = received;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
      if (received == seen) return;
      seen = received;
    }
  }
  void Key(std::string_view keys) const {
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  }
};

// A serial line over one end of a socket pair: what a device or a network
// line gives the terminal, a descriptor and bytes in chunks.
class SocketLine : public serial::SerialLine {
 public:
  explicit SocketLine(int fd) : fd_(fd) {}
  ~SocketLine() override { close(fd_); }
  bool SetLineFormat(const serial::LineFormat&) override { return true; }
  bool SetModemControl(std::uint8_t) override { return true; }
  bool Send(std::uint8_t b) override { return write(fd_, &b, 1) == 1; }
  bool DataReady() override { return pos_ < fill_ || Fill(0); }
  bool Receive(std::uint8_t& b, int timeout_ms) override {
    if (pos_ == fill_ && !Fill(timeout_ms)) return false;
    b = buf_[pos_++];
    ++delivered;
    return true;
  }
  void DiscardInput() override {
    while (Fill(0)) pos_ = fill_;
  }
  int PollFd() const override { return fd_; }
  std::atomic<std::size_t> delivered{0};

 private:
  bool Fill(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    const ssize_t n = read(fd_, buf_.data(), buf_.size());
    if (n <= 0) return false;
    pos_ = 0;
    fill_ = static_cast<std::size_t>(n);
    return true;
  }
  int fd_;
  std::array<std::uint8_t, 4096> buf_{};
  std::size_t pos_ = 0, fill_ = 0;
};

std::unique_ptr<terminal::Terminal> OpenOn(const Pty& pty, platform::Screen& screen) {
  terminal::TerminalOptions o;
  o.in_fd = pty.slave;
  o.out_fd = pty.slave;
  o.term = "xterm-256color";
  std::string error;
  auto t = terminal::Terminal::Open(screen, o, &error);
  if (!t) std::fprintf(stderr, "link_pipeline_bench: %s\n", error.c_str());
  return t;
}

constexpr std::size_t kBurst = 50000;

std::uint8_t BurstByte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 256); }

bool Burst(const std::string& log_path) {
  Pty pty;
  platform::Screen screen;
  platform::Console console(screen);
  auto term = OpenOn(pty, screen);
  if (!term) return false;
  platform::RealClock clock;
  platform::Waiter waiter(*term, clock, term.get());
  waiter.Watch(*term);
  clock.SetIdle([&](int ms) { waiter.Idle(ms); });
  ui::Ui ui(screen, console, waiter);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  // The board: the first byte it gets is answered with the whole burst.
  std::thread board([fd = sv[1]] {
    std::uint8_t b;
    if (read(fd, &b, 1) != 1) return;
    std::vector<std::uint8_t> burst(kBurst);
    for (std::size_t i = 0; i < kBurst; ++i) burst[i] = BurstByte(i);
    std::size_t done = 0;
    while (done < burst.size()) {
      const ssize_t n = write(fd, burst.data() + done, burst.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    while (read(fd, &b, 1) == 1) {
    }
    close(fd);
  });
  SocketLine* line = nullptr;
  boardlink::SerialPort port;
  port.device = "socketpair";
  port.opener = [&](const std::string&, serial::SerialError&) -> std::unique_ptr<serial::SerialLine> {
    auto l = std::make_unique<SocketLine>(sv[0]);
    line = l.get();
    return l;
  };
  std::unique_ptr<boardlink::SessionLog> log;
  if (!log_path.empty()) {
    log = std::make_unique<boardlink::SessionLog>(clock, log_path, "bench");
    port.log = log.get();
  }
  std::thread terminal([&] { boardlink::RunByteTerminal(ui, port); });
  pty.Quiet(200);  // the windows are up
  const std::size_t before = pty.received;
  const auto t0 = Clock::now();
  pty.Key("1\r");
  while (line == nullptr || line->delivered < kBurst) {
    if (MsSince(t0, Clock::now()) > 60000) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  pty.Quiet(100);
  const double ms = MsSince(t0, pty.Last());
  const std::size_t bytes = pty.received - before;
  const std::size_t got = line ? line->delivered.load() : 0;
  // The window as it stands (the terminal waits for a key meanwhile): its
  // last rows hold the tail of the burst as the decimal view writes it.
  std::string shown;
  for (int r = 5; r <= 23; ++r)
    for (int c = 36; c <= 79; ++c) shown.push_back(static_cast<char>(screen.at(c, r).ch));
  pty.Key("\x1b");
  terminal.join();
  shutdown(sv[0], SHUT_RDWR);
  board.join();

  std::string tail;
  for (std::size_t i = kBurst - 100; i < kBurst; ++i) tail += std::to_string(BurstByte(i)) + " ";
  const bool all_shown = got == kBurst;
  std::string squeezed;  // the window's rows joined, blanks at the row ends dropped
  for (char ch : shown)
    if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed.push_back(ch);
  const bool tail_ok = squeezed.find(tail.substr(tail.size() - 60)) != std::string::npos;
  std::printf("burst of %zu bytes%s: on screen after %.1f ms, %zu terminal bytes = %.2f per received byte,"
              " %zu received%s, end of the burst %s\n",
              kBurst, log ? " (session log on)" : "", ms, bytes,
              static_cast<double>(bytes) / static_cast<double>(kBurst), got, all_shown ? " (all)" : " (MISSING)",
              tail_ok ? "in view" : "NOT in view");
  return all_shown && tail_ok;
}

// A plain program on the same kind of terminal: the burst as numbers, written
// as it comes.
void PlainProgram() {
  Pty pty;
  std::string text;
  for (std::size_t i = 0; i < kBurst; ++i) text += std::to_string(BurstByte(i)) + " ";
  const auto t0 = Clock::now();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(pty.slave, text.data() + done, std::min<std::size_t>(4096, text.size() - done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  pty.Quiet(100);
  std::printf("plain program writing the same numbers: %.1f ms, %zu terminal bytes = %.2f per received byte\n",
              MsSince(t0, pty.Last()), pty.received.load(),
              static_cast<double>(pty.received.load()) / static_cast<double>(kBurst));
}

std::vector<double> ByteTimes(const std::string& log_path) {
  std::ifstream in(log_path);
  std::string line;
  std::vector<double> t;
  while (std::getline(in, line))
    if (line.find("\"event\":\"byte\"") != std::string::npos)
      t.push_back(std::atof(line.c_str() + line.find("\"t_ms\":") + 7));
  return t;
}

void PrintPacing(const char* who, const std::vector<double>& t) {
  if (t.size() < 2) {
    std::printf("  %-34s no bytes seen\n", who);
    return;
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < t.size(); ++i) gaps.push_back(t[i] - t[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const double nominal = 20.0 * static_cast<double>(t.size() - 1);
  const double span = t.back() - t.front();
  std::printf("  %-34s %zu bytes, first to last %.1f ms = %+.2f %% over %.0f ms; gaps min %.3f,"
              " median %.3f, max %.3f ms\n",
              who, t.size(), span, 100.0 * (span - nominal) / nominal, nominal, gaps.front(),
              gaps[gaps.size() / 2], gaps.back());
}

// Writes each byte 20 ms after the previous write has returned, in the load
// frame's line states: what the pacing is measured against.
bool ReferenceSender(const std::string& address, const std::array<std::uint8_t, 2048>& code) {
  serial::SerialError error;
  auto line = serial::OpenSerialLine(address, error);
  if (!line) return false;
  platform::RealClock clock;
  line->SetModemControl(3);
  clock.DelayMs(100);
  line->SetModemControl(1);
  clock.DelayMs(200);
  timespec next;
  for (std::uint8_t b : code) {
    if (!line->Send(b)) return false;
    clock_gettime(CLOCK_MONOTONIC, &next);
    next.tv_nsec += 20000000L;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
  line->SetModemControl(3);
  clock.DelayMs(100);
  line->SetModemControl(2);
  clock.DelayMs(100);
  line->SetModemControl(0);
  return true;
}

bool Pacing(const std::string& dir) {
  const std::string sim_log = dir + "/sim.json";
  std::string error;
  auto sim = rovasim::Process::Start({"--log", sim_log}, &error);
  if (!sim) {
    std::fprintf(stderr, "link_pipeline_bench: %s\n", error.c_str());
    return false;
  }
  std::array<std::uint8_t, 2048> code{};
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 13 + 1);

  const bool ref_ok = ReferenceSender(sim->address(), code);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t ref_bytes = ByteTimes(sim_log).size();

  Pty pty;
  platform::Screen screen;
  platform::Console console(screen);
  auto term = OpenOn(pty, screen);
  if (!term) return false;
  platform::RealClock clock;
  platform::Waiter waiter(*term, clock, term.get());
  waiter.Watch(*term);
  clock.SetIdle([&](int ms) { waiter.Idle(ms); });
  ui::Ui ui(screen, console, waiter);
  boardlink::SerialPort port;
  port.device = sim->address();
  boardlink::SessionLog log(clock, dir + "/rova.json", "bench");
  port.log = &log;
  const bool run_ok = boardlink::RunTransfer(ui, port, std::span<const std::uint8_t>(code), "BENCH.ROV");
  port.line.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<double> all = ByteTimes(sim_log);
  std::printf("pacing of 2048 bytes through rovasim (load before: %s)\n", Load().c_str());
  PrintPacing("reference sender (20 ms after write)",
              std::vector<double>(all.begin(), all.begin() + static_cast<long>(std::min(ref_bytes, all.size()))));
  PrintPacing("Run (session log on, window drawn)",
              std::vector<double>(all.begin() + static_cast<long>(std::min(ref_bytes, all.size())), all.end()));
  std::printf("  terminal bytes drawn meanwhile: %zu; session log: %s\n", pty.received.load(),
              log.failed() ? log.failure().c_str() : "written");
  return ref_ok && run_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool burst_only = argc > 1 && std::string(argv[1]) == "--burst";
  char dir_t[] = "/tmp/link-pipeline-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dir_t);
  std::printf("load: %s\n", Load().c_str());
  PlainProgram();
  bool ok = Burst("");
  ok = Burst(dir + "/burst.json") && ok;
  if (!burst_only) ok = Pacing(dir) && ok;
  std::printf("load after: %s\n", Load().c_str());
  std::system(("rm -rf '" + dir + "'").c_str());
  return ok ? 0 : 1;
}
