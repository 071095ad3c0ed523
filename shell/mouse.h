// Mouse-to-key emulation: on every tick the mouse's motion and clicks become
// the cursor keys, Enter and Esc, put into the key queue as if typed, so that
// menus, dialogs and the editor work with the mouse without knowing of it.
// The emulation is a key source that wraps the terminal's (MouseKeys).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/wait.h"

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

// The key queue holds this many keys; a key the mouse puts into a full queue
// is dropped.
constexpr std::size_t kKeyQueueCapacity = 15;

// Puts one key (a character, or 0 and a scan code) at the end of the queue,
// unless it holds kKeyQueueCapacity keys already; false when dropped.
bool PutKey(std::deque<platform::KeyEvent>& queue, std::uint8_t ch, std::uint8_t scan);

// One tick: reads the driver's motion and counts and puts the keys into the
// queue (none while the driver takes no keys).
void MouseTickHook(MouseState& m, platform::MouseDriver& driver,
                   std::deque<platform::KeyEvent>& queue);

// The keys of the terminal with the mouse's among them. Without a driver it
// hands the keys on as they are. With one, motion and clicks are read at the
// first tick (every kTickMs on the clock) after they came, also while no key
// is read (a transfer, a compile: the waiter runs the tick in the clock's
// pauses); the keys they make join the typed keys that wait, in one queue, in
// the order they came, and count as keys waiting as typed ones do.
class MouseKeys : public platform::KeySource, public platform::WaitSource {
 public:
  MouseKeys(platform::KeySource& keys, platform::Clock& clock, MouseState& state)
      : keys_(keys), clock_(clock), state_(state) {}

  // The driver is the caller's and outlives its use; nullptr: none.
  void Attach(platform::MouseDriver* driver);
  bool attached() const { return driver_ != nullptr; }

  bool KeyPressed() override;
  platform::KeyEvent ReadKeyEvent() override;
  bool PastedKeyWaiting() override;
  bool EndRequested() override { return keys_.EndRequested(); }

  int MsUntilDue() override;
  void RunDue() override;
  // The tick itself: the typed keys that wait join the queue, then the
  // mouse's keys.
  void Tick();
  // Keys taken from the terminal or made by the mouse, not yet read.
  const std::deque<platform::KeyEvent>& queued() const { return queue_; }

 private:
  platform::KeySource& keys_;
  platform::Clock& clock_;
  MouseState& state_;
  platform::MouseDriver* driver_ = nullptr;
  std::deque<platform::KeyEvent> queue_;
  bool waiting_ = false;          // mouse input came and waits for a tick
  std::uint64_t came_in_tick_ = 0;  // the tick it came in
};

}  // namespace shell
