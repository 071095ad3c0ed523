// A fresh toolkit over an in-memory screen for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/wait.h"
#include "tests/support/screen_rows.h"
#include "ui/ui.h"

namespace ui_test {

// The toolkit over an in-memory screen, scripted keys, a virtual clock and a
// presenter that a test can ask to tell where a frame would be drawn.
struct UiStack {
  platform::Screen screen;
  platform::Console console{screen};
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  platform::ScriptedPresenter presenter;
  ui::Ui ui{screen, console, keys, clock, &presenter};

  // Characters of one row, columns from..to.
  std::string Row(int row, int from = 1, int to = platform::kScreenCols) const {
    return test_support::RowText(screen, row, from, to);
  }
};

struct UiFixture : ::testing::Test, UiStack {
  // Fills the screen with a pattern every cell of which differs from its neighbours.
  void Pattern() {
    for (int r = 1; r <= platform::kScreenRows; ++r)
      for (int c = 1; c <= platform::kScreenCols; ++c)
        screen.at(c, r) = platform::Cell{static_cast<std::uint8_t>('A' + (c + r * 7) % 26),
                                         static_cast<std::uint8_t>((c * 3 + r) & 0x7F)};
  }
};

}  // namespace ui_test
