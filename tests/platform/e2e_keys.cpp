// The keys a terminal sends, from its terminfo entry.
#include <unistd.h>

#include <map>
#include <mutex>

#include "tests/platform/e2e_harness.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace e2e {

namespace {

// A null cap marks a key that is never looked up in terminfo. For the others, xterm is the
// fallback when the entry lacks the capability.
struct KeyCap {
  const char* cap;
  const char* xterm;
};

KeyCap CapOf(Key key) {
  switch (key) {
    case Key::kUp: return {"kcuu1", "\033OA"};
    case Key::kDown: return {"kcud1", "\033OB"};
    case Key::kLeft: return {"kcub1", "\033OD"};
    case Key::kRight: return {"kcuf1", "\033OC"};
    case Key::kHome: return {"khome", "\033OH"};
    case Key::kEnd: return {"kend", "\033OF"};
    case Key::kPgUp: return {"kpp", "\033[5~"};
    case Key::kPgDn: return {"knp", "\033[6~"};
    case Key::kIns: return {"kich1", "\033[2~"};
    case Key::kDel: return {"kdch1", "\033[3~"};
    case Key::kCtrlLeft: return {"kLFT5", "\033[1;5D"};
    case Key::kCtrlRight: return {"kRIT5", "\033[1;5C"};
    case Key::kCtrlHome: return {"kHOM5", "\033[1;5H"};
    case Key::kCtrlEnd: return {"kEND5", "\033[1;5F"};
    case Key::kCtrlPgUp: return {"kPRV5", "\033[5;5~"};
    case Key::kCtrlPgDn: return {"kNXT5", "\033[6;5~"};
    case Key::kF1: return {"kf1", "\033OP"};
    case Key::kF2: return {"kf2", "\033OQ"};
    case Key::kF3: return {"kf3", "\033OR"};
    case Key::kF4: return {"kf4", "\033OS"};
    case Key::kF5: return {"kf5", "\033[15~"};
    case Key::kF6: return {"kf6", "\033[17~"};
    case Key::kF7: return {"kf7", "\033[18~"};
    case Key::kF8: return {"kf8", "\033[19~"};
    case Key::kF9: return {"kf9", "\033[20~"};
    case Key::kF10: return {"kf10", "\033[21~"};
    case Key::kF11: return {"kf11", "\033[23~"};
    case Key::kF12: return {"kf12", "\033[24~"};
    case Key::kShiftTab: return {"kcbt", "\033[Z"};
    case Key::kEnter: return {nullptr, "\r"};
    case Key::kBackspace: return {"kbs", "\177"};
    case Key::kTab: return {nullptr, "\t"};
    case Key::kEsc: return {nullptr, "\033"};
  }
  return {nullptr, ""};
}

}  // namespace

std::string KeySequence(const std::string& term, Key key) {
  static std::mutex mu;
  static std::map<std::pair<std::string, int>, std::string> cache;
  const KeyCap kc = CapOf(key);
  if (kc.cap == nullptr) return kc.xterm;
  // The lock guards the cache and also ncurses' global cur_term, which the lookup below swaps out
  // and puts back, so it is held until the return.
  std::lock_guard<std::mutex> lock(mu);
  const auto id = std::make_pair(term, static_cast<int>(key));
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  std::string seq = kc.xterm;
  TERMINAL* saved = cur_term;
  int err = 0;
  // With a non-null err, setupterm returns a failure to the caller. With a null one it would print
  // a message and end the process.
  if (setupterm(term.c_str(), STDERR_FILENO, &err) == OK) {
    const char* s = tigetstr(kc.cap);
    // tigetstr gives null for a capability that is absent and (char*)-1 for a name that is no
    // string capability. Assigning to seq copies the text, which must happen before del_curterm
    // frees the entry that holds it.
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) seq = s;
    del_curterm(cur_term);
  }
  set_curterm(saved);
  // The fallback is cached as well, so an unknown terminal or missing capability is looked up once
  // per key.
  cache[id] = seq;
  return seq;
}

}  // namespace e2e
