// A paste of 10 000 lines into rova's editor, in the real program under a
// pseudo-terminal: from the write of the bracketed paste until the text is in
// and drawn and rova waits for a key again (the test title marks that).
//
// Usage: paste_bench [runs] [lines]   (works in a temporary directory)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/e2e_harness.h"

namespace fs = std::filesystem;

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int lines = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  const fs::path dir = fs::temp_directory_path() / ("rova_paste_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "KURZ.ROV", std::ios::binary) << "lade 1\r\nende";

  // Lines as a program has them: a command, a blank, a number.
  std::string text;
  for (int i = 0; i < lines; ++i) text += "merke " + std::to_string(i % 256) + "\n";

  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    e2e::PtySession s;
    e2e::LaunchOptions o;
    o.program = ROVA_PATH;
    o.args = {"2", "KURZ"};
    o.cwd = dir.string();
    o.env = {"ROVA_SKIP_BANNER=1", "ROVA_COM2=" + (dir / "no-such-port").string()};
    std::string error;
    if (!s.Start(o, &error)) {
      std::fprintf(stderr, "paste_bench: %s\n", error.c_str());
      return 1;
    }
    // The start-up box for the missing port, then the editor.
    if (!s.WaitForTitle(1)) return 1;
    if (s.screen().Contains("Beim Start:")) {
      const unsigned t = s.title_count();
      s.SendKey(e2e::Key::kEnter);
      if (!s.WaitForTitle(t + 1)) return 1;
    }
    while (s.Pump(0)) {
    }
    if (!s.screen().bracketed_paste()) {
      std::fprintf(stderr, "paste_bench: bracketed paste is off\n");
      return 1;
    }
    const unsigned mark = s.title_count();
    const double t0 = NowMs();
    s.Paste(text);
    if (!s.WaitForTitle(mark + 1, 30000)) {
      std::fprintf(stderr, "paste_bench: no answer\n%s\n", s.Describe().c_str());
      return 1;
    }
    ms.push_back(NowMs() - t0);
    const std::string want = "Zeile " + std::to_string(lines + 1);
    if (!s.screen().Contains(want)) {
      std::fprintf(stderr, "paste_bench: the status line lacks \"%s\"\n%s\n", want.c_str(),
                   s.Describe().c_str());
      return 1;
    }
    s.SendKey(e2e::Key::kEsc);
  }
  fs::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  std::printf("paste of %d lines (%zu bytes) until in the text and drawn, %d runs:\n", lines,
              text.size(), runs);
  std::printf("  min %.1f ms   median %.1f ms   max %.1f ms\n", ms.front(), ms[ms.size() / 2],
              ms.back());
  return 0;
}
