#include "platform/textfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/cp437.h"
#include "platform/files.h"

namespace platform {

namespace {

// Every character of the upper half lies below U+2600, so one table answers
// for the code points that can occur; 0 means "not in the code page" (no upper
// half byte is 0).
constexpr char32_t kTableEnd = 0x2600;

constexpr std::array<std::uint8_t, kTableEnd> MakeToCp437() {
  constexpr auto glyphs = MakeCp437Glyphs();
  std::array<std::uint8_t, kTableEnd> t{};
  for (int b = 0x80; b < 0x100; ++b) t[glyphs[b]] = static_cast<std::uint8_t>(b);
  return t;
}
constexpr auto kToCp437 = MakeToCp437();

struct Utf8Bytes {
  std::uint8_t size;
  char bytes[3];
};

constexpr std::array<Utf8Bytes, 128> MakeUpperHalfUtf8() {
  constexpr auto glyphs = MakeCp437Glyphs();
  std::array<Utf8Bytes, 128> t{};
  for (int b = 0; b < 128; ++b) {
    const char32_t u = glyphs[0x80 + b];
    if (u < 0x800) {
      t[b] = Utf8Bytes{2, {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0}};
    } else {
      t[b] = Utf8Bytes{3,
                       {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (u & 0x3F))}};
    }
  }
  return t;
}
constexpr auto kUpperHalfUtf8 = MakeUpperHalfUtf8();

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool HasHighByte(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  // 64 bytes a step, folded into one word (the compiler keeps it in vector
  // registers).
  for (; n >= 64; p += 64, n -= 64) {
    std::uint64_t w[8];
    std::memcpy(w, p, 64);
    if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ull) return true;
  }
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & 0x8080808080808080ull) return true;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) >= 0x80) return true;
  return false;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code page byte of the multi-byte sequence at s[i] (advancing i), or 0
// when it is malformed, not the shortest form, or a character outside the
// accepted set. Four-byte sequences never name one.
std::uint8_t DecodeUpperHalf(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  char32_t u;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (i + 1 >= s.size()) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (!IsContinuation(b1)) return 0;
    u = (static_cast<char32_t>(b0 & 0x1F) << 6) | (b1 & 0x3F);
    i += 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (i + 2 >= s.size()) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (!IsContinuation(b1) || !IsContinuation(b2)) return 0;
    u = (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(b1 & 0x3F) << 6) |
        (b2 & 0x3F);
    if (u < 0x800) return 0;  // overlong
    i += 3;
  } else {
    return 0;
  }
  return u < kTableEnd ? kToCp437[u] : 0;
}

// Canonical bytes of a UTF-8 file into `out` (sized by the caller to hold
// them); the end of what was written, or nullptr when the file does not count
// as UTF-8.
// `file_start`: `raw` begins the file, so a byte-order mark there is dropped.
char* DecodeUtf8Text(std::string_view raw, bool lf, char* out, bool file_start = true) {
  std::size_t i = file_start && raw.starts_with(kBom) ? kBom.size() : 0;
  const std::size_t n = raw.size();
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (i < n) {
    // Eight ASCII bytes without a line feed at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, raw.data() + i, 8);
      if (w & kHigh) break;
      const std::uint64_t x = w ^ (kOnes * '\n');
      if (lf && ((x - kOnes) & ~x & kHigh)) break;
      std::memcpy(out, &w, 8);
      out += 8;
      i += 8;
    }
    if (i == n) break;
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b < 0x80) {
      if (lf && b == '\n') *out++ = '\r';
      *out++ = static_cast<char>(b);
      ++i;
      continue;
    }
    const std::uint8_t c = DecodeUpperHalf(raw, i);
    if (c == 0) return nullptr;
    *out++ = static_cast<char>(c);
  }
  return out;
}

char* ExpandLineFeeds(std::string_view raw, char* out) {
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    std::memcpy(out, p, static_cast<std::size_t>(stop - p));
    out += stop - p;
    if (!nl) break;
    *out++ = '\r';
    *out++ = '\n';
    p = nl + 1;
  }
  return out;
}

// No CR anywhere, and at least one LF.
bool IsLfFile(std::string_view raw) {
  return !raw.empty() && std::memchr(raw.data(), '\r', raw.size()) == nullptr &&
         std::memchr(raw.data(), '\n', raw.size()) != nullptr;
}

