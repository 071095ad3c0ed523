#include "compiler/code_image.h"

#include <gtest/gtest.h>

#include "support.h"

using namespace compiler;
using compiler_test::TempDir;

TEST(HexConversion, CheckedByteToHex) {
  const struct {
    int value;
    const char* text;
    int error;
  } cases[] = {
      {0, "00", 0},     {9, "09", 0},    {10, "0A", 0},   {255, "FF", 0}, {256, "G0", 7},
      {-1, "0/", 7},    {300, "IC", 7},  {258, "G2", 7},  {-16, "/0", 7},
  };
  for (const auto& c : cases) {
    std::int16_t error = 0;
    EXPECT_EQ(CheckedByteToHex(c.value, error), c.text) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
  }
}

TEST(HexConversion, CheckedByteToHexLeavesAnEarlierErrorAloneWhenInRange) {
  std::int16_t error = 3;
  EXPECT_EQ(CheckedByteToHex(0xAB, error), "AB");
  EXPECT_EQ(error, 3);
}

TEST(HexConversion, ByteToHexTakesTheLowByte) {
  EXPECT_EQ(ByteToHex(256), "00");
  EXPECT_EQ(ByteToHex(0x1AB), "AB");
  EXPECT_EQ(ByteToHex(-1), "FF");
}

