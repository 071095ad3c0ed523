// rova's start-up and its menu bar on a terminal.
//
//  1. In process: the start-up up to the main loop, without the banner's two
//     seconds (the clock is virtual, so only the work is measured).
//  2. The real program under a pseudo-terminal with ROVA_SKIP_BANNER=1: from
//     the start of the process until the bar stands and rova waits for a key.
//  3. The bytes rova writes to the terminal for one move of the bar's
//     highlight (Right), without the test title that marks the wait.
//
// Usage: shell_bench [runs]   (run from anywhere; it works in a temporary
// directory with the example table and help file)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "tests/platform/e2e_harness.h"

namespace fs = std::filesystem;

namespace {

double NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct Stats {
  double min, median, max;
};
Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const fs::path dir = fs::temp_directory_path() / ("rova_shell_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* f : {"ROVA.TAB", "ROVA.HLP", "DEMO.ROV"})
    fs::copy_file(fs::path(ROVA_EXAMPLES_DIR) / f, dir / f, fs::copy_options::overwrite_existing);
  const fs::path old = fs::current_path();
  fs::current_path(dir);

  // 1. In process.
  std::vector<double> in_process;
  for (int i = 0; i < runs; ++i) {
    platform::ScriptedKeys keys;
    platform::VirtualClock clock;
    auto app = std::make_unique<shell::App>(keys, clock);
    app->port.opener = [](const std::string&, serial::SerialError& e) {
      e.fault = serial::SerialFault::kMissing;
      return std::unique_ptr<serial::SerialLine>();
    };
    shell::StartOptions o;
    o.banner_pause = false;
    const std::vector<std::string> params = {"2", "DEMO"};
    const double t0 = NowUs();
    shell::StartUpToMainLoop(*app, params, o);
    in_process.push_back(NowUs() - t0);
  }
  const Stats a = Summarise(in_process);
  std::printf("start-up in process (table, help, DEMO.ROV loaded), %d runs:\n", runs);
  std::printf("  min %.1f us   median %.1f us   max %.1f us\n", a.min, a.median, a.max);

  // 2. and 3. The program on a pseudo-terminal.
  std::vector<double> to_bar;
  std::vector<double> move_bytes;
  for (int i = 0; i < runs; ++i) {
    e2e::PtySession s;
    e2e::LaunchOptions o;
    o.program = ROVA_PATH;
    o.cwd = dir.string();
    o.env = {"ROVA_SKIP_BANNER=1", "ROVA_COM2=" + (dir / "no-port").string()};
    const double t0 = NowUs();
    std::string error;
    if (!s.Start(o, &error)) {
      std::fprintf(stderr, "cannot start rova: %s\n", error.c_str());
      return 1;
    }
    if (!s.WaitForTitle(1)) {
      std::fprintf(stderr, "rova did not show its bar:\n%s", s.Describe().c_str());
      return 1;
    }
    to_bar.push_back((NowUs() - t0) / 1000.0);

    const std::size_t before = s.screen().bytes_fed();
    s.SendKey(e2e::Key::kRight);
    if (!s.WaitForTitle(2)) {
      std::fprintf(stderr, "no redraw after Right:\n%s", s.Describe().c_str());
      return 1;
    }
    const std::string title = "\033]2;2\007";
    move_bytes.push_back(static_cast<double>(s.screen().bytes_fed() - before - title.size()));
    s.Send("fqy");
    s.WaitForExit();
  }
  const Stats b = Summarise(to_bar);
  const Stats c = Summarise(move_bytes);
  std::printf("process start to the waiting bar on a pty (banner skipped), %d runs:\n", runs);
  std::printf("  min %.2f ms   median %.2f ms   max %.2f ms\n", b.min, b.median, b.max);
  std::printf("terminal bytes for one highlight move (File -> Edit):\n");
  std::printf("  min %.0f   median %.0f   max %.0f\n", c.min, c.median, c.max);

  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}
