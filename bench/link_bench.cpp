// The target link on the real clock: a 512-byte transfer through rovasim
// (total time against the nominal pacing, gaps between bytes as the
// simulator's kernel time stamps saw them) and the CPU an idle terminal uses.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/wait.h"
#include "platform/screen.h"
#include "tools/rovasim_process.h"
#include "ui/ui.h"

namespace {

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Keys from a pipe: a key source with a descriptor, like the terminal's.
class PipeKeys : public platform::KeySource, public platform::WaitSource {
 public:
  explicit PipeKeys(int fd) : fd_(fd) {}
  bool KeyPressed() override {
    ++looks;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  platform::KeyEvent ReadKeyEvent() override {
    std::uint8_t b = 27;
    if (::read(fd_, &b, 1) != 1) b = 27;
    return platform::KeyEvent::Char(b);
  }
  int WaitFd() const override { return fd_; }
  long looks = 0;

 private:
  int fd_;
};

std::vector<double> ByteTimes(const std::string& log_path) {
  std::ifstream in(log_path);
  std::string line;
  std::vector<double> t;
  while (std::getline(in, line))
    if (line.find("\"event\":\"byte\"") != std::string::npos)
      t.push_back(std::atof(line.c_str() + line.find("\"t_ms\":") + 7));
  return t;
}

std::string FrameLine(const std::string& log_path) {
  std::ifstream in(log_path);
  std::string line, frame;
  while (std::getline(in, line))
    if (line.find("\"event\":\"frame\"") != std::string::npos) frame = line;
  return frame;
}

}  // namespace

int main() {
  char dir_t[] = "/tmp/link-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dir_t);
  const std::string log = dir + "/sim.json";
  std::string error;
  auto sim = rovasim::Process::Start({"--log", log}, &error);
  if (!sim) {
    std::fprintf(stderr, "link_bench: %s\n", error.c_str());
    return 1;
  }

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 1;
  platform::Screen screen;
  platform::Console console(screen);
  PipeKeys keys(pipe_fds[0]);
  platform::RealClock clock;
  ui::Ui ui(screen, console, keys, clock);
  ui.waiter.Watch(keys);
  boardlink::SerialPort port;
  port.device = sim->address();
  if (!boardlink::EnsureOpen(port)) {
    std::fprintf(stderr, "link_bench: %s\n", boardlink::PortFaultText(port).str().c_str());
    return 1;
  }

  // 1. A 512-byte program (L = 511).
  std::array<std::uint8_t, 2048> code{};
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = boardlink::RunTransfer(ui, port, std::span(code).first(512), "BENCH.ROV");
  const double total_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto times = ByteTimes(log);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const double nominal_bytes = 512 * 20.0;
  const double nominal = 50 + 100 + 200 + nominal_bytes + 100 + 100 + 500;
  std::printf("transfer of 512 bytes through rovasim: %s\n", ok ? "ok" : "FAILED");
  std::printf("  total %.1f ms, nominal %.0f ms (%.0f ms of bytes + %.0f ms framing and the"
              " closing pause): %+.1f ms\n",
              total_ms, nominal, nominal_bytes, nominal - nominal_bytes, total_ms - nominal);
  std::printf("  bytes seen by the target: %zu\n", times.size());
  if (!gaps.empty())
    std::printf("  gap between bytes: min %.3f ms, median %.3f ms, max %.3f ms\n", gaps.front(),
                gaps[gaps.size() / 2], gaps.back());
  std::printf("  simulator: %s\n", FrameLine(log).c_str());

  // 2. The terminal idle for 3 s, then Esc.
  constexpr int kIdleMs = 3000;
  std::thread esc([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    const char k = 27;
    if (::write(pipe_fds[1], &k, 1) != 1) std::abort();
  });
  const double cpu0 = ThreadCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  boardlink::RunByteTerminal(ui, port);
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = ThreadCpuMs() - cpu0;
  esc.join();
  std::printf("idle terminal: %.0f ms wall, %.3f ms CPU (%.4f %%), %ld looks at the keyboard\n",
              wall, cpu, 100.0 * cpu / wall, keys.looks);
  std::system(("rm -rf '" + dir + "'").c_str());
  return ok ? 0 : 1;
}
