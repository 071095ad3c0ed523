#include "terminal/terminal_caps.h"

#include <cstring>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace terminal::termcaps {

TypeCheck Setup(const std::string& term, int fd) {
  int err = 0;
  if (setupterm(term.c_str(), fd, &err) != OK) return TypeCheck::kUnknown;
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
    Release(Current());
    return TypeCheck::kNoCursorAddressing;
  }
  return TypeCheck::kUsable;
}

std::string Name() {
  if (cur_term == nullptr) return {};
  const char* name = termname();
  return name != nullptr ? std::string(name) : std::string();
}

void* Current() { return cur_term; }

void* MakeCurrent(void* description) { return set_curterm(static_cast<TERMINAL*>(description)); }

void Release(void* description) {
  auto* t = static_cast<TERMINAL*>(description);
  if (t == nullptr) return;
  if (cur_term == t) set_curterm(nullptr);
  del_curterm(t);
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

int Number(const char* name) {
  const int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

}  // namespace terminal::termcaps
