#include "compiler/batch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/cp437.h"
#include "platform/files.h"

namespace compiler {

namespace {
constexpr std::size_t kBlock = 64 * 1024;

// memcpy for the short runs of a listing line, without a call: a run is
// covered by two copies of a fixed size that may overlap.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    if (n > 64) {
      std::memcpy(to, from, n);
      return;
    }
    if (n > 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
    } else {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    }
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
}  // namespace

RowPrinter::RowPrinter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {
  buffer_.resize(kBlock + 4096);  // a block and the row that ends it, as a rule
}

RowPrinter::~RowPrinter() { Flush(); }

char* RowPrinter::Grow(std::size_t n) {
  buffer_.resize(std::max(size_ + n, 2 * buffer_.size()));
  return buffer_.data() + size_;
}

void RowPrinter::Write(std::string_view cp437) {
  const std::size_t row = size_ - row_start_;
  if (cp437.empty() && col_ <= row) return;
  const std::size_t end = std::max(row, col_ + cp437.size());
  char* const r = Room(end - row) - row;
  if (col_ > row) std::memset(r + row, ' ', col_ - row);
  std::memcpy(r + col_, cp437.data(), cp437.size());
  size_ = row_start_ + end;
  col_ += cp437.size();
}

void RowPrinter::LineEnd() {
  if (terminal_) {
    const std::string glyphs = platform::Cp437ToUtf8Glyphs(
        std::string_view(buffer_.data() + row_start_, size_ - row_start_));
    size_ = row_start_;
    std::memcpy(Room(glyphs.size()), glyphs.data(), glyphs.size());
    size_ += glyphs.size();
  }
  *Room(1) = '\n';
  row_start_ = ++size_;
  col_ = 0;
  if (row_start_ >= kBlock) Flush();
}

// Rows have no pause. A line on a fresh row is put together in place: the
// echo, blanks up to column 40, the address and code over whatever of the
// echo reaches beyond.
namespace {
// Out of line, so that the common case needs few registers saved.
[[gnu::noinline]] void ListLineByCalls(RowPrinter& rows, std::string_view echo,
                                       std::string_view address_and_code) {
  if (!echo.empty()) rows.Write(echo);
  rows.GotoColumn(40);
  rows.Write(address_and_code);
  rows.LineEnd();
}
}  // namespace

void RowPrinter::ListLine(std::string_view echo, std::string_view address_and_code, bool) {
  constexpr std::size_t kColumn = 39;
  if (terminal_ || size_ != row_start_ || col_ != 0) [[unlikely]] {
    ListLineByCalls(*this, echo, address_and_code);
    return;
  }
  const std::size_t len = std::max(kColumn + address_and_code.size(), echo.size());
  char* const r = Room(len + 1);
  std::memset(r, ' ', kColumn);
  CopyShort(r, echo.data(), echo.size());
  CopyShort(r + kColumn, address_and_code.data(), address_and_code.size());
  r[len] = '\n';
  size_ += len + 1;
  row_start_ = size_;
  if (row_start_ >= kBlock) [[unlikely]] Flush();
}

void RowPrinter::GotoColumn(int col) { col_ = col > 1 ? static_cast<std::size_t>(col - 1) : 0; }

void RowPrinter::Clear() {
  if (size_ > row_start_) LineEnd();
  col_ = 0;
}

void RowPrinter::Finish() {
  Clear();
  Flush();
}

namespace {
bool HasHighByte(std::string_view s) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    any |= w;
  }
  for (; i < s.size(); ++i) any |= static_cast<std::uint8_t>(s[i]);
  return (any & 0x8080808080808080ull) != 0;
}
}  // namespace

void RowPrinter::Flush() {
  if (row_start_ == 0) return;
  const std::string_view rows(buffer_.data(), row_start_);
  if (!terminal_ && utf8_ && HasHighByte(rows) && utf8_()) {
    const std::string text = platform::Cp437ToUtf8(rows);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    out_.write(rows.data(), static_cast<std::streamsize>(rows.size()));
  }
  std::memmove(buffer_.data(), buffer_.data() + row_start_, size_ - row_start_);
  size_ -= row_start_;
  row_start_ = 0;
}

