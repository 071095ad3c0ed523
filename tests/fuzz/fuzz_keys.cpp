// The terminal input decoder on any byte stream (0xFF in the input stands for
// "nothing more arrived at once"). Properties: every extended key comes out
// whole (one event with its scan code, never a lone 0), and telling the decoder
// that a burst ended while it holds nothing changes nothing, so the keys do
// not depend on how the input was split into reads.
#include <cstdint>
#include <deque>

#include "fuzz_support.h"
#include "terminal/keymap.h"

namespace {

std::deque<platform::KeyEvent> Decode(const std::uint8_t* data, std::size_t size, bool extra_ends) {
  terminal::KeyTranslator t;
  std::deque<platform::KeyEvent> out;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      t.EndOfBurst(out);
      continue;
    }
    t.Feed(terminal::TermEvent::Byte(data[i]), out);
    if (extra_ends && !t.Holding()) t.EndOfBurst(out);
  }
  t.EndOfBurst(out);
  return out;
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
