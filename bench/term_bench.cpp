// Real-clock figures of the terminal layer: how late DelayMs returns, and how
// many bytes the presenter sends to the terminal for typical frames.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/wait.h"
#include "terminal/terminal.h"

namespace {

// A pseudo-terminal whose other side is read all the time by a thread, as a
// terminal emulator would, counting the bytes.
struct Pty {
  int master = -1, slave = -1;
  std::atomic<std::size_t> received{0};
  std::atomic<bool> stop{false};
  std::thread reader;
  std::size_t taken = 0;
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    openpty(&master, &slave, nullptr, nullptr, &ws);
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) received += static_cast<std::size_t>(n);
      }
    });
  }
  ~Pty() {
    stop = true;
    reader.join();
    close(master);
    close(slave);
  }
  // Bytes that arrived since the last call, once the line has been quiet a while.
  std::size_t Drain() {
    std::size_t last = received;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const std::size_t now = received;
      if (now == last) break;
      last = now;
    }
    const std::size_t got = last - taken;
    taken = last;
    return got;
  }
};

void Overshoot(const char* label, platform::RealClock& clock, std::uint16_t ms, int calls) {
  std::vector<double> late;
  for (int i = 0; i < calls; ++i) {
    const std::uint64_t t0 = clock.NowUs();
    clock.DelayMs(ms);
    late.push_back(static_cast<double>(clock.NowUs() - t0) - ms * 1000.0);
  }
  std::sort(late.begin(), late.end());
  const double p99 = late[std::min(late.size() - 1, static_cast<std::size_t>(late.size() * 0.99))];
  std::printf("DelayMs %-5u %-24s median overshoot %7.1f us, p99 %7.1f us, min %7.1f us\n", ms,
              label, late[late.size() / 2], p99, late.front());
}

std::unique_ptr<terminal::Terminal> OpenOn(const Pty& pty, platform::Screen& screen,
                                           const char* term) {
  terminal::TerminalOptions o;
  o.in_fd = pty.slave;
  o.out_fd = pty.slave;
  o.term = term;
  std::string error;
  auto t = terminal::Terminal::Open(screen, o, &error);
  if (!t) std::fprintf(stderr, "%s: %s\n", term, error.c_str());
  return t;
}

}  // namespace

int main() {
  {
    platform::RealClock plain;
    Overshoot("(no idle hook)", plain, 20, 200);
    Overshoot("(no idle hook)", plain, 1, 200);
  }
  {
    Pty pty;
    platform::Screen screen;
    auto term = OpenOn(pty, screen, "xterm-256color");
    if (!term) return 1;
    platform::RealClock clock;
    platform::Waiter waiter(*term, clock, term.get());
    waiter.Watch(*term);
    clock.SetIdle([&](int ms) { waiter.Idle(ms); });
    Overshoot("(terminal idle hook)", clock, 20, 200);
    Overshoot("(terminal idle hook)", clock, 1, 200);
  }

  for (const char* name : {"xterm-256color", "tmux-256color", "screen"}) {
    Pty pty;
    platform::Screen screen;
    auto term = OpenOn(pty, screen, name);
    if (!term) return 1;
    term->Present();
    const std::size_t first = pty.Drain();
    term->Present();
    const std::size_t unchanged = pty.Drain();
    screen.at(40, 12) = {'Q', 0x1E};
    term->Present();
    const std::size_t one = pty.Drain();
    for (int i = 0; i < platform::kScreenCols * platform::kScreenRows; ++i)
      screen.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(0xB0 + i % 40),
                                                   static_cast<std::uint8_t>(0x10 + i % 7)};
    term->Present();
    const std::size_t full = pty.Drain();
    std::printf("%-15s first frame %6zu bytes, unchanged %zu, one cell %zu, full change %zu\n",
                name, first, unchanged, one, full);
  }
  return 0;
}
