// The memory the program's texts live in. Blocks come from the host, but every
// block is counted against a budget of our own, so that the editor's low-memory
// rules (the free-block probe, the early stop when reading a file) behave the
// same on any machine and can be reached in a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace platform {

struct Heap {
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  std::size_t budget = kUnlimited;  // bytes the program may hold at once
  std::size_t in_use = 0;
  std::size_t peak = 0;
  std::size_t blocks = 0;  // blocks currently held
};

// The memory this process may take: the machine's physical memory, or a
// lower soft limit on its address space, its data or its resident set
// (ulimit -v, -d, -m).
std::size_t HostMemory();
// The budget of the program's texts out of that memory: a sixteenth. A text
// takes more than its counted blocks (the host's bookkeeping of each one),
// reading a file holds its bytes beside the lines for a while, and Save and
// the journal make a whole copy of the text.
constexpr std::size_t kTextShareOfMemory = 16;
constexpr std::size_t TextBudget(std::size_t memory) { return memory / kTextShareOfMemory; }

// Always returns a block: the budget limits what MaxFreeBlock reports, not what
// the host gives, so running past it is noticed by the callers' checks rather
// than by a failed allocation.
void* HeapAllocate(Heap& heap, std::size_t size);
// `size` must be the size the block was allocated with.
void HeapRelease(Heap& heap, void* block, std::size_t size);

// The largest block still within the budget, reported up to 32767 bytes.
std::uint16_t MaxFreeBlock(const Heap& heap);

// A text of up to 255 bytes held in exactly its length plus one bytes: the
// length byte, then the characters. Never changed in place.
struct HeapString {
  std::uint8_t* block = nullptr;

  std::size_t size() const { return block ? block[0] : 0; }
  std::string_view view() const {
    return block ? std::string_view(reinterpret_cast<const char*>(block + 1), block[0])
                 : std::string_view();
  }
};

// Longer texts keep their first 255 characters.
HeapString NewHeapString(Heap& heap, std::string_view s);
// Releases the block; the caller's copy of the reference is not cleared.
void FreeHeapString(Heap& heap, HeapString h);
inline std::uint8_t HeapStringLength(HeapString h) { return static_cast<std::uint8_t>(h.size()); }

}  // namespace platform
