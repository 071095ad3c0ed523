// The language server's message framing on any bytes: the same messages and
// faults whether the bytes come whole or in pieces (cut where the input
// says), messages framed from pieces of the input come out exactly, and
// after the end of the input a parser takes a message as if new.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/lsp_message.h"
#include "fuzz_support.h"

namespace {

using compiler::lsp::FrameStatus;
using compiler::lsp::MessageParser;

std::vector<std::string> Parse(MessageParser& p, std::string_view bytes,
                               const std::vector<std::size_t>& cuts) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    p.Feed(bytes.substr(at, end - at));
    at = end;
    for (;;) {
      std::string body;
      const FrameStatus s = p.Next(body);
      if (s == FrameStatus::kNeedMore) break;
      FUZZ_CHECK(s != FrameStatus::kEnd);
      out.push_back(std::to_string(static_cast<int>(s)) + ":" + body);
    }
  }
  out.push_back("end:" + std::to_string(static_cast<int>(p.Finish())));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Cuts wherever a byte's low bits say so.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < size; ++i)
    if ((data[i - 1] & 7) == 3) cuts.push_back(i);
  MessageParser whole, pieces;
  const std::vector<std::string> a = Parse(whole, bytes, {});
  FUZZ_CHECK(Parse(pieces, bytes, cuts) == a);

  // The input's pieces between 0xFF bytes, each framed: each comes out whole.
  std::vector<std::string> bodies;
  std::string framed;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0xFF) {
      bodies.emplace_back(bytes.substr(from, i - from));
      framed += compiler::lsp::Frame(bodies.back());
      from = i + 1;
    }
  }
  MessageParser framer;
  const std::vector<std::string> got = Parse(framer, framed, cuts);
  FUZZ_CHECK(got.size() == bodies.size() + 1);
  for (std::size_t i = 0; i < bodies.size(); ++i) FUZZ_CHECK(got[i] == "1:" + bodies[i]);

  // After the end, a fresh start.
  const std::vector<std::string> again = Parse(whole, compiler::lsp::Frame("{}"), {});
  FUZZ_CHECK(again.size() == 2 && again[0] == "1:{}" && again[1] == "end:0");
  return 0;
}
