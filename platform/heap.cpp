#include "platform/heap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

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
