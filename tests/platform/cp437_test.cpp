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
