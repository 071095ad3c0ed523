// What the language server knows of a document: one compile of its text, as
// rovac compiles the file, from a fresh compiler, with what each line placed,
// and the views the editor asks for (the error, the listing beside the lines,
// the words as the compile splits them, the commands and procedures). Offsets
// are byte offsets into the document's UTF-8 text; the server turns them into
// the protocol's positions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/lsp_document.h"
#include "platform/textfile.h"

namespace compiler::lsp {

// The macro table as the server loaded it, and where its entries stand in
// the table file.
struct TableState {
  MacroTable table;
  bool loaded = false;     // a compile can run (rovac would compile)
  std::string problem;     // what is wrong with the file, UTF-8 ("" none)
  bool problem_is_error = false;
  std::string host_path;   // the file's host name as given
  std::string uri;         // file:// URI of the file, "" when it has none
  struct EntryPlace {
    std::uint32_t line = 0;    // of the table file, as an editor counts its lines
    std::uint32_t length = 0;  // of the name in the file, in characters
    std::string comment;       // after the ";" of the line, UTF-8, trimmed
  };
  std::vector<EntryPlace> places;  // entry n is places[n - 1]
  // What the file was when it was read: changes are told by these.
  bool exists = false;
  std::int64_t mtime_ns = 0;
  std::int64_t size = -1;
  std::uint64_t inode = 0;
};

// Reads the table file (`name` as the host gives it) as rovac reads it.
TableState LoadTable(const std::string& name);
// True when the file is no longer what `table` was read from.
bool TableChanged(const TableState& table);

// The source as the compile reads it, and where each of its lines lies in
// the document. A compile line ends only at a CR or the end of the text (in a
// text of LF line ends, which holds no CR, at each LF).
struct SourceText {
  std::string cp437;  // the bytes the compile reads
  // Per compile line: where its text begins (after the LF of a CR LF) and
  // where its terminator stands (or the text's end).
  std::vector<std::uint32_t> begin, end;
  bool lf_lines = false;  // LF ends the lines (a text without CR)
  bool by_chars = true;   // each character became its CP437 byte; else the UTF-8 bytes stand
};
SourceText PrepareSource(std::string_view utf8, platform::TextReading reading);

// One line the compile reached (the line it stopped on included).
struct LineResult {
  std::uint32_t listing_begin = 0;  // in Analysis::listing
  std::uint32_t listing_size = 0;   // the listing from column 40, "" when nothing placed
  std::int16_t entries_before = 0;  // the table's EntryCount when the line was translated
  std::int16_t entries_after = 0;
  bool procedure_open = false;      // after the line
};

struct Analysis {
  SourceText source;
  std::vector<LineResult> reached;
  std::string listing;
  std::vector<std::uint16_t> addresses;  // per line reached: the address it begins at, as listed
  std::unique_ptr<Compiler> compiler;  // as the compile left it; null without a table
  std::int16_t base_count = 0;
  int error_code = 0;
  std::uint32_t error_line = 0;  // the compile line (from 1) the error names, 0 none
  std::string error_message;     // UTF-8, uncut
  std::int16_t EntriesAt(std::size_t line) const;  // known when a line (from 0) is translated
};

Analysis Analyze(std::string_view utf8, const TableState& table, int page,
                 platform::TextReading reading = platform::ReadingFromEnvironment());

// --- Views ------------------------------------------------------------------

struct Span {
  std::size_t begin = 0, end = 0;  // byte offsets in the document
};

struct Diagnostic {
  Span span;
  int code = 0;  // the error number; 0 for the table's problems
  bool error = true;
  std::string message;
};
// The first line of the compile line (from 0) as a span of the document.
Span FirstDocumentLine(const TextDocument& doc, const Analysis& a, std::size_t line);
std::vector<Diagnostic> Diagnostics(const TextDocument& doc, const Analysis& a, const TableState& t);

struct InlayHint {
  std::size_t offset = 0;  // the end of the line's last document line
  std::string label;
};
// The hints of the compile lines that touch [from, to).
std::vector<InlayHint> InlayHints(const Analysis& a, std::size_t from, std::size_t to);

// The words of a compile line as the compile splits them.
enum class WordKind : std::uint8_t { kCommand, kUnknownCommand, kProcedure, kArgument, kComment, kUnused };
struct Word {
  Span span;          // from its first to its last byte above blank
  WordKind kind = WordKind::kCommand;
  std::string cp437;  // the word as the compile takes it (upper case, at most 80 characters)
};
std::vector<Word> LineWords(std::string_view utf8, const Analysis& a, std::size_t line);

// The semantic token types, in the legend's order.
inline constexpr const char* kTokenTypes[] = {"keyword", "variable", "function",
                                              "parameter", "comment", "string"};
// The tokens as the protocol encodes them (five numbers each, relative).
std::vector<std::uint32_t> SemanticTokens(const TextDocument& doc, const Analysis& a,
                                          PositionEncoding encoding, std::size_t from,
                                          std::size_t to);

// The compile line (from 0) that holds the offset, if any.
std::optional<std::size_t> CompileLineAt(const Analysis& a, std::size_t offset);

std::optional<std::string> Hover(const TextDocument& doc, const Analysis& a, const TableState& t,
                                 std::size_t offset);

struct CompletionItem {
  std::string label;  // UTF-8
  std::string detail;
  std::string documentation;
  bool procedure = false;
  int order = 0;
};
struct Completion {
  bool at_command = false;
  Span replace;  // the part of the command typed so far
  std::vector<CompletionItem> items;
};
Completion Complete(const TextDocument& doc, const Analysis& a, const TableState& t,
                    std::size_t offset);

struct Definition {
  bool in_table = false;  // a line of the table file, else of the document
  Span span;              // in the document
  std::uint32_t table_line = 0, table_length = 0;
};
std::optional<Definition> FindDefinition(const TextDocument& doc, const Analysis& a,
                                         const TableState& t, std::size_t offset);

struct Symbol {
  std::string name, detail;  // UTF-8
  Span span, selection;
};
std::vector<Symbol> Procedures(const TextDocument& doc, const Analysis& a);

// CP437 bytes as UTF-8 text.
std::string Utf8Of(std::string_view cp437);

}  // namespace compiler::lsp
