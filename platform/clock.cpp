#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

std::uint64_t RealClock::NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void RealClock::DelayMs(std::uint16_t ms) {
  if (ms == 0) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const std::uint64_t start = NowUs();
  const std::uint64_t end = start + static_cast<std::uint64_t>(ms) * 1000u;
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  if (idle_) {
    // Leave the final 2 ms to the precise sleep below.
    for (;;) {
      const std::uint64_t now = NowUs();
      if (now + 2000 >= end) break;
      idle_(static_cast<int>((end - now - 2000) / 1000));
    }
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
