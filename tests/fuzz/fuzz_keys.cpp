// The terminal's input decoder on any byte stream (0xFF in the input stands
// for "nothing more came in time": the time passes every deadline).
// Properties: every extended key comes out whole (one event with its scan
// code, never a lone 0), nothing stays held once the deadlines have passed,
// and reads that come together give the keys of one read, so the keys do not
// depend on how the input was split into reads.
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "terminal/input_decoder.h"
#include "terminal/terminal_caps.h"

namespace {

// With the keys of xterm bound where its terminfo entry is there.
const terminal::InputDecoder& Bound() {
  static const terminal::InputDecoder bound = [] {
    terminal::InputDecoder d;
    if (terminal::termcaps::Setup("xterm-256color", -1) == terminal::termcaps::TypeCheck::kUsable) {
      d.BindKeys();
      terminal::termcaps::Release(terminal::termcaps::Current());
    }
    return d;
  }();
  return bound;
}

std::deque<platform::KeyEvent> Decode(const std::uint8_t* data, std::size_t size, bool byte_by_byte) {
  terminal::InputDecoder d = Bound();
  std::uint64_t now = 0;
  for (std::size_t i = 0; i < size;) {
    if (data[i] == 0xFF) {
      now += 1000;
      for (auto due = d.Deadline(); due && *due < now; due = d.Deadline()) d.Expire(*due);
      ++i;
      continue;
    }
    std::size_t n = 1;
    if (!byte_by_byte)
      while (i + n < size && data[i + n] != 0xFF) ++n;
    d.Push(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
  }
  while (const std::optional<std::uint64_t> due = d.Deadline()) d.Expire(*due);
  FUZZ_CHECK(!d.Deadline());
  return d.keys();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::deque<platform::KeyEvent> a = Decode(data, size, false);
  const std::deque<platform::KeyEvent> b = Decode(data, size, true);
  FUZZ_CHECK(a == b);
  for (const platform::KeyEvent& e : a) {
    FUZZ_CHECK(!(e == platform::KeyEvent::Char(0)));
    FUZZ_CHECK(!e.extended() || e.code != 0);
  }
  return 0;
}
