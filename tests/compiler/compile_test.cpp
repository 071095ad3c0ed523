#include <gtest/gtest.h>

#include <numeric>

#include "compiler/compiler.h"
#include "platform/keys.h"
#include "shell/settings.h"
#include "support.h"
#include "tests/platform/file_fixtures.h"

using namespace compiler;
using compiler_test::Crlf;
using compiler_test::Compilation;
using compiler_test::Row;
using compiler_test::Rows;
using namespace std::literals;

namespace {

int TotalDelay(const std::vector<std::string>& events) {
  int total = 0;
  for (const auto& e : events)
    if (e[0] == 'D') total += std::stoi(e.substr(1));
  return total;
}

}  // namespace

TEST(CompileRun, CallsTheHostInTheOrderOfTheRun) {
  Compilation r("nop\r\nled 5", compiler_test::TestTable(), /*quiet=*/false);
  r.state.NeedsCompile = true;
  r.Go();
  const std::vector<std::string> expected = {
      "S:Stop/continue <Space> ",
      "O:" + r.state.SourceName.str(),
      "C",
      "W:nop",
      "G40",
      "W:  0009   00",
      "D50",
      "P",
      "E",
      "W:led 5",
      "G40",
      "W:  000A   2305",
      "D50",
      "P",
      "E",
      "D1000",
      "P",
      "C",
      "E",
      "W:        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
      "E",
      "E",
      "W:  0000  00 00 00 00 00 00 00 00 00 00 23 05 ",
      "D2000",
      "P",
      "X",
      "S:",
  };
  EXPECT_EQ(r.host.events, expected);
  EXPECT_EQ(r.c.ErrorCode, 0);
  EXPECT_FALSE(r.state.NeedsCompile);
  EXPECT_EQ(r.c.code.HighestAddress, 11);
}

TEST(CompileRun, QuietSkipsTheDelaysAndTheDumpButNotTheKeyCheck) {
  Compilation r("nop\r\n", compiler_test::TestTable(), /*quiet=*/true);
  r.Go();
  const std::vector<std::string> expected = {
      "S:Stop/continue <Space> ", "O:" + r.state.SourceName.str(),
      "C", "W:nop", "G40", "W:  0009   00", "P", "E", "G40", "W:  000A   ", "P", "E",
      "P", "C", "X", "S:",
  };
  EXPECT_EQ(r.host.events, expected);
}

TEST(CompileRun, AnErrorStopsAfterItsLineAndOpensTheEditor) {
  std::string source;
  for (int i = 1; i <= 10; ++i) source += i == 3 ? "foo\r\n" : "nop\r\n";
  Compilation r(source, compiler_test::TestTable(), /*quiet=*/false);
  r.state.NeedsCompile = true;
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 1);
  EXPECT_EQ(r.c.LineNumber, 3u);
  EXPECT_EQ(r.c.ErrorText, "Fehler 1 in Zeile 3 :Befehl unbekannt ");
  EXPECT_TRUE(r.state.NeedsCompile);
  const std::vector<std::string> tail(r.host.events.end() - 9, r.host.events.end());
  const std::vector<std::string> expected = {
      "E", "W:Fehler 1 in Zeile 3 :Befehl unbekannt ", "D1000", "P", "C", "X", "S:",
      "A:Fehler 1 in Zeile 3 :Befehl unbekannt @3"};
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expected);
  EXPECT_EQ(Rows(r.host.Listing()),
            (std::vector<std::string>{Row("nop", "  0009   00"), Row("nop", "  000A   00"),
                                      Row("foo", "  000B   "),
                                      "Fehler 1 in Zeile 3 :Befehl unbekannt "}));
  EXPECT_EQ(r.c.code.CodeCounter, 11);
  EXPECT_EQ(r.c.code.HighestAddress, 10);
}

