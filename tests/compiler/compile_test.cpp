#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <optional>

#include "compiler/compiler.h"
#include "platform/textfile.h"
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
  r.Go();
  const std::vector<std::string> expected = {
      "S:Stop/continue <Space> ",
      "O:" + r.source.SourceName.str(),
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
  EXPECT_EQ(r.c.code.HighestAddress, 11);
}

TEST(CompileRun, QuietSkipsTheDelaysAndTheDumpButNotTheKeyCheck) {
  Compilation r("nop\r\n", compiler_test::TestTable(), /*quiet=*/true);
  r.Go();
  const std::vector<std::string> expected = {
      "S:Stop/continue <Space> ", "O:" + r.source.SourceName.str(),
      "C", "W:nop", "G40", "W:  0009   00", "P", "E", "G40", "W:  000A   ", "P", "E",
      "P", "C", "X", "S:",
  };
  EXPECT_EQ(r.host.events, expected);
}

TEST(CompileRun, AnErrorStopsAfterItsLineAndOpensTheEditor) {
  std::string source;
  for (int i = 1; i <= 10; ++i) source += i == 3 ? "foo\r\n" : "nop\r\n";
  Compilation r(source, compiler_test::TestTable(), /*quiet=*/false);
  r.Go();
  EXPECT_EQ(r.c.ErrorCode, 1);
  EXPECT_EQ(r.c.LineNumber, 3u);
  EXPECT_EQ(r.c.ErrorText, "Fehler 1 in Zeile 3 :Befehl unbekannt ");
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
  r.options.StartPage = 3;
  r.Go();
  ASSERT_EQ(r.c.code.CodeCounter, 40);
  EXPECT_EQ(r.c.code.StartPage, 3) << "the image knows the page it was compiled for";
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

// Gives its text in blocks of `size` bytes, then fails when `error` is set.
class BlockReader : public SourceReader {
 public:
  BlockReader(std::string text, std::size_t size, int error = 0)
      : text_(std::move(text)), size_(size), error_to_give_(error) {}
  std::span<const std::uint8_t> NextBlock() override {
    if (at_ >= text_.size()) {
      if (error_to_give_ != 0) {
        failure_ = SourceFailure::kReadError;
        error_ = error_to_give_;
      }
      return {};
    }
    const std::size_t n = std::min(size_, text_.size() - at_);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text_.data()) + at_;
    at_ += n;
    return {p, n};
  }

 private:
  std::string text_;
  std::size_t size_;
  int error_to_give_;
  std::size_t at_ = 0;
};

