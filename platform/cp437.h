// Code page 437 is the one character set inside the program. These helpers are
// the only place where it meets Unicode: drawing cells, reading typed keys and
// turning the UTF-8 literals of the source code into program texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What stands for a character that code page 437 lacks (a pasted € or
// emoji): ¿, a visible character of the code page that every file form
// keeps and that reads as "a character was here", where '?' would pass for
// text of its own.
constexpr std::uint8_t kCp437Replacement = 0xA8;

// The glyph a PC shows for each byte (0x00 shows as a blank, 0xFF as no-break space).
extern const std::array<char32_t, 256> kCp437Glyphs;

constexpr std::array<char32_t, 256> MakeCp437Glyphs() {
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}

// The CP437 byte for a code point, or -1 when the code page has none. ASCII
// maps to itself (a control character stays a control character); the PC glyphs
// of 0x01-0x1F and 0x7F are accepted as well.
constexpr int UnicodeToCp437(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  constexpr auto glyphs = MakeCp437Glyphs();
  for (int i = 128; i < 256; ++i)
    if (glyphs[i] == u) return i;
  if (u == 0x03B2) return 0xE1;  // beta is drawn like sharp s on the PC
  for (int i = 1; i < 32; ++i)
    if (glyphs[i] == u) return i;
  if (u == 0x2302) return 0x7F;
  return -1;
}

constexpr char32_t Cp437ToUnicode(std::uint8_t b) { return MakeCp437Glyphs()[b]; }

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed bytes decode as
// 0xFFFD one at a time, so no input can stall a caller.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = b0 >= 0xF0 && b0 < 0xF8 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : -1;
  if (b0 >= 0xF8) extra = -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t u = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    u = (u << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return u;
}

// Characters without a CP437 code are dropped.
std::string Utf8ToCp437(std::string_view utf8);

// A file name of the host (bytes, UTF-8 where they are text) as a name of the
// program, without turning it into another one: each character that has a
// CP437 code and comes back from it as the same bytes becomes that code; each
// byte of anything else (a byte of no valid UTF-8 sequence, a character the
// code page lacks) is kept as kRawNameByte followed by the byte itself.
// platform::HostPath gives the same bytes back. No typed or read text holds a
// 0 byte, so the mark is free; ShownName shows such a byte as kNameReplacement.
constexpr char kRawNameByte = '\0';
constexpr char kNameReplacement = '?';
std::string HostNameToCp437(std::string_view host);
// The name as it can be shown: each byte kept as it is (see HostNameToCp437)
// as one kNameReplacement, as DOS shows a character its code page lacks.
std::string ShownName(std::string_view name);
std::string Cp437ToUtf8(std::string_view cp437);
// Every byte as the glyph the PC shows for it, control bytes included: text
// from a file that may go to a terminal.
std::string Cp437ToUtf8Glyphs(std::string_view cp437);
void AppendUtf8(std::string& out, char32_t u);
// The bytes as a JSON string, quotes included, for the lines of a log: what
// is valid UTF-8 stays, quotes, backslashes and control bytes are escaped,
// and each byte that belongs to no valid UTF-8 sequence becomes U+FFFD, so
// that every line reads as JSON whatever a file name holds.
std::string JsonString(std::string_view bytes);

// "März"_cp is the CP437 text of a UTF-8 literal, converted at compile time;
// a character the code page lacks is a compile error.
template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <Utf8Literal L>
struct Cp437Literal {
  struct Buffer {
    std::array<char, sizeof(L.text)> bytes{};
    std::size_t size = 0;
  };
  static consteval Buffer Convert() {
    Buffer b;
    const std::string_view s(L.text, sizeof(L.text) - 1);
    std::size_t i = 0;
    while (i < s.size()) {
      const int c = UnicodeToCp437(DecodeUtf8(s, i));
      if (c < 0) throw "character has no code page 437 byte";
      b.bytes[b.size++] = static_cast<char>(c);
    }
    return b;
  }
  static constexpr Buffer value = Convert();
};

namespace literals {
template <Utf8Literal L>
constexpr std::string_view operator""_cp() {
  return std::string_view(Cp437Literal<L>::value.bytes.data(), Cp437Literal<L>::value.size);
}
}  // namespace literals

}  // namespace platform
