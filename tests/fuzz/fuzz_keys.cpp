// The terminal's input decoder on any byte stream (0xFF in the input stands
// for "nothing more came in time": the time passes every deadline).
// Properties: every extended key comes out whole (one event with its scan
// code, never a lone 0), nothing stays held once the deadlines have passed,
// and reads that come together give the keys of one read, so the keys do not
// depend on how the input was split into reads; in UTF-8 and in the sets of
// one byte (Latin-1) and of several (GB18030) per character.
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "terminal/charset.h"
#include "terminal/input_decoder.h"
#include "terminal/terminal_caps.h"

namespace {

constexpr const char* kSets[] = {"UTF-8", "ISO-8859-1", "GB18030"};

// With the keys of xterm bound where its terminfo entry is there, reading
// the set kSets[set].
const terminal::InputDecoder& Bound(int set) {
  static const std::vector<terminal::InputDecoder> bound = [] {
    std::vector<terminal::InputDecoder> v;
    for (const char* name : kSets) {
      terminal::InputDecoder d;
      if (terminal::termcaps::Setup("xterm-256color", -1) == terminal::termcaps::TypeCheck::kUsable) {
        d.BindKeys();
        terminal::termcaps::Release(terminal::termcaps::Current());
      }
      d.SetCharset(terminal::Charset::Named(name));
      v.push_back(std::move(d));
    }
    return v;
  }();
  return bound[static_cast<std::size_t>(set)];
}

std::deque<platform::KeyEvent> Decode(const std::uint8_t* data, std::size_t size, bool byte_by_byte, int set) {
  terminal::InputDecoder d = Bound(set);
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
  for (int set = 0; set < static_cast<int>(std::size(kSets)); ++set) {
    const std::deque<platform::KeyEvent> a = Decode(data, size, false, set);
    const std::deque<platform::KeyEvent> b = Decode(data, size, true, set);
    FUZZ_CHECK(a == b);
    for (const platform::KeyEvent& e : a) {
      FUZZ_CHECK(!(e == platform::KeyEvent::Char(0)));
      FUZZ_CHECK(!e.extended() || e.code != 0);
    }
  }
  return 0;
}
