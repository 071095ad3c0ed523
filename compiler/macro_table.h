// The macro table: the commands of the source language, each a name and a code
// template of two-character tokens, read from the table file once at start-up.
// Procedures defined by a compile are appended and dropped by the next one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/text_out.h"
#include "platform/short_string.h"

namespace compiler {

struct MacroEntry {
  platform::String20 Name;
  platform::String20 Template;
};

struct MacroTable {
  static constexpr int kCapacity = 500;

  // Entry n (1 .. kCapacity) is entries[n - 1].
  std::array<MacroEntry, kCapacity> entries;
  std::int16_t EntryCount = 0;
  std::int16_t BaseCount = 0;

  MacroEntry& Entry(int n) { return entries[static_cast<std::size_t>(n - 1)]; }
  const MacroEntry& Entry(int n) const { return entries[static_cast<std::size_t>(n - 1)]; }
};

// The lowest-numbered entry of that name among 1 .. EntryCount, or 0.
int FindCommand(const MacroTable& table, std::string_view name);
// The highest-numbered entry of that name among 1 .. EntryCount, or 0.
int FindProcedure(const MacroTable& table, std::string_view name);
// Appends an entry; false (and nothing changed) when the table is full.
bool AppendEntry(MacroTable& table, std::string_view name, std::string_view templ);

// Reads table text byte by byte. Lines past the capacity are dropped; a line
// that was dropped and held anything sets `overflow`.
class TableReader {
 public:
  explicit TableReader(MacroTable& table);
  void Feed(std::uint8_t c, bool last);
  // EntryCount := BaseCount := the entries read so far.
  void Finish();
  bool overflow() const { return overflow_; }

 private:
  void Append(platform::String20& field, std::uint8_t c);
  MacroTable& table_;
  platform::String20 name_, templ_;
  int k_ = 1;
  bool in_name_ = true, in_template_ = false, in_comment_ = false;
  bool overflow_ = false;
};

// Fills the table from bytes held in memory (the loader's rule, without a file).
void ReadMacroTable(MacroTable& table, std::span<const std::uint8_t> bytes);

struct TableLoadResult {
  enum Status { kLoaded, kNotFound, kReadError };
  Status status = kLoaded;
  bool overflow = false;  // the file had more lines than the table holds
  int error = 0;          // errno when not loaded
};

// Reads the table file `file_name`. When it cannot be opened it
// writes "Tabelle nicht gefunden" and leaves the table empty; in every case it
// ends with a line end. A read error keeps the entries read before it.
TableLoadResult LoadMacroTable(MacroTable& table, std::string_view file_name, TextOut& out);

}  // namespace compiler
