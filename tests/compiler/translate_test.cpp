#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "support.h"

using namespace compiler;

namespace {

class Translate : public ::testing::Test {
 protected:
  Translate() {
    compiler_test::LoadTable(c.table, compiler_test::TestTable());
    c.code.CodeCounter = 9;
  }
  // Translates one line and returns what it listed.
  std::string Line(std::string_view command, std::string_view argument = "") {
    c.CommandField = command;
    c.ArgumentField = argument;
    compiler_test::CollectingOut out;
    TranslateLine(c, out);
    return out.text;
  }
  std::string Text(int from, int to) const {
    std::string s;
    for (int p = from; p <= to; ++p) s += std::string(c.code.CodeText[p].view()) + " ";
    s.pop_back();
    return s;
  }
  Compiler c;
};

}  // namespace

TEST(SpecialTokens, AreThoseAboveFF) {
  const struct {
    const char* token;
    bool special;
  } cases[] = {{"FF", false}, {"00", false}, {"F", false},   {"FG", true},  {"G0", true},
               {"G", true},   {"0G", false}, {"**", false},  {"XX", true},  {"\x80" "0", true},
               {"a0", true},  {"", false},   {"F\x01", false}};
  for (const auto& c : cases) EXPECT_EQ(IsSpecialToken(c.token), c.special) << c.token;
}

TEST(JumpAndCallBytes, OnePerPage) {
  const char* jumps[] = {"04", "24", "44", "64", "84", "A4", "C4", "E4"};
  const char* calls[] = {"14", "34", "54", "74", "94", "B4", "D4", "F4"};
  for (int g = 0; g < 8; ++g) {
    std::int16_t error = 0;
    EXPECT_EQ(JumpByte(g, error), jumps[g]);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CallByte(g), calls[g]);
  }
  std::int16_t error = 0;
  JumpByte(8, error);
  EXPECT_EQ(error, 7);
  error = 0;
  JumpByte(-1, error);
  EXPECT_EQ(error, 7);
  EXPECT_EQ(CallByte(8), "94");
  EXPECT_EQ(CallByte(-1), "94");
}

TEST(ParseValueCases, ByTheLastCharacter) {
  const struct {
    const char* text;
    int value;
    int error;
  } cases[] = {
      // decimal
      {"0", 0, 0}, {"7", 7, 0}, {"255", 255, 0}, {"256", 256, 7}, {"300", 300, 7},
      {"-1", -1, 7}, {"+5", 5, 0}, {"007", 7, 0}, {"$15", 21, 0}, {"99999", 0, 7},
      {"32768", 0, 7}, {"-32768", -32768, 7}, {"12A3", 0, 7}, {"-", 0, 7},
      {"$", 0, 7}, {"1-2", 0, 7},
      // hex
      {"5H", 5, 0}, {"0AH", 10, 0}, {"FFH", 255, 0}, {"AH", 10, 0}, {"0FFH", 15, 7},
      {"H", 0, 7}, {"GH", 16, 7}, {"1GH", 16 + 16, 7},
      // binary
      {"101B", 5, 0}, {"IOIB", 5, 0}, {"11111111B", 255, 0}, {"0000000011111111B", 255, 0},
      {"111111111B", 511, 7}, {"100000000B", 256, 7}, {"12B", 2, 7}, {"B", 0, 7},
      {"11111111111111111111111111111111111111111B", 0x7FFF, 7},
      // none of these forms
      {"ABC", 0, 7}, {"1O", 0, 7}, {"", 0, 0},
  };
  for (const auto& k : cases) {
    Compiler c;
    EXPECT_EQ(ParseValue(c, k.text), k.value) << k.text;
    EXPECT_EQ(c.ErrorCode, k.error) << k.text;
  }
}

TEST_F(Translate, PagePaddingBeforeEveryLine) {
  c.code.CodeCounter = 0x1F2;
  EXPECT_EQ(Line(""), std::string(28, '0'));  // 14 positions, also for an empty line
  EXPECT_EQ(c.code.CodeCounter, 0x200);
  EXPECT_EQ(c.ErrorCode, 0);  // 512 is not above the limit
  c.code.CodeCounter = 0xEF;
  EXPECT_EQ(Line("NOP"), "00");
  EXPECT_EQ(c.code.CodeCounter, 0xF0);
  EXPECT_EQ(Line(";comment"), std::string(32, '0'));
  EXPECT_EQ(c.code.CodeCounter, 0x100);
}

