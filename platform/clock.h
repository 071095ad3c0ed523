// Time for the whole program: a monotonic millisecond clock and the one delay
// operation that paces the target and the messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// The host's monotonic time since an arbitrary start, for waits with a deadline.
std::uint64_t MonotonicUs();
inline std::uint64_t MonotonicMs() { return MonotonicUs() / 1000; }

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic, in microseconds since an arbitrary start.
  virtual std::uint64_t NowUs() = 0;
  std::uint64_t NowMs() { return NowUs() / 1000; }
  // Returns after at least ms milliseconds and not much later; 0 returns at once.
  virtual void DelayMs(std::uint16_t ms) = 0;
  // A pause for the eye (a message, the code shown after a compile): a delay
  // that ends early once the program is told to end. The pacing of the line
  // keeps to DelayMs.
  virtual void PauseMs(std::uint16_t ms) { DelayMs(ms); }
  // Returns ms milliseconds after the moment start_us (at once when that is
  // past): a pause counted from something already done, such as the write of
  // a byte, so that the work since then lies inside the pause.
  virtual void DelayMsFrom(std::uint64_t start_us, std::uint16_t ms) = 0;
};

// Test clock: a delay advances it at once, and every delay is recorded.
class VirtualClock : public Clock {
 public:
  std::uint64_t NowUs() override { return now_us_; }
  void DelayMs(std::uint16_t ms) override { DelayMsFrom(now_us_, ms); }
  // Records the pause asked for; the clock goes to its end, or stays when
  // the work since start_us took longer.
  void DelayMsFrom(std::uint64_t start_us, std::uint16_t ms) override {
    delays_.push_back(ms);
    now_us_ = std::max(now_us_, start_us + static_cast<std::uint64_t>(ms) * 1000);
    if (on_delay) on_delay(ms);
  }
  void AdvanceUs(std::uint64_t us) { now_us_ += us; }
  const std::vector<std::uint16_t>& delays() const { return delays_; }
  std::uint64_t total_delay_ms() const {
    std::uint64_t t = 0;
    for (auto d : delays_) t += d;
    return t;
  }
  void ClearDelays() { delays_.clear(); }
  // Called after each delay (a test may let keys "arrive" meanwhile).
  std::function<void(std::uint16_t)> on_delay;

 private:
  std::uint64_t now_us_ = 0;
  std::vector<std::uint16_t> delays_;
};

// The real monotonic clock. While it waits it hands the time to `idle` (the
// waiter takes typed keys and runs the mouse's tick there); the last stretch
// is slept to an absolute deadline so the delay is never early and rarely
// late.
class RealClock : public Clock {
 public:
  // idle(timeout_ms) may return early; it is called again until the deadline.
  // Also asks the kernel for the least timer slack, which otherwise adds tens
  // of microseconds to every sleep (and so to every byte of a transfer).
  explicit RealClock(std::function<void(int timeout_ms)> idle = {});
  void SetIdle(std::function<void(int timeout_ms)> idle) { idle_ = std::move(idle); }
  // Whether the program is told to end, which cuts pauses short.
  void SetEnding(std::function<bool()> ending) { ending_ = std::move(ending); }
  std::uint64_t NowUs() override;
  void DelayMs(std::uint16_t ms) override;
  void PauseMs(std::uint16_t ms) override;
  void DelayMsFrom(std::uint64_t start_us, std::uint16_t ms) override;

 private:
  std::function<void(int)> idle_;
  std::function<bool()> ending_;
};

}  // namespace platform
