#include "platform/cp437.h"

#include <cstdio>

namespace platform {

const std::array<char32_t, 256> kCp437Glyphs = MakeCp437Glyphs();

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const int c = UnicodeToCp437(DecodeUtf8(utf8, i));
    if (c >= 0) out += static_cast<char>(c);
  }
  return out;
}

std::string HostNameToCp437(std::string_view host) {
  std::string out;
  std::size_t i = 0;
  while (i < host.size()) {
    const std::size_t start = i;
    const int c = UnicodeToCp437(DecodeUtf8(host, i));
    const std::string_view bytes = host.substr(start, i - start);
    if (c > 0 && Cp437ToUtf8(std::string(1, static_cast<char>(c))) == bytes) {
      out += static_cast<char>(c);
      continue;
    }
    for (char b : bytes) {
      out += kRawNameByte;
      out += b;
    }
  }
  return out;
}

std::string ShownName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == kRawNameByte) {
      out += kNameReplacement;
      ++i;
      continue;
    }
    out += name[i];
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    // Plain text keeps its ASCII and control bytes; only the upper half differs.
    AppendUtf8(out, b < 0x80 ? static_cast<char32_t>(b) : kCp437Glyphs[b]);
  }
  return out;
}

std::string Cp437ToUtf8Glyphs(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, kCp437Glyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 where the byte there
// starts none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t ValidUtf8Length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size() || at(1) < lo || at(1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(k) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
      ++i;
    } else if (const std::size_t n = ValidUtf8Length(bytes, i); n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      AppendUtf8(out, 0xFFFD);
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace platform