TEST_F(Translate, ValueTokens) {
  const struct {
    const char* command;
    const char* argument;
    const char* listed;
    int error;
  } cases[] = {
      {"LED", "7", "2307", 0},    {"LED", "300", "23IC", 7}, {"LED", "0FH", "230F", 0},
      {"LED", "101B", "2305", 0}, {"LED", "", "2300", 8},    {"LED", "XYZ", "2300", 7},
      {"REG", "5", "4A25", 0},    {"REG", "", "4A20", 0},    {"REG", "X", "4A20", 0},
      {"REG", "-5", "4A1B", 0},   {"REG", "300", "4AKC", 7},
  };
  for (const auto& k : cases) {
    c.ErrorCode = 0;
    EXPECT_EQ(Line(k.command, k.argument), k.listed) << k.command << " " << k.argument;
    EXPECT_EQ(c.ErrorCode, k.error) << k.command << " " << k.argument;
  }
}

TEST_F(Translate, SavedAddressAndJumpsNearby) {
  EXPECT_EQ(Line("BACK"), "0400");  // before any HH the saved address is 0
  c.code.CodeCounter = 0x45;
  EXPECT_EQ(Line("HERE"), "");
  EXPECT_EQ(c.code.CodeCounter, 0x45);
  c.code.CodeCounter = 0x60;
  EXPECT_EQ(Line("BACK"), "0445");
  c.code.CodeCounter = 0x20;
  EXPECT_EQ(Line("JPTEST"), "0424");  // J3 is taken at the second byte
  c.code.StartPage = 2;
  c.code.CodeCounter = 0x105;
  EXPECT_EQ(Line("JPTEST"), "6409");
  EXPECT_EQ(c.ErrorCode, 0);
}

TEST_F(Translate, J3PastThePageEndIsAnInvalidValue) {
  AppendEntry(c.table, "DATAJ3", "HXJ3");
  c.code.CodeCounter = 0xEF;
  EXPECT_EQ(Line("DATAJ3", std::string(28, '1')), std::string(28, '1') + "G0");
  EXPECT_EQ(c.ErrorCode, 7);
}

TEST_F(Translate, HexStrings) {
  const struct {
    const char* argument;
    const char* listed;
    int error;
  } cases[] = {
      {"1234", "1234", 0}, {"12,34", "1234", 0}, {",12,,34", "1234", 0}, {"123", "12", 0},
      {"12,", "12", 0},    {"12,,", "12", 0},    {",,,", "", 0},           {"", "", 0},
      {"12,3", "1230", 7}, {"1G", "20", 7},      {"FF00", "FF00", 0},
  };
  for (const auto& k : cases) {
    c.ErrorCode = 0;
    EXPECT_EQ(Line("HEX", k.argument), k.listed) << k.argument;
    EXPECT_EQ(c.ErrorCode, k.error) << k.argument;
  }
}

TEST_F(Translate, ProcedureDefinitionAndCalls) {
  c.code.CodeCounter = 0x40;
  EXPECT_EQ(Line("PROC", "BLINK"), "");
  const int k = FindProcedure(c.table, "BLINK");
  ASSERT_GT(k, 0);
  EXPECT_EQ(c.table.Entry(k).Template, "PA1440");
  EXPECT_TRUE(c.ProcedureOpen);
  EXPECT_EQ(Line("RET"), "60");
  EXPECT_FALSE(c.ProcedureOpen);
  EXPECT_EQ(Line("BLINK", "3"), "23031440");
  EXPECT_EQ(Line("BLINK"), "1440");       // no parameter
  EXPECT_EQ(Line("BLINK", "X"), "1440");  // not a value: no parameter either
  EXPECT_EQ(Line("BLINK", "0FH"), "230F1440");
  EXPECT_EQ(Line("CALL", "BLINK"), "1440");
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("BLINK", "ICE"), "23001440");  // looks like a value, is none
  EXPECT_EQ(c.ErrorCode, 7);
}

TEST_F(Translate, ProcedureErrors) {
  EXPECT_EQ(Line("PROC", "A"), "");
  EXPECT_EQ(c.ErrorCode, 0);
  Line("PROC", "B");
  EXPECT_EQ(c.ErrorCode, 11);  // no SO in between
  c.ErrorCode = 0;
  c.ProcedureOpen = false;
  Line("PROC", "LED");
  EXPECT_EQ(c.ErrorCode, 10);  // a table command
  c.ErrorCode = 0;
  c.ProcedureOpen = false;
  const int before = c.table.EntryCount;
  Line("PROC", "A");
  EXPECT_EQ(c.ErrorCode, 10);  // defined twice: appended all the same
  EXPECT_EQ(c.table.EntryCount, before + 1);
}

TEST_F(Translate, ProcedureOutsideTheEightPagesGetsCallByte94) {
  c.code.StartPage = 7;
  c.code.CodeCounter = 0x100;
  Line("PROC", "FAR");
  EXPECT_EQ(c.table.Entry(FindProcedure(c.table, "FAR")).Template, "PA9400");
}

