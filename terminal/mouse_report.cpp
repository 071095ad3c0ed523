#include "terminal/mouse_report.h"

#include <algorithm>
#include <utility>

namespace terminal {

namespace {

// Counts stay far from overflow however long nobody looks.
constexpr int kCountLimit = 1 << 20;

void AddClamped(int& sum, int d) {
  sum = std::clamp(sum + d, -kCountLimit, kCountLimit);
}

}  // namespace

void MouseCounters::Add(const MouseReport& r) {
  pending_ = true;
  if (have_position_) {
    AddClamped(motion_.dx, (r.col - col_) * platform::kUnitsPerColumn);
    AddClamped(motion_.dy, (r.row - row_) * platform::kUnitsPerRow);
  }
  have_position_ = true;
  col_ = r.col;
  row_ = r.row;
  switch (r.kind) {
    case MouseReport::Kind::kMove: break;
    case MouseReport::Kind::kPress:
      last_pressed_ = r.button;
      if (r.button == 0 || r.button == 1) AddClamped(presses_[r.button], 1);
      break;
    case MouseReport::Kind::kRelease: {
      const int b = r.button >= 0 ? r.button : last_pressed_;
      if (b == 0 || b == 1) AddClamped(releases_[b], 1);
      break;
    }
    case MouseReport::Kind::kWheelUp: AddClamped(wheel_, -1); break;
    case MouseReport::Kind::kWheelDown: AddClamped(wheel_, 1); break;
  }
}

platform::MouseMotion MouseCounters::TakeMotion() {
  const platform::MouseMotion m = motion_;
  motion_ = {};
  return m;
}

int MouseCounters::TakePresses(int button) {
  if (button != 0 && button != 1) return 0;
  return std::exchange(presses_[button], 0);
}

int MouseCounters::TakeReleases(int button) {
  if (button != 0 && button != 1) return 0;
  return std::exchange(releases_[button], 0);
}

int MouseCounters::TakeWheel() { return std::exchange(wheel_, 0); }

}  // namespace terminal
