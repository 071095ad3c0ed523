#include "compiler/lsp_document.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compiler::lsp {

namespace {

// A line begins at p when the byte before it ends a line: an LF, or a CR
// that no LF follows.
bool BeginsLine(std::string_view t, std::size_t p) {
  if (p == 0 || p > t.size()) return p == 0;
  const char c = t[p - 1];
  return c == '\n' || (c == '\r' && (p == t.size() || t[p] != '\n'));
}

// The next CR or LF in [p, end), or end.
std::size_t NextBreak(std::string_view t, std::size_t p, std::size_t end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
    const auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (m != 0) return p + static_cast<std::size_t>(__builtin_ctz(m));
    p += 16;
  }
#endif
  while (p < end && t[p] != '\r' && t[p] != '\n') ++p;
  return p;
}

// Appends the line starts in (from, to] of `t` (each p with BeginsLine).
void CollectStarts(std::string_view t, std::size_t from, std::size_t to,
                   std::vector<std::uint32_t>& out) {
  std::size_t p = from;
  while (p < to) {
    const std::size_t b = NextBreak(t, p, to);
    if (b >= to) break;
    if (BeginsLine(t, b + 1)) out.push_back(static_cast<std::uint32_t>(b + 1));
    p = b + 1;
  }
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code units of the UTF-8 character that begins with `lead`.
std::size_t CharBytes(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

std::size_t Units(std::string_view utf8, PositionEncoding encoding) {
  if (encoding == PositionEncoding::kUtf8) return utf8.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;  // a character beyond the BMP is two
  }
  return n;
}

std::size_t OffsetAfterUnits(std::string_view utf8, std::size_t units, PositionEncoding encoding) {
  std::size_t i = 0;
  if (encoding == PositionEncoding::kUtf8) {
    i = std::min(units, utf8.size());
    while (i > 0 && i < utf8.size() && IsContinuation(utf8[i])) --i;
    return i;
  }
  std::size_t n = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t w = c >= 0xF0 ? 2 : 1;
    if (n + w > units) break;
    n += w;
    i += CharBytes(c);
    while (i < utf8.size() && IsContinuation(utf8[i])) ++i;
  }
  return std::min(i, utf8.size());
}

void TextDocument::SetText(std::string text) {
  text_ = std::move(text);
  starts_.assign(1, 0);
  CollectStarts(text_, 0, text_.size(), starts_);
}

std::size_t TextDocument::LineEnd(std::size_t line) const {
  if (line + 1 >= starts_.size()) return text_.size();
  std::size_t e = starts_[line + 1];
  if (e > 0 && text_[e - 1] == '\n') --e;
  if (e > 0 && text_[e - 1] == '\r') --e;
  return std::max<std::size_t>(e, starts_[line]);
}

std::size_t TextDocument::LineOf(std::size_t offset) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::size_t TextDocument::OffsetOf(Position p, PositionEncoding encoding) const {
  if (p.line >= starts_.size()) return text_.size();
  const std::size_t start = starts_[p.line];
  const std::string_view line = std::string_view(text_).substr(start, LineEnd(p.line) - start);
  return start + OffsetAfterUnits(line, p.character, encoding);
}

Position TextDocument::PositionOf(std::size_t offset, PositionEncoding encoding) const {
  offset = std::min(offset, text_.size());
  const std::size_t line = LineOf(offset);
  const std::size_t start = starts_[line];
  return {static_cast<std::uint32_t>(line),
          static_cast<std::uint32_t>(
              Units(std::string_view(text_).substr(start, offset - start), encoding))};
}

void TextDocument::Replace(Position start, Position end, std::string_view text,
                           PositionEncoding encoding) {
  const std::size_t a = OffsetOf(start, encoding);
  const std::size_t b = std::max(a, OffsetOf(end, encoding));
  text_.replace(a, b - a, text);
  // A line start depends on the two bytes around it: those before a stay,
  // those from a to the end of the new text are looked for again, and those
  // behind the replaced bytes move with the text.
  const auto delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(b - a);
  const auto keep = std::lower_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(a));
  const auto tail = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(b));
  std::vector<std::uint32_t> moved(tail, starts_.end());
  starts_.erase(keep, starts_.end());
  if (starts_.empty()) starts_.push_back(0);
  CollectStarts(text_, a > 0 ? a - 1 : 0, a + text.size(), starts_);
  for (const std::uint32_t s : moved)
    starts_.push_back(static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(s) + delta));
}

}  // namespace compiler::lsp
