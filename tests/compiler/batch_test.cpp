#include "compiler/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <sstream>

#include "support.h"

using namespace compiler;
using compiler_test::Crlf;
using compiler_test::TempDir;

namespace {

struct Batch {
  Batch() { table = dir.Write("ROVA.TAB", compiler_test::TestTable()); }
  int Go(std::vector<std::string> args, bool terminal = false) {
    out.str("");
    err.str("");
    return RunBatch(args, {out, err, terminal});
  }
  TempDir dir;
  std::string table;
  std::ostringstream out, err;
};

}  // namespace

TEST(Rovac, CompilesAndWritesTheCodeFile) {
  Batch b;
  const std::string src = b.dir.Write("PROG.ROV", Crlf({"led 5", "nop"}));
  EXPECT_EQ(b.Go({"--table", b.table, src}), 0);
  EXPECT_EQ(b.err.str(), "");
  std::string row1 = "led 5", row2 = "nop", row3;
  row1.resize(39, ' ');
  row2.resize(39, ' ');
  row3.resize(39, ' ');
  EXPECT_EQ(b.out.str(), row1 + "  0009   2305\n" + row2 + "  000B   00\n" + row3 + "  000C   \n");
  EXPECT_EQ(b.dir.Read("PROG.BIN"), std::string(9, '\0') + "\x23\x05" + std::string(1, '\0'));
}

TEST(Rovac, OptionsForOutputPageAndDump) {
  Batch b;
  const std::string src = b.dir.Write("P.ROV", "start\rnop");
  EXPECT_EQ(b.Go({"--page=5", "--dump", "-o", b.dir.File("X.OUT"), "--table=" + b.table, src}),
            0);
  EXPECT_EQ(b.dir.Read("X.OUT"), "\xA4\x09" + std::string(8, '\0'));
  EXPECT_FALSE(b.dir.Exists("P.BIN"));
  const std::string out = b.out.str();
  const std::string dump =
      "\n        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n\n"
      "  0500  A4 09 00 00 00 00 00 00 00 00 \n";
  ASSERT_GE(out.size(), dump.size());
  EXPECT_EQ(out.substr(out.size() - dump.size()), dump);
  EXPECT_NE(out.find("  0509   00"), std::string::npos);
  EXPECT_EQ(b.Go({"-o" + b.dir.File("Y.OUT"), "--table", b.table, "--", src}), 0);
  EXPECT_TRUE(b.dir.Exists("Y.OUT"));
}

TEST(Rovac, ACompileErrorIsTheExitStatus) {
  Batch b;
  const std::string src = b.dir.Write("E.ROV", Crlf({"nop", "loop", "ret", "nop"}));
  EXPECT_EQ(b.Go({"--table", b.table, src}), 9);
  EXPECT_EQ(b.err.str(), src + ":3: Fehler 9 in Zeile 3 :Schleife noch geöffnet \n");
  const std::string out = b.out.str();
  // An ASCII source has a UTF-8 listing.
  EXPECT_EQ(out.substr(out.size() - 46), "Fehler 9 in Zeile 3 :Schleife noch geöffnet \n");
  EXPECT_FALSE(b.dir.Exists("E.BIN"));
}

TEST(Rovac, AnErrorFoundWhenTheBytesAreBuiltNamesItsLine) {
  Batch b;
  const std::string src = b.dir.Write("B.ROV", Crlf({"nop", "nop", "bad", "nop"}));
  EXPECT_EQ(b.Go({"--table", b.table, src}), 7);
  EXPECT_EQ(b.err.str(), src + ":3: Fehler 7 in Zeile 3 :Unerlaubter Wert \n");
  EXPECT_EQ(b.out.str().find("Fehler"), std::string::npos);  // the compile shows no message
  EXPECT_FALSE(b.dir.Exists("B.BIN"));
}

TEST(Rovac, TheTerminalGetsGlyphs) {
  Batch b;
  const std::string src = b.dir.Write("G.ROV", "; M\x84rz \x1b\x7f");
  EXPECT_EQ(b.Go({"--table", b.table, src}, /*terminal=*/true), 0);
  EXPECT_EQ(b.out.str().substr(0, 14), "; März ←⌂");
  EXPECT_EQ(b.Go({"--table", b.table, src}, /*terminal=*/false), 0);
  EXPECT_EQ(b.out.str().substr(0, 9), "; M\x84rz \x1b\x7f");
  // Chosen: --cp437 gives the bytes to a terminal as well; --utf8 elsewhere
  // gives the characters of a text file, control bytes as they are.
  EXPECT_EQ(b.Go({"--cp437", "--table", b.table, src}, /*terminal=*/true), 0);
  EXPECT_EQ(b.out.str().substr(0, 9), "; M\x84rz \x1b\x7f");
  EXPECT_EQ(b.Go({"--utf8", "--table", b.table, src}, /*terminal=*/true), 0);
  EXPECT_EQ(b.out.str().substr(0, 14), "; März ←⌂");
  EXPECT_EQ(b.Go({"--utf8", "--table", b.table, src}, /*terminal=*/false), 0);
  EXPECT_EQ(b.out.str().substr(0, 10), "; März \x1b\x7f");
}

