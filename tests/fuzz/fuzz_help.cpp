// The help viewer on any help file and any keys: it always returns, and on
// return the same windows are open, the same one is current and every screen
// cell is as it was before.
//
// Input: one byte n (at most 63 keys are taken), n key bytes, then the file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/help.h"
#include "ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t nkeys = std::min<std::size_t>(data[0] & 63, size - 1);
  platform::Screen screen;
  platform::Console console{screen};
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  ui::Ui ui{screen, console, keys, clock};
  for (std::size_t i = 0; i < nkeys; ++i) keys.Key(data[1 + i]);

  const std::string file = fuzz::ScratchFile("FUZZ.HLP");
  fuzz::WriteFile(file, data + 1 + nkeys, size - 1 - nkeys);
  ui::BindHelpFile(ui, file);

  for (int r = 1; r <= platform::kScreenRows; ++r)
    for (int c = 1; c <= platform::kScreenCols; ++c)
      screen.at(c, r) = platform::Cell{static_cast<std::uint8_t>('A' + (c + r * 7) % 26),
                                       static_cast<std::uint8_t>((c * 3 + r) & 0x7F)};
  std::vector<platform::Cell> before;
  for (int r = 1; r <= platform::kScreenRows; ++r)
    for (int c = 1; c <= platform::kScreenCols; ++c) before.push_back(screen.at(c, r));
  const int count = ui.windows.count, current = ui.windows.current;

  ui::ShowHelp(ui, "#Anfang");

  FUZZ_CHECK(ui.windows.count == count);
  FUZZ_CHECK(ui.windows.current == current);
  std::size_t i = 0;
  for (int r = 1; r <= platform::kScreenRows; ++r)
    for (int c = 1; c <= platform::kScreenCols; ++c, ++i) {
      FUZZ_CHECK(screen.at(c, r).ch == before[i].ch);
      FUZZ_CHECK(screen.at(c, r).attr == before[i].attr);
    }
  return 0;
}