// A compile that has no text to translate, or only part of one, fails: it
// says why, waits for a key, opens no editor, shows no dump, and leaves an
// ErrorCode under which nothing is transferred.
TEST(CompileRun, WithoutTheWholeSourceTheCompileFails) {
  const struct {
    const char* what;
    std::string file;  // in the fixture's folder; "" the source itself
    bool loaded;
    bool working_file_current;
    int read_error;  // when set, the source fails after its text
    bool reset;      // the compile had begun
    std::vector<std::string> rows;
  } cases[] = {
      {"a missing file", "MISSING.ROV", true, true, 0, false,
       {"Die Datei @ kann nicht ge\x94" "ffnet werden (nicht vorhanden).", "Nicht kompiliert."}},
      {"a directory", "", true, true, 0, false,
       {"Die Datei @ kann nicht ge\x94" "ffnet werden (ein Verzeichnis).", "Nicht kompiliert."}},
      {"a working file that holds an older text", "T.ROV", false, false, 0, false,
       {"Die Arbeitsdatei WORK.ROV enth\x84lt nicht den Text des Editors:",
        "sie wurde nicht geschrieben. Nicht kompiliert."}},
      {"a read error after two lines", "T.ROV", true, true, EIO, true,
       {Row("nop", "  0009   00"), Row("led 5", "  000A   2305"), "nop",
        "Die Datei @ kann nicht ganz gelesen werden (Ein-/Ausgabefehler).", "Nicht kompiliert."}},
  };
  for (const auto& c : cases) {
    Compilation r("nop\r\nled 5\r\nnop", compiler_test::TestTable(), /*quiet=*/false);
    r.source.SourceName = c.file.empty() ? r.dir.File("") : r.dir.File(c.file);
    r.source.SourceIsLoaded = c.loaded;
    r.source.WorkingFileCurrent = c.working_file_current;
    r.c.ErrorCode = 0;  // as after a good compile
    r.c.LineNumber = 5;
    r.c.code.CodeCounter = 77;
    CompileResult result;
    if (c.read_error != 0) {
      BlockReader reader("nop\r\nled 5\r\nnop", 4, c.read_error);
      result = r.Go(reader);
      EXPECT_TRUE(result.read_failed) << c.what;
    } else {
      result = r.Go();
    }
    EXPECT_EQ(r.c.ErrorCode, kNoSource) << c.what;
    EXPECT_NE(result.failure, SourceFailure::kNone) << c.what;
    EXPECT_EQ(result.message_shown, false) << c.what;
    std::vector<std::string> rows = c.rows;
    for (auto& row : rows)
      if (const auto at = row.find('@'); at != std::string::npos)
        row.replace(at, 1, r.source.SourceName.str());
    EXPECT_EQ(Rows(r.host.Listing()), rows) << c.what;
    const std::vector<std::string> tail = {"K", "C", "X", "S:"};
    ASSERT_GE(r.host.events.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(r.host.events.end() - 4, r.host.events.end()), tail)
        << c.what;  // no delay, no dump, no editor
    if (!c.reset) {
      EXPECT_EQ(r.c.LineNumber, 5u) << c.what;
      EXPECT_EQ(r.c.code.CodeCounter, 77) << c.what;
    }
  }
}

TEST(CompileRun, AFailedOpenOnAFreshCompilerStillFails) {
  Compilation r("");
  r.source.SourceName = r.dir.File("MISSING.ROV");
  const CompileResult result = r.Go();
  EXPECT_FALSE(result.source_opened);
  EXPECT_EQ(r.c.ErrorCode, kNoSource);
  EXPECT_EQ(r.c.code.CodeCounter, 2);
  EXPECT_EQ(r.c.code.HighestAddress, 1);
}

// The same events and code whatever the blocks the source comes in.
TEST(CompileRun, BlocksOfAnySize) {
  const std::string sources[] = {
      "nop\r\nled 5\r\n;x\r\n\r\nhex 1234\r\nled 7 more words\r",
      "led 5\r\nnop",
      "\n\r\n\r\r;" + std::string(300, 'y') + "\r\nled\t5\r\nled 6",
      "nop\r\nfoo\r\nnop\r\n",
      // Lines longer than the parts a block is taken in.
      ";" + std::string(5000, 'x') + "\r\nled 5 " + std::string(9000, 'y') + "\r\n" +
          std::string(4090, ' ') + "led 6\r\nnop",
  };
  // The window title names each fixture's own folder.
  auto untitled = [](std::vector<std::string> events) {
    std::erase_if(events, [](const std::string& e) { return e.rfind("O:", 0) == 0; });
    return events;
  };
  for (const std::string& text : sources) {
    Compilation whole(text, compiler_test::TestTable(), /*quiet=*/false);
    BufferSource buffer(text);
    whole.Go(buffer);
    const std::string listing = whole.host.Listing();
    for (const std::size_t size : {1, 2, 3, 5, 64}) {
      Compilation r(text, compiler_test::TestTable(), /*quiet=*/false);
      BlockReader reader(text, size);
      r.Go(reader);
      EXPECT_EQ(untitled(r.host.events), untitled(whole.host.events)) << size << ": " << text;
      EXPECT_EQ(r.host.Listing(), listing) << size;
      EXPECT_EQ(r.Bytes(), whole.Bytes()) << size;
      EXPECT_EQ(r.c.ErrorCode, whole.c.ErrorCode) << size;
      EXPECT_EQ(r.c.LineNumber, whole.c.LineNumber) << size;
    }
    // And from the file itself.
    Compilation file(text, compiler_test::TestTable(), /*quiet=*/false);
    file.Go();
    EXPECT_EQ(untitled(file.host.events), untitled(whole.host.events)) << text;
  }
}

