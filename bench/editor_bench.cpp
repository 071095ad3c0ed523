// Times the editor on a large source: reading it, going to its end, paging
// through it and writing it back, and reports the memory it took. The reading
// is timed again on the same text as an LF/UTF-8 file.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/textfile.h"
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first load into a fresh heap, then the median of further loads.
struct LoadTimes {
  double first_ms = 0, median_ms = 0;
  bool complete = true;
};

LoadTimes TimeLoads(const std::string& file, platform::Heap& heap, editor::EditorText& text) {
  LoadTimes t;
  std::vector<double> runs;
  for (int i = 0; i < 8; ++i) {
    editor::FreeLines(text);
    const auto t0 = Clock::now();
    t.complete = editor::LoadText(file, text) == editor::LoadStatus::kComplete && t.complete;
    const double ms = Ms(t0, Clock::now());
    if (i == 0)
      t.first_ms = ms;
    else
      runs.push_back(ms);
  }
  (void)heap;
  t.median_ms = Median(runs);
  return t;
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
  // The same lines as an LF/UTF-8 file, one umlaut in every tenth line.
  std::string utf8_lines;
  {
    std::string cp437 = bytes;
    for (std::size_t at = 10; at < cp437.size(); at += 500) cp437[at] = '\x84';
    std::string canonical;
    platform::DecodeText(cp437, canonical, platform::TextReading::kPlain);
    platform::TextFormat f;
    f.line_ends = platform::LineEnds::kLf;
    f.encoding = platform::Encoding::kUtf8;
    platform::EncodeText(canonical, f, utf8_lines);
  }
  const std::string in_utf8 = in + ".utf8";
  platform::WriteWholeFile(
      in_utf8, std::span(reinterpret_cast<const std::uint8_t*>(utf8_lines.data()), utf8_lines.size()));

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
  std::uint32_t& line = position.line;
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

  const std::size_t heap_peak = heap.peak, heap_in_use = heap.in_use, heap_blocks = heap.blocks;
  const LoadTimes again = TimeLoads(in, heap, text);
  const LoadTimes utf8 = TimeLoads(in_utf8, heap, text);
  const bool utf8_lf = text.format.line_ends == platform::LineEnds::kLf &&
                       text.format.encoding == platform::Encoding::kUtf8;
  const std::string out_utf8 = out + ".utf8";
  t0 = Clock::now();
  const bool saved_utf8 = editor::SaveText(out_utf8, text);
  const double save_utf8_ms = Ms(t0, Clock::now());
  std::string back_utf8;
  platform::ReadWholeFile(out_utf8, back_utf8);

  std::printf("file: %d lines, %zu bytes (load %s)\n", lines, bytes.size(),
              status == editor::LoadStatus::kComplete ? "complete" : "SHORTENED");
  std::printf("LoadText:         %8.2f ms  (first; median of 7 more: %.2f ms)\n", load_ms,
              again.median_ms);
  std::printf("LoadText LF/UTF-8:%8.2f ms  (first; median of 7 more: %.2f ms; %zu bytes, %s)\n",
              utf8.first_ms, utf8.median_ms, utf8_lines.size(),
              utf8.complete && utf8_lf ? "read as LF/UTF-8" : "NOT READ AS LF/UTF-8");
  std::printf("Ctrl+Q C:         %8.2f ms  (line %u)\n", end_ms, end_line);
  std::printf("1000 x PgDn:      %8.2f ms  (line %u)\n", pgdn_ms, pgdn_line);
  std::printf("SaveText:         %8.2f ms  (%s, %s)\n", save_ms, saved ? "written" : "FAILED",
              same ? "byte-identical" : "DIFFERENT");
  std::printf("SaveText LF/UTF-8:%8.2f ms  (%s, %s)\n", save_utf8_ms,
              saved_utf8 ? "written" : "FAILED", back_utf8 == utf8_lines ? "byte-identical" : "DIFFERENT");
  std::printf("text heap peak:   %8.2f MB  (counted blocks: %.2f MB, %zu blocks)\n",
              heap_peak / 1048576.0, heap_in_use / 1048576.0, heap_blocks);
  std::printf("process peak RSS: %8.2f MB  (%.2f MB before loading, incl. the test file copy)\n",
              PeakRssKb() / 1024.0, rss_before / 1024.0);
  for (const auto& f : {in, out, in_utf8, out_utf8}) std::filesystem::remove(f);
  return saved && same && saved_utf8 && back_utf8 == utf8_lines ? 0 : 1;
}