TEST(CompileRun, ListingRows) {
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> rows;
  } cases[] = {
      {"address from column 40", "led 5", {Row("led 5", "  0009   2305")}},
      {"a final CR LF adds a row with only an address", "led 5\r\n",
       {Row("led 5", "  0009   2305"), Row("", "  000B   ")}},
      {"line feeds alone, read plainly: one line", "nop x\nled 5\nnop",
       {Row("nop xled 5nop", "  0009   00")}},
      {"a long line is overwritten from column 40",
       ";" + std::string(44, 'x') + "\r", {";" + std::string(38, 'x') + "  0009   "}},
      {"a longer one shows its end behind the code", ";" + std::string(59, 'x') + "\r",
       {";" + std::string(38, 'x') + "  0009   " + std::string(12, 'x')}},
      {"codes above 20 are echoed, below not", "nop\x15\x14\x09\x01 ;\x1b\r",
       {Row("nop\x15 ;\x1b", "  0009   00")}},
      {"empty lines and comments", "\r;x\r",
       {Row("", "  0009   "), Row(";x", "  0009   ")}},
  };
  file_test::PlainReading plain;  // bytes as they stand: LF is no line end
  for (const auto& c : cases) {
    Compilation r(c.source);
    r.Go();
    EXPECT_EQ(Rows(r.host.Listing()), c.rows) << c.what;
  }
}

TEST(CompileRun, ScannerSplitsCommandAndArgument) {
  const struct {
    std::string source;
    std::string code;
    int error;
  } cases[] = {
      {"led 5 ;switch on", "23 05", 0},
      {";whole line", "", 0},
      {"led ;no value", "23 00", 8},
      {"led\t5", "", 1},  // one word LED5
      {"   LeD   5   more words  ", "23 05", 0},
      {"led 0fh", "23 0F", 0},
      {"led 1\x01" "5", "23 0F", 0},
      {"l\0ed 5"s, "23 05", 0},
      {std::string(85, 'A'), "", 1},
      {"led " + std::string(100, '1'), "23 00", 7},
  };
  for (const auto& c : cases) {
    Compilation r(c.source);
    r.Go();
    const std::string all = r.Bytes();
    EXPECT_EQ(all.substr(std::min<std::size_t>(all.size(), 27)), c.code) << c.source;
    EXPECT_EQ(r.c.ErrorCode, c.error) << c.source;
  }
}

TEST(CompileRun, EmptySource) {
  Compilation r("", compiler_test::TestTable(), /*quiet=*/false);
  r.Go();
  EXPECT_EQ(r.c.code.CodeCounter, 9);
  EXPECT_EQ(r.c.LineNumber, 1u);
  EXPECT_EQ(r.Bytes(), "00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Rows(r.host.Listing()),
            (std::vector<std::string>{
                "", "        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "",
                "  0000  00 00 00 00 00 00 00 00 00 "}));
}

TEST(CompileRun, HexDumpRowsOf16) {
  Compilation r("hex " + std::string(62, '1'), compiler_test::TestTable(), /*quiet=*/false);
  r.settings.StartPage = 3;
  r.Go();
  ASSERT_EQ(r.c.code.CodeCounter, 40);
  const auto rows = Rows(r.host.Listing());
  ASSERT_EQ(rows.size(), 1u + 6u);
  std::string row1 = "  0300  ", row2 = "  0310  ", row3 = "  0320  ";
  for (int p = 0; p < 16; ++p) row1 += p < 9 ? "00 " : "11 ";
  for (int p = 0; p < 16; ++p) row2 += "11 ";
  for (int p = 0; p < 8; ++p) row3 += "11 ";
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], row1);
  EXPECT_EQ(rows[5], row2);
  EXPECT_EQ(rows[6], row3);
}

TEST(CompileRun, DelaysUnlessQuiet) {
  std::string source;
  for (int i = 0; i < 100; ++i) source += "nop\r";
  Compilation loud(source, compiler_test::TestTable(), false);
  loud.Go();
  EXPECT_EQ(TotalDelay(loud.host.events), 100 * 50 + 1000 + 2000);
  Compilation quiet(source, compiler_test::TestTable(), true);
  quiet.Go();
  EXPECT_EQ(TotalDelay(quiet.host.events), 0);
}

TEST(CompileRun, AnErrorOfTheRebuildShowsNoMessageAndKeepsTheOldText) {
  Compilation r("bad\r", compiler_test::TestTable(), false);
  r.c.ErrorText = "from before";
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 7);
  EXPECT_EQ(r.c.ErrorText, "from before");
  EXPECT_EQ(r.host.events.back(), "A:from before@2");
  for (const auto& e : r.host.events) {
    EXPECT_EQ(e.find("Fehler"), std::string::npos);
    EXPECT_NE(e, "D2000");  // no hex dump
  }
}

