#include "platform/keys.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

std::uint8_t ScriptedKeys::ReadKey() {
  if (before_read) before_read();
  ++reads_;
  if (queue_.empty()) {
    // A loop that keeps reading after the script has ended would never stop.
    if (++exhausted_ > 100000) {
      std::fputs("ScriptedKeys: script exhausted in an endless read loop\n", stderr);
      std::abort();
    }
    return 27;
  }
  const std::uint8_t k = queue_.front();
  queue_.pop_front();
  return k;
}

}  // namespace platform
