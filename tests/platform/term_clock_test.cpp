#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

TEST(VirtualClock, DelaysAdvanceAtOnceAndAreRecorded) {
  platform::VirtualClock clock;
  std::vector<std::uint16_t> seen;
  clock.on_delay = [&](std::uint16_t ms) { seen.push_back(ms); };
  clock.DelayMs(20);
  clock.DelayMs(0);
  clock.DelayMs(65535);
  EXPECT_EQ(clock.NowMs(), 20u + 65535u);
  EXPECT_EQ(clock.delays(), (std::vector<std::uint16_t>{20, 0, 65535}));
  EXPECT_EQ(seen, clock.delays());
  EXPECT_EQ(clock.total_delay_ms(), 65555u);
  clock.AdvanceUs(500);
  EXPECT_EQ(clock.NowUs(), 65555u * 1000u + 500u);
}

TEST(RealClock, ZeroReturnsAtOnceWithoutIdling) {
  int idles = 0;
  platform::RealClock clock([&](int) { ++idles; });
  clock.DelayMs(0);
  EXPECT_EQ(idles, 0);
}

// The one real-time check: never early, and the time between is handed to
// the idle hook in whole milliseconds. (How far past the deadline a hook
// returns depends on the machine's load, so lateness is measured in the
// benchmark, not asserted here.)
TEST(RealClock, NeverEarlyAndIdlesMeanwhile) {
  std::vector<int> timeouts;
  platform::RealClock clock([&](int ms) { timeouts.push_back(ms); });
  const std::uint64_t start = clock.NowUs();
  clock.DelayMs(30);
  EXPECT_GE(clock.NowUs() - start, 30000u);
  EXPECT_FALSE(timeouts.empty());
  for (int ms : timeouts) {
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 30);
  }
  for (std::uint16_t ms : {1, 2, 3}) {
    const std::uint64_t t0 = clock.NowUs();
    clock.DelayMs(ms);
    EXPECT_GE(clock.NowUs() - t0, ms * 1000u);
  }
}

}  // namespace