TEST_F(Translate, CallsOfTableEntries) {
  EXPECT_EQ(Line("CALL", "PAIR"), "0102");
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("CALL", "X"), "02");  // the last entry of that name
  EXPECT_EQ(Line("X"), "01");          // the first
  EXPECT_EQ(Line("CALL", "SKIP"), "01");
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("CALL", "LED"), "23XX");  // a special token is placed unchanged
  EXPECT_EQ(c.ErrorCode, 2);
  c.ErrorCode = 0;
  const int counter = c.code.CodeCounter;
  EXPECT_EQ(Line("CALL", "NOSUCH"), "");
  EXPECT_EQ(c.ErrorCode, 3);
  EXPECT_EQ(c.code.CodeCounter, counter);
}

TEST_F(Translate, ReturnPositions) {
  c.code.CodeCounter = 0x30;
  Line("PROC", "P");
  Line("RET");  // 0x30
  c.code.CodeCounter = 0x50;
  EXPECT_EQ(Line("RETN", "P"), "2D54");  // the NN byte at 0x51, + 3
  EXPECT_EQ(Line("RETN", "PAIR"), "2D56");  // two tokens: 0x53 + 2 + 1
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("RETN", "LED"), "2D58");   // 23 XX counted, XX refused
  EXPECT_EQ(c.ErrorCode, 2);
  c.ErrorCode = 0;
  EXPECT_EQ(Line("RETN", "NOSUCH"), "2D00");
  EXPECT_EQ(c.ErrorCode, 3);
}

TEST_F(Translate, LoopLimits) {
  for (int i = 0; i < 8; ++i) Line("LOOP");
  EXPECT_EQ(c.ErrorCode, 0);
  Line("LOOP");
  EXPECT_EQ(c.ErrorCode, 4);
  EXPECT_EQ(c.LoopDepth, 9);
  // More openings than slots in one line stay inside the slots.
  MacroTable& t = c.table;
  AppendEntry(t, "MANY", "HSHSHSHSHSHSHSHSHSHS");
  Line("MANY");
  EXPECT_EQ(c.LoopDepth, 9);
  EXPECT_EQ(Line("AGAIN"), "0409");
  EXPECT_EQ(Line("EXITZ"), "7B0000");
  EXPECT_EQ(c.ExitMark[9], 13);
  EXPECT_EQ(Line("END"), "  00:0E");
  EXPECT_EQ(c.LoopDepth, 8);
}

TEST_F(Translate, JumpBackWithoutLoop) {
  EXPECT_EQ(Line("AGAIN"), "0400");
  EXPECT_EQ(c.ErrorCode, 5);
  c.ErrorCode = 0;
  c.code.CodeCounter = 0x20;
  Line("RET");
  EXPECT_EQ(c.ErrorCode, 0);
  Line("LOOP");
  Line("RET");
  EXPECT_EQ(c.ErrorCode, 9);
}

TEST_F(Translate, JumpBackUsesThePageOfTheLoopStart) {
  c.code.CodeCounter = 0x180;
  Line("LOOP");
  c.code.CodeCounter = 0x210;
  EXPECT_EQ(Line("AGAIN"), "2480");
  EXPECT_EQ(c.ErrorCode, 6);  // past 512
}

TEST_F(Translate, ForwardJumpIsPatched) {
  EXPECT_EQ(Line("JUMP"), "0000");  // 9, 10
  EXPECT_EQ(c.ExitMark[0], 10);
  Line("NOP");
  EXPECT_EQ(Line("END"), "  00:0C");
  EXPECT_EQ(Text(9, 11), "04 0C 00");
  EXPECT_EQ(c.LoopDepth, 0);
  EXPECT_EQ(c.ErrorCode, 0);
}

TEST_F(Translate, ForwardJumpTargetInTheNextPage) {
  c.code.CodeCounter = 0x80;
  Line("JUMP");
  c.code.CodeCounter = 0x123;
  Line("END");
  EXPECT_EQ(Text(0x80, 0x81), "24 23");
}

TEST_F(Translate, ForwardJumpEndWithoutAMarkPatchesNothing) {
  const std::string before = Text(0, 15);
  EXPECT_EQ(Line("END"), "");  // the slot still holds position 0
  EXPECT_EQ(c.ErrorCode, 7);
  EXPECT_EQ(Text(0, 15), before);
}

TEST_F(Translate, ForwardJumpEndWithAStaleMarkPatchesIt) {
  c.ExitMark[0] = 0x30;  // left by an earlier compile
  c.code.CodeCounter = 0x40;
  EXPECT_EQ(Line("END"), "  00:40");
  EXPECT_EQ(Text(0x2F, 0x30), "04 40");
  EXPECT_EQ(c.ErrorCode, 0);
}

