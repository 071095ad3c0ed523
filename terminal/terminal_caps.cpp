#include "terminal/terminal_caps.h"

#include <cstring>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace platform::termcaps {

TypeCheck CheckType(const std::string& term, int fd) {
  // setupterm would replace the current terminal; keep it.
  TERMINAL* saved = cur_term;
  int err = 0;
  TypeCheck result = TypeCheck::kUnknown;
  if (setupterm(term.c_str(), fd, &err) == OK) {
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    result = addressable ? TypeCheck::kUsable : TypeCheck::kNoCursorAddressing;
    del_curterm(cur_term);
  }
  set_curterm(saved);
  return result;
}

std::string String(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* q = std::strchr(p, '>'); q != nullptr) {
        p = q;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string WithParam(const std::string& cap, int p1) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), p1);
  return s != nullptr ? std::string(s) : std::string();
}

std::string WithParams(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s != nullptr ? std::string(s) : std::string();
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

}  // namespace platform::termcaps
