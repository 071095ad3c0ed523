#include "platform/mouse.h"

namespace platform {

bool StuffKey(std::deque<KeyEvent>& queue, std::uint8_t ch, std::uint8_t scan) {
  if (queue.size() >= kKeyQueueCapacity) return false;
  queue.push_back(ch == 0 ? KeyEvent::Extended(scan) : KeyEvent::Char(ch));
  return true;
}

}  // namespace platform
