// What the terminal layer's tests share: the terminal types they run on and
// their terminfo descriptions read without a terminal, and keys in the PC's
// form.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "terminal/terminal_caps.h"

namespace platform {
inline void PrintTo(const KeyEvent& e, std::ostream* os) {
  *os << (e.extended() ? "ext " : "chr ") << int(e.code) << (e.pasted ? " pasted" : "")
      << (e.replaced ? " replaced" : "");
}
}  // namespace platform

namespace term_test {

// Those whose terminfo entry this machine has are used; the others are skipped.
inline constexpr const char* kTypes[] = {"xterm-256color", "tmux-256color",   "screen", "screen-256color",
                                         "linux",          "vt220",           "vt100",  "rxvt-unicode"};

// Makes the type's description the current one for its lifetime; known()
// is false when there is none.
class CurrentType {
 public:
  explicit CurrentType(const std::string& term) {
    before_ = terminal::termcaps::Current();
    known_ = terminal::termcaps::Setup(term, -1) == terminal::termcaps::TypeCheck::kUsable;
    if (known_) description_ = terminal::termcaps::Current();
  }
  ~CurrentType() {
    if (!known_) return;
    terminal::termcaps::Release(description_);
    terminal::termcaps::MakeCurrent(before_);
  }
  CurrentType(const CurrentType&) = delete;
  CurrentType& operator=(const CurrentType&) = delete;
  bool known() const { return known_; }

 private:
  void* before_ = nullptr;
  void* description_ = nullptr;
  bool known_ = false;
};

using Bytes = std::vector<int>;

// The keys in the PC's form: a character as its code, an extended key as 0
// and its scan code.
template <typename Events>
Bytes BytesOf(const Events& events) {
  Bytes b;
  for (const platform::KeyEvent& e : events) {
    b.push_back(e.first_byte());
    if (e.extended()) b.push_back(e.code);
  }
  return b;
}

// The keys that PC form stands for.
inline std::vector<platform::KeyEvent> EventsOf(const Bytes& bytes) {
  std::vector<platform::KeyEvent> v;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0 && i + 1 < bytes.size())
      v.push_back(platform::KeyEvent::Extended(static_cast<std::uint8_t>(bytes[++i])));
    else
      v.push_back(platform::KeyEvent::Char(static_cast<std::uint8_t>(bytes[i])));
  }
  return v;
}

}  // namespace term_test