// Detects the format of `raw` and writes its canonical bytes after `start`
// bytes of `out`. `raw` must not point into `out`.
TextFormat DecodeInto(std::string_view raw, std::string& out, std::size_t start) {
  TextFormat f;
  const bool lf = IsLfFile(raw);
  if (lf) f.line_ends = LineEnds::kLf;
  const std::size_t feeds = lf ? static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')) : 0;
  out.resize(start + raw.size() + feeds);
  char* const base = out.data() + start;
  char* end = HasHighByte(raw) ? DecodeUtf8Text(raw, lf, base) : nullptr;
  if (end != nullptr) {
    f.encoding = Encoding::kUtf8;
    f.byte_order_mark = raw.starts_with(kBom);
  } else if (lf) {
    end = ExpandLineFeeds(raw, base);
  } else {
    std::copy(raw.begin(), raw.end(), base);
    end = base + raw.size();
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
  return f;
}

// The same in place: `bytes` holds the file and then its canonical form. A
// CR LF file in code page 437, the common case, is not copied at all.
TextFormat DecodeInPlace(std::string& bytes, TextReading reading) {
  if (reading == TextReading::kPlain || (!IsLfFile(bytes) && !HasHighByte(bytes))) return TextFormat{};
  std::string canonical;
  const TextFormat f = DecodeInto(bytes, canonical, 0);
  bytes.swap(canonical);
  return f;
}

}  // namespace

TextDecoder::TextDecoder(TextReading reading, std::size_t expected)
    : plain_(reading == TextReading::kPlain), expected_(expected) {}

std::string_view TextDecoder::Take(std::string_view raw) {
  if (plain_) {
    if (seen_ == Seen::kAscii && HasHighByte(raw)) seen_ = Seen::kCp437;
    return raw;
  }
  if (!holding_) {
    seen_cr_ = seen_cr_ || std::memchr(raw.data(), '\r', raw.size()) != nullptr;
    if (seen_cr_ && !HasHighByte(raw)) {
      passed_ = passed_ || !raw.empty();
      taken_ += raw.size();
      return raw;
    }
    holding_ = true;
    if (expected_ > taken_) held_.reserve(expected_ - taken_ + 1);
  }
  held_.append(raw);
  return {};
}

std::string_view TextDecoder::Finish() {
  if (!holding_) return {};
  holding_ = false;
  out_.clear();
  if (!passed_) {
    if (DecodeInto(held_, out_, 0).encoding == Encoding::kUtf8)
      seen_ = Seen::kUtf8;
    else if (HasHighByte(held_))
      seen_ = Seen::kCp437;
  } else {
    // What went out was ASCII with a CR: the file is not LF, and whether it is
    // UTF-8 rests on the held bytes alone, among them one with the high bit.
    out_.resize(held_.size());
    if (char* end = DecodeUtf8Text(held_, false, out_.data(), false)) {
      out_.resize(static_cast<std::size_t>(end - out_.data()));
      seen_ = Seen::kUtf8;
    } else {
      out_.swap(held_);
      seen_ = Seen::kCp437;
    }
  }
  held_.clear();
  return out_;
}

TextReading ReadingFromEnvironment() {
  const char* v = std::getenv(kPlainReadingVariable);
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0 ? TextReading::kPlain
                                                                 : TextReading::kDetect;
}

TextFormat DecodeText(std::string_view raw, std::string& canonical, TextReading reading) {
  if (reading == TextReading::kPlain) {
    canonical.append(raw);
    return TextFormat{};
  }
  return DecodeInto(raw, canonical, canonical.size());
}

std::string_view LineEndBytes(TextFormat format) {
  return format.line_ends == LineEnds::kLf ? std::string_view("\n") : std::string_view("\r\n");
}

std::string_view ByteOrderMark(TextFormat format) {
  return format.encoding == Encoding::kUtf8 && format.byte_order_mark ? kBom : std::string_view();
}

void EncodeChars(std::string_view cp437, TextFormat format, std::string& out) {
  if (format.encoding == Encoding::kCp437 || !HasHighByte(cp437)) {
    out.append(cp437);
    return;
  }
  for (const char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      const Utf8Bytes& u = kUpperHalfUtf8[b - 0x80];
      out.append(u.bytes, u.size);
    }
  }
}

