#include "platform/keys.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

KeyEvent KeySource::ReadKeyEvent() {
  const std::uint8_t k = ReadKey();
  if (k != 0 || !KeyPressed()) return KeyEvent::Char(k);
  return KeyEvent::Extended(ReadKey());
}

bool TypedKeyPressed(KeySource& keys) {
  for (;;) {
    if (!keys.KeyPressed()) return false;
    if (!keys.PastedKeyWaiting()) return true;
    keys.ReadKeyEvent();
  }
}

KeyEvent ReadTypedKey(KeySource& keys) {
  for (;;) {
    const KeyEvent e = keys.ReadKeyEvent();
    if (!e.pasted) return e;
  }
}

bool KeySource::WaitForKeyOrFd(int fd, int timeout_ms) {
  if (KeyPressed()) return true;
  pollfd fds[2];
  nfds_t n = 0;
  if (PollFd() >= 0) fds[n++] = pollfd{PollFd(), POLLIN, 0};
  if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
  if (n == 0) return false;
  // EINTR (a resize) is a wake-up like any other.
  if (::poll(fds, n, timeout_ms) > 0 && PollFd() >= 0 &&
      (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
    return true;  // closed input: reading it gives the source's end key
  return KeyPressed();
}

std::uint8_t ScriptedKeys::ReadKey() {
  if (before_read) before_read();
  return Take();
}

std::uint8_t ScriptedKeys::Take() {
  ++reads_;
  if (queue_.empty() || end_now_) {
    // A loop that keeps reading after the script has ended would never stop.
    if (++exhausted_ > 100000) {
      std::fputs("ScriptedKeys: script exhausted in an endless read loop\n", stderr);
      std::abort();
    }
    return 27;
  }
  const std::uint8_t k = queue_.front().code;
  queue_.pop_front();
  return k;
}

KeyEvent ScriptedKeys::ReadKeyEvent() {
  // Once for the event, before it is looked at: a test that feeds keys as
  // they are read feeds this one there.
  if (before_read) before_read();
  const bool pasted = PastedKeyWaiting();
  const std::uint8_t k = Take();
  if (pasted) return KeyEvent::Char(k, true);
  if (k != 0 || !KeyPressed() || PastedKeyWaiting()) return KeyEvent::Char(k);
  return KeyEvent::Extended(ReadKey());
}

}  // namespace platform
