#include <gtest/gtest.h>

#include <string>

#include "terminal/key_sequences.h"

namespace {

using terminal::KeySequences;

KeySequences Some() {
  KeySequences k;
  k.Define("\033OA", 1);
  k.Define("\033[2~", 2);
  k.Define("\033[20~", 3);
  k.Define("\177", 4);
  k.Define("\033[1;5D", 5);
  return k;
}

TEST(KeySequences, LookTellsTheLongestSequenceAndWhetherMoreCanFollow) {
  const KeySequences k = Some();
  struct Case {
    const char* name;
    std::string input;
    std::uint32_t code;
    std::size_t length;
    bool more;
  };
  const Case cases[] = {
      {"whole", "\033OA", 1, 3, false},
      {"whole_then_more_input", "\033OAx\033OA", 1, 3, false},
      {"single_byte", "\177abc", 4, 1, false},
      {"lone_esc_may_begin_one", "\033", 0, 0, true},
      {"begun", "\033[1;5", 0, 0, true},
      {"shorter_whole_and_a_longer_begun", "\033[2", 0, 0, true},
      {"both_whole_longest_counts", "\033[20~", 3, 5, false},
      {"begins_none", "\033[9~", 0, 0, false},
      {"plain_character", "a\033OA", 0, 0, false},
      {"empty", "", 0, 0, false},
  };
  for (const Case& c : cases) {
    const KeySequences::Match m = k.Look(c.input);
    EXPECT_EQ(m.code, c.code) << c.name;
    EXPECT_EQ(m.length, c.length) << c.name;
    EXPECT_EQ(m.more, c.more) << c.name;
  }
  EXPECT_TRUE(k.Begins('\033'));
  EXPECT_TRUE(k.Begins(0x7F));
  EXPECT_FALSE(k.Begins('a'));
}

TEST(KeySequences, DefinedTellsBoundUnboundAndTheStartOfAnother) {
  KeySequences k = Some();
  EXPECT_EQ(k.Defined("\033[2~"), 2);
  EXPECT_EQ(k.Defined("\033[3~"), 0);
  EXPECT_EQ(k.Defined("\033[1;5"), -1);  // the start of \033[1;5D
  EXPECT_EQ(k.Defined(""), 0);
  k.Define("\033[2~", 9);  // a new binding replaces the old one
  EXPECT_EQ(k.Defined("\033[2~"), 9);
  EXPECT_EQ(k.Look("\033[2~").code, 9u);
  k.Define("", 7);  // nothing to bind
  EXPECT_EQ(k.Look("").code, 0u);
}

}  // namespace
