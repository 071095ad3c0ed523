#include "platform/cp437.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::literals;

TEST(Cp437, LiteralsBecomeCodePageBytesAtCompileTime) {
  static_assert("März"_cp == std::string_view("M\x84rz"));
  EXPECT_EQ("geöffnet"_cp, std::string_view("ge\x94" "ffnet"));
  EXPECT_EQ("paßt Ü"_cp, std::string_view("pa\xE1t \x9A"));
  EXPECT_EQ("╔╗╚╝══║║"_cp, std::string_view("\xC9\xBB\xC8\xBC\xCD\xCD\xBA\xBA"));
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
}

TEST(Cp437, Utf8ConversionDropsWhatTheCodePageLacks) {
  EXPECT_EQ(Utf8ToCp437("a€b"), "ab");
  EXPECT_EQ(Utf8ToCp437("\xff\xc3"), "");  // broken UTF-8 is dropped, never stalls
  EXPECT_EQ(Cp437ToUtf8("M\x84rz"), "März");
}

// A log line must read as JSON whatever bytes a file name holds: quotes,
// backslashes and control bytes escaped, valid UTF-8 kept, and every byte
// that is not part of a valid UTF-8 sequence (a stray byte, a cut sequence,
// an overlong form, a surrogate, a code point past U+10FFFF) one U+FFFD.
TEST(JsonText, EveryByteStringBecomesAValidJsonString) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", R"("")"},
      {"p.bin", R"("p.bin")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string_view("\x01\x1F\x7F\n", 4), R"("\u0001\u001f)" "\x7F" R"(\u000a")"},
      {std::string_view("\0x", 2), R"("\u0000x")"},
      {"\xC3\xBC" "ber \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xBC" "ber \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"na\xFFme", "\"na\xEF\xBF\xBDme\""},
      {"\x80\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"x\xE2\x82", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x82y", "\"\xEF\xBF\xBD\xEF\xBF\xBDy\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF5\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\x9F\xBF \xF4\x8F\xBF\xBF", "\"\xED\x9F\xBF \xF4\x8F\xBF\xBF\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << testing::PrintToString(std::string(c.in));
}
