// The terminal types the terminal layer's tests run on, and their terminfo
// descriptions read without a terminal.
#pragma once

#include <string>

#include "terminal/terminal_caps.h"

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

}  // namespace term_test
