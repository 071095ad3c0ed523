#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/heap.h"

namespace {

using platform::Heap;

TEST(Heap, MaxFreeBlockIsCappedAt32767) {
  Heap heap;
  EXPECT_EQ(platform::MaxFreeBlock(heap), 32767);
  heap.budget = 40000;
  EXPECT_EQ(platform::MaxFreeBlock(heap), 32767);
  heap.budget = 12345;
  EXPECT_EQ(platform::MaxFreeBlock(heap), 12345);
}

TEST(Heap, BlocksCountAgainstTheBudgetUntilReleased) {
  Heap heap;
  heap.budget = 20000;
  void* a = platform::HeapAllocate(heap, 15000);
  EXPECT_EQ(platform::MaxFreeBlock(heap), 5000);
  void* b = platform::HeapAllocate(heap, 9000);  // beyond the budget: still served
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(platform::MaxFreeBlock(heap), 0);
  platform::HeapRelease(heap, a, 15000);
  platform::HeapRelease(heap, b, 9000);
  EXPECT_EQ(heap.in_use, 0u);
  EXPECT_EQ(heap.blocks, 0u);
  EXPECT_EQ(heap.peak, 24000u);
  EXPECT_EQ(platform::MaxFreeBlock(heap), 20000);
}

// The memory is the machine's, or less where a limit of the process says so;
// the text gets a sixteenth of it.
TEST(Heap, TheHostsMemoryIsItsPhysicalMemoryOrALowerLimit) {
  const std::size_t physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
  EXPECT_LE(platform::HostMemory(), physical);
  EXPECT_GT(platform::HostMemory(), 0u);
  const std::size_t before = platform::HostMemory();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_RSS, &saved), 0);
  for (const rlim_t limit : {rlim_t{256} << 20, rlim_t{1} << 30}) {
    SCOPED_TRACE(limit);
    rlimit lower = saved;
    lower.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_RSS, &lower), 0);
    EXPECT_EQ(platform::HostMemory(), std::min<std::size_t>(limit, before));
    ::setrlimit(RLIMIT_RSS, &saved);
  }
  EXPECT_EQ(platform::TextBudget(256u << 20), 16u << 20);
}

TEST(HeapString, HoldsExactlyLengthPlusOneBytes) {
  Heap heap;
  struct Case {
    std::string text;
    std::size_t stored;
  } cases[] = {{"", 0}, {"A", 1}, {std::string(255, 'x'), 255}, {std::string(300, 'y'), 255}};
  for (const auto& c : cases) {
    const platform::HeapString h = platform::NewHeapString(heap, c.text);
    EXPECT_EQ(heap.in_use, c.stored + 1);
    EXPECT_EQ(platform::HeapStringLength(h), c.stored);
    EXPECT_EQ(h.view(), std::string_view(c.text).substr(0, c.stored));
    platform::FreeHeapString(heap, h);
    EXPECT_EQ(heap.in_use, 0u);
  }
}

TEST(HeapString, KeepsEveryByteValue) {
  Heap heap;
  std::string all;
  for (int i = 0; i < 255; ++i) all += static_cast<char>(i);
  const platform::HeapString h = platform::NewHeapString(heap, all);
  EXPECT_EQ(h.view(), all);
  platform::FreeHeapString(heap, h);
}

}  // namespace