TEST(HexConversion, HexToByte) {
  const struct {
    const char* text;
    int value;
    int error;
  } cases[] = {
      {"0F", 15, 0},  {"FF", 255, 0}, {"A0", 160, 0}, {"1a", 58, 7},
      {"0G", 16, 7},  {"G0", 256, 7}, {"5", 80, 7},   {"", 0, 7},
      {"123", 0x12, 0},  // only the first two characters count
  };
  for (const auto& c : cases) {
    std::int16_t error = 0;
    EXPECT_EQ(HexToByte(c.text, error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(HexConversion, LooseHexToByteUpperCasesAndNeverFails) {
  EXPECT_EQ(LooseHexToByte("1a"), 26);
  EXPECT_EQ(LooseHexToByte("ff"), 255);
  EXPECT_EQ(LooseHexToByte("5"), 80);
  EXPECT_EQ(LooseHexToByte(""), 0);
}

TEST(RebuildCodeBytes, ConvertsOnlyTheProgramAndClearsTheRest) {
  CodeImage image;
  image.CodeBytes.fill(0x55);  // what the hex editor may have left
  for (int p = 9; p <= 20; ++p) image.CodeText[p] = ByteToHex(p);
  image.CodeCounter = 21;
  std::int16_t error = 0;
  RebuildCodeBytes(image, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(image.HighestAddress, 20);
  for (int p = 0; p < kCodePositions; ++p)
    EXPECT_EQ(image.CodeBytes[p], p >= 9 && p <= 20 ? p : 0) << p;
}

TEST(RebuildCodeBytes, AnInvalidPairSetsError7) {
  CodeImage image;
  image.CodeText[3] = std::string_view("0G");
  image.CodeCounter = 4;
  std::int16_t error = 0;
  RebuildCodeBytes(image, error);
  EXPECT_EQ(error, 7);
  EXPECT_EQ(image.CodeBytes[3], 0x10);
}

TEST(RebuildCodeBytes, StaysInsideTheImageForAnyCounter) {
  CodeImage image;
  std::int16_t error = 0;
  image.CodeCounter = 3000;
  RebuildCodeBytes(image, error);
  EXPECT_EQ(image.HighestAddress, 2999);
  image.CodeCounter = -5;
  RebuildCodeBytes(image, error);
  EXPECT_EQ(image.HighestAddress, -6);
  EXPECT_EQ(error, 0);
}

TEST(ProgramBytes, EachRuleNamesItsBytes) {
  constexpr int kNone = -1;  // no program at all
  const struct {
    ProgramRule rule;
    int value;  // CodeCounter for kCompiled, HighestAddress for the others
    int bytes;
  } cases[] = {
      {ProgramRule::kCompiled, 0x45, 0x45},   {ProgramRule::kCompiled, 1, 1},
      {ProgramRule::kCompiled, 0, 0},         {ProgramRule::kCompiled, -3, 0},
      {ProgramRule::kCompiled, 2048, 2048},   {ProgramRule::kCompiled, 3000, 2048},
      {ProgramRule::kWholePages, 0x44, 256},  {ProgramRule::kWholePages, 0, 256},
      {ProgramRule::kWholePages, 255, 256},   {ProgramRule::kWholePages, 299, 512},
      {ProgramRule::kWholePages, -1, 0},      {ProgramRule::kWholePages, 2047, 2048},
      {ProgramRule::kWholePages, 3000, 2048}, {ProgramRule::kWholePages, -32768, 0},
      {ProgramRule::kTransfer, 0, kNone},     {ProgramRule::kTransfer, 1, kNone},
      {ProgramRule::kTransfer, 2, kNone},     {ProgramRule::kTransfer, 3, 4},
      {ProgramRule::kTransfer, 9, 10},        {ProgramRule::kTransfer, -1, 0},
      {ProgramRule::kTransfer, -32768, 0},    {ProgramRule::kTransfer, 511, 512},
      {ProgramRule::kTransfer, 2047, 2048},   {ProgramRule::kTransfer, 3000, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(c.rule) << ", " << c.value);
    CodeImage image;
    // The other number says nothing about the rule's bytes.
    image.CodeCounter = c.rule == ProgramRule::kCompiled ? static_cast<std::int16_t>(c.value) : 7;
    image.HighestAddress =
        c.rule == ProgramRule::kCompiled ? 1000 : static_cast<std::int16_t>(c.value);
    const auto program = ProgramBytes(image, c.rule);
    if (c.bytes == kNone) {
      EXPECT_FALSE(program.has_value());
      continue;
    }
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->data(), image.CodeBytes.data());
    EXPECT_EQ(program->size(), static_cast<std::size_t>(c.bytes));
  }
}

TEST(WriteCodeFile, WritesPositionsBelowTheCounter) {
  TempDir dir;
  CodeImage image;
  for (int p = 0; p < kCodePositions; ++p) image.CodeBytes[p] = static_cast<std::uint8_t>(p);
  image.CodeCounter = 5;
  ASSERT_TRUE(WriteCodeFile(image, dir.File("A.BIN")));
  EXPECT_EQ(dir.Read("A.BIN"), std::string("\0\1\2\3\4", 5));
  image.CodeCounter = 0;
  ASSERT_TRUE(WriteCodeFile(image, dir.File("A.BIN")));
  EXPECT_EQ(dir.Read("A.BIN"), "");
  image.CodeCounter = -3;
  ASSERT_TRUE(WriteCodeFile(image, dir.File("A.BIN")));
  EXPECT_EQ(dir.Read("A.BIN"), "");
  int error = 0;
  EXPECT_FALSE(WriteCodeFile(image, dir.File("no/such/dir/A.BIN"), &error));
  EXPECT_NE(error, 0);
}

TEST(CodeFileNameFor, KeepsTheNameUpToItsFirstDot) {
  const struct {
    const char* source;
    const char* code;
  } cases[] = {
      {"DEMO.ROV", "DEMO.BIN"},
      {"A.B.ROV", "A.BIN"},
      {"DEMO", "DEMO.BIN"},
      {".ROV", ".ROV.BIN"},  // the dot is looked for from the second character
      {"X.", "X.BIN"},
      {"", ".BIN"},
      // Directories before the file name do not count.
      {"..\\SRC\\DEMO.ROV", "..\\SRC\\DEMO.BIN"},
      {"../src/demo.rov", "../src/demo.BIN"},
      {"my.dir/PROG", "my.dir/PROG.BIN"},
      {"C:TEST.ROV", "C:TEST.BIN"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeFileNameFor(c.source), c.code) << c.source;
}