namespace {

using namespace platform::literals;

constexpr std::string_view kUsage =
    "Aufruf: rovac [--table DATEI] [--page N] [-o DATEI] [--dump] [--utf8|--cp437] QUELLTEXT\n"
    "        rovac --lsp [--table DATEI] [--page N]\n"
    "        rovac --help | -h | --version\n"_cp;

constexpr std::string_view kHelp =
    "Übersetzt QUELLTEXT mit der Makrotabelle, gibt das Listing aus und schreibt\n"
    "die Codedatei (der Name des Quelltexts bis zu seinem Punkt, dazu .BIN).\n"
    "\n"
    "  --table DATEI  die Makrotabelle (Vorgabe ROVA.TAB)\n"
    "  --page N       die Startseite 0 bis 7 (Vorgabe 0)\n"
    "  -o DATEI       die Codedatei unter diesem Namen schreiben\n"
    "  --dump         nach fehlerfreier Übersetzung den Code als Hex-Auszug ausgeben\n"
    "  --utf8         das Listing in UTF-8 ausgeben\n"
    "  --cp437        das Listing in Codepage 437 ausgeben\n"
    "                 (Vorgabe: im Terminal UTF-8, sonst wie der Quelltext; ein\n"
    "                 Quelltext nur aus ASCII gibt UTF-8)\n"
    "  --lsp          als Sprachserver (Language Server Protocol) auf der\n"
    "                 Standardein- und -ausgabe arbeiten: Fehler, Listing,\n"
    "                 Befehle und Unterprogramme im eigenen Editor\n"
    "  --help, -h     dieser Text\n"
    "  --version      die Version\n"
    "\n"
    "Exit-Codes: 0 Erfolg, 1 bis 11 die Nummer des Übersetzungsfehlers,\n"
    "64 falscher Aufruf, 66 Quelltext oder Tabelle nicht lesbar,\n"
    "73 Codedatei nicht geschrieben.\n"_cp;

constexpr std::string_view kVersion = "rovac 1.1\n";

struct Options {
  std::string table = "ROVA.TAB";
  int page = 0;
  std::optional<std::string> output;
  bool dump = false;
  bool lsp = false;
  bool batch_only = false;  // an option that only a compile of a source takes
  // The listing's encoding: chosen, or (not chosen) UTF-8 on a terminal and
  // elsewhere that of the source.
  enum class Listing : std::uint8_t { kFollowSource, kUtf8, kCp437 } listing = Listing::kFollowSource;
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

// A message on stderr: "rovac: " and the CP437 text, shown as the PC shows it.
void Say(BatchIo& io, std::string_view cp437) {
  io.err << "rovac: " << platform::Cp437ToUtf8Glyphs(cp437) << '\n';
}

int UsageError(BatchIo& io, std::string_view cp437) {
  Say(io, cp437);
  io.err << platform::Cp437ToUtf8(kUsage);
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
        io.out << platform::Cp437ToUtf8(kUsage) << '\n' << platform::Cp437ToUtf8(kHelp);
        done = true;
        return 0;
      } else if (a == "--version") {
        io.out << kVersion;
        done = true;
        return 0;
      } else if (a == "--lsp" && io.language_server) {
        o.lsp = true;
      } else if (a == "--dump") {
        o.dump = o.batch_only = true;
      } else if (a == "--utf8") {
        o.listing = Options::Listing::kUtf8;
        o.batch_only = true;
      } else if (a == "--cp437") {
        o.listing = Options::Listing::kCp437;
        o.batch_only = true;
      } else if (a.rfind("--table", 0) == 0) {
        if (!value("--table", v) || v.empty()) return UsageError(io, "--table braucht einen Dateinamen");
        o.table = v;
      } else if (a.rfind("--page", 0) == 0) {
        if (!value("--page", v)) return UsageError(io, "--page braucht eine Zahl");
        if (v.size() != 1 || v[0] < '0' || v[0] > '7')
          return UsageError(io, "--page verlangt 0 bis 7");
        o.page = v[0] - '0';
      } else if (a.rfind("-o", 0) == 0) {
        if (a.size() > 2) {
          v = a.substr(2);
        } else if (i + 1 < args.size()) {
          v = args[++i];
        }
        if (v.empty()) return UsageError(io, "-o braucht einen Dateinamen");
        o.output = v;
        o.batch_only = true;
      } else {
        return UsageError(io, "unbekannte Option " + platform::Utf8ToCp437(a));
      }
      continue;
    }
    if (have_source) return UsageError(io, "nur ein Quelltext");
    o.source = a;
    have_source = true;
  }
  if (o.lsp) {
    if (have_source || o.batch_only)
      return UsageError(io, "--lsp nimmt nur --table und --page, keinen Quelltext");
    return 0;
  }
  if (!have_source || o.source.empty()) return UsageError(io, "kein Quelltext");
  return 0;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += (s.empty() ? "" : " ") + r;
  return s;
}

}  // namespace

