#include "compiler/batch.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/cp437.h"
#include "platform/files.h"
#include "shell/settings.h"

namespace compiler {

void RowPrinter::Write(std::string_view cp437) {
  if (col_ > row_.size()) row_.resize(col_, ' ');
  const std::size_t overlap = std::min(cp437.size(), row_.size() - col_);
  row_.replace(col_, overlap, cp437);
  col_ += cp437.size();
}

void RowPrinter::LineEnd() {
  if (terminal_)
    out_ << platform::Cp437ToUtf8Glyphs(row_);
  else
    out_ << row_;
  out_ << '\n';
  row_.clear();
  col_ = 0;
}

void RowPrinter::GotoColumn(int col) { col_ = col > 1 ? static_cast<std::size_t>(col - 1) : 0; }

void RowPrinter::Clear() {
  if (!row_.empty()) LineEnd();
  col_ = 0;
}

void RowPrinter::Finish() { Clear(); }

namespace {

constexpr std::string_view kUsage =
    "usage: rovac [--table FILE] [--page N] [-o FILE] [--dump] [--help] [--version] SOURCE\n";

constexpr std::string_view kHelp =
    "Compiles SOURCE with the macro table, prints the listing and writes the code\n"
    "file (the source name up to its extension, plus .BIN).\n"
    "\n"
    "  --table FILE  the macro table (default ROVA.TAB)\n"
    "  --page N      the start page 0-7 (default 0)\n"
    "  -o FILE       the code file to write\n"
    "  --dump        print the hex dump after a successful compile\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Exit status: 0 success, 1-11 the compile error, 64 bad usage,\n"
    "66 source or table unreadable, 73 code file not written.\n";

struct Options {
  std::string table = "ROVA.TAB";
  int page = 0;
  std::optional<std::string> output;
  bool dump = false;
  std::string source;
};

class NullOut : public TextOut {
 public:
  void Write(std::string_view) override {}
  void LineEnd() override {}
};

// A host file name as the program holds it; false when it has no CP437 form.
bool ProgramName(const std::string& host, platform::String255& name) {
  const std::string cp = platform::Utf8ToCp437(host);
  if (cp.size() > platform::String255::kCapacity || platform::Cp437ToUtf8(cp) != host) return false;
  name = cp;
  return true;
}

std::string Reason(int error) {
  return error != 0 ? platform::ErrorString(error) : std::string("unexpected end of file");
}

int UsageError(BatchIo& io, std::string_view problem) {
  io.err << "rovac: " << problem << '\n' << kUsage;
  return kExitUsage;
}

// Returns 0 to go on, or the exit status.
int ParseOptions(std::span<const std::string> args, BatchIo& io, Options& o, bool& done) {
  done = false;
  bool have_source = false;
  bool only_names = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view option, std::string& out) -> bool {
      if (a.size() > option.size() && a.compare(0, option.size(), option) == 0 &&
          a[option.size()] == '=') {
        out = a.substr(option.size() + 1);
        return true;
      }
      if (a != option) return false;
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (!only_names && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        only_names = true;
      } else if (a == "--help" || a == "-h") {
        io.out << kUsage << kHelp;
        done = true;
        return 0;
      } else if (a == "--version") {
        io.out << "rovac 1.1\n";
        done = true;
        return 0;
      } else if (a == "--dump") {
        o.dump = true;
      } else if (a.rfind("--table", 0) == 0) {
        if (!value("--table", v) || v.empty()) return UsageError(io, "--table needs a file name");
        o.table = v;
      } else if (a.rfind("--page", 0) == 0) {
        if (!value("--page", v)) return UsageError(io, "--page needs a number");
        if (v.size() != 1 || v[0] < '0' || v[0] > '7')
          return UsageError(io, "--page must be 0 to 7");
        o.page = v[0] - '0';
      } else if (a.rfind("-o", 0) == 0) {
        if (a.size() > 2) {
          v = a.substr(2);
        } else if (i + 1 < args.size()) {
          v = args[++i];
        }
        if (v.empty()) return UsageError(io, "-o needs a file name");
        o.output = v;
      } else {
        return UsageError(io, "unknown option " + a);
      }
      continue;
    }
    if (have_source) return UsageError(io, "only one source file");
    o.source = a;
    have_source = true;
  }
  if (!have_source || o.source.empty()) return UsageError(io, "no source file");
  return 0;
}

}  // namespace

int RunBatch(std::span<const std::string> args, BatchIo io) {
  Options o;
  bool done = false;
  if (const int status = ParseOptions(args, io, o, done); status != 0 || done) return status;

  shell::Settings settings;
  settings.StartPage = static_cast<std::int16_t>(o.page);
  shell::ShellState state;
  platform::String255 output_name;
  if (!ProgramName(o.table, settings.TableFileName)) {
    io.err << "rovac: cannot read table " << o.table << ": unusable file name\n";
    return kExitNoInput;
  }
  if (!ProgramName(o.source, state.SourceName)) {
    io.err << "rovac: cannot open " << o.source << ": unusable file name\n";
    return kExitNoInput;
  }
  if (o.output && !ProgramName(*o.output, output_name)) {
    io.err << "rovac: cannot write " << *o.output << ": unusable file name\n";
    return kExitCantCreate;
  }
  state.SourceIsLoaded = true;
  state.QuietCompile = true;

  auto c = std::make_unique<Compiler>();
  NullOut discard;
  const TableLoadResult table = LoadMacroTable(c->table, settings, discard);
  if (table.status != TableLoadResult::kLoaded) {
    io.err << "rovac: cannot read table " << o.table << ": " << Reason(table.error) << '\n';
    return kExitNoInput;
  }
  if (table.overflow)
    io.err << "rovac: " << o.table << ": more than " << MacroTable::kCapacity
           << " entries; the lines after them are ignored\n";

  RowPrinter listing(io.out, io.out_is_terminal);
  const CompileResult result = Compile(*c, settings, state, listing);
  listing.Finish();
  if (!result.source_opened) {
    io.err << "rovac: cannot open " << o.source << ": " << Reason(result.error) << '\n';
    return kExitNoInput;
  }
  if (result.read_failed) {
    io.err << "rovac: cannot read " << o.source << ": " << Reason(result.error) << '\n';
    return kExitNoInput;
  }

  if (c->ErrorCode > 0) {
    std::uint32_t line = c->LineNumber;
    platform::String45 text = c->ErrorText;
    if (!result.message_shown) {
      // Found only when the binary form was built: name the line that placed the
      // first position that is no hex pair.
      for (int p = 0; p < std::min<int>(c->code.CodeCounter, kCodePositions); ++p) {
        std::int16_t e = 0;
        HexToByte(c->code.CodeText[p], e);
        if (e != 0) {
          if (c->PlacedInLine[p] != 0) line = c->PlacedInLine[p];
          break;
        }
      }
      text = ErrorTextFor(c->ErrorCode, line);
    }
    io.err << o.source << ':' << line << ": " << platform::Cp437ToUtf8Glyphs(text) << '\n';
    return c->ErrorCode;
  }

  if (o.dump) {
    WriteHexDump(*c, settings, listing);
    listing.Finish();
  }
  const platform::String255 code_name = o.output ? output_name : CodeFileNameFor(state.SourceName);
  int error = 0;
  if (!WriteCodeFile(c->code, code_name, &error)) {
    io.err << "rovac: cannot write " << platform::Cp437ToUtf8(code_name) << ": "
           << platform::ErrorString(error) << '\n';
    return kExitCantCreate;
  }
  return 0;
}

}  // namespace compiler
