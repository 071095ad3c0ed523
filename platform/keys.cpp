#include "platform/keys.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/wait.h"

namespace platform {

Keyboard::Keyboard(Waiter& waiter) : waiter_(waiter), source_(waiter.keys()) { waiter_.Watch(*this); }

Keyboard::~Keyboard() { waiter_.Unwatch(*this); }

std::uint8_t Keyboard::ReadKey() {
  if (owed_) return std::exchange(owed_, std::nullopt)->code;
  return FirstByte(ReadKeyEvent());
}

std::uint8_t Keyboard::ReadTypedKey() {
  if (owed_) return std::exchange(owed_, std::nullopt)->code;
  return FirstByte(ReadTypedKeyEvent());
}

std::uint8_t Keyboard::FirstByte(const KeyEvent& e) {
  if (e.extended()) owed_ = e;
  return e.first_byte();
}

KeyEvent Keyboard::ReadKeyEvent() {
  if (owed_) return *std::exchange(owed_, std::nullopt);
  // The wait looks for a key first; a source with nothing to wait on gives
  // what it has.
  if (waiter_.CanBlock()) waiter_.WaitForKey(-1);
  return source_.ReadKeyEvent();
}

bool Keyboard::TypedKeyPressed() {
  for (;;) {
    if (!KeyPressed()) return false;
    if (!PastedKeyWaiting()) return true;
    ReadKeyEvent();
  }
}

KeyEvent Keyboard::ReadTypedKeyEvent() {
  for (;;) {
    const KeyEvent e = ReadKeyEvent();
    if (!e.pasted) return e;
  }
}

std::uint8_t ScriptedKeys::ReadCode() {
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
  const bool replaced = pasted && queue_.front().replaced;
  const std::uint8_t k = Take();
  if (pasted) return replaced ? KeyEvent::PastedReplacement() : KeyEvent::Char(k, true);
  // The script's 0 and the code after it are one extended key.
  if (k != 0 || !KeyPressed() || PastedKeyWaiting()) return KeyEvent::Char(k);
  return KeyEvent::Extended(ReadCode());
}

}  // namespace platform
