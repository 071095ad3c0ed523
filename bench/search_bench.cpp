// Times find, replace and a block copy through the editor's own keys on a
// large text: a replace-all without asking of a word that occurs 100,000 times
// in 60,000 lines (with the drawing on, and with a key pressed early so that it
// goes off), a backward search from the end to the first line, and a copy of
// 30,000 lines. The screen is the in-memory cell buffer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/wait.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Keys that each come when the program waits for one, as a user types them
// (none is ever seen waiting); optionally one more key that is pressed after
// the program has looked for a key `press_after` times in vain.
class BenchKeys : public platform::KeySource {
 public:
  std::deque<std::uint8_t> queue;
  long press_after = -1;
  void Type(std::string_view s) {
    for (char c : s) queue.push_back(static_cast<std::uint8_t>(c));
  }
  bool KeyPressed() override {
    if (!pressed_ && press_after > 0 && --press_after == 0) pressed_ = true;
    return pressed_;
  }
  platform::KeyEvent ReadKeyEvent() override { return platform::KeyEvent::Char(Next()); }

 private:
  std::uint8_t Next() {
    if (pressed_) {
      pressed_ = false;
      return 'x';
    }
    if (queue.empty()) {
      if (++past_end_ > 1000) {
        std::fputs("search_bench: the editor waits for keys that were not typed\n", stderr);
        std::exit(2);
      }
      return 27;
    }
    past_end_ = 0;
    const std::uint8_t k = queue.front();
    queue.pop_front();
    return k;
  }

  bool pressed_ = false;
  long past_end_ = 0;
};

// Frames as the terminal takes them: about 30 a second.
class BenchPresenter : public platform::Presenter {
 public:
  bool FrameDue() override {
    const auto now = Clock::now();
    if (now - last_frame_ < std::chrono::milliseconds(33)) return false;
    last_frame_ = now;
    return true;
  }

 private:
  Clock::time_point last_frame_{};
};

struct Bench {
  platform::Screen screen;
  platform::Console console{screen};
  BenchKeys keys;
  platform::VirtualClock clock;
  BenchPresenter presenter;
  ui::Ui ui{screen, console, keys, clock, &presenter};
  platform::Heap heap;
  editor::EditorText text{heap};
  editor::EditorSession session;
  editor::EditorPosition position;
  std::uint16_t& column = position.column;
  std::uint16_t& row = position.row;
  std::uint32_t& line = position.line;

  Bench() { ui::OpenTitledWindow(ui, 1, 4, 80, 24, "BENCH.ROV"); }

  // 60,000 lines; "lade" twice in two lines of three and once in the third.
  void Fill(int lines) {
    editor::FreeLines(text);
    editor::LineNode* last = nullptr;
    for (int i = 0; i < lines; ++i) {
      std::string l = i == 0 ? "ANFANG " : "Zeile " + std::to_string(i) + " ";
      l += i % 3 == 2 ? "merke lade 1" : "lade 2 ; lade wieder";
      editor::InsertNodeAfter(heap, last, platform::NewHeapString(heap, l));
      if (text.first == nullptr) text.first = last;
    }
    column = row = line = 1;
  }
  double Run() {
    const auto t0 = Clock::now();
    editor::RunEditor(ui, session, text, position, editor::kWindowLayout);
    return Ms(t0, Clock::now());
  }
  long Count(std::string_view word) const {
    long n = 0;
    for (const editor::LineNode* l = text.first; l != nullptr; l = l->next)
      for (std::size_t at = l->text.view().find(word); at != std::string_view::npos;
           at = l->text.view().find(word, at + 1))
        ++n;
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 60000;
  Bench b;
  bool ok = true;

  for (const bool press : {false, true}) {
    b.Fill(lines);
    const long before = b.Count("lade");
    b.keys.Type(
        "\x11"
        "alade\rhole\rgn\r");
    b.keys.press_after = press ? 100 : -1;
    const double ms = b.Run();
    const long after = b.Count("hole");
    std::printf("replace-all gn, %ld matches, %s: %8.2f ms  (%ld replaced, cursor line %u)\n",
                before, press ? "key pressed early (drawing off)" : "no key (drawing on)     ", ms,
                after, b.line);
    ok = ok && after == before && b.Count("lade") == 0 && b.line == static_cast<std::uint32_t>(lines);
  }

  // From the end of the text back to its first line.
  b.Fill(lines);
  b.keys.Type(
      "\x11"
      "c");
  b.Run();
  const unsigned end_line = b.line;
  b.keys.Type(
      "\x11"
      "fANFANG\rb\r");
  const double back_ms = b.Run();
  std::printf("backward search, line %u to line %u:                   %8.2f ms\n", end_line, b.line,
              back_ms);
  ok = ok && end_line == static_cast<unsigned>(lines) && b.line == 1;

  // Lines 15,001 to 45,000 copied behind the last line; once cancelled at the
  // new position to tell the marking from the copy.
  const auto copy_keys = [&](char last) {
    b.column = 1;
    b.row = 1;
    b.line = 15001;
    b.keys.Type(
        "\x0b"
        "c\r");
    for (int i = 0; i < 2000; ++i) b.keys.Type("\x03");  // PgDn: 15 lines each
    b.keys.Type(
        "\r\x11"
        "c");
    b.keys.queue.push_back(static_cast<std::uint8_t>(last));
  };
  copy_keys(21);
  const double mark_ms = b.Run();
  copy_keys('\r');
  const double copy_ms = b.Run();
  const auto total = editor::CountLines(b.text.first);
  std::printf(
      "block copy of 30,000 lines:                           %8.2f ms  (marking alone %.2f ms; "
      "%u lines now)\n",
      copy_ms, mark_ms, total);
  ok = ok && total == static_cast<unsigned>(lines + 30000);
  std::printf("text heap: %.2f MB in %zu blocks\n", b.heap.in_use / 1048576.0, b.heap.blocks);
  return ok ? 0 : 1;
}
