#include "compiler/lsp_analysis.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/cp437.h"
#include "platform/files.h"

namespace compiler::lsp {

using namespace platform::literals;

namespace {

class NullOut final : public TextOut {
 public:
  void Write(std::string_view) override {}
  void LineEnd() override {}
};

// The CP437 byte of each code point that a file may hold as UTF-8 and still
// be read as text: ASCII and the code page's upper half (see platform/textfile.h).
int TextByteOf(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  static const std::vector<std::int16_t> table = [] {
    std::vector<std::int16_t> t(0x2600, -1);
    for (int b = 128; b < 256; ++b) {
      const char32_t g = platform::kCp437Glyphs[b];
      if (g >= t.size()) t.resize(g + 1, -1);
      t[g] = static_cast<std::int16_t>(b);
    }
    return t;
  }();
  return u < table.size() ? table[u] : -1;
}

bool Ascii(const char* p, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// Appends the CP437 form of UTF-8 text; false when a character has none.
bool AppendChars(std::string_view utf8, std::string& out) {
  if (Ascii(utf8.data(), utf8.size())) {
    out.append(utf8);
    return true;
  }
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    const char32_t u = platform::DecodeUtf8(utf8, i);
    const int b = u == 0xFFFD ? -1 : TextByteOf(u);
    if (b < 0) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

std::string FileUri(const std::string& host_path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(host_path, ec);
  if (ec) return {};
  const std::string path = abs.lexically_normal().generic_string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("/-._~", c) != nullptr) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

void StatInto(TableState& t, const std::string& path) {
  struct stat st {};
  t.exists = ::stat(path.c_str(), &st) == 0;
  if (!t.exists) {
    t.mtime_ns = 0;
    t.size = -1;
    t.inode = 0;
    return;
  }
  t.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  t.size = st.st_size;
  t.inode = st.st_ino;
}

// Where each entry stands in the table file: entry k is the text after the
// (k-1)th CR of the file's canonical form.
void FindPlaces(TableState& t, const std::string& program_name) {
  platform::TextFile file;
  platform::ReadTextFile(program_name, file);
  const std::string& b = file.bytes;
  const TextDocument lines(b);
  std::size_t pos = 0;
  for (int k = 1; k <= t.table.BaseCount; ++k) {
    if (pos > b.size()) break;
    std::size_t begin = pos;
    if (k > 1 && begin < b.size() && b[begin] == '\n') ++begin;
    std::size_t end = b.find('\r', pos);
    if (end == std::string::npos) end = b.size();
    TableState::EntryPlace place;
    place.line = static_cast<std::uint32_t>(lines.LineOf(begin));
    const std::string_view line = std::string_view(b).substr(begin, end - begin);
    const std::string_view name = line.substr(0, std::min(line.find(' '), line.size()));
    place.length = static_cast<std::uint32_t>(name.size());
    const std::size_t rest = name.size();
    const std::size_t semi = line.find(';', rest);
    if (semi != std::string_view::npos && rest < line.size())
      place.comment = platform::Cp437ToUtf8(Trim(line.substr(semi + 1)));
    t.places.push_back(std::move(place));
    pos = end + 1;
  }
  t.places.resize(static_cast<std::size_t>(std::max<int>(t.table.BaseCount, 0)));
}

// The entry of that name among 1 .. count: the first, or the last.
int FindIn(const MacroTable& table, int count, std::string_view name, bool last) {
  count = std::min(count, MacroTable::kCapacity);
  if (last) {
    for (int n = count; n >= 1; --n)
      if (table.Entry(n).Name == name) return n;
  } else {
    for (int n = 1; n <= count; ++n)
      if (table.Entry(n).Name == name) return n;
  }
  return 0;
}

bool HoldsToken(std::string_view templ, std::string_view token) {
  for (std::size_t i = 0; i < templ.size(); i += 2)
    if (templ.substr(i, 2) == token) return true;
  return false;
}

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int HexDigit(char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; }

}  // namespace

std::string Utf8Of(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

TableState LoadTable(const std::string& name) {
  TableState t;
  t.host_path = name;
  const std::string cp = platform::Utf8ToCp437(name);
  if (cp.size() > platform::String255::kCapacity || platform::Cp437ToUtf8(cp) != name) {
    t.problem = "Die Tabelle " + name +
                " kann nicht gelesen werden (der Name hat keine Form in Codepage 437).";
    t.problem_is_error = true;
    return t;
  }
  const std::string path = platform::ResolveExisting(cp);
  StatInto(t, path);
  t.uri = FileUri(path);
  NullOut discard;
  const TableLoadResult r = LoadMacroTable(t.table, cp, discard);
  if (r.status != TableLoadResult::kLoaded) {
    t.table.EntryCount = t.table.BaseCount = 0;
    t.problem = Utf8Of("Die Tabelle " + cp + " kann nicht gelesen werden (" +
                       FileErrorText(r.error) + ").");
    t.problem_is_error = true;
    return t;
  }
  t.loaded = true;
  if (r.overflow)
    t.problem = Utf8Of(cp + ": mehr als " + std::to_string(MacroTable::kCapacity) +
                       std::string(" Einträge; die Zeilen danach gelten nicht"_cp));
  FindPlaces(t, cp);
  return t;
}

bool TableChanged(const TableState& table) {
  const std::string cp = platform::Utf8ToCp437(table.host_path);
  TableState now;
  StatInto(now, platform::ResolveExisting(cp));
  return now.exists != table.exists || now.mtime_ns != table.mtime_ns || now.size != table.size ||
         now.inode != table.inode;
}

SourceText PrepareSource(std::string_view utf8, platform::TextReading reading) {
  SourceText s;
  const bool has_cr = utf8.find('\r') != std::string_view::npos;
  s.lf_lines = reading == platform::TextReading::kDetect && !has_cr &&
               utf8.find('\n') != std::string_view::npos;
  const char terminator = s.lf_lines ? '\n' : '\r';
  for (int attempt = 0; attempt < 2; ++attempt) {
    s.by_chars = attempt == 0;
    s.cp437.clear();
    s.begin.clear();
    s.end.clear();
    s.cp437.reserve(utf8.size() + (s.lf_lines ? utf8.size() / 32 + 16 : 0));
    std::size_t pos = 0;
    bool ok = true;
    while (pos < utf8.size()) {
      const void* hit = std::memchr(utf8.data() + pos, terminator, utf8.size() - pos);
      const std::size_t t =
          hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - utf8.data()) : utf8.size();
      const std::string_view segment = utf8.substr(pos, t - pos);
      if (s.by_chars) {
        if (!AppendChars(segment, s.cp437)) {
          ok = false;
          break;
        }
      } else {
        s.cp437.append(segment);
      }
      std::size_t begin = pos;
      if (!s.lf_lines && pos > 0 && begin < t && utf8[begin] == '\n') ++begin;
      s.begin.push_back(static_cast<std::uint32_t>(begin));
      s.end.push_back(static_cast<std::uint32_t>(t));
      if (t == utf8.size()) break;
      if (s.lf_lines) s.cp437.push_back('\r');
      s.cp437.push_back(utf8[t]);
      pos = t + 1;
      // In a text of LF lines every LF begins a line of the compile too.
      if (pos == utf8.size() && s.lf_lines) {
        s.begin.push_back(static_cast<std::uint32_t>(pos));
        s.end.push_back(static_cast<std::uint32_t>(pos));
      }
    }
    if (ok) break;
  }
  return s;
}

namespace {

// Takes each line of the listing as the compile ends it.
class Recorder final : public CompileHost {
 public:
  Recorder(Analysis& a, const Compiler& c) : a_(a), c_(c), before_(c.table.BaseCount) {}
  void Write(std::string_view) override {}
  void LineEnd() override {}
  void GotoColumn(int) override {}
  void Clear() override {}
  void ListLine(std::string_view, std::string_view code, bool) override {
    LineResult r;
    r.entries_before = before_;
    r.entries_after = before_ = c_.table.EntryCount;
    r.procedure_open = c_.ProcedureOpen;
    if (code.size() > 9) {
      r.listing_begin = static_cast<std::uint32_t>(a_.listing.size());
      const std::size_t lead = std::min(code.find_first_not_of(' '), code.size());
      a_.listing.append(code.substr(lead));
      r.listing_size = static_cast<std::uint32_t>(code.size() - lead);
    }
    a_.reached.push_back(r);
    if (code.size() >= 6)
      a_.addresses.push_back(static_cast<std::uint16_t>(
          HexDigit(code[2]) << 12 | HexDigit(code[3]) << 8 | HexDigit(code[4]) << 4 | HexDigit(code[5])));
    else
      a_.addresses.push_back(0);
  }

 private:
  Analysis& a_;
  const Compiler& c_;
  std::int16_t before_;
};

}  // namespace

std::int16_t Analysis::EntriesAt(std::size_t line) const {
  if (line < reached.size()) return reached[line].entries_before;
  return reached.empty() ? base_count : reached.back().entries_after;
}

Analysis Analyze(std::string_view utf8, const TableState& table, int page,
                 platform::TextReading reading) {
  Analysis a;
  a.source = PrepareSource(utf8, reading);
  if (!table.loaded) return a;
  a.compiler = std::make_unique<Compiler>();
  Compiler& c = *a.compiler;
  c.table = table.table;
  c.table.EntryCount = c.table.BaseCount;
  a.base_count = c.table.BaseCount;
  CompileOptions options;
  options.StartPage = static_cast<std::int16_t>(page);
  CompileSource source;
  source.SourceIsLoaded = true;
  source.QuietCompile = true;
  BufferSource reader(a.source.cp437);
  a.reached.reserve(a.source.begin.size());
  a.addresses.reserve(a.source.begin.size());
  Recorder host(a, c);
  const CompileResult result = Compile(c, options, source, reader, host);
  if (c.ErrorCode > 0) {
    a.error_code = c.ErrorCode;
    a.error_line = FailingLine(c, result);
    std::string text = "Fehler " + std::to_string(c.ErrorCode) + " in Zeile " +
                       std::to_string(a.error_line) + " :" + std::string(ErrorMessage(c.ErrorCode));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    a.error_message = Utf8Of(text);
  }
  return a;
}

Span FirstDocumentLine(const TextDocument& doc, const Analysis& a, std::size_t line) {
  if (a.source.begin.empty()) return {0, doc.LineEnd(0)};
  line = std::min(line, a.source.begin.size() - 1);
  const std::size_t begin = a.source.begin[line];
  return {begin, std::max(begin, doc.LineEnd(doc.LineOf(begin)))};
}

std::vector<Diagnostic> Diagnostics(const TextDocument& doc, const Analysis& a,
                                    const TableState& t) {
  std::vector<Diagnostic> out;
  if (!t.problem.empty()) out.push_back({{0, doc.LineEnd(0)}, 0, t.problem_is_error, t.problem});
  if (a.error_code > 0 && a.error_line > 0)
    out.push_back({FirstDocumentLine(doc, a, a.error_line - 1), a.error_code, true, a.error_message});
  return out;
}

std::vector<InlayHint> InlayHints(const Analysis& a, std::size_t from, std::size_t to) {
  std::vector<InlayHint> out;
  const std::size_t n = std::min(a.reached.size(), a.source.begin.size());
  for (std::size_t k = 0; k < n; ++k) {
    const LineResult& r = a.reached[k];
    if (r.listing_size == 0) continue;
    if (a.source.end[k] < from || a.source.begin[k] >= to) continue;
    out.push_back({a.source.end[k], a.listing.substr(r.listing_begin, r.listing_size)});
  }
  return out;
}

std::vector<Word> LineWords(std::string_view utf8, const Analysis& a, std::size_t line) {
  std::vector<Word> out;
  if (line >= a.source.begin.size()) return out;
  const std::size_t end = a.source.end[line];
  std::size_t i = a.source.begin[line];
  int state = 0;
  // The last byte above blank before `to`.
  const auto last_visible = [&](std::size_t from, std::size_t to) {
    while (to > from && static_cast<unsigned char>(utf8[to - 1]) <= 32) --to;
    return to;
  };
  while (i < end) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c <= 32) {
      if (c == 32 && (state == 1 || state == 3)) ++state;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < end && utf8[j] != ' ') ++j;
    const std::size_t word_end = last_visible(i, j);
    if (c == ';' && state != 1 && state != 3) {
      out.push_back({{i, last_visible(i, end)}, WordKind::kComment, {}});
      break;
    }
    Word w;
    w.span = {i, word_end};
    w.kind = state == 0 ? WordKind::kCommand : state == 2 ? WordKind::kArgument : WordKind::kUnused;
    if (w.kind != WordKind::kUnused) {
      std::string bytes;
      for (std::size_t k = i; k < word_end; ++k)
        if (static_cast<unsigned char>(utf8[k]) > 32) bytes.push_back(utf8[k]);
      if (a.source.by_chars) {
        std::string cp;
        AppendChars(bytes, cp);
        bytes.swap(cp);
      }
      for (char& ch : bytes) ch = platform::UpperAscii(ch);
      if (bytes.size() > platform::String80::kCapacity) bytes.resize(platform::String80::kCapacity);
      w.cp437 = std::move(bytes);
    }
    if (w.kind == WordKind::kCommand) {
      const int n = a.compiler ? FindIn(a.compiler->table, a.EntriesAt(line), w.cp437, false) : 0;
      w.kind = n == 0 ? WordKind::kUnknownCommand
               : n > a.base_count ? WordKind::kProcedure
                                  : WordKind::kCommand;
    }
    out.push_back(std::move(w));
    state = state == 0 ? 1 : state == 2 ? 3 : 4;
    i = j;
  }
  return out;
}

std::vector<std::uint32_t> SemanticTokens(const TextDocument& doc, const Analysis& a,
                                          PositionEncoding encoding, std::size_t from,
                                          std::size_t to) {
  std::vector<std::uint32_t> data;
  const std::string_view text = doc.text();
  std::uint32_t prev_line = 0, prev_col = 0;
  const auto first = std::upper_bound(a.source.end.begin(), a.source.end.end(),
                                      static_cast<std::uint32_t>(from)) - a.source.end.begin();
  for (std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(first - 1, 0));
       k < a.source.begin.size() && a.source.begin[k] < to; ++k) {
    if (a.source.end[k] < from) continue;
    for (const Word& w : LineWords(text, a, k)) {
      std::uint32_t type = 0;
      switch (w.kind) {
        case WordKind::kCommand: type = 0; break;
        case WordKind::kUnknownCommand: type = 1; break;
        case WordKind::kProcedure: type = 2; break;
        case WordKind::kArgument: type = 3; break;
        case WordKind::kComment: type = 4; break;
        case WordKind::kUnused: type = 5; break;
      }
      // A word that runs over a line end of the document is a token per line.
      std::size_t p = w.span.begin;
      while (p < w.span.end) {
        const std::size_t line = doc.LineOf(p);
        const std::size_t line_start = doc.LineStart(line);
        const std::size_t piece_end = std::min(w.span.end, doc.LineEnd(line));
        if (piece_end > p) {
          const auto col =
              static_cast<std::uint32_t>(Units(text.substr(line_start, p - line_start), encoding));
          const auto len = static_cast<std::uint32_t>(Units(text.substr(p, piece_end - p), encoding));
          const auto l = static_cast<std::uint32_t>(line);
          data.push_back(l - prev_line);
          data.push_back(l == prev_line ? col - prev_col : col);
          data.push_back(len);
          data.push_back(type);
          data.push_back(0);
          prev_line = l;
          prev_col = col;
        }
        if (line + 1 >= doc.LineCount()) break;
        p = std::max(piece_end, doc.LineStart(line + 1));
      }
    }
  }
  return data;
}

