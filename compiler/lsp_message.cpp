#include "compiler/lsp_message.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace compiler::lsp {

namespace {

constexpr std::string_view kLengthName = "content-length";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Where "Content-Length:" begins in `s` (any letter case), at or after `from`.
std::size_t FindLengthHeader(std::string_view s, std::size_t from) {
  constexpr std::string_view kHead = "content-length:";
  for (std::size_t i = from; i + kHead.size() <= s.size(); ++i) {
    if (Lower(s[i]) != 'c') continue;
    if (SameLetters(s.substr(i, kHead.size()), kHead)) return i;
  }
  return std::string_view::npos;
}

bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "Name: value": the name, or empty when the line is no header line.
std::string_view HeaderName(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsTokenChar(line[i])) ++i;
  if (i == 0 || i >= line.size() || line[i] != ':') return {};
  return line.substr(0, i);
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only, at most 12 of them.
bool ReadLength(std::string_view text, std::size_t& value) {
  text = Trimmed(text);
  if (text.empty() || text.size() > 12) return false;
  std::size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  value = v;
  return true;
}

}  // namespace

void MessageParser::Feed(std::string_view bytes) {
  if (skip_ > 0) {
    const std::size_t n = std::min(skip_, bytes.size());
    skip_ -= n;
    bytes.remove_prefix(n);
  }
  buffer_.append(bytes);
}

void MessageParser::Compact() {
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > (std::size_t{64} << 10) && pos_ > buffer_.size() / 2) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

FrameStatus MessageParser::Next(std::string& body) {
  for (;;) {
    Compact();
    if (body_pending_) {
      if (held() < length_) return FrameStatus::kNeedMore;
      body.assign(buffer_, pos_, length_);
      pos_ += length_;
      body_pending_ = false;
      return FrameStatus::kMessage;
    }
    const std::string_view held_bytes = std::string_view(buffer_).substr(pos_);
    const std::size_t nl = held_bytes.find('\n');
    if (nl == std::string_view::npos) {
      if (held_bytes.size() <= kMaxHeaderLine) return FrameStatus::kNeedMore;
      // A line without end: garbage up to a header that may begin in it.
      const std::size_t at = FindLengthHeader(held_bytes, 1);
      pos_ += at != std::string_view::npos ? at : held_bytes.size() - (kLengthName.size() + 1);
      header_started_ = have_length_ = length_bad_ = false;
      if (!in_garbage_) {
        in_garbage_ = true;
        return FrameStatus::kBadHeader;
      }
      continue;
    }
    std::string_view line = held_bytes.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      pos_ += nl + 1;
      if (!header_started_) continue;  // a blank line between messages
      header_started_ = false;
      const bool usable = have_length_ && !length_bad_;
      have_length_ = length_bad_ = false;
      if (!usable) {
        in_garbage_ = true;  // the body that may follow belongs to the same fault
        return FrameStatus::kBadHeader;
      }
      if (length_ > kMaxBody) {
        skip_ = length_;
        const std::size_t n = std::min(skip_, held());
        skip_ -= n;
        pos_ += n;
        return FrameStatus::kTooLarge;
      }
      body_pending_ = true;
      continue;
    }
    // A "Content-Length:" inside a line begins a header after garbage.
    const std::size_t inside = FindLengthHeader(line, 1);
    const std::string_view name = inside == std::string_view::npos ? HeaderName(line) : "";
    if (!name.empty()) {
      in_garbage_ = false;
      header_started_ = true;
      if (SameLetters(name, kLengthName)) {
        std::size_t value = 0;
        if (!ReadLength(line.substr(name.size() + 1), value) || (have_length_ && value != length_))
          length_bad_ = true;
        have_length_ = true;
        length_ = value;
      }
      pos_ += nl + 1;
      continue;
    }
    // No header line: skipped, up to a header that begins inside it.
    pos_ += inside != std::string_view::npos ? inside : nl + 1;
    const bool report = !in_garbage_;
    in_garbage_ = true;
    header_started_ = have_length_ = length_bad_ = false;
    if (report) return FrameStatus::kBadHeader;
  }
}

FrameStatus MessageParser::Finish() {
  const bool partial = body_pending_ || header_started_ || skip_ > 0;
  const bool unreported = held() > 0 && !in_garbage_;
  buffer_.clear();
  pos_ = skip_ = length_ = 0;
  body_pending_ = header_started_ = have_length_ = length_bad_ = in_garbage_ = false;
  return partial || unreported ? FrameStatus::kBadHeader : FrameStatus::kNeedMore;
}

std::string Frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

bool MessageReader::Fill(bool wait) {
  if (ended_) return false;
  if (!wait) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return r == 0;  // nothing there yet (true) or a fault (false)
  }
  char block[256 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, block, sizeof block);
    if (n > 0) {
      parser_.Feed(std::string_view(block, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    return false;
  }
}

FrameStatus MessageReader::Read(std::string& body) {
  if (held_status_ != FrameStatus::kNeedMore) {
    const FrameStatus s = held_status_;
    held_status_ = FrameStatus::kNeedMore;
    body.swap(held_body_);
    held_body_.clear();
    return s;
  }
  for (;;) {
    const FrameStatus s = parser_.Next(body);
    if (s != FrameStatus::kNeedMore) return s;
    if (ended_) {
      if (!finished_) {
        finished_ = true;
        const FrameStatus last = parser_.Finish();
        if (last != FrameStatus::kNeedMore) return last;
      }
      return FrameStatus::kEnd;
    }
    Fill(true);
  }
}

bool MessageReader::Ready() {
  for (;;) {
    if (held_status_ != FrameStatus::kNeedMore) return true;
    held_status_ = parser_.Next(held_body_);
    if (held_status_ != FrameStatus::kNeedMore || ended_) return true;
    const std::size_t before = parser_.held();
    if (!Fill(false)) return true;  // the end, or a fault that ends the input
    if (parser_.held() == before && !ended_) return false;  // nothing came
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace compiler::lsp
