// What the language server makes of a document: the source as the compile
// reads it, and the error, the listing, the words, the commands and the
// procedures of one compile, against what rovac's compile gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler/batch.h"
#include "compiler/lsp_analysis.h"
#include "platform/cp437.h"
#include "platform/textfile.h"
#include "tests/support/files.h"

namespace {

using namespace compiler::lsp;
using platform::TextReading;

std::string ExampleTable() {
  return test_support::ReadFile(std::string(ROVA_EXAMPLES_DIR) + "/ROVA.TAB");
}

// The shipped example program as an editor holds it (UTF-8, CR LF).
std::string DemoText() {
  platform::TextFile f;
  EXPECT_TRUE(platform::ReadTextFile(std::string(ROVA_EXAMPLES_DIR) + "/DEMO.ROV", f));
  return platform::Cp437ToUtf8(f.bytes);
}

struct Fixture : ::testing::Test {
  test_support::TempDir dir{"rova-lsp"};
  TableState table;
  void SetUp() override { table = LoadTable(dir.Write("ROVA.TAB", ExampleTable())); }
};

// The rows rovac lists for the CP437 bytes.
std::vector<std::string> RovacRows(std::string_view cp437, const TableState& t, int page = 0) {
  compiler::Compiler c;
  c.table = t.table;
  compiler::CompileOptions options;
  options.StartPage = static_cast<std::int16_t>(page);
  compiler::CompileSource source;
  source.SourceIsLoaded = source.QuietCompile = true;
  compiler::BufferSource reader(cp437);
  std::ostringstream out;
  {
    compiler::RowPrinter rows(out, false);
    compiler::Compile(c, options, source, reader, rows);
    rows.Finish();
  }
  std::vector<std::string> result;
  std::istringstream in(out.str());
  for (std::string row; std::getline(in, row);) result.push_back(row);
  return result;
}

TEST(LspSource, CompileLinesEndWhereTheCompileEndsThem) {
  struct Case {
    const char* name;
    std::string text;
    TextReading reading;
    std::string cp437;
    std::vector<std::uint32_t> begin, end;
    bool by_chars;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", TextReading::kDetect, "a\r\nb\r\n", {0, 3, 6}, {1, 4, 6}, true},
      {"LF lines", "a\nb\n", TextReading::kDetect, "a\r\nb\r\n", {0, 2, 4}, {1, 3, 4}, true},
      {"LF, no last end", "a\nb", TextReading::kDetect, "a\r\nb", {0, 2}, {1, 3}, true},
      {"a bare LF in a CR file", "a\nb\rc", TextReading::kDetect, "a\nb\rc", {0, 4}, {3, 5}, true},
      {"ROVA_CP437: only CR ends", "a\nb\n", TextReading::kPlain, "a\nb\n", {0}, {4}, true},
      {"umlauts", "\xC3\xA4\r\n", TextReading::kDetect, "\x84\r\n", {0, 4}, {2, 4}, true},
      {"no CP437 form: bytes", "\xE2\x82\xAC\r\n", TextReading::kDetect, "\xE2\x82\xAC\r\n", {0, 5},
       {3, 5}, false},
      {"empty", "", TextReading::kDetect, "", {}, {}, true},
  };
  for (const Case& c : cases) {
    const SourceText s = PrepareSource(c.text, c.reading);
    EXPECT_EQ(s.cp437, c.cp437) << c.name;
    EXPECT_EQ(s.begin, c.begin) << c.name;
    EXPECT_EQ(s.end, c.end) << c.name;
    EXPECT_EQ(s.by_chars, c.by_chars) << c.name;
  }
}

TEST_F(Fixture, TheHintsAreTheListingFromColumn40OfTheLinesThatPlaceCode) {
  const std::string sources[] = {
      DemoText(),
      "schleife\nlade 1\nwennnull\nwiederhole\nweiter\nende\n",
      // Page padding: 0xF0 and on, then an error that still shows what it placed.
      [] {
        std::string s;
        for (int i = 0; i < 120; ++i) s += "lade 1\r\n";
        return s + "daten 0102030405\r\nlade 300\r\nende\r\n";
      }(),
  };
  for (const std::string& text : sources) {
    const TextDocument doc(text);
    const Analysis a = Analyze(text, table, 0);
    const std::vector<std::string> rows = RovacRows(a.source.cp437, table);
    ASSERT_EQ(rows.size() - (a.error_code > 0 ? 1 : 0), a.reached.size()) << "the error's row";
    std::vector<InlayHint> expected;
    for (std::size_t k = 0; k < a.reached.size(); ++k) {
      const std::string code = rows[k].size() > 48 ? rows[k].substr(41) : "";
      if (!code.empty()) expected.push_back({a.source.end[k], code});
    }
    const std::vector<InlayHint> hints = InlayHints(a, 0, text.size() + 1);
    ASSERT_EQ(hints.size(), expected.size());
    for (std::size_t i = 0; i < hints.size(); ++i) {
      EXPECT_EQ(hints[i].label, expected[i].label);
      EXPECT_EQ(hints[i].offset, expected[i].offset);
      EXPECT_EQ(doc.LineEnd(doc.LineOf(hints[i].offset)), hints[i].offset) << "at a line's end";
    }
  }
}

TEST_F(Fixture, TheErrorStandsOnTheFailingLineWithItsWholeMessage) {
  table = LoadTable(dir.Write("ROVA.TAB", ExampleTable() + "KAPUTT 0G\r\n"));
  struct Case {
    const char* name;
    std::string text;
    std::size_t line;  // of the document
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"unknown command", "lade 1\r\n; eine\r\nfalsch 3\r\nende\r\n", 2, 1,
       "Fehler 1 in Zeile 3 :Befehl unbekannt"},
      {"a message longer than the listing's 45 characters",
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nwiederhole\n",
       103, 5, "Fehler 5 in Zeile 104 :keine Schleife ge\xC3\xB6" "ffnet"},
      {"error 7 of the rebuild: the line that placed the position", "lade 1\nkaputt\nende\n", 1, 7,
       "Fehler 7 in Zeile 2 :Unerlaubter Wert"},
      {"a compile line over two lines: on its first", "ende\rlade 3\n00\rende\r", 1, 7,
       "Fehler 7 in Zeile 2 :Unerlaubter Wert"},
      {"no error, no diagnostic", "lade 1\r\nende\r\n", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const TextDocument doc(c.text);
    const Analysis a = Analyze(c.text, table, 0);
    const std::vector<Diagnostic> d = Diagnostics(doc, a, table);
    if (c.code == 0) {
      EXPECT_TRUE(d.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(d.size(), 1u) << c.name;
    EXPECT_EQ(d[0].code, c.code) << c.name;
    EXPECT_EQ(d[0].message, c.message) << c.name;
    EXPECT_EQ(doc.LineOf(d[0].span.begin), c.line) << c.name;
    EXPECT_EQ(d[0].span.end, doc.LineEnd(c.line)) << c.name;
  }
}

TEST_F(Fixture, TheTablesProblemsStandOnTheFirstLine) {
  const TableState missing = LoadTable(dir.File("NICHT.TAB"));
  const std::string text = "\r\nlade 1\r\n";
  const TextDocument doc(text);
  const Analysis a = Analyze(text, missing, 0);
  const std::vector<Diagnostic> d = Diagnostics(doc, a, missing);
  ASSERT_EQ(d.size(), 1u) << "not compiled, as rovac does not";
  EXPECT_TRUE(d[0].error);
  EXPECT_EQ(d[0].span.begin, 0u);
  EXPECT_NE(d[0].message.find("kann nicht gelesen werden (nicht vorhanden)"), std::string::npos)
      << d[0].message;
  std::string big;
  for (int i = 0; i < 501; ++i) big += "X" + std::to_string(i) + " 01\r\n";
  const TableState full = LoadTable(dir.Write("VOLL.TAB", big));
  const Analysis b = Analyze("x3\r\nfalsch\r\n", full, 0);
  const std::vector<Diagnostic> e = Diagnostics(TextDocument("x3\r\nfalsch\r\n"), b, full);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].error);
  EXPECT_NE(e[0].message.find("mehr als 500 Eintr\xC3\xA4ge"), std::string::npos) << e[0].message;
  EXPECT_EQ(e[1].code, 1);
}

// A forward jump recorded by one document is not there for the next: each
// compile is rovac's on that source alone.
TEST_F(Fixture, NothingOfOneCompileReachesTheNext) {
  const std::string first = "lade 1\nspringe\nlade 2\nschleife\nlade 3\n";
  const std::string second = "weiter\nende\n";
  const Analysis alone = Analyze(second, table, 0);
  Analyze(first, table, 0);
  const Analysis after = Analyze(second, table, 0);
  EXPECT_EQ(after.error_code, alone.error_code);
  EXPECT_EQ(after.listing, alone.listing);
  EXPECT_EQ(after.compiler->code.CodeText, alone.compiler->code.CodeText);
  EXPECT_EQ(alone.error_code, 7) << "no forward jump was recorded in this compile";
}

std::string Kinds(const std::vector<Word>& words, std::string_view text) {
  std::string s;
  for (const Word& w : words) {
    static const char* names[] = {"cmd", "unknown", "proc", "arg", "comment", "unused"};
    s += std::string(names[static_cast<int>(w.kind)]) + "(" +
         std::string(text.substr(w.span.begin, w.span.end - w.span.begin)) + ") ";
  }
  return s;
}

TEST_F(Fixture, WordsAreSplitAsTheCompileSplitsThem) {
  const std::string text =
      "unterprogramm zeige ; Akku an Port 1\n"
      "  aus 1 2 ;und mehr\n"
      "zurueck\n"
      "zeige 3\n"
      "lade;x 5;y\n"
      "lade\t5\n"
      "; nur Kommentar lade 1\n"
      "lade ;kein Wert\n"
      "rufe zeige\n";
  const Analysis a = Analyze(text, table, 0);
  const std::string expected[] = {
      "cmd(unterprogramm) arg(zeige) comment(; Akku an Port 1) ",
      "cmd(aus) arg(1) unused(2) comment(;und mehr) ",
      "cmd(zurueck) ",
      "proc(zeige) arg(3) ",
      "unknown(lade;x) arg(5;y) ",
      "unknown(lade\t5) ",
      "comment(; nur Kommentar lade 1) ",
      "cmd(lade) comment(;kein Wert) ",
      "cmd(rufe) arg(zeige) ",
  };
  for (std::size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(Kinds(LineWords(text, a, k), text), expected[k]) << "line " << k + 1;
}

TEST_F(Fixture, SemanticTokensAreOnePerWordAndLineInTheAgreedUnits) {
  const std::string text = "lade 1 ; W\xC3\xA4rme\r\nlade\n5\rweiter x\r";
  const TextDocument doc(text);
  const Analysis a = Analyze(text, table, 0);
  const std::vector<std::uint32_t> utf16 =
      SemanticTokens(doc, a, PositionEncoding::kUtf16, 0, text.size() + 1);
  EXPECT_EQ(utf16, (std::vector<std::uint32_t>{
                       0, 0, 4, 0, 0,  //
                       0, 5, 1, 3, 0,  //
                       0, 2, 7, 4, 0,  // "; Wärme": 7 units
                       1, 0, 4, 1, 0,  // "lade\n5" is the command LADE5, unknown: a token per line
                       1, 0, 1, 1, 0,  //
                       1, 0, 6, 0, 0,  //
                       0, 7, 1, 3, 0}));
  const std::vector<std::uint32_t> utf8 =
      SemanticTokens(doc, a, PositionEncoding::kUtf8, 0, text.size() + 1);
  EXPECT_EQ(utf8[12], 8u) << "8 bytes";
}

TEST_F(Fixture, HoverShowsTheEntryTheLineWasTranslatedThroughAndItsCode) {
  const std::string text = DemoText();
  const TextDocument doc(text);
  const Analysis a = Analyze(text, table, 0);
  const auto at = [&](std::string_view what) { return text.find(what) + 1; };
  const auto lade = Hover(doc, a, table, at("lade 8"));
  ASSERT_TRUE(lade);
  EXPECT_NE(lade->find("**LADE** `23XX`"), std::string::npos) << *lade;
  EXPECT_NE(lade->find("Akku := Wert"), std::string::npos) << *lade;
  EXPECT_NE(lade->find("Code `2308`"), std::string::npos) << *lade;
  const auto zeige = Hover(doc, a, table, at("zeige 0"));
  ASSERT_TRUE(zeige);
  EXPECT_NE(zeige->find("**ZEIGE** `PA140B`"), std::string::npos) << *zeige;
  EXPECT_NE(zeige->find("Unterprogramm, definiert in Zeile 7"), std::string::npos) << *zeige;
  EXPECT_NE(zeige->find("Code `2300140B`"), std::string::npos) << *zeige;
  EXPECT_FALSE(Hover(doc, a, table, text.find("; DEMO")));
}

TEST_F(Fixture, CompletionOffersTheTablesNamesOnceAndTheProceduresAbove) {
  const std::string text = "unterprogramm zeige\nzurueck\nla\nunterprogramm spaet\nzurueck\n";
  const TextDocument doc(text);
  const Analysis a = Analyze(text, table, 0);
  const Completion c = Complete(doc, a, table, text.find("la\n") + 2);
  ASSERT_TRUE(c.at_command);
  EXPECT_EQ(c.replace.begin, text.find("la\n"));
  std::vector<std::string> labels;
  for (const CompletionItem& i : c.items) labels.push_back(i.label);
  EXPECT_EQ(labels.front(), "lade") << "in the letter case typed, the comment lines left out";
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "zeige"), 1);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "spaet"), 0) << "defined below";
  for (const std::string& l : labels) EXPECT_TRUE(!l.empty() && l[0] != ';') << l;
  EXPECT_EQ(c.items.front().detail, "23XX");
  EXPECT_EQ(c.items.back().detail, "PA1409");
  EXPECT_FALSE(Complete(doc, a, table, text.find("zeige")).at_command) << "an argument";
}