// A file of several blocks reads as its bytes in memory do.
TEST(FileSource, ReadsAFileOfManyBlocks) {
  compiler_test::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 700000; ++i) text += i % 7 ? "; Kommentar " + std::to_string(i) + "\r\n" : "\r\n";
  FileSource file(dir.Write("BIG.ROV", text));
  ASSERT_EQ(file.failure(), SourceFailure::kNone);
  std::string read;
  int blocks = 0;
  for (auto b = file.NextBlock(); !b.empty(); b = file.NextBlock(), ++blocks)
    read.append(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_EQ(file.failure(), SourceFailure::kNone);
  EXPECT_EQ(read, text);
  EXPECT_GT(blocks, 1);
}

// Read block by block, a file of any format gives the canonical bytes that
// reading it whole gives, also where what decides the format comes late.
TEST(FileSource, ReadsEveryFormatAsReadingItWholeDoes) {
  compiler_test::TempDir dir;
  std::string crlf, lf;
  for (int i = 0; crlf.size() < 200000; ++i) {
    crlf += "; Kommentar " + std::to_string(i) + "\r\n";
    lf += "; Kommentar " + std::to_string(i) + "\n";
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CR LF", crlf},
      {"LF", lf},
      {"CR LF, an umlaut in UTF-8 at the end", crlf + "gr\xC3\xBCn\r\n"},
      {"CR LF, an umlaut in code page 437 at the end", crlf + "gr\x81n\r\n"},
      {"LF, an umlaut in UTF-8 at the end", lf + "gr\xC3\xBCn\n"},
      {"LF, then one CR at the end", lf + "\r"},
      {"a byte-order mark far into the file", crlf + "\xEF\xBB\xBF\xC3\xA4\r\n"},
  };
  for (const bool plain : {false, true}) {
    std::optional<file_test::PlainReading> plain_reading;
    if (plain) plain_reading.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (plain ? ", read plainly" : ""));
      const std::string name = dir.Write("F.ROV", c.bytes);
      platform::TextFile whole;
      ASSERT_TRUE(platform::ReadTextFile(name, whole));
      FileSource file(name);
      ASSERT_EQ(file.failure(), SourceFailure::kNone);
      std::string read;
      for (auto b = file.NextBlock(); !b.empty(); b = file.NextBlock())
        read.append(reinterpret_cast<const char*>(b.data()), b.size());
      EXPECT_EQ(file.failure(), SourceFailure::kNone);
      EXPECT_EQ(read, whole.bytes);
    }
  }
}

// A file that opens but of which not a byte can be read counts as not opened.
TEST(FileSource, AFileThatFailsAtItsFirstReadIsNotOpened) {
  FileSource file("/proc/self/mem");
  EXPECT_EQ(file.failure(), SourceFailure::kCannotOpen);
  EXPECT_EQ(file.error(), EIO);
  EXPECT_TRUE(file.NextBlock().empty());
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
  CompileOptions options;
  CompileSource source;
  source.SourceName = "DEMO.ROV";
  EXPECT_EQ(CompileSourceName(options, source), "WORK.ROV");
  options.DefaultExtension = "TXT";
  EXPECT_EQ(CompileSourceName(options, source), "WORK.TXT");
  source.SourceIsLoaded = true;
  EXPECT_EQ(CompileSourceName(options, source), "DEMO.ROV");
}

TEST(CompileRun, AStartAddressOutsideTheImageStaysInside) {
  for (const int start : {3000, 2047, -5}) {
    Compilation r("nop\rhex 1234\rstart\rend\r");
    r.options.StartAddress = static_cast<std::int16_t>(start);
    r.Go();
    EXPECT_NE(r.c.ErrorCode, 0) << start;
  }
}