TEST(CompileRun, ASourceThatCannotBeOpenedResetsNothing) {
  Compilation r("");
  r.state.SourceName = r.dir.File("MISSING.ROV");
  r.c.ErrorCode = 4;
  r.c.LineNumber = 5;
  r.c.code.CodeCounter = 77;
  const CompileResult result = r.Go();
  EXPECT_FALSE(result.source_opened);
  EXPECT_EQ(r.c.ErrorCode, 4);
  EXPECT_EQ(r.c.LineNumber, 5u);
  EXPECT_EQ(r.c.code.CodeCounter, 77);
  EXPECT_EQ(r.host.events.back(), "A:Fehler 4 in Zeile 5 :zu viele Schleifen @5");
}

TEST(CompileRun, ACleanStartAfterAFailedOpen) {
  Compilation r("");
  r.state.SourceName = r.dir.File("MISSING.ROV");
  const CompileResult result = r.Go();
  EXPECT_FALSE(result.source_opened);
  EXPECT_EQ(r.c.ErrorCode, 0);  // nothing compiled, nothing wrong either
  EXPECT_EQ(r.c.code.CodeCounter, 2);
  EXPECT_EQ(r.c.code.HighestAddress, 1);
}

TEST(CompileRun, ProceduresLastUntilTheNextCompile) {
  Compilation r("proc a\rret\ra\r");
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 0);
  const int base = r.c.table.BaseCount;
  EXPECT_EQ(r.c.table.EntryCount, base + 1);
  r.dir.Write("T.ROV", "a\r");
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 1);
  EXPECT_EQ(r.c.table.EntryCount, base);
}

TEST(CompileRun, LoopAndProcedureStateIsResetButTheSlotsAreNot) {
  Compilation r("proc a\rloop\r");
  r.Go();
  EXPECT_TRUE(r.c.ProcedureOpen);
  EXPECT_EQ(r.c.LoopDepth, 1);
  r.dir.Write("T.ROV", "proc b\rjump\r");
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.c.LoopStart[1], 9);
  EXPECT_EQ(r.c.ExitMark[0], 10);
  r.dir.Write("T.ROV", "nop\rnop\rnop\rend\r");
  r.Go();  // the mark of the last compile is patched
  EXPECT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.Bytes().substr(27), "04 0C 00");
}

TEST(CompileRun, TheSourceFile) {
  shell::Settings settings;
  shell::ShellState state;
  state.SourceName = "DEMO.ROV";
  EXPECT_EQ(CompileSourceName(settings, state), "WORK.ROV");
  settings.DefaultExtension = "TXT";
  EXPECT_EQ(CompileSourceName(settings, state), "WORK.TXT");
  state.SourceIsLoaded = true;
  EXPECT_EQ(CompileSourceName(settings, state), "DEMO.ROV");
}

TEST(PauseIfKeyCases, AnyKeyPausesUntilTheNext) {
  const struct {
    const char* what;
    std::vector<int> keys;  // -1 starts an extended key
    std::size_t left;
  } cases[] = {
      {"no key: no pause", {}, 0},
      {"a key waits for the next", {'a', 'b', 'c'}, 1},
      {"an extended key does not pause", {-1, 72, 'x'}, 1},
      {"an extended key continues whole", {' ', -1, 80, 'x'}, 1},
  };
  for (const auto& c : cases) {
    platform::ScriptedKeys keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == -1)
        keys.Extended(static_cast<std::uint8_t>(c.keys[++i]));
      else
        keys.Key(static_cast<std::uint8_t>(c.keys[i]));
    }
    PauseIfKey(keys);
    EXPECT_EQ(keys.pending(), c.left) << c.what;
    EXPECT_FALSE(keys.exhausted()) << c.what;
  }
}

TEST(CompileRun, AStartAddressOutsideTheImageStaysInside) {
  for (const int start : {3000, 2047, -5}) {
    Compilation r("nop\rhex 1234\rstart\rend\r");
    r.settings.StartAddress = static_cast<std::int16_t>(start);
    r.Go();
    EXPECT_NE(r.c.ErrorCode, 0) << start;
  }
}
