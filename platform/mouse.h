// The mouse as the program reads it, the way the PC read its mouse driver:
// motion since the last look and the presses and releases of each button.
// The terminal's reports are decoded in terminal/; the keys the mouse makes
// are the emulation's (shell/mouse.*).
#pragma once

#include <cstdint>

namespace platform {

// A cell is this many motion units: as on the PC (8 across, 16 down) a cell
// is half as wide as it is tall, and with the editor's steps (2 and 5) one
// cell of pointer motion gives one cursor key on either axis.
constexpr int kUnitsPerColumn = 3;
constexpr int kUnitsPerRow = 6;

struct MouseMotion {
  int dx = 0, dy = 0;  // motion units, positive right and down
};

// The mouse side of the terminal, read like the PC's mouse driver.
class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  // The terminal reports the mouse (tracking is on).
  virtual bool MousePresent() const = 0;
  // Reports have come since the motion was last read.
  virtual bool MouseInputWaiting() const = 0;
  // Motion since the previous call; the call clears it.
  virtual MouseMotion ReadMouseMotion() = 0;
  // Presses and releases of a button (0 left, 1 right) since the previous
  // call for that button; the call clears the count.
  virtual int ButtonPresses(int button) = 0;
  virtual int ButtonReleases(int button) = 0;
  // Wheel notches since the previous call, towards the user (down) positive.
  virtual int WheelNotches() = 0;
  // Whether keys are taken now: while the terminal is too small to show
  // what they would do, the mouse's are dropped as the typed ones are.
  virtual bool TakesKeys() const { return true; }
  // The mouse's input made keys: they are input handled as typed keys are.
  virtual void NoteMouseKeys() {}
};

// The PC's timer tick: 18.2 times a second.
constexpr int kTickMs = 55;

}  // namespace platform
