// The language server's framing: what a run of bytes gives, however it is
// split, and the reader on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "compiler/lsp_message.h"

namespace {

using compiler::lsp::FrameStatus;
using compiler::lsp::Frame;
using compiler::lsp::MessageParser;
using compiler::lsp::MessageReader;

// What the parser gives for the bytes fed in pieces of `step` (0: whole),
// with the end of the input after them: "M:<body>", "B" (bad header), "L"
// (too large).
std::vector<std::string> Parse(std::string_view bytes, std::size_t step) {
  MessageParser p;
  std::vector<std::string> out;
  const auto drain = [&] {
    for (;;) {
      std::string body;
      const FrameStatus s = p.Next(body);
      if (s == FrameStatus::kNeedMore) return;
      out.push_back(s == FrameStatus::kMessage ? "M:" + body : s == FrameStatus::kBadHeader ? "B" : "L");
    }
  };
  if (step == 0) step = bytes.size() + 1;
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    p.Feed(bytes.substr(i, step));
    drain();
  }
  if (p.Finish() == FrameStatus::kBadHeader) out.push_back("B");
  return out;
}

struct FrameCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expected;
};

std::string Big() { return "Content-Length: 999999999999\r\n\r\n"; }

TEST(LspFraming, TheBytesGiveTheirMessagesHoweverTheyAreSplit) {
  const std::string a = R"({"a":1})", b = R"({"b":"ä"})";
  const FrameCase cases[] = {
      {"one", Frame(a), {"M:" + a}},
      {"two at once", Frame(a) + Frame(b), {"M:" + a, "M:" + b}},
      {"empty body", Frame(""), {"M:"}},
      {"letter case and other headers",
       "content-length: 7\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n" + a,
       {"M:" + a}},
      {"blank lines between", "\r\n" + Frame(a) + "\r\n\r\n" + Frame(b), {"M:" + a, "M:" + b}},
      {"no Content-Length", "Content-Type: x\r\n\r\n" + Frame(a), {"B", "M:" + a}},
      {"its body too is one fault", "Content-Type: x\r\n\r\n" + a + Frame(b), {"B", "M:" + b}},
      {"garbage before", "hello\r\nworld\r\n" + Frame(a), {"B", "M:" + a}},
      {"a body without a header", a + Frame(b), {"B", "M:" + b}},
      {"no number", "Content-Length: 7x\r\n\r\n" + a + Frame(b), {"B", "M:" + b}},
      {"two lengths that disagree", "Content-Length: 7\r\nContent-Length: 8\r\n\r\n" + a + Frame(b),
       {"B", "M:" + b}},
      {"too large: what follows is its body", Big() + Frame(a), {"L", "B"}},
      {"cut off in the body", Frame(a).substr(0, 25), {"B"}},
      {"cut off in the header", "Content-Len", {"B"}},
      {"a line without end", std::string(10000, 'x') + Frame(a), {"B", "M:" + a}},
  };
  for (const FrameCase& c : cases) {
    for (std::size_t step : {0, 1, 2, 3, 7, 64}) {
      EXPECT_EQ(Parse(c.bytes, step), c.expected) << c.name << ", in pieces of " << step;
    }
  }
}

TEST(LspFraming, ATooLargeBodyIsSkippedAsItComes) {
  MessageParser p;
  p.Feed("Content-Length: 300000000\r\n\r\n");
  std::string body;
  EXPECT_EQ(p.Next(body), FrameStatus::kTooLarge);
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 286; ++i) p.Feed(chunk);  // 299,892,736 bytes
  EXPECT_EQ(p.held(), 0u);
  p.Feed(std::string(300000000 - 286 * (1 << 20), 'y') + Frame("{}"));
  EXPECT_EQ(p.Next(body), FrameStatus::kMessage);
  EXPECT_EQ(body, "{}");
}

TEST(LspFraming, TheReaderWaitsOnAPipeAndTellsWhatIsThere) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  MessageReader reader(fds[0]);
  EXPECT_FALSE(reader.Ready());
  const std::string m = Frame(R"({"x":1})");
  ASSERT_EQ(::write(fds[1], m.data(), 10), 10);
  EXPECT_FALSE(reader.Ready()) << "half a message";
  ASSERT_EQ(::write(fds[1], m.data() + 10, m.size() - 10), static_cast<ssize_t>(m.size() - 10));
  EXPECT_TRUE(reader.Ready());
  std::string body;
  EXPECT_EQ(reader.Read(body), FrameStatus::kMessage);
  EXPECT_EQ(body, R"({"x":1})");
  std::thread writer([&] {
    const std::string two = Frame("[1]") + Frame("[2]");
    for (char c : two) EXPECT_EQ(::write(fds[1], &c, 1), 1);
    ::close(fds[1]);
  });
  EXPECT_EQ(reader.Read(body), FrameStatus::kMessage);
  EXPECT_EQ(body, "[1]");
  EXPECT_EQ(reader.Read(body), FrameStatus::kMessage);
  EXPECT_EQ(body, "[2]");
  EXPECT_EQ(reader.Read(body), FrameStatus::kEnd);
  EXPECT_TRUE(reader.Ready());
  writer.join();
  ::close(fds[0]);
}

}  // namespace
