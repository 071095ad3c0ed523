#include "shell/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/keys.h"

namespace shell {

namespace {

using platform::key::kEnter;
using platform::key::kEsc;
namespace scan = platform::scan;

// What the mouse makes: a character, or 0 and a scan code.
struct MouseKey {
  const char* cause;
  std::uint8_t ch, scan;
};
constexpr MouseKey kMotionLeft{"motion left", 0, scan::kLeft};
constexpr MouseKey kMotionRight{"motion right", 0, scan::kRight};
constexpr MouseKey kMotionUp{"motion up", 0, scan::kUp};
constexpr MouseKey kMotionDown{"motion down", 0, scan::kDown};
constexpr MouseKey kLeftButton{"left button", kEnter, 0};
constexpr MouseKey kRightButton{"right button", kEsc, 0};

constexpr int kLeftButtonNumber = 0, kRightButtonNumber = 1;

std::int16_t Clamp16(int v) {
  return static_cast<std::int16_t>(std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

// Every key clears both sums: the rest of a step and the other axis's
// motion are dropped.
bool Stuff(MouseState& m, platform::MouseDriver& d, const MouseKey& k) {
  m.MouseSumX = 0;
  m.MouseSumY = 0;
  return d.StuffKey(k.ch, k.scan);
}

// n keys; once the queue is full the rest would be dropped as well. The
// number put.
int StuffTimes(MouseState& m, platform::MouseDriver& d, const MouseKey& k, int n) {
  for (int i = 0; i < n; ++i)
    if (!Stuff(m, d, k)) return i;
  return n;
}

// A sum beyond the step makes |sum div step| keys (division truncating
// towards zero); exactly one step makes none yet. The keys put, those
// towards `more` positive.
int Axis(MouseState& m, platform::MouseDriver& d, int sum, int step, const MouseKey& less,
         const MouseKey& more) {
  step = std::max(step, 1);
  const int n = std::abs(sum / step);
  if (sum < -step) return -StuffTimes(m, d, less, n);
  if (sum > step) return StuffTimes(m, d, more, n);
  return 0;
}

// Whether the bar's highlight, once the sideways keys of this tick have
// moved it, stands on an item that takes no vertical key. Left and Right
// stop at the ends of a one-row bar.
bool VerticalHeld(const BarWatch& bar, int sideways) {
  if (bar.highlight == 0 || bar.items <= 0) return false;
  const int item = std::clamp(bar.highlight + sideways, 1, std::min(bar.items, 31));
  return ((bar.guarded >> item) & 1u) != 0;
}

}  // namespace

void SetMouseSteps(MouseState& m, int across, int down) {
  m.MouseStepX = Clamp16(across);
  m.MouseStepY = Clamp16(down);
  m.WheelLines = across < kMenuStepX || down < kMenuStepY ? kFineWheelLines : 1;
}

void MouseTickHook(MouseState& m, platform::MouseDriver& d) {
  const platform::MouseMotion motion = d.ReadMouseMotion();
  m.MouseSumX = Clamp16(m.MouseSumX + motion.dx);
  m.MouseSumY = Clamp16(m.MouseSumY + motion.dy);
  // Both axes from the sums as they stand now: the keys of the first clear them.
  const int x = m.MouseSumX, y = m.MouseSumY;
  const int sideways = Axis(m, d, x, m.MouseStepX, kMotionLeft, kMotionRight);
  const int notches = d.WheelNotches();
  if (VerticalHeld(m.Bar, sideways)) {
    // Dropped, not kept: it must not open the next item either.
    m.MouseSumY = 0;
  } else {
    Axis(m, d, y, m.MouseStepY, kMotionUp, kMotionDown);
    StuffTimes(m, d, notches < 0 ? kMotionUp : kMotionDown, std::abs(notches) * m.WheelLines);
  }

  // Two presses within one tick are no click.
  if (d.ButtonPresses(kLeftButtonNumber) == 1) Stuff(m, d, kLeftButton);
  if (d.ButtonPresses(kRightButtonNumber) == 1) Stuff(m, d, kRightButton);
  // The releases are counted as well and play no part.
  d.ButtonReleases(kLeftButtonNumber);
  d.ButtonReleases(kRightButtonNumber);
}

}  // namespace shell
