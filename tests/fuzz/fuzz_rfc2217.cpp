// The Telnet/RFC 2217 stream decoder on any stream: the data and commands it
// finds do not depend on how the stream is split, and data encoded with
// AppendData decodes to itself with no command.
//
// Input: one byte that seeds the split points, then the stream.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "serial/rfc2217.h"

namespace {

using serial::rfc2217::Command;

struct Decoded {
  std::vector<std::uint8_t> data;
  std::vector<std::vector<std::uint8_t>> commands;  // verb, option, sub...
  std::vector<std::size_t> data_before_command;
};

Decoded Decode(std::span<const std::uint8_t> stream, std::uint8_t seed) {
  serial::rfc2217::Decoder d;
  Decoded out;
  auto on_data = [&](std::uint8_t b) { out.data.push_back(b); };
  auto on_command = [&](const Command& c) {
    std::vector<std::uint8_t> v{c.verb, c.option};
    v.insert(v.end(), c.sub.begin(), c.sub.end());
    out.commands.push_back(v);
    out.data_before_command.push_back(out.data.size());
  };
  std::size_t pos = 0;
  std::uint32_t x = seed ? seed : 1;
  while (pos < stream.size()) {
    std::size_t n = stream.size() - pos;
    if (seed != 0) {
      x = x * 1103515245u + 12345u;
      n = std::min<std::size_t>(n, 1 + (x >> 16) % 7);
    }
    d.Feed(stream.subspan(pos, n), on_data, on_command);
    pos += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const Decoded whole = Decode(stream, 0);
  const Decoded split = Decode(stream, data[0]);
  FUZZ_CHECK(whole.data == split.data);
  FUZZ_CHECK(whole.commands == split.commands);
  FUZZ_CHECK(whole.data_before_command == split.data_before_command);

  std::string encoded;
  serial::rfc2217::AppendData(encoded, stream);
  const auto* p = reinterpret_cast<const std::uint8_t*>(encoded.data());
  const Decoded round = Decode(std::span(p, encoded.size()), data[0]);
  FUZZ_CHECK(round.commands.empty());
  FUZZ_CHECK(round.data == std::vector<std::uint8_t>(stream.begin(), stream.end()));
  return 0;
}
