#include "platform/clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {
constexpr std::uint64_t kSleepMarginUs = 2000;
}  // namespace

RealClock::RealClock(std::function<void(int timeout_ms)> idle) : idle_(std::move(idle)) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::uint64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

std::uint64_t RealClock::NowUs() { return MonotonicUs(); }

void RealClock::DelayMs(std::uint16_t ms) {
  if (ms == 0) return;
  // NowUs rounds down: one microsecond more keeps the pause from ending early.
  DelayMsFrom(NowUs() + 1, ms);
}

void RealClock::DelayMsFrom(std::uint64_t start_us, std::uint16_t ms) {
  const std::uint64_t end = start_us + static_cast<std::uint64_t>(ms) * 1000u;
  if (NowUs() >= end) return;
  // NowUs reads CLOCK_MONOTONIC: the deadline is a time on that clock.
  timespec deadline;
  deadline.tv_sec = static_cast<time_t>(end / 1000000u);
  deadline.tv_nsec = static_cast<long>(end % 1000000u) * 1000L;
  if (idle_) {
    // Leave the final 2 ms to the precise sleep below. Rounding up keeps the
    // idle hook from being called in a busy loop over the last fraction of a
    // millisecond; the margin absorbs it.
    for (;;) {
      const std::uint64_t now = NowUs();
      if (now + kSleepMarginUs >= end) break;
      idle_(static_cast<int>((end - now - kSleepMarginUs + 999) / 1000));
    }
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void RealClock::PauseMs(std::uint16_t ms) {
  if (!ending_) {
    DelayMs(ms);
    return;
  }
  // No precise end is needed: waits of at most a few milliseconds each, with
  // a look at the end request between them (the signal that asks for the end
  // also wakes the wait it falls into).
  constexpr std::uint64_t kSliceUs = 20000;
  const std::uint64_t end = NowUs() + static_cast<std::uint64_t>(ms) * 1000u;
  for (;;) {
    if (ending_()) return;
    const std::uint64_t now = NowUs();
    if (now >= end) return;
    const std::uint64_t left = std::min(end - now, kSliceUs);
    if (idle_) {
      idle_(static_cast<int>((left + 999) / 1000));
    } else {
      const timespec ts{0, static_cast<long>(left * 1000)};
      nanosleep(&ts, nullptr);
    }
  }
}

}  // namespace platform
