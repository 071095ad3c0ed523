// The mouse as the terminal reports it: one decoded report, and the counters
// that turn the reports into what the mouse driver interface answers.
#pragma once

#include <cstdint>

#include "platform/mouse.h"

namespace terminal {

// One decoded mouse report of the terminal. Positions are cells from (1, 1).
struct MouseReport {
  enum class Kind : std::uint8_t { kMove, kPress, kRelease, kWheelUp, kWheelDown };
  Kind kind = Kind::kMove;
  int button = 0;  // 0 left, 1 right, 2 middle; -1 a release that names none
  int col = 1, row = 1;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

// Collects reports between two looks: positions become motion (the first
// report only gives the position), presses and releases are counted.
class MouseCounters {
 public:
  void Add(const MouseReport& report);
  platform::MouseMotion TakeMotion();
  int TakePresses(int button);
  int TakeReleases(int button);
  int TakeWheel();
  // Something arrived since the counts were last taken.
  bool Pending() const { return pending_; }
  void ClearPending() { pending_ = false; }

 private:
  bool have_position_ = false;
  int col_ = 0, row_ = 0;
  platform::MouseMotion motion_;
  int presses_[2] = {0, 0};
  int releases_[2] = {0, 0};
  int wheel_ = 0;
  int last_pressed_ = -1;
  bool pending_ = false;
};

}  // namespace terminal
