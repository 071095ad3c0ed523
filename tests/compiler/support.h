// Helpers for the compiler tests: temporary files, a table from text, and a
// host that records what the compile asks of it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/batch.h"
#include "compiler/compiler.h"
#include "tests/support/files.h"

namespace compiler_test {

using TempDir = test_support::TempDir;

// Lines joined with CR LF, each one ended.
inline std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (auto l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

inline void LoadTable(compiler::MacroTable& table, std::string_view text) {
  compiler::ReadMacroTable(
      table, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The table most tests use.
inline std::string TestTable() {
  return Crlf({
      "LED 23XX",      "OUT 5AXX",       "NOP 00",        "PAIR 0102",  "CALL PR",
      "RET 60SO",      "PROC PD",        "LOOP HS",       "AGAIN JS",   "EXITZ 7B0000JZ",
      "JUMP 0000JZ",   "END JE",         "HEX HX",        "START HA",   "IRQ HI",
      "TICK TI",       "REG 4ARR",       "RETN 2DNN",     "JPTEST JPJ3", "HERE HH",
      "BACK JPSS",     "BAD 0G",         "ODD 123",       "X 01",       "X 02",
      "UNKNOWN ZZ",    "DEF PDSO",       "SKIP **01",
  });
}

// What was written, each line end as "|".
class CollectingOut : public compiler::TextOut {
 public:
  void Write(std::string_view t) override { text += t; }
  void LineEnd() override { text += "|"; }
  std::string text;
};

// Records every call; consecutive writes are joined into one "W:" entry.
class RecordingHost : public compiler::CompileHost {
 public:
  void Write(std::string_view t) override {
    if (!events.empty() && events.back().rfind("W:", 0) == 0)
      events.back() += t;
    else
      events.push_back("W:" + std::string(t));
    rows.Write(t);
  }
  void LineEnd() override {
    events.push_back("E");
    rows.LineEnd();
  }
  void GotoColumn(int col) override {
    events.push_back("G" + std::to_string(col));
    rows.GotoColumn(col);
  }
  void Clear() override {
    events.push_back("C");
    rows.Clear();
  }
  void ShowStatus(std::string_view t) override { events.push_back("S:" + std::string(t)); }
  void OpenWindow(std::string_view t) override { events.push_back("O:" + std::string(t)); }
  void CloseWindow() override { events.push_back("X"); }
  void DelayMs(std::uint16_t ms) override { events.push_back("D" + std::to_string(ms)); }
  void PauseIfKey() override { events.push_back("P"); }
  void WaitForKey() override { events.push_back("K"); }
  void EditAfterError(std::string_view title, std::uint32_t line) override {
    events.push_back("A:" + std::string(title) + "@" + std::to_string(line));
  }
  // The listing as printed rows.
  std::string Listing() {
    rows.Finish();
    return text.str();
  }
  std::vector<std::string> events;
  std::ostringstream text;
  compiler::RowPrinter rows{text, false};
};

// One compile of `source` (bytes) with the given table text.
struct Compilation {
  explicit Compilation(std::string_view text, std::string_view table = TestTable(), bool quiet = true) {
    LoadTable(c.table, table);
    source.SourceName = dir.Write("T.ROV", text);
    source.SourceIsLoaded = true;
    source.QuietCompile = quiet;
  }
  compiler::CompileResult Go() { return compiler::Compile(c, options, source, host); }
  compiler::CompileResult Go(compiler::SourceReader& reader) {
    return compiler::Compile(c, options, source, reader, host);
  }
  std::string Bytes() const {
    std::string s;
    for (int p = 0; p < c.code.CodeCounter; ++p)
      s += std::string(compiler::ByteToHex(c.code.CodeBytes[p]).view()) + " ";
    if (!s.empty()) s.pop_back();
    return s;
  }
  TempDir dir;
  compiler::Compiler c;
  compiler::CompileOptions options;
  compiler::CompileSource source;
  RecordingHost host;
};

// The rows of a listing, and one row as the compile window shows it: the
// source echoed, then the address and code from column 40.
inline std::vector<std::string> Rows(const std::string& listing) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < listing.size()) {
    const std::size_t nl = listing.find('\n', start);
    rows.push_back(listing.substr(start, nl - start));
    start = nl + 1;
  }
  return rows;
}

inline std::string Row(std::string_view source, std::string_view address_and_code) {
  std::string r(source);
  r.resize(39, ' ');
  return r + std::string(address_and_code);
}

}  // namespace compiler_test
