#include "platform/heap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace platform {

std::size_t HostMemory() {
  std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA, RLIMIT_RSS}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(memory, std::numeric_limits<std::size_t>::max()));
}

void* HeapAllocate(Heap& heap, std::size_t size) {
  void* p = ::operator new(size);
  heap.in_use += size;
  heap.peak = std::max(heap.peak, heap.in_use);
  ++heap.blocks;
  return p;
}

void HeapRelease(Heap& heap, void* block, std::size_t size) {
  if (block == nullptr) return;
  ::operator delete(block, size);
  heap.in_use -= std::min(size, heap.in_use);
  if (heap.blocks > 0) --heap.blocks;
}

std::uint16_t MaxFreeBlock(const Heap& heap) {
  const std::size_t free = heap.in_use >= heap.budget ? 0 : heap.budget - heap.in_use;
  return static_cast<std::uint16_t>(std::min<std::size_t>(free, 32767));
}

HeapString NewHeapString(Heap& heap, std::string_view s) {
  const std::size_t n = std::min<std::size_t>(s.size(), 255);
  auto* block = static_cast<std::uint8_t*>(HeapAllocate(heap, n + 1));
  block[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(block + 1, s.data(), n);
  return HeapString{block};
}

void FreeHeapString(Heap& heap, HeapString h) {
  if (h.block == nullptr) return;
  HeapRelease(heap, h.block, static_cast<std::size_t>(h.block[0]) + 1);
}

}  // namespace platform
