// Times the editor on a large source: reading it, going to its end, paging
// through it and writing it back, and reports the memory it took.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

long PeakRssKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 60000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string in = (dir / ("rova_bench_" + std::to_string(::getpid()) + ".rov")).string();
  const std::string out = in + ".out";

  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    std::string l = "LINE" + std::to_string(i) + " ";
    while (l.size() < 48) l += static_cast<char>('a' + (i + l.size()) % 26);
    bytes += l;
    bytes += "\r\n";
  }
  platform::WriteWholeFile(
      in, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const long rss_before = PeakRssKb();

  platform::Screen screen;
  platform::Console console(screen);
  platform::ScriptedKeys keys;
  platform::VirtualClock vclock;
  ui::Ui ui(screen, console, keys, vclock);
  platform::Heap heap;
  editor::EditorText text(heap);
  editor::EditorSession session;
  ui::OpenTitledWindow(ui, 1, 4, 80, 24, "BENCH.ROV");

  auto t0 = Clock::now();
  const auto status = editor::LoadText(in, text);
  auto t1 = Clock::now();
  const double load_ms = Ms(t0, t1);

  editor::EditorPosition position;
  std::uint16_t& line = position.line;
  keys.Key(17).Key('C').Key(27);
  t0 = Clock::now();
  editor::RunEditor(ui, session, text, position, editor::kWindowLayout);
  t1 = Clock::now();
  const double end_ms = Ms(t0, t1);
  const unsigned end_line = line;

  // One PgDn at a time, each waited for, so every page is drawn.
  position = editor::EditorPosition{};
  int left = 1000;
  keys.before_read = [&] {
    if (keys.pending() == 0 && left > 0) {
      keys.Key(3);
      --left;
    }
  };
  t0 = Clock::now();
  editor::RunEditor(ui, session, text, position, editor::kWindowLayout);
  t1 = Clock::now();
  const double pgdn_ms = Ms(t0, t1);
  const unsigned pgdn_line = line;

  t0 = Clock::now();
  const bool saved = editor::SaveText(out, text);
  t1 = Clock::now();
  const double save_ms = Ms(t0, t1);

  std::vector<std::uint8_t> back;
  platform::ReadWholeFile(out, back);
  const bool same = back.size() == bytes.size() &&
                    std::equal(back.begin(), back.end(), bytes.begin());

  std::printf("file: %d lines, %zu bytes (load %s)\n", lines, bytes.size(),
              status == editor::LoadStatus::kComplete ? "complete" : "SHORTENED");
  std::printf("LoadText:         %8.2f ms\n", load_ms);
  std::printf("Ctrl+Q C:         %8.2f ms  (line %u)\n", end_ms, end_line);
  std::printf("1000 x PgDn:      %8.2f ms  (line %u)\n", pgdn_ms, pgdn_line);
  std::printf("SaveText:         %8.2f ms  (%s, %s)\n", save_ms, saved ? "written" : "FAILED",
              same ? "byte-identical" : "DIFFERENT");
  std::printf("text heap peak:   %8.2f MB  (counted blocks: %.2f MB, %zu blocks)\n",
              heap.peak / 1048576.0, heap.in_use / 1048576.0, heap.blocks);
  std::printf("process peak RSS: %8.2f MB  (%.2f MB before loading, incl. the test file copy)\n",
              PeakRssKb() / 1024.0, rss_before / 1024.0);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return saved && same ? 0 : 1;
}
