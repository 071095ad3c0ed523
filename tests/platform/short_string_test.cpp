#include "platform/short_string.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ShortString, KeepsItsFirstCharacters) {
  String2 two("ABC");
  EXPECT_EQ(two, "AB");
  String20 s("0123456789");
  s += "0123456789XYZ";
  EXPECT_EQ(s.size(), 20u);
  EXPECT_FALSE(s.push_back('!'));
  String10 from_longer = s;
  EXPECT_EQ(from_longer, "0123456789");
}

TEST(ShortString, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase(String20("abz\x84{")), "ABZ\x84{");
}

TEST(ShortString, InsertAndEraseStayInBounds) {
  String10 s("abc");
  s.insert(1, "XYZ");
  EXPECT_EQ(s, "aXYZbc");
  s.insert(99, "12345");
  EXPECT_EQ(s, "aXYZbc1234");
  s.erase(8, 50);
  EXPECT_EQ(s, "aXYZbc12");
  s.erase(20);
  EXPECT_EQ(s, "aXYZbc12");
}

TEST(ShortString, EraseClosesTheGap) {
  struct Case {
    const char* before;
    std::size_t pos, count;
    const char* after;
  };
  for (const Case& c : {Case{"abc", 0, 1, "bc"}, Case{"abcd", 1, 2, "ad"}, Case{"abc", 1, 0, "abc"},
                        Case{"0123456789", 0, 3, "3456789"}, Case{"0123456789", 9, 1, "012345678"},
                        Case{"0123456789", 4, 255, "0123"}, Case{"", 0, 1, ""}}) {
    String10 s(c.before);
    s.erase(c.pos, c.count);
    EXPECT_EQ(s, c.after) << c.before << " erase(" << c.pos << ", " << c.count << ")";
  }
}

TEST(ShortString, AssignsFromLiterals) {
  String10 s;
  s = "abcdefghijklmno";
  EXPECT_EQ(s, "abcdefghij");
}

TEST(ShortString, InsertIntoAFullTextDropsTheTail) {
  String10 s("0123456789");
  s.insert(3, "ab");
  EXPECT_EQ(s, "012ab34567");
  s.insert(0, std::string(12, 'x'));
  EXPECT_EQ(s, "xxxxxxxxxx");
}
