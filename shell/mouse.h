// Mouse-to-key emulation: on every tick the mouse's motion and clicks become
// the cursor keys, Enter and Esc, put into the key queue as if typed, so that
// menus, dialogs and the editor work with the mouse without knowing of it.
#pragma once

#include <cstdint>

#include "platform/mouse.h"

namespace shell {

// The menu bar while it waits for a key with no pull-down open. Down there
// runs the highlighted item as Enter does; for the items that reach the
// target board at once a hand that only moved the pointer must not start
// them, so over those vertical motion and the wheel make no key.
struct BarWatch {
  int highlight = 0;          // the highlighted item; 0: the bar is not waiting
  int items = 0;              // the bar's items, in one row
  std::uint32_t guarded = 0;  // bit n: item n takes no vertical key
};

struct MouseState {
  // Motion since the last key produced, in motion units.
  std::int16_t MouseSumX = 0;
  std::int16_t MouseSumY = 0;
  // The motion that makes one cursor key.
  std::int16_t MouseStepX = 20;
  std::int16_t MouseStepY = 20;
  // Up or Down keys for one notch of the wheel.
  int WheelLines = 1;
  BarWatch Bar;
};

// The steps of the whole program, and the editor's finer ones.
constexpr int kMenuStepX = 20, kMenuStepY = 20;
constexpr int kEditorStepX = 2, kEditorStepY = 5;
// A wheel notch moves three lines while the finer steps are set (the
// editor), one item elsewhere.
constexpr int kFineWheelLines = 3;

void SetMouseSteps(MouseState& m, int across, int down);

// One tick: reads the driver's motion and counts and puts the keys.
void MouseTickHook(MouseState& m, platform::MouseDriver& driver);

}  // namespace shell
