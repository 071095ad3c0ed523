#include "platform/cp437.h"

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

}  // namespace platform