int RunBatch(std::span<const std::string> args, BatchIo io) {
  Options o;
  bool done = false;
  if (const int status = ParseOptions(args, io, o, done); status != 0 || done) return status;
  if (o.lsp) return io.language_server(ServerSettings{o.table, o.page});

  CompileOptions options;
  options.StartPage = static_cast<std::int16_t>(o.page);
  CompileSource source;
  source.SourceIsLoaded = true;
  source.QuietCompile = true;
  platform::String255 output_name;
  const std::string no_cp437 = " (der Name hat keine Form in Codepage 437).";
  if (!ProgramName(o.table, options.TableFileName)) {
    Say(io, "Die Tabelle " + platform::Utf8ToCp437(o.table) + " kann nicht gelesen werden" + no_cp437);
    return kExitNoInput;
  }
  if (!ProgramName(o.source, source.SourceName)) {
    Say(io, "Die Datei " + platform::Utf8ToCp437(o.source) + std::string(" kann nicht geöffnet werden"_cp) + no_cp437);
    return kExitNoInput;
  }
  if (o.output && !ProgramName(*o.output, output_name)) {
    Say(io, "Die Codedatei " + platform::Utf8ToCp437(*o.output) + " kann nicht geschrieben werden" + no_cp437);
    return kExitCantCreate;
  }

  auto c = std::make_unique<Compiler>();
  NullOut discard;
  const TableLoadResult table = LoadMacroTable(c->table, options.TableFileName, discard);
  if (table.status != TableLoadResult::kLoaded) {
    Say(io, "Die Tabelle " + options.TableFileName.str() + " kann nicht gelesen werden (" +
                FileErrorText(table.error) + ").");
    return kExitNoInput;
  }
  if (table.overflow)
    Say(io, options.TableFileName.str() + ": mehr als " + std::to_string(MacroTable::kCapacity) +
                std::string(" Einträge; die Zeilen danach gelten nicht"_cp));

  FileSource file(CompileSourceName(options, source));
  const bool cp437 = o.listing == Options::Listing::kCp437;
  RowPrinter listing(io.out, io.out_is_terminal && !cp437);
  if (o.listing == Options::Listing::kUtf8) {
    listing.SetUtf8([] { return true; });
  } else if (!cp437) {
    // Rows beyond ASCII come from the source, and the source's bytes that
    // decide its encoding are read before they reach the listing; the
    // compiler's own texts of an ASCII source go out in UTF-8.
    listing.SetUtf8([&file] { return file.seen() != platform::TextDecoder::Seen::kCp437; });
  }
  const CompileResult result = Compile(*c, options, source, file, listing);
  listing.Finish();
  if (result.failure != SourceFailure::kNone) {
    Say(io, Joined(SourceFailureText(result.failure, source.SourceName, result.error)));
    return kExitNoInput;
  }

  if (c->ErrorCode > 0) {
    const std::uint32_t line = FailingLine(*c, result);
    const platform::String45 text =
        result.message_shown ? c->ErrorText : ErrorTextFor(c->ErrorCode, line);
    io.err << o.source << ':' << line << ": " << platform::Cp437ToUtf8Glyphs(text) << '\n';
    return c->ErrorCode;
  }

  if (o.dump) {
    WriteHexDump(*c, listing);
    listing.Finish();
  }
  const platform::String255 code_name = o.output ? output_name : CodeFileNameFor(source.SourceName);
  int error = 0;
  if (!WriteCodeFile(c->code, code_name, &error)) {
    Say(io, "Die Codedatei " + code_name.str() + " kann nicht geschrieben werden (" +
                FileErrorText(error) + ").");
    return kExitCantCreate;
  }
  return 0;
}

}  // namespace compiler