TEST_F(Fixture, ACallLeadsToItsDefinitionAndATableCommandToItsLineInTheTable) {
  const std::string text = DemoText();
  const TextDocument doc(text);
  const Analysis a = Analyze(text, table, 0);
  const auto call = FindDefinition(doc, a, table, text.find("rufe zeige") + 6);
  ASSERT_TRUE(call);
  EXPECT_FALSE(call->in_table);
  EXPECT_EQ(text.substr(call->span.begin, call->span.end - call->span.begin), "zeige");
  EXPECT_EQ(doc.LineOf(call->span.begin), 6u);
  const auto by_name = FindDefinition(doc, a, table, text.find("zeige 0") + 1);
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->span.begin, call->span.begin);
  const auto lade = FindDefinition(doc, a, table, text.find("lade 8") + 1);
  ASSERT_TRUE(lade);
  EXPECT_TRUE(lade->in_table);
  EXPECT_EQ(lade->table_line, 8u);
  EXPECT_EQ(lade->table_length, 4u);
  const std::vector<Symbol> procedures = Procedures(doc, a);
  ASSERT_EQ(procedures.size(), 1u);
  EXPECT_EQ(procedures[0].name, "ZEIGE");
  EXPECT_EQ(doc.LineOf(procedures[0].span.begin), 6u);
  EXPECT_EQ(doc.LineOf(procedures[0].span.end), 9u) << "to its SO line, zurueck";
}

TEST_F(Fixture, NothingAfterTheStopIsKnown) {
  const std::string text = "unterprogramm zeige\nzurueck\nfalsch\nrufe zeige\nunterprogramm b\nzurueck\n";
  const TextDocument doc(text);
  const Analysis a = Analyze(text, table, 0);
  EXPECT_FALSE(FindDefinition(doc, a, table, text.find("rufe zeige") + 6));
  EXPECT_EQ(Procedures(doc, a).size(), 1u);
  EXPECT_TRUE(InlayHints(a, text.find("rufe"), text.size()).empty());
  const auto h = Hover(doc, a, table, text.find("rufe"));
  ASSERT_TRUE(h);
  EXPECT_NE(h->find("nicht \xC3\xBC" "bersetzt"), std::string::npos) << *h;
}

}  // namespace