void EncodeText(std::string_view canonical, TextFormat format, std::string& out) {
  out.append(ByteOrderMark(format));
  if (format.line_ends == LineEnds::kCrLf) {
    EncodeChars(canonical, format, out);
    return;
  }
  // Each CR LF pair is one line end; the pieces between hold no line end.
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = canonical.find("\r\n", start);
    EncodeChars(canonical.substr(start, cr == std::string_view::npos ? cr : cr - start), format, out);
    if (cr == std::string_view::npos) break;
    out += '\n';
    start = cr + 2;
  }
}

TextFormat DecodeFileBytes(std::string& bytes, TextEnd end) {
  if (end == TextEnd::kCtrlZ) {
    if (const void* z = std::memchr(bytes.data(), 26, bytes.size()))
      bytes.resize(static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data()));
  }
  return DecodeInPlace(bytes, ReadingFromEnvironment());
}

bool ReadTextFile(std::string_view name, TextFile& out, int* error, TextEnd end) {
  const bool ok = ReadWholeFile(name, out.bytes, error);
  out.format = DecodeFileBytes(out.bytes, end);
  return ok;
}

namespace {

std::size_t CountHighBytes(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += static_cast<unsigned char>(c) >> 7;
  return n;
}

// Where a UTF-8 character that the end of `s` cuts off begins (s.size() when
// none is cut).
std::size_t CutCharacterAt(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if (IsContinuation(b)) continue;
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? s.size() - back : s.size();
  }
  return s.size();
}

}  // namespace

TextRead ReadTextUpTo(ReadableFile& file, std::size_t room, TextFile& out, TextEnd end,
                      int* error) {
  out.bytes.clear();
  if (error) *error = 0;
  // A byte-order mark gives no canonical byte, and a character cut off at
  // the end none: with this much more, the rule holds for what is kept.
  constexpr std::size_t kSlack = 2;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t limit = room > kMax - kSlack ? kMax : room + kSlack;
  // Reads of at least kLeast bytes, so that even a small room sees enough
  // of the file to tell its format; of at most kChunk.
  constexpr std::size_t kLeast = std::size_t{64} << 10, kChunk = std::size_t{4} << 20;
  std::size_t ascii = 0, high = 0;
  TextRead how = TextRead::kWhole;
  for (;;) {
    const std::size_t gives = ascii + high / 3;
    if (gives > limit) {
      how = TextRead::kStopped;
      break;
    }
    // What could still be kept and one byte more: each read makes what is
    // left smaller by at least a third.
    const std::size_t left = limit - gives;
    const std::size_t want = std::clamp(left < kMax ? left + 1 : left, kLeast, kChunk);
    const std::size_t from = out.bytes.size();
    if (!file.Read(out.bytes, want)) {
      how = TextRead::kError;
      if (error) *error = file.error();
    }
    std::string_view got = std::string_view(out.bytes).substr(from);
    if (end == TextEnd::kCtrlZ) {
      if (const void* z = std::memchr(got.data(), 26, got.size())) {
        out.bytes.resize(from + static_cast<std::size_t>(static_cast<const char*>(z) - got.data()));
        break;
      }
    }
    if (how == TextRead::kError || got.size() < want) break;
    const std::size_t h = CountHighBytes(got);
    high += h;
    ascii += got.size() - h;
  }
  if (how == TextRead::kStopped) out.bytes.resize(CutCharacterAt(out.bytes));
  out.format = DecodeFileBytes(out.bytes, TextEnd::kFileEnd);
  return how;
}

bool ReadTextFile(std::string_view name, std::vector<std::uint8_t>& out, int* error,
                  TextFormat* format) {
  TextFile file;
  const bool ok = ReadTextFile(name, file, error);
  out.assign(file.bytes.begin(), file.bytes.end());
  if (format) *format = file.format;
  return ok;
}

bool WriteTextFile(std::string_view name, std::string_view canonical, TextFormat format,
                   int* error) {
  std::string bytes;
  EncodeText(canonical, format, bytes);
  return WriteWholeFile(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                        error);
}

}  // namespace platform
