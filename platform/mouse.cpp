#include "platform/mouse.h"

namespace platform {

std::size_t KeysWaiting(const std::deque<std::uint8_t>& queue) {
  std::size_t keys = 0;
  for (std::size_t i = 0; i < queue.size(); ++i, ++keys)
    if (queue[i] == 0) ++i;  // the scan code belongs to it
  return keys;
}

bool StuffKey(std::deque<std::uint8_t>& queue, std::uint8_t ch, std::uint8_t scan) {
  if (KeysWaiting(queue) >= kKeyQueueCapacity) return false;
  queue.push_back(ch);
  if (ch == 0) queue.push_back(scan);
  return true;
}

}  // namespace platform
