// Whole programs compiled from source, their bytes worked out by hand.
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "support.h"

using namespace compiler;
using compiler_test::Compilation;
using compiler_test::Row;
using compiler_test::Rows;

namespace {

const std::string kNine = "00 00 00 00 00 00 00 00 00";  // positions 0-8

// "hex" with 40 bytes counting up from `first`.
std::string Hex40(int first) {
  std::string s = "hex ";
  for (int i = 0; i < 40; ++i) s += std::string(ByteToHex(first + i).view());
  return s;
}

std::string Hex(int count) {
  std::string s = "hex ";
  for (int i = 0; i < count; ++i) s += "11";
  return s;
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace

TEST(Programs, ProceduresCallsAndReturnPositions) {
  Compilation r(Lines({
      "proc blink   ; at 0009",
      "out 1",
      "ret",
      "blink 3      ; with parameter",
      "blink        ; without",
      "call blink",
      "call pair    ; a plain table entry inline",
      "retn blink   ; the position after the call below",
      "call blink",
  }));
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.Bytes(), kNine + " 5A 01 60 23 03 14 09 14 09 14 09 01 02 2D 1A 14 09");
  EXPECT_EQ(r.c.code.CodeCounter, 26);
}

TEST(Programs, ProcedureInPageOneCalledFromPageZero) {
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(Hex(40));  // to 0x00F9
  lines.push_back("proc far");                          // padded: at 0x0100
  lines.push_back("ret");
  lines.push_back("far 5");
  std::string source;
  for (const auto& l : lines) source += l + "\r\n";
  Compilation r(source);
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.Bytes().substr(0x100 * 3), "60 23 05 34 00");
}

TEST(Programs, NestedLoopsWithForwardExits) {
  Compilation r(Lines({
      "loop",
      "  nop",
      "  loop",
      "    exitz",
      "    again",
      "  end",
      "  exitz",
      "  again",
      "end",
      "nop",
  }));
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.Bytes(), kNine + " 00 7B 04 0F 04 0A 7B 04 14 04 09 00");
  EXPECT_EQ(r.c.LoopDepth, 0);
  const auto rows = Rows(r.host.Listing());
  EXPECT_EQ(rows[5], Row("  end", "  000F     00:0F"));
  EXPECT_EQ(rows[8], Row("end", "  0014     00:14"));
}

TEST(Programs, JumpBackAcrossAPageBoundary) {
  Compilation r(Lines({Hex40(0), Hex40(40), Hex40(80), "loop", Hex40(0), Hex40(0), Hex40(0), "again"}));
  r.options.StartPage = 2;
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  ASSERT_EQ(r.c.code.CodeCounter, 0x102);
  const auto& b = r.c.code.CodeBytes;
  EXPECT_EQ(b[9], 0x00);
  EXPECT_EQ(b[9 + 119], 119);
  for (int p = 0xF9; p < 0x100; ++p) EXPECT_EQ(b[p], 0) << p;
  EXPECT_EQ(b[0x100], 0x44);  // page 2 + 0: the page of the loop start
  EXPECT_EQ(b[0x101], 0x81);
  const auto rows = Rows(r.host.Listing());
  EXPECT_EQ(rows[3], Row("loop", "  0281   "));
  EXPECT_EQ(rows[7], Row("again", "  02F9   000000000000004481"));
}

TEST(Programs, TheThreeVectors) {
  Compilation r(Lines({"nop", "start", "nop", "irq", "nop", "tick", "nop"}));
  r.options.StartPage = 3;
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.Bytes(), "64 0A 00 64 0B 00 00 64 0C 00 00 00 00");
}

TEST(Programs, PagePaddingAtF0) {
  Compilation r(Lines({Hex(40), Hex(40), Hex(40), Hex(40), Hex(40), Hex(30), "pair", "; comment",
               "nop"}));
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  ASSERT_EQ(r.c.code.CodeCounter, 0x101);
  const auto& b = r.c.code.CodeBytes;
  EXPECT_EQ(b[0xEE], 0x11);
  EXPECT_EQ(b[0xEF], 0x01);
  EXPECT_EQ(b[0xF0], 0x02);
  for (int p = 0xF1; p <= 0x100; ++p) EXPECT_EQ(b[p], 0) << p;
  const auto rows = Rows(r.host.Listing());
  EXPECT_EQ(rows[6], Row("pair", "  00EF   0102"));
  EXPECT_EQ(rows[7], Row("; comment", "  00F1   " + std::string(30, '0')));
  EXPECT_EQ(rows[8], Row("nop", "  0100   00"));
}

namespace {
std::vector<std::string> UpTo512() {
  return {Hex(40), Hex(40), Hex(40), Hex(40), Hex(40), Hex(30), "pair", "nop",
          Hex(40), Hex(40), Hex(40), Hex(40), Hex(40), Hex(38), "pair"};
}
}  // namespace

TEST(Programs, TheSizeLimit) {
  std::string source;
  for (const auto& l : UpTo512()) source += l + "\r\n";
  {
    Compilation r(source);  // the final line feed is an empty line that pads to 0x200
    r.Go();
    EXPECT_EQ(r.c.ErrorCode, 0);
    EXPECT_EQ(r.c.code.CodeCounter, 512);
    EXPECT_EQ(r.c.code.CodeBytes[0x1F0], 0x02);
    EXPECT_EQ(r.c.code.CodeBytes[0x1FF], 0x00);
    EXPECT_EQ(r.c.code.HighestAddress, 511);
  }
  {
    Compilation r(source + "\rnop\r\n");
    r.Go();
    EXPECT_EQ(r.c.ErrorCode, 6);
    EXPECT_EQ(r.c.LineNumber, 17u);
    EXPECT_EQ(r.c.code.CodeCounter, 513);
    EXPECT_EQ(Rows(r.host.Listing()).back(), "Fehler 6 in Zeile 17 :Programm zu lang ");
  }
}

TEST(Programs, ThousandsOfProceduresFillTheTable) {
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "def p" + std::to_string(i) + "\r";
  Compilation r(source);
  r.Go();
  const int room = MacroTable::kCapacity - r.c.table.BaseCount;
  EXPECT_EQ(r.c.ErrorCode, 6);
  EXPECT_EQ(r.c.LineNumber, static_cast<std::uint32_t>(room + 1));
  EXPECT_EQ(r.c.table.EntryCount, MacroTable::kCapacity);
}
