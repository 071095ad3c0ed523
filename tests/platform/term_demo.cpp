// A small full-screen program on the real terminal layer, driven by the
// end-to-end tests: it shows code page 437 characters in PC colours and
// reports the codes of each key it reads on the bottom row.
//
// Commands: '!' ends normally, 'x' calls exit() with the screen up, 'd' waits
// 300 ms and then shows how many keys arrived meanwhile, 'b' rings the bell,
// 'h' 'c' 'u' hide the cursor / make it a block / an underline, 'e' writes to
// stderr, 'A' aborts, 'S' raises SIGSEGV, 'F' faults on a null pointer.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/wait.h"
#include "terminal/terminal.h"

using namespace platform::literals;

namespace {

void Put(platform::Screen& s, int col, int row, std::string_view cp437, std::uint8_t attr) {
  for (char c : cp437) {
    if (!platform::Screen::Inside(col, row)) return;
    s.at(col++, row) = {static_cast<std::uint8_t>(c), attr};
  }
}

void DrawFixed(platform::Screen& s) {
  for (auto& c : s.cells) c = {' ', 0x07};
  Put(s, 1, 1, "╔══ Größe: äöüÄÖÜß ☺☻♥ ░▒▓█ ⌂ ══╗"_cp, 0x1F);
  // Row 2: the 16 foregrounds on black, the 8 backgrounds under white, blink bit.
  for (int i = 0; i < 16; ++i) s.at(1 + i, 2) = {'X', static_cast<std::uint8_t>(i)};
  for (int b = 0; b < 8; ++b) s.at(17 + b, 2) = {'Y', static_cast<std::uint8_t>((b << 4) | 0x0F)};
  s.at(25, 2) = {'Z', 0x8E};
  // Rows 4-7: every code.
  for (int code = 0; code < 256; ++code)
    s.at(1 + code % 64, 4 + code / 64) = {static_cast<std::uint8_t>(code), 0x07};
  Put(s, 80, 25, "#", 0x70);  // the last cell of the screen
}

void ShowLine(platform::Screen& s, int row, const std::string& text) {
  for (int col = 1; col <= 79; ++col) s.at(col, row) = {' ', 0x07};
  Put(s, 1, row, text.substr(0, 79), 0x07);
}

}  // namespace

int main() {
  platform::Screen screen;
  DrawFixed(screen);
  std::string error;
  auto term = terminal::Terminal::Open(screen, terminal::TerminalOptions::ForProcess(), &error);
  if (!term) {
    std::fprintf(stderr, "term_demo: %s\n", error.c_str());
    return 2;
  }
  platform::RealClock clock;
  platform::Waiter waiter(*term, clock, term.get());
  waiter.Watch(*term);
  platform::Keyboard keys(waiter);
  clock.SetIdle([&](int ms) { waiter.Idle(ms); });
  ShowLine(screen, 23, std::string("Farben: ") +
                           (term->colour_mode() == terminal::ColourMode::kSixteenColours ? "16"
                            : term->colour_mode() == terminal::ColourMode::kEightColours ? "8"
                                                                                         : "0"));
  screen.cursor_col = 10;
  screen.cursor_row = 20;
  for (;;) {
    // The keys that arrived together; a long group shows its last 16.
    std::vector<std::uint8_t> group;
    const auto take = [&](platform::KeyEvent e) {
      group.push_back(e.first_byte());
      if (e.extended()) group.push_back(e.code);
    };
    take(keys.ReadKeyEvent());
    while (term->pending() > 0) take(term->ReadKeyEvent());
    const std::uint8_t k = group.front();
    std::string codes = "Tasten:";
    for (std::size_t i = group.size() > 16 ? group.size() - 16 : 0; i < group.size(); ++i)
      codes += " " + std::to_string(group[i]);
    ShowLine(screen, 25, codes);
    switch (k) {
      case '!': return 0;
      case 'x': std::exit(3);
      case 'd': {
        clock.DelayMs(300);
        ShowLine(screen, 24, "Wartend: " + std::to_string(term->pending()));
        break;
      }
      case 'b': ++screen.bells; break;
      case 'h': screen.cursor_visible = false; break;
      case 'c': screen.cursor_visible = true; screen.cursor_start = 0; screen.cursor_end = 7; break;
      case 'u': screen.cursor_visible = true; screen.cursor_start = 6; screen.cursor_end = 7; break;
      case 'e': std::fputs("Fehlerausgabe\n", stderr); break;
      case 'A': std::abort();
      case 'S': raise(SIGSEGV); break;
      case 'F': {
        volatile int* volatile p = nullptr;
        *p = 1;
        break;
      }
      default: break;
    }
  }
}
