#include "compiler/macro_table.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support.h"

using namespace compiler;
using compiler_test::CollectingOut;
using compiler_test::LoadTable;
using compiler_test::TempDir;
using namespace std::literals;

namespace {

struct Entry {
  std::string name, templ;
  friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> Entries(const MacroTable& t) {
  std::vector<Entry> out;
  for (int n = 1; n <= t.EntryCount; ++n)
    out.push_back({t.Entry(n).Name.str(), t.Entry(n).Template.str()});
  return out;
}

std::vector<Entry> Read(std::string_view text) {
  MacroTable t;
  LoadTable(t, text);
  EXPECT_EQ(t.EntryCount, t.BaseCount);
  return Entries(t);
}

}  // namespace

TEST(MacroTableFile, LinesBecomeEntries) {
  using E = std::vector<Entry>;
  const struct {
    const char* what;
    std::string text;
    E entries;
  } cases[] = {
      {"CR LF after the last line adds an empty entry",
       "led 12xx\r\nout 5a xx ;set port\r\n",
       E{{"LED", "12XX"}, {"OUT", "5AXX"}, {"", ""}}},
      {"without the final line end", "led 12xx\r\nout 5a xx ;set port",
       E{{"LED", "12XX"}, {"OUT", "5AXX"}}},
      {"a bare CR at the end adds nothing", "led 12xx\r", E{{"LED", "12XX"}}},
      {"a semicolon starts a comment only after the name", ";comment text\r",
       E{{";COMMENT", "TEXT"}}},
      {"names and templates keep 20 characters",
       "abcdefghijklmnopqrstuvwxy 01 02 03 04 05 06 07 08 09 0A 0B\r",
       E{{"ABCDEFGHIJKLMNOPQRST", "0102030405060708090A"}}},
      {"a tab joins name and template", "led\t23xx\r", E{{"LED23XX", ""}}},
      {"a leading blank gives an empty name", " 23 xx\r", E{{"", "23XX"}}},
      {"line feeds alone make one entry", "a 01\nb 02\nc 03", E{{"A", "01B02C03"}}},
      {"empty lines are entries", "\r\r", E{{"", ""}, {"", ""}}},
      {"only a-z are upper-cased", "m\x84rz \x81" "b\r", E{{"M\x84RZ", "\x81" "B"}}},
      {"control characters are skipped", "l\x01" "ed 2\x00" "3\r"s,
       E{{"LED", "23"}}},
      {"comment ends at the line end", "a 01;x\rb 02\r", E{{"A", "01"}, {"B", "02"}}},
      {"empty file", "", E{}},
      {"one byte", "x", E{{"X", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.entries) << c.what;
}

TEST(MacroTableFile, LinesBeyondTheCapacityAreDropped) {
  std::string text;
  for (int i = 1; i <= 600; ++i) text += "C" + std::to_string(i) + " 01\r\n";
  MacroTable t;
  TableReader reader(t);
  for (std::size_t i = 0; i < text.size(); ++i)
    reader.Feed(static_cast<std::uint8_t>(text[i]), i + 1 == text.size());
  reader.Finish();
  EXPECT_TRUE(reader.overflow());
  EXPECT_EQ(t.EntryCount, 500);
  EXPECT_EQ(t.BaseCount, 500);
  EXPECT_EQ(t.Entry(500).Name, "C500");
}

TEST(MacroTableFile, ExactlyFullIsNoOverflow) {
  std::string text;
  for (int i = 1; i <= 500; ++i) text += "C" + std::to_string(i) + " 01\r\n";
  text += "\r\r\r";  // empty lines past the end hold nothing
  MacroTable t;
  TableReader reader(t);
  for (std::size_t i = 0; i < text.size(); ++i)
    reader.Feed(static_cast<std::uint8_t>(text[i]), i + 1 == text.size());
  reader.Finish();
  EXPECT_FALSE(reader.overflow());
  EXPECT_EQ(t.EntryCount, 500);
}

TEST(MacroTableLookup, CommandsTakeTheFirstProceduresTheLast) {
  MacroTable t;
  LoadTable(t, "X 01\rY 02\rX 03\r");
  EXPECT_EQ(FindCommand(t, "X"), 1);
  EXPECT_EQ(FindProcedure(t, "X"), 3);
  EXPECT_EQ(FindCommand(t, "Z"), 0);
  EXPECT_EQ(FindProcedure(t, "Z"), 0);
  EXPECT_EQ(FindCommand(t, "x"), 0);  // exact bytes
  t.EntryCount = 2;                   // entries above the count are not looked at
  EXPECT_EQ(FindProcedure(t, "X"), 1);
}

TEST(MacroTableLookup, AppendStopsAtTheCapacity) {
  MacroTable t;
  for (int i = 0; i < MacroTable::kCapacity; ++i) ASSERT_TRUE(AppendEntry(t, "P", "PA1409"));
  EXPECT_FALSE(AppendEntry(t, "Q", "PA1409"));
  EXPECT_EQ(t.EntryCount, MacroTable::kCapacity);
  EXPECT_EQ(FindProcedure(t, "Q"), 0);
}

TEST(LoadMacroTable, ReadsTheNamedFileAndEndsWithALineEnd) {
  TempDir dir;
  std::string table_file;
  table_file = dir.Write("ROVA.TAB", "led 23xx\r\n");
  MacroTable t;
  CollectingOut out;
  const auto r = LoadMacroTable(t, table_file, out);
  EXPECT_EQ(r.status, TableLoadResult::kLoaded);
  EXPECT_EQ(out.text, "|");
  EXPECT_EQ(t.EntryCount, 2);
  EXPECT_EQ(t.BaseCount, 2);
  EXPECT_EQ(t.Entry(1).Template, "23XX");
}

TEST(LoadMacroTable, FindsTheFileWhateverTheCaseOfItsName) {
  TempDir dir;
  std::string table_file;
  dir.Write("rova.tab", "a 01");
  table_file = dir.File("ROVA.TAB");
  MacroTable t;
  CollectingOut out;
  EXPECT_EQ(LoadMacroTable(t, table_file, out).status, TableLoadResult::kLoaded);
  EXPECT_EQ(t.EntryCount, 1);
}

TEST(LoadMacroTable, AMissingFileLeavesTheTableEmpty) {
  TempDir dir;
  std::string table_file;
  table_file = dir.File("NONE.TAB");
  MacroTable t;
  LoadTable(t, "a 01\rb 02\r");
  CollectingOut out;
  const auto r = LoadMacroTable(t, table_file, out);
  EXPECT_EQ(r.status, TableLoadResult::kNotFound);
  EXPECT_NE(r.error, 0);
  EXPECT_EQ(out.text, "Tabelle nicht gefunden|");
  EXPECT_EQ(t.EntryCount, 0);
  EXPECT_EQ(t.BaseCount, 0);
}

TEST(LoadMacroTable, ADirectoryIsNotATable) {
  TempDir dir;
  std::string table_file;
  table_file = dir.File("");
  MacroTable t;
  CollectingOut out;
  EXPECT_EQ(LoadMacroTable(t, table_file, out).status, TableLoadResult::kNotFound);
}
