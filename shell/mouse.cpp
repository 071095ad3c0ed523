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
struct TickKeys {
  MouseState& m;
  platform::MouseDriver& d;
  std::deque<platform::KeyEvent>& queue;
};

bool Put(TickKeys& t, const MouseKey& k) {
  t.m.MouseSumX = 0;
  t.m.MouseSumY = 0;
  return t.d.TakesKeys() && PutKey(t.queue, k.ch, k.scan);
}

// n keys; once the queue is full the rest would be dropped as well. The
// number put.
int PutTimes(TickKeys& t, const MouseKey& k, int n) {
  for (int i = 0; i < n; ++i)
    if (!Put(t, k)) return i;
  return n;
}

// A sum beyond the step makes |sum div step| keys (division truncating
// towards zero); exactly one step makes none yet. The keys put, those
// towards `more` positive.
int Axis(TickKeys& t, int sum, int step, const MouseKey& less, const MouseKey& more) {
  step = std::max(step, 1);
  const int n = std::abs(sum / step);
  if (sum < -step) return -PutTimes(t, less, n);
  if (sum > step) return PutTimes(t, more, n);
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

bool PutKey(std::deque<platform::KeyEvent>& queue, std::uint8_t ch, std::uint8_t scan) {
  if (queue.size() >= kKeyQueueCapacity) return false;
  queue.push_back(ch == 0 ? platform::KeyEvent::Extended(scan) : platform::KeyEvent::Char(ch));
  return true;
}

void MouseTickHook(MouseState& m, platform::MouseDriver& d,
                   std::deque<platform::KeyEvent>& queue) {
  TickKeys t{m, d, queue};
  const platform::MouseMotion motion = d.ReadMouseMotion();
  m.MouseSumX = Clamp16(m.MouseSumX + motion.dx);
  m.MouseSumY = Clamp16(m.MouseSumY + motion.dy);
  // Both axes from the sums as they stand now: the keys of the first clear them.
  const int x = m.MouseSumX, y = m.MouseSumY;
  const int sideways = Axis(t, x, m.MouseStepX, kMotionLeft, kMotionRight);
  const int notches = d.WheelNotches();
  if (VerticalHeld(m.Bar, sideways)) {
    // Dropped, not kept: it must not open the next item either.
    m.MouseSumY = 0;
  } else {
    Axis(t, y, m.MouseStepY, kMotionUp, kMotionDown);
    PutTimes(t, notches < 0 ? kMotionUp : kMotionDown, std::abs(notches) * m.WheelLines);
  }

  // Two presses within one tick are no click.
  if (d.ButtonPresses(kLeftButtonNumber) == 1) Put(t, kLeftButton);
  if (d.ButtonPresses(kRightButtonNumber) == 1) Put(t, kRightButton);
  // The releases are counted as well and play no part.
  d.ButtonReleases(kLeftButtonNumber);
  d.ButtonReleases(kRightButtonNumber);
}

void MouseKeys::Attach(platform::MouseDriver* driver) {
  driver_ = driver;
  waiting_ = false;
}

bool MouseKeys::KeyPressed() {
  if (driver_ == nullptr) return keys_.KeyPressed();
  // The look takes what the terminal has, mouse reports too.
  const bool typed = keys_.KeyPressed();
  RunDue();
  return typed || !queue_.empty();
}

platform::KeyEvent MouseKeys::ReadKeyEvent() {
  if (queue_.empty()) return keys_.ReadKeyEvent();
  if (keys_.EndRequested()) return platform::KeyEvent::Char(platform::key::kEsc);
  const platform::KeyEvent k = queue_.front();
  queue_.pop_front();
  return k;
}

bool MouseKeys::PastedKeyWaiting() {
  if (queue_.empty()) return keys_.PastedKeyWaiting();
  return !keys_.EndRequested() && queue_.front().pasted;
}

int MouseKeys::MsUntilDue() {
  if (driver_ == nullptr) return -1;
  if (!waiting_) return driver_->MouseInputWaiting() ? 0 : -1;
  const std::uint64_t next = (came_in_tick_ + 1) * platform::kTickMs;
  const std::uint64_t now = clock_.NowMs();
  return next > now ? static_cast<int>(next - now) : 0;
}

// Motion and clicks are handed on at the next tick after they came, as a
// tick handler reading the mouse would see them.
void MouseKeys::RunDue() {
  if (driver_ == nullptr) return;
  const std::uint64_t tick = clock_.NowMs() / platform::kTickMs;
  if (!waiting_) {
    if (!driver_->MouseInputWaiting()) return;
    waiting_ = true;
    came_in_tick_ = tick;
    return;
  }
  if (tick <= came_in_tick_) return;
  waiting_ = false;
  Tick();
}

void MouseKeys::Tick() {
  if (driver_ == nullptr) return;
  while (!keys_.EndRequested() && keys_.KeyPressed()) queue_.push_back(keys_.ReadKeyEvent());
  const std::size_t typed = queue_.size();
  MouseTickHook(state_, *driver_, queue_);
  if (queue_.size() > typed) driver_->NoteMouseKeys();
}

}  // namespace shell
