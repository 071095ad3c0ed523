// The framing of the language server's messages: each is a block of header
// lines, each ended by CR LF, one of them "Content-Length: N", then an empty
// line and the N bytes of the message. The parser takes bytes as they come
// and hands out whole messages; the reader does the same on a descriptor. No
// JSON here: a message is its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace compiler::lsp {

enum class FrameStatus {
  kNeedMore,   // nothing complete yet
  kMessage,    // a message body
  kBadHeader,  // bytes that are no header block with a usable Content-Length (skipped)
  kTooLarge,   // a Content-Length above kMaxBody: its bytes are skipped as they come
  kEnd,        // the end of the input (the reader only)
};

class MessageParser {
 public:
  static constexpr std::size_t kMaxBody = std::size_t{256} << 20;
  // A header line longer than this is taken as garbage.
  static constexpr std::size_t kMaxHeaderLine = 4096;

  void Feed(std::string_view bytes);
  // The next thing in what was fed. A fault is reported once for a run of
  // bytes that are no header; the parser then looks for the next
  // "Content-Length:" to go on from.
  FrameStatus Next(std::string& body);
  // At the end of the input: the bytes still held and not a whole message
  // (kBadHeader once for them), or kNeedMore when nothing is held.
  FrameStatus Finish();
  std::size_t held() const { return buffer_.size() - pos_; }

 private:
  void Compact();
  std::string buffer_;
  std::size_t pos_ = 0;        // the first byte not yet taken
  std::size_t skip_ = 0;       // bytes of a too large body still to drop
  bool in_garbage_ = false;    // the current run of garbage was reported
  bool have_length_ = false;   // a header block is being read (its lines so far)
  std::size_t length_ = 0;     // its Content-Length
  bool length_bad_ = false;    // a Content-Length it has is no number or disagrees
  bool header_started_ = false;
  bool body_pending_ = false;  // the header block is done, the body has length_ bytes
};

// A message as it goes out: the header and the body.
std::string Frame(std::string_view body);

// Messages from a descriptor (standard input), read as they come.
class MessageReader {
 public:
  explicit MessageReader(int fd) : fd_(fd) {}
  // Waits for the next message, a fault or the end of the input.
  FrameStatus Read(std::string& body);
  // True when Read would answer without waiting for the other side: a whole
  // message (or a fault) is held, or the descriptor has bytes or its end.
  bool Ready();

 private:
  bool Fill(bool wait);  // false at the end of the input
  int fd_;
  MessageParser parser_;
  bool ended_ = false;
  bool finished_ = false;
  FrameStatus held_status_ = FrameStatus::kNeedMore;
  std::string held_body_;
};

// Writes every byte of `bytes` to the descriptor; false when it cannot.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace compiler::lsp
