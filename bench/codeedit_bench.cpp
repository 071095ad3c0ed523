// The terminal bytes of one page change in the hex editor: the real program
// under a pseudo-terminal, a code file of 2048 random bytes loaded, then
// PgDn through pages 1-7 and PgUp back, each key measured from its sending
// to the next wait for a key (the test title, whose bytes are not counted).
// A page change is drawn as one frame: the presenter draws only when the
// program waits, and the editor does not wait while it writes a page.
//
// Usage: codeedit_bench [rounds]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/e2e_harness.h"

namespace fs = std::filesystem;

namespace {

struct Stats {
  double min, median, max;
};
Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

bool Run(const std::string& term, const fs::path& dir, int rounds, std::vector<double>& bytes) {
  e2e::PtySession s;
  e2e::LaunchOptions o;
  o.program = ROVA_PATH;
  o.cwd = dir.string();
  o.term = term;
  o.env = {"ROVA_SKIP_BANNER=1", "ROVA_COM2=" + (dir / "no-port").string()};
  std::string error;
  if (!s.Start(o, &error)) {
    std::fprintf(stderr, "cannot start rova: %s\n", error.c_str());
    return false;
  }
  unsigned title = 1;
  const auto step = [&](const std::string& keys) {
    s.Send(keys);
    ++title;
    return s.WaitForTitle(title);
  };
  // Hexedit, Load, the file after "../", and "e" that the menu takes for Edit.
  if (!s.WaitForTitle(1) || !step("h") || !step("l") ||
      !step(e2e::KeySequence(term, e2e::Key::kRight)) ||
      !step(e2e::KeySequence(term, e2e::Key::kEnter)) || !step("e") ||
      !s.WaitFor([&] { return s.screen().Contains("Programm-Code"); })) {
    std::fprintf(stderr, "no hex editor:\n%s", s.Describe().c_str());
    return false;
  }
  for (int r = 0; r < rounds; ++r) {
    for (e2e::Key k : {e2e::Key::kPgDn, e2e::Key::kPgUp}) {
      for (int page = 0; page < 7; ++page) {
        while (s.Pump(0)) {
        }
        const std::size_t before = s.screen().bytes_fed();
        if (!step(e2e::KeySequence(term, k))) {
          std::fprintf(stderr, "no page drawn:\n%s", s.Describe().c_str());
          return false;
        }
        s.Pump(20);
        if (s.title_count() != title) {
          std::fprintf(stderr, "a page change took more than one wait\n");
          return false;
        }
        const std::string mark = "\033]2;" + std::to_string(title) + "\007";
        bytes.push_back(static_cast<double>(s.screen().bytes_fed() - before - mark.size()));
      }
    }
  }
  s.Send("\033");
  s.Signal(SIGTERM);
  s.WaitForExit();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path dir = fs::temp_directory_path() / ("rova_codeedit_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::mt19937 random(1997);
  std::string image(2048, '\0');
  for (char& c : image) c = static_cast<char>(random() & 0xFF);
  std::ofstream(dir / "RAND.BIN", std::ios::binary) << image;

  for (const char* term : {"xterm-256color", "tmux-256color", "screen"}) {
    std::vector<double> bytes;
    if (!Run(term, dir, rounds, bytes)) return 1;
    const Stats b = Summarise(bytes);
    std::printf("%s: terminal bytes for one page change (%zu changes): min %.0f  median %.0f  "
                "max %.0f\n",
                term, bytes.size(), b.min, b.median, b.max);
  }
  fs::remove_all(dir);
  return 0;
}