TEST(Rovac, UnreadableInputs) {
  Batch b;
  const std::string src = b.dir.Write("S.ROV", "nop");
  EXPECT_EQ(b.Go({"--table", b.dir.File("NONE.TAB"), src}), kExitNoInput);
  EXPECT_NE(b.err.str().find("kann nicht gelesen werden"), std::string::npos);
  EXPECT_EQ(b.out.str(), "");
  EXPECT_FALSE(b.dir.Exists("S.BIN"));
  EXPECT_EQ(b.Go({"--table", b.table, b.dir.File("NONE.ROV")}), kExitNoInput);
  EXPECT_EQ(b.err.str(), "rovac: Die Datei " + b.dir.File("NONE.ROV") +
                             " kann nicht geöffnet werden (nicht vorhanden). Nicht kompiliert.\n");
  EXPECT_FALSE(b.dir.Exists("NONE.BIN"));
  EXPECT_EQ(b.Go({"--table", b.table, b.dir.File("")}), kExitNoInput);  // a directory
  EXPECT_EQ(b.Go({"--table", b.table, "\xff\xfe.ROV"}), kExitNoInput);  // no CP437 name
}

TEST(Rovac, TheCodeFileCannotBeWritten) {
  Batch b;
  const std::string src = b.dir.Write("S.ROV", "nop");
  EXPECT_EQ(b.Go({"--table", b.table, "-o", b.dir.File("no/dir/S.BIN"), src}), kExitCantCreate);
  EXPECT_NE(b.err.str().find("kann nicht geschrieben werden"), std::string::npos);
}

// A write-protected code file stays as it is, even for root, who could open
// it all the same; so does a directory of that name.
TEST(Rovac, AProtectedCodeFileIsNotReplaced) {
  Batch b;
  const std::string src = b.dir.Write("S.ROV", "nop");
  const std::string bin = b.dir.Write("S.BIN", "old");
  ASSERT_EQ(::chmod(bin.c_str(), 0444), 0);
  EXPECT_EQ(b.Go({"--table", b.table, src}), kExitCantCreate);
  EXPECT_NE(b.err.str().find("kann nicht geschrieben werden"), std::string::npos);
  EXPECT_EQ(test_support::ReadFile(bin), "old");
  ASSERT_EQ(::mkdir(b.dir.File("D.BIN").c_str(), 0755), 0);
  EXPECT_EQ(b.Go({"--table", b.table, "-o", b.dir.File("D.BIN"), src}), kExitCantCreate);
}

TEST(Rovac, Usage) {
  Batch b;
  const std::string src = b.dir.Write("S.ROV", "nop");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {src, src},
      {"--page", "8", src},
      {"--page", "x", src},
      {"--page", "12", src},
      {"--page=", src},
      {"--pages", "1", src},
      {"--table"},
      {"-o"},
      {"--frobnicate", src},
      {"--table", b.table},
      {"--page"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(b.Go(args), kExitUsage) << ::testing::PrintToString(args);
    EXPECT_NE(b.err.str().find("Aufruf: rovac"), std::string::npos);
  }
  EXPECT_EQ(b.Go({"--help"}), 0);
  EXPECT_NE(b.out.str().find("--table DATEI"), std::string::npos);
  EXPECT_EQ(b.Go({"--version"}), 0);
  EXPECT_EQ(b.out.str(), "rovac 1.1\n");
  EXPECT_FALSE(b.dir.Exists("S.BIN"));
}

TEST(Rovac, ATableOfMoreThan500LinesIsCutWithAWarning) {
  Batch b;
  std::string table;
  for (int i = 1; i <= 700; ++i) table += "C" + std::to_string(i) + " 01\r\n";
  b.dir.Write("BIG.TAB", table);
  const std::string src = b.dir.Write("S.ROV", "c500\rc501\r");
  EXPECT_EQ(b.Go({"--table", b.dir.File("BIG.TAB"), src}), 1);
  EXPECT_NE(b.err.str().find("mehr als 500 Einträge"), std::string::npos);
  EXPECT_NE(b.err.str().find(":2: Fehler 1"), std::string::npos);
}

