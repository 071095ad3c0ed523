// The mouse as the program reads it, the way the PC read its mouse driver:
// motion since the last look, the presses and releases of each button, and a
// key queue to put keys into. The terminal's reports are decoded in terminal/.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/keys.h"

namespace platform {

// A cell is this many motion units: as on the PC (8 across, 16 down) a cell
// is half as wide as it is tall, and with the editor's steps (2 and 5) one
// cell of pointer motion gives one cursor key on either axis.
constexpr int kUnitsPerColumn = 3;
constexpr int kUnitsPerRow = 6;

// The key queue holds this many keys; a key put into a full queue is dropped.
constexpr std::size_t kKeyQueueCapacity = 15;

// Puts one key (a character, or 0 and a scan code) at the end of the queue,
// unless it holds kKeyQueueCapacity keys already; false when dropped.
bool StuffKey(std::deque<KeyEvent>& queue, std::uint8_t ch, std::uint8_t scan);

struct MouseMotion {
  int dx = 0, dy = 0;  // motion units, positive right and down
};

// The mouse side of the terminal, read like the PC's mouse driver.
class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  // The terminal reports the mouse (tracking is on).
  virtual bool MousePresent() const = 0;
  // Motion since the previous call; the call clears it.
  virtual MouseMotion ReadMouseMotion() = 0;
  // Presses and releases of a button (0 left, 1 right) since the previous
  // call for that button; the call clears the count.
  virtual int ButtonPresses(int button) = 0;
  virtual int ButtonReleases(int button) = 0;
  // Wheel notches since the previous call, towards the user (down) positive.
  virtual int WheelNotches() = 0;
  // Into the queue the typed keys go to; false when the key was dropped.
  virtual bool StuffKey(std::uint8_t ch, std::uint8_t scan) = 0;
  // Called about every kTickMs while the program waits for input or time;
  // an empty function removes it.
  virtual void SetTickHook(std::function<void()> hook) = 0;
};

// The PC's timer tick: 18.2 times a second.
constexpr int kTickMs = 55;

}  // namespace platform
