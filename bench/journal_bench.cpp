// What the journal of the editor text costs on a 4 MB source: telling the
// text apart (the fingerprint), writing the journal whole (flushed to the
// disk), and typing at 20 keys a second into the editor with the journal on
// and off, on the real clock: how late each key is taken up.
//
//   journal_bench [MEGABYTES] [FOLDER]   (4 and the temporary folder by default)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "editor/linestore.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/filecmds.h"
#include "shell/journal.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Keys that come on the real clock, one every `interval_ms`; each key's
// lateness (how long it waited for the program) is recorded.
class PacedKeys : public platform::KeySource {
 public:
  PacedKeys(std::string typed, int interval_ms) : typed_(std::move(typed)), interval_ms_(interval_ms) {}
  void Begin() { start_ = Clock::now(); }
  bool KeyPressed() override { return next_ >= typed_.size() || Clock::now() >= Due(next_); }
  std::uint8_t ReadKey() override {
    if (next_ >= typed_.size()) return 27;
    std::this_thread::sleep_until(Due(next_));
    late_ms.push_back(Ms(Due(next_), Clock::now()));
    return static_cast<std::uint8_t>(typed_[next_++]);
  }
  bool WaitForKey(int timeout_ms) override {
    if (KeyPressed()) return true;
    std::this_thread::sleep_until(std::min(Due(next_), Clock::now() + std::chrono::milliseconds(timeout_ms)));
    return KeyPressed();
  }
  std::vector<double> late_ms;

 private:
  Clock::time_point Due(std::size_t i) const { return start_ + std::chrono::milliseconds(interval_ms_ * static_cast<int>(i)); }
  std::string typed_;
  int interval_ms_;
  std::size_t next_ = 0;
  Clock::time_point start_;
};

struct TypingResult {
  double median_ms, p99_ms, max_ms;
  int journal_writes;
};

TypingResult Type(const std::string& source, bool journal, int keys_typed) {
  platform::Screen screen;
  platform::Console console(screen);
  std::string typed;
  for (int i = 0; i < keys_typed; ++i) typed += static_cast<char>('a' + i % 26);
  PacedKeys keys(typed, 50);
  platform::RealClock clock;
  ui::Ui ui(screen, console, keys, clock);
  platform::Heap heap;
  editor::EditorText text(heap);
  editor::EditorSession session;
  shell::Settings settings;
  shell::ShellState state;
  shell::FileCommands fc(ui, settings, state, text, session);
  state.SourceName = source;
  shell::LoadSourceFile(fc, source);
  ui::OpenTitledWindow(ui, 1, 4, 80, 24, "BENCH.ROV");
  // The journal's watch, as the file commands set it up, counting the writes.
  struct CountedWatch final : editor::EditorWakeUp {
    explicit CountedWatch(shell::FileCommands& f) : fc(f), watch(f) {}
    std::optional<std::uint64_t> DueMs(std::uint64_t now_ms) override { return watch.DueMs(now_ms); }
    void Run() override {
      const std::string before = fc.journal.path;
      const std::uint64_t had = fc.journal.written;
      watch.Run();
      if (fc.journal.written != had || fc.journal.path != before) ++writes;
    }
    shell::FileCommands& fc;
    shell::JournalWatch watch;
    int writes = 0;
  };
  std::optional<CountedWatch> counted;
  if (journal) {
    counted.emplace(fc);
    session.wake_up = &*counted;
  }
  editor::EditorPosition position;
  keys.Begin();
  editor::RunEditor(ui, session, text, position, editor::kWindowLayout);
  session.wake_up = nullptr;
  const int writes = counted ? counted->writes : 0;
  ::unlink(shell::JournalBeside(source).c_str());
  return {Percentile(keys.late_ms, 0.5), Percentile(keys.late_ms, 0.99),
          *std::max_element(keys.late_ms.begin(), keys.late_ms.end()), writes};
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 4.0;
  const std::filesystem::path dir = argc > 2 ? std::filesystem::path(argv[2])
                                             : std::filesystem::temp_directory_path();
  const std::string source = (dir / ("rova_journal_bench_" + std::to_string(::getpid()) + ".rov")).string();

  std::string bytes;
  const auto size = static_cast<std::size_t>(megabytes * 1024 * 1024);
  for (int i = 0; bytes.size() < size; ++i) {
    std::string l = "LINE" + std::to_string(i) + " ";
    while (l.size() < 48) l += static_cast<char>('a' + (i + l.size()) % 26);
    bytes += l + "\r\n";
  }
  platform::WriteWholeFile(source, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));

  // The fingerprint and the write alone.
  platform::Screen screen;
  platform::Console console(screen);
  platform::ScriptedKeys scripted;
  platform::VirtualClock vclock;
  ui::Ui ui(screen, console, scripted, vclock);
  platform::Heap heap;
  editor::EditorText text(heap);
  editor::EditorSession session;
  shell::Settings settings;
  shell::ShellState state;
  shell::FileCommands fc(ui, settings, state, text, session);
  state.SourceName = source;
  shell::LoadSourceFile(fc, source);
  std::vector<double> hash_ms, write_ms;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = Clock::now();
    volatile std::uint64_t h = shell::TextFingerprint(text);
    (void)h;
    hash_ms.push_back(Ms(t0, Clock::now()));
  }
  std::string line = "changed ";
  for (int i = 0; i < 20; ++i) {
    line += 'x';
    editor::ReplaceLine(text, *text.first, line);
    const auto t0 = Clock::now();
    shell::JournalUpdate(fc);
    write_ms.push_back(Ms(t0, Clock::now()));
  }
  ::unlink(shell::JournalBeside(source).c_str());

  std::printf("journal of a %.1f MB text (%zu bytes) in %s\n", megabytes, bytes.size(), dir.c_str());
  std::printf("  fingerprint of the whole text: median %.2f ms, max %.2f ms\n",
              Percentile(hash_ms, 0.5), *std::max_element(hash_ms.begin(), hash_ms.end()));
  std::printf("  journal written and flushed:  median %.2f ms, max %.2f ms\n",
              Percentile(write_ms, 0.5), *std::max_element(write_ms.begin(), write_ms.end()));
  constexpr int kKeys = 200;  // 10 s at 20 keys a second
  for (bool on : {false, true}) {
    const TypingResult r = Type(source, on, kKeys);
    std::printf("  typing %d keys at 20/s, journal %-3s: key taken up late by median %.2f ms, "
                "99%% %.2f ms, max %.2f ms; %d journal writes\n",
                kKeys, on ? "on" : "off", r.median_ms, r.p99_ms, r.max_ms, r.journal_writes);
  }
  ::unlink(source.c_str());
  return 0;
}