TEST(Rovac, AVeryLongLine) {
  Batch b;
  const std::string src = b.dir.Write("L.ROV", "led 7 " + std::string(100000, 'y') + "\rnop");
  EXPECT_EQ(b.Go({"--table", b.table, src}), 0);
  const std::string out = b.out.str();
  const std::size_t nl = out.find('\n');
  ASSERT_EQ(nl, 100006u);
  EXPECT_EQ(out.substr(33, 22), "yyyyyy  0009   2307yyy");
}

// Whatever the bytes, the compile ends and stays in its arrays (the sanitizer
// build watches the latter).
TEST(Rovac, ArbitraryBytesInTableAndSource) {
  Batch b;
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    std::string table, source;
    const int table_size = 1 + static_cast<int>(rng() % 4000);
    for (int i = 0; i < table_size; ++i) {
      const unsigned r = rng() % 10;
      table += r < 2 ? '\r' : r < 3 ? ' ' : static_cast<char>(rng() % 256);
    }
    // Tokens the compiler knows, mixed with noise.
    const char* tokens[] = {"XX", "RR", "HH", "SS", "J3", "JP", "HX", "PA", "PD", "PR",
                            "NN", "HS", "JS", "JZ", "JE", "SO", "HA", "HI", "TI", "**"};
    for (int i = 0; i < 30; ++i) {
      table += "C" + std::to_string(i) + " ";
      for (int t = 0; t < 1 + static_cast<int>(rng() % 10); ++t) table += tokens[rng() % 20];
      table += "\r";
    }
    const int source_size = static_cast<int>(rng() % 20000);
    for (int i = 0; i < source_size; ++i) {
      const unsigned r = rng() % 12;
      if (r < 2)
        source += '\r';
      else if (r < 4)
        source += ' ';
      else if (r < 5)
        source += "c" + std::to_string(rng() % 30);
      else
        source += static_cast<char>(rng() % 256);
    }
    b.dir.Write("R.TAB", table);
    const std::string src = b.dir.Write("R.ROV", source);
    const int status = b.Go({"--page", std::to_string(rng() % 8), "--dump", "--table",
                             b.dir.File("R.TAB"), src});
    EXPECT_TRUE(status == 0 || (status >= 1 && status <= 11)) << status;
  }
}

// The batch listing, put together a line at a time and written in blocks, is
// the one the window's calls build row by row: for lines of every shape, over
// many blocks, to a terminal and not.
TEST(RowPrinter, ALineAtATimeIsTheSameAsCallByCall) {
  std::mt19937 rng(2024);
  // Code only in the first lines: the program must stay within its size.
  const std::string code[] = {"nop", "led 5", "hex 12,34", "  led   7  x y", "led 5 \t;"};
  const std::string junk[] = {"Kommentar", "\t", "\x01", "\n", " ", "M\x84rz",
                              std::string(45, 'z'), std::string(120, 'q'), ";"};
  std::string text;
  for (int line = 0; text.size() < 300000; ++line) {
    text += rng() % 3 ? "" : "\n";
    if (line < 60) {
      text += code[rng() % std::size(code)];
      text += " ";
    } else if (rng() % 4) {
      text += ";";
    } else {
      text += rng() % 2 ? "\t \x01" : "";  // no word at all
      text += rng() % 5 ? "\r\n" : "\r";
      continue;
    }
    for (int i = static_cast<int>(rng() % 4); i > 0; --i) text += junk[rng() % std::size(junk)];
    text += rng() % 5 ? "\r\n" : "\r";
  }
  text += "nop";
  for (const bool terminal : {false, true}) {
    compiler_test::Compilation calls(text);
    calls.Go();
    std::ostringstream expected;
    RowPrinter by_call(expected, terminal);
    for (const std::string& e : calls.host.events) {
      if (e.rfind("W:", 0) == 0) by_call.Write(std::string_view(e).substr(2));
      if (e == "E") by_call.LineEnd();
      if (e.rfind("G", 0) == 0) by_call.GotoColumn(std::stoi(e.substr(1)));
      if (e == "C") by_call.Clear();
    }
    by_call.Finish();

    compiler_test::Compilation lines(text);
    std::ostringstream out;
    {
      RowPrinter rows(out, terminal);
      BufferSource source(text);
      compiler::Compile(lines.c, lines.options, lines.source, source, rows);
      rows.Finish();
    }
    EXPECT_EQ(lines.c.ErrorCode, 0);
    EXPECT_GT(out.str().size(), 500000u);  // many blocks
    EXPECT_EQ(out.str(), expected.str()) << "terminal " << terminal;
  }
}