std::optional<std::size_t> CompileLineAt(const Analysis& a, std::size_t offset) {
  if (a.source.begin.empty()) return std::nullopt;
  const auto it = std::upper_bound(a.source.begin.begin(), a.source.begin.end(),
                                   static_cast<std::uint32_t>(offset));
  if (it == a.source.begin.begin()) return 0;
  return static_cast<std::size_t>(it - a.source.begin.begin()) - 1;
}

namespace {

const Word* WordAt(const std::vector<Word>& words, std::size_t offset) {
  for (const Word& w : words)
    if (w.span.begin <= offset && offset <= w.span.end && w.kind != WordKind::kComment) return &w;
  return nullptr;
}

bool IsCommand(WordKind k) {
  return k == WordKind::kCommand || k == WordKind::kUnknownCommand || k == WordKind::kProcedure;
}

// The compile line that appended entry n (a procedure).
std::optional<std::size_t> DefiningLine(const Analysis& a, int n) {
  for (std::size_t k = 0; k < a.reached.size(); ++k)
    if (a.reached[k].entries_before < n && n <= a.reached[k].entries_after) return k;
  return std::nullopt;
}

std::string Hex4(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string Code(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

std::optional<std::string> Hover(const TextDocument& doc, const Analysis& a, const TableState& t,
                                 std::size_t offset) {
  const auto line = CompileLineAt(a, offset);
  if (!line) return std::nullopt;
  const std::size_t k = *line;
  const std::vector<Word> words = LineWords(doc.text(), a, k);
  const Word* w = WordAt(words, offset);
  if (w == nullptr || w->kind == WordKind::kUnused) return std::nullopt;
  const std::string number = std::to_string(k + 1);
  if (!a.compiler) return "Keine Makrotabelle: " + t.problem;
  if (k >= a.reached.size())
    return Utf8Of("Zeile " + number + std::string(" nicht übersetzt: die Übersetzung endet mit dem Fehler in Zeile "_cp) +
                  std::to_string(a.error_line) + ".");
  const MacroTable& table = a.compiler->table;
  const int n = FindIn(table, a.reached[k].entries_before, words.front().cp437, false);
  const auto describe = [&](int e) {
    const MacroEntry& entry = table.Entry(e);
    std::string s = "**" + Utf8Of(entry.Name.view()) + "** " + Code(Utf8Of(entry.Template.view()));
    if (e > a.base_count) {
      const auto at = DefiningLine(a, e);
      s += "  \nUnterprogramm" + (at ? ", definiert in Zeile " + std::to_string(*at + 1) : "");
    } else {
      s += "  \nTabelle " + t.host_path + ", Eintrag " + std::to_string(e);
      if (static_cast<std::size_t>(e) <= t.places.size() && !t.places[e - 1].comment.empty())
        s += ": " + t.places[e - 1].comment;
    }
    return s;
  };
  std::string text;
  if (IsCommand(w->kind) || &words.front() == w) {
    if (n == 0)
      text = "**" + Utf8Of(words.front().cp437) + "**: Befehl unbekannt (nicht in der Tabelle " +
             t.host_path + ")";
    else
      text = describe(n);
  } else {
    // The argument: the procedure a call names.
    if (n == 0 || !(HoldsToken(table.Entry(n).Template.view(), "PR") ||
                    HoldsToken(table.Entry(n).Template.view(), "NN")))
      return std::nullopt;
    const int p = FindIn(table, a.reached[k].entries_before, w->cp437, true);
    if (p == 0) return "**" + Utf8Of(w->cp437) + "**: Prozedur unbekannt";
    text = describe(p);
  }
  const LineResult& r = a.reached[k];
  text += "\n\nZeile " + number + ", Adresse " + Hex4(a.addresses[k]);
  // The listing holds the address, three blanks and the code.
  if (r.listing_size > 7)
    text += ", Code " + Code(a.listing.substr(r.listing_begin + 7, r.listing_size - 7));
  else
    text += ", kein Code";
  return text;
}

Completion Complete(const TextDocument& doc, const Analysis& a, const TableState& t,
                    std::size_t offset) {
  Completion out;
  const std::string_view text = doc.text();
  const auto line = CompileLineAt(a, offset);
  const std::size_t k = line.value_or(0);
  std::size_t begin = line ? a.source.begin[k] : 0;
  offset = std::min(offset, text.size());
  if (begin > offset) begin = offset;
  // Only the command's place: no word ended before the offset.
  std::size_t word = offset;
  bool in_word = false;
  for (std::size_t i = begin; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 32) {
      if (in_word) return out;
      continue;
    }
    if (c < 32) continue;
    if (!in_word) word = i;
    in_word = true;
  }
  if (in_word && text[word] == ';') return out;
  out.at_command = true;
  out.replace = {in_word ? word : offset, offset};
  // Letter case as typed, else as the command above is written.
  bool lower = false;
  if (in_word) {
    for (std::size_t i = word; i < offset; ++i) lower = lower || (text[i] >= 'a' && text[i] <= 'z');
  } else {
    for (std::size_t back = 1; back <= 50 && back <= k; ++back) {
      const std::vector<Word> words = LineWords(text, a, k - back);
      if (words.empty() || !IsCommand(words.front().kind)) continue;
      const std::string_view w = text.substr(words.front().span.begin,
                                             words.front().span.end - words.front().span.begin);
      lower = std::any_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      break;
    }
  }
  if (!a.compiler) return out;
  const MacroTable& table = a.compiler->table;
  std::vector<std::string> seen;
  const auto add = [&](int n, bool procedure) {
    const MacroEntry& e = table.Entry(n);
    const std::string name(e.Name.view());
    if (name.empty() || name[0] == ';') return;
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return;
    seen.push_back(name);
    CompletionItem item;
    item.label = Utf8Of(lower ? Lowered(name) : name);
    item.detail = Utf8Of(e.Template.view());
    item.procedure = procedure;
    item.order = n;
    if (procedure) {
      const auto at = DefiningLine(a, n);
      item.documentation = "Unterprogramm" + (at ? " aus Zeile " + std::to_string(*at + 1) : "");
    } else if (static_cast<std::size_t>(n) <= t.places.size()) {
      item.documentation = t.places[n - 1].comment;
    }
    out.items.push_back(std::move(item));
  };
  for (int n = 1; n <= std::min<int>(a.base_count, MacroTable::kCapacity); ++n) add(n, false);
  const int limit = line ? a.EntriesAt(k) : a.base_count;
  for (int n = a.base_count + 1; n <= std::min(limit, MacroTable::kCapacity); ++n) add(n, true);
  return out;
}

std::optional<Definition> FindDefinition(const TextDocument& doc, const Analysis& a,
                                         const TableState& t, std::size_t offset) {
  const auto line = CompileLineAt(a, offset);
  if (!line || !a.compiler || *line >= a.reached.size()) return std::nullopt;
  const std::size_t k = *line;
  const std::vector<Word> words = LineWords(doc.text(), a, k);
  const Word* w = WordAt(words, offset);
  if (w == nullptr || words.empty() || !IsCommand(words.front().kind)) return std::nullopt;
  const MacroTable& table = a.compiler->table;
  const int count = a.reached[k].entries_before;
  int n = FindIn(table, count, words.front().cp437, false);
  if (n == 0) return std::nullopt;
  if (w != &words.front()) {
    if (w->kind != WordKind::kArgument) return std::nullopt;
    const std::string_view templ = table.Entry(n).Template.view();
    if (!HoldsToken(templ, "PR") && !HoldsToken(templ, "NN")) return std::nullopt;
    n = FindIn(table, count, w->cp437, true);
    if (n == 0) return std::nullopt;
  }
  Definition d;
  if (n <= a.base_count) {
    if (static_cast<std::size_t>(n) > t.places.size() || t.uri.empty()) return std::nullopt;
    d.in_table = true;
    d.table_line = t.places[n - 1].line;
    d.table_length = t.places[n - 1].length;
    return d;
  }
  const auto at = DefiningLine(a, n);
  if (!at) return std::nullopt;
  d.span = FirstDocumentLine(doc, a, *at);
  for (const Word& x : LineWords(doc.text(), a, *at))
    if (x.kind == WordKind::kArgument) d.span = x.span;
  return d;
}

std::vector<Symbol> Procedures(const TextDocument& doc, const Analysis& a) {
  std::vector<Symbol> out;
  if (!a.compiler) return out;
  const MacroTable& table = a.compiler->table;
  for (std::size_t k = 0; k < a.reached.size(); ++k) {
    const LineResult& r = a.reached[k];
    for (int n = r.entries_before + 1; n <= r.entries_after && n <= MacroTable::kCapacity; ++n) {
      std::size_t last = k;
      while (last + 1 < a.reached.size() && a.reached[last].procedure_open) ++last;
      Symbol s;
      s.name = Utf8Of(table.Entry(n).Name.view());
      if (s.name.empty()) s.name = "?";
      s.detail = Utf8Of(table.Entry(n).Template.view());
      const Span first = FirstDocumentLine(doc, a, k);
      s.span = {doc.LineStart(doc.LineOf(first.begin)), std::max<std::size_t>(a.source.end[last], first.begin)};
      s.selection = first;
      for (const Word& x : LineWords(doc.text(), a, k))
        if (x.kind == WordKind::kArgument) s.selection = x.span;
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace compiler::lsp
