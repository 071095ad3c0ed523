// The mouse as the terminal reports it, and what the program reads of it the
// way the PC read its mouse driver: motion since the last look, the presses
// and releases of each button, and a key queue to put keys into.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/keys.h"

namespace platform {

// One decoded mouse report of the terminal. Positions are cells from (1, 1).
struct MouseReport {
  enum class Kind : std::uint8_t { kMove, kPress, kRelease, kWheelUp, kWheelDown };
  Kind kind = Kind::kMove;
  int button = 0;  // 0 left, 1 right, 2 middle; -1 a release that names none
  int col = 1, row = 1;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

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

// Collects reports between two looks: positions become motion (the first
// report only gives the position), presses and releases are counted.
class MouseCounters {
 public:
  void Add(const MouseReport& report);
  MouseMotion TakeMotion();
  int TakePresses(int button);
  int TakeReleases(int button);
  int TakeWheel();
  // Something arrived since the counts were last taken.
  bool Pending() const { return pending_; }
  void ClearPending() { pending_ = false; }

 private:
  bool have_position_ = false;
  int col_ = 0, row_ = 0;
  MouseMotion motion_;
  int presses_[2] = {0, 0};
  int releases_[2] = {0, 0};
  int wheel_ = 0;
  int last_pressed_ = -1;
  bool pending_ = false;
};

}  // namespace platform