TEST_F(Translate, Vectors) {
  c.code.CodeCounter = 0x30;
  EXPECT_EQ(Line("START"), "");
  EXPECT_EQ(c.code.CodeCounter, 0x30);
  c.code.CodeCounter = 0x31;
  Line("IRQ");
  c.code.CodeCounter = 0x132;
  Line("TICK");
  EXPECT_EQ(Text(0, 8), "04 30 00 04 31 00 00 24 32");
  EXPECT_EQ(c.ErrorCode, 0);
  c.code.StartPage = 7;
  c.code.CodeCounter = 0x140;
  Line("START");
  EXPECT_EQ(c.ErrorCode, 7);  // there is no page 8
}

TEST_F(Translate, TokensThatAreNoBytes) {
  EXPECT_EQ(Line("BAD"), "0G");  // placed; only the rebuild refuses it
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("ODD"), "123");
  EXPECT_EQ(Text(10, 11), "12 3");
  EXPECT_EQ(Line("SKIP"), "01");
  EXPECT_EQ(Line("UNKNOWN"), "ZZ");
  EXPECT_EQ(c.ErrorCode, 7);
}

TEST_F(Translate, CommandsThatDoNotTranslate) {
  const int counter = c.code.CodeCounter;
  EXPECT_EQ(Line(""), "");
  EXPECT_EQ(Line(";LED", "5"), "");
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Line("NOSUCH"), "");
  EXPECT_EQ(c.ErrorCode, 1);
  c.ErrorCode = 0;
  AppendEntry(c.table, "ABCDEFGHIJKLMNOPQRST", "01");
  EXPECT_EQ(Line("ABCDEFGHIJKLMNOPQRSTU"), "");  // names hold 20 characters
  EXPECT_EQ(c.ErrorCode, 1);
  EXPECT_EQ(c.code.CodeCounter, counter);
  EXPECT_TRUE(c.CommandField.empty());
  EXPECT_TRUE(c.ArgumentField.empty());
}

TEST_F(Translate, TheRestOfATemplateRunsAfterAnError) {
  AppendEntry(c.table, "TWO", "XX01");
  EXPECT_EQ(Line("TWO"), "0001");
  EXPECT_EQ(c.ErrorCode, 8);
}

TEST_F(Translate, SizeLimitAfterTheLine) {
  c.code.CodeCounter = 0x1EF;
  Line("HEX", std::string(34, '1'));
  EXPECT_EQ(c.code.CodeCounter, 512);
  EXPECT_EQ(c.ErrorCode, 0);
  c.code.CodeCounter = 0x1EF;
  Line("HEX", std::string(36, '1'));
  EXPECT_EQ(c.ErrorCode, 6);
}

TEST_F(Translate, CodeNeverGoesPastTheImage) {
  c.code.CodeCounter = kCodePositions - 1;
  EXPECT_EQ(Line("PAIR"), "00");  // padded to the end of the last page
  EXPECT_EQ(c.code.CodeCounter, kCodePositions);
  EXPECT_EQ(c.ErrorCode, 6);
  c.code.CodeCounter = 3000;  // padding from 0xBB8 stops at once
  EXPECT_EQ(Line(""), "");
  c.code.CodeCounter = 0x8FC;
  EXPECT_EQ(Line("NOP"), "");
  c.code.CodeCounter = -1;
  EXPECT_EQ(Line("NOP"), "");
  c.ExitMark[0] = 3000;
  Line("END");
  EXPECT_EQ(c.ErrorCode, 7);
}

// A line the compile does not hand to TranslateLine must be one that would
// have changed nothing; each reason to hand it over changes something.
TEST_F(Translate, NothingToTranslateOnlyWhereTheLineChangesNothing) {
  const struct {
    std::int16_t counter;
    const char* command;
    bool nothing;
  } cases[] = {
      {9, "", true},        {0xEF, "", true},     {0x1EF, "", true},
      {0xF0, "", false},    {0x1FF, "", false},   {512, "", true},
      {513, "", false},     {9, "NOP", false},    {9, "FOO", false},
  };
  for (const auto& k : cases) {
    c.code.CodeCounter = k.counter;
    c.ErrorCode = 0;
    c.CommandField = k.command;
    c.ArgumentField = "5";
    EXPECT_EQ(NothingToTranslate(c), k.nothing) << k.counter << " " << k.command;
    const std::string listed = Line(k.command, "5");
    const bool changed = !listed.empty() || c.code.CodeCounter != k.counter || c.ErrorCode != 0;
    EXPECT_EQ(changed, !k.nothing) << k.counter << " " << k.command;
  }
}
