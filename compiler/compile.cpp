#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/compiler.h"
#include "platform/cp437.h"

namespace compiler {

using namespace platform::literals;

namespace {

// Splits a run of bytes within one line into the line's first two words.
// ScannerState: 0 before the command, 1 in it, 2 before the argument, 3 in it,
// 4 after it. Only a blank ends a word; other codes up to 32 are skipped. Past
// the argument nothing more is taken until the line ends, so the rest of a
// line costs only its echo.
void ScanRun(Compiler& c, const std::uint8_t* p, const std::uint8_t* end) {
  int state = c.ScannerState;
  while (p != end && state < 4) {
    const std::uint8_t b = *p;
    if (b <= 32) {
      if (b == 32) state += state & 1;  // 1 -> 2, 3 -> 4
      ++p;
      continue;
    }
    state += ~state & 1;  // 0 -> 1, 2 -> 3
    platform::String80& field = state == 1 ? c.CommandField : c.ArgumentField;
    // The word up to the next blank, gathered behind what the field holds
    // and then stored whole; what the field has no room for is dropped.
    constexpr std::size_t kRoom = platform::String80::kCapacity;
    char word[kRoom + 1];
    std::size_t n = field.size();
    if (n != 0) std::memcpy(word, field.view().data(), n);
    for (; p != end && *p != 32; ++p) {
      const std::uint8_t w = *p;
      word[n] = platform::UpperAscii(static_cast<char>(w));
      n += (w > 32) & (n < kRoom);
    }
    field.assign(std::string_view(word, n));
    // A command that begins with ";" makes the line a comment: nothing of it
    // is translated, so the rest of it need not be scanned.
    if (state == 1 && n > 0 && word[0] == ';') state = 4;
  }
  c.ScannerState = state;
}

// The bytes of a line being built; its storage only grows, so that a line
// costs no allocation and no clearing.
struct LineBuffer {
  std::vector<char> bytes;
  std::size_t size = 0;

  char* Room(std::size_t n) {
    if (bytes.size() < size + n) bytes.resize(std::max(size + n, 2 * bytes.size()));
    return bytes.data() + size;
  }
  void Append(const std::uint8_t* p, const std::uint8_t* end) {
    const auto n = static_cast<std::size_t>(end - p);
    if (n == 0) return;
    std::memcpy(Room(n), p, n);
    size += n;
  }
  std::string_view view() const { return {bytes.data(), size}; }
};

// The first byte in [p, end) that the listing does not echo (a code below
// 21, among them the carriage return that ends a line), or `end`.
const std::uint8_t* FindUnechoed(const std::uint8_t* p, const std::uint8_t* const end) {
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
    if (low != 0) return p + std::countr_zero(low);
    p += 16;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // The lowest marked byte is the first one below 21 (the marks above it
      // may be false).
      const std::uint64_t low = (w - kOnes * 21) & ~w & kHigh;
      if (low != 0) return p + std::countr_zero(low) / 8;
      p += 8;
    }
  }
#endif
  while (p != end && *p > 20) ++p;
  return p;
}

// A text that the translation of a line writes into.
class LineText : public TextOut {
 public:
  explicit LineText(LineBuffer& text) : text_(text) {}
  void Write(std::string_view t) override {
    if (t.empty()) return;
    std::memcpy(text_.Room(t.size()), t.data(), t.size());
    text_.size += t.size();
  }
  void LineEnd() override {}

 private:
  LineBuffer& text_;
};

// The address that begins a line of the listing, made again only when the
// code counter has moved.
struct LineAddress {
  int counter = -1;  // what `text` is for; -1 none
  char text[9];
};

void AppendLineAddress(Compiler& c, LineAddress& address, LineBuffer& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (c.code.CodeCounter != address.counter) {
    const auto counter = static_cast<std::uint16_t>(c.code.CodeCounter);
    const int page = c.code.StartPage + (counter >> 8);
    char* const text = address.text;
    std::memcpy(text, "         ", 9);
    address.counter = c.code.CodeCounter;
    if (page >= 0 && page <= 255) {
      text[2] = kDigits[page >> 4];
      text[3] = kDigits[page & 0xF];
    } else {
      // It sets the error code, so it is asked for every line.
      const platform::String2 hex = CheckedByteToHex(page, c.ErrorCode);
      text[2] = hex.view()[0];
      text[3] = hex.view()[1];
      address.counter = -1;
    }
    text[4] = kDigits[(counter >> 4) & 0xF];
    text[5] = kDigits[counter & 0xF];
  }
  std::memcpy(out.Room(9), address.text, 9);
  out.size += 9;
}

void ResetForCompile(Compiler& c, const CompileOptions& options) {
  const int clear_to = std::min<int>(options.StartAddress, kCodePositions - 1);
  for (int p = 0; p <= clear_to; ++p) c.code.CodeText[p] = std::string_view("00");
  c.code.CodeCounter = options.StartAddress;
  c.code.StartPage = options.StartPage;
  c.LineNumber = 1;
  c.ErrorCode = 0;
  c.LoopDepth = 0;
  c.ProcedureOpen = false;
  c.CommandField.clear();
  c.ArgumentField.clear();
  c.ScannerState = 0;
  c.PlacedInLine.fill(0);
}

// The end of a source line: its translation and its line of the listing.
// True when the compile stops after it.
bool EndLine(Compiler& c, bool quiet, std::string_view echo, LineAddress& address, LineBuffer& code,
             CompileHost& host) {
  if (!c.CommandField.empty() && c.CommandField[0] == ';') c.CommandField.clear();
  if (!c.ArgumentField.empty() && c.ArgumentField[0] == ';') c.ArgumentField.clear();
  c.ScannerState = 0;
  code.size = 0;
  AppendLineAddress(c, address, code);
  if (c.ErrorCode == 0 && !NothingToTranslate(c)) {
    LineText out(code);
    TranslateLine(c, out);
  }
  if (c.ErrorCode == 0) ++c.LineNumber;
  const bool stop = c.ErrorCode > 0;
  host.ListLine(echo, code.view(), quiet);
  c.CommandField.clear();
  c.ArgumentField.clear();
  return stop;
}

// Every byte of the source is echoed when above 20 and scanned; a carriage
// return and the last byte end a line. The echo of a line is written at once
// when the line ends, which shows the same as writing it byte by byte. A line
// that lies within one block with nothing left out of its echo is echoed from
// the block itself.
void TranslateSource(Compiler& c, bool quiet, SourceReader& reader, CompileHost& host) {
  LineBuffer echo, code;
  LineAddress address;
  bool open_line = false;  // bytes read since the last line end
  for (;;) {
    const std::span<const std::uint8_t> block = reader.NextBlock();
    if (block.empty()) break;
    const std::uint8_t* p = block.data();
    const std::uint8_t* const end = p + block.size();
    while (p != end) {
      const std::uint8_t* const q = FindUnechoed(p, end);
      // Codes below 21 are skipped by the scan as well.
      ScanRun(c, p, q);
      open_line = true;
      if (q == end) {
        echo.Append(p, q);
        break;
      }
      if (*q != 13) {
        echo.Append(p, q);
        p = q + 1;
        continue;
      }
      bool stop;
      if (echo.size == 0) {
        stop = EndLine(c, quiet, std::string_view(reinterpret_cast<const char*>(p), q - p), address,
                       code, host);
      } else {
        echo.Append(p, q);
        stop = EndLine(c, quiet, echo.view(), address, code, host);
        echo.size = 0;
      }
      if (stop) return;
      p = q + 1;
      // The line feed of a CR LF pair, without a search of its own.
      open_line = p != end && *p == 10;
      p += open_line;
    }
  }
  if (reader.failure() != SourceFailure::kNone) {
    // Where reading stopped shows in the listing.
    if (echo.size != 0) {
      host.Write(echo.view());
      host.LineEnd();
    }
    return;
  }
  if (open_line) EndLine(c, quiet, echo.view(), address, code, host);
}

}  // namespace

void ShowCompileError(Compiler& c, TextOut& out) {
  if (c.ErrorCode <= 0) return;
  c.ErrorText = ErrorTextFor(c.ErrorCode, c.LineNumber);
  out.Write(c.ErrorText);
}

void WriteHexDump(const Compiler& c, TextOut& out) {
  out.LineEnd();
  out.Write("        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  out.LineEnd();
  const int end = std::clamp<int>(c.code.CodeCounter, 0, kCodePositions);
  for (int p = 0; p < end; ++p) {
    if (p % 16 == 0) {
      out.LineEnd();
      out.Write("  ");
      out.Write(ByteToHex((c.code.StartPage * 256 + p) >> 8));
      out.Write(ByteToHex(p));
      out.Write("  ");
    }
    out.Write(c.code.CodeText[p]);
    out.Write(" ");
  }
}

platform::String255 CompileSourceName(const CompileOptions& options, const CompileSource& source) {
  if (source.SourceIsLoaded) return source.SourceName;
  platform::String255 name = "WORK.";
  name += options.DefaultExtension.view();
  return name;
}

std::string FileErrorText(int error) {
  struct Reason {
    int error;
    std::string_view text;
  };
  static constexpr Reason kReasons[] = {
      {ENOENT, "nicht vorhanden"},
      {ENOTDIR, "nicht vorhanden"},
      {EACCES, "kein Zugriff"},
      {EPERM, "kein Zugriff"},
      {EROFS, "schreibgeschützt"_cp},
      {EISDIR, "ein Verzeichnis"},
      {ENOSPC, "Datenträger voll"_cp},
      {EDQUOT, "Datenträger voll"_cp},
      {EFBIG, "Datenträger voll"_cp},
      {ENAMETOOLONG, "Name zu lang"},
      {EIO, "Ein-/Ausgabefehler"},
      {0, "kürzer als beim Öffnen"_cp},
  };
  for (const Reason& r : kReasons)
    if (r.error == error) return std::string(r.text);
  return "Systemfehler " + std::to_string(error);
}

std::vector<std::string> SourceFailureText(SourceFailure failure, std::string_view file_name,
                                           int error) {
  const std::string name(file_name);
  switch (failure) {
    case SourceFailure::kNone:
      return {};
    case SourceFailure::kCannotOpen:
      return {"Die Datei " + name + " kann nicht ge\x94" "ffnet werden (" +
                  FileErrorText(error) + ").",
              "Nicht kompiliert."};
    case SourceFailure::kReadError:
      return {"Die Datei " + name + " kann nicht ganz gelesen werden (" +
                  FileErrorText(error) + ").",
              "Nicht kompiliert."};
    case SourceFailure::kWorkingFileStale:
      return {"Die Arbeitsdatei " + name + " enth\x84lt nicht den Text des Editors:",
              "sie wurde nicht geschrieben. Nicht kompiliert."};
  }
  return {};
}

std::uint32_t FailingLine(const Compiler& c, const CompileResult& result) {
  std::uint32_t line = c.LineNumber;
  if (result.message_shown) return line;
  for (int p = 0; p < std::min<int>(c.code.CodeCounter, kCodePositions); ++p) {
    std::int16_t e = 0;
    HexToByte(c.code.CodeText[p], e);
    if (e != 0) {
      if (c.PlacedInLine[p] != 0) line = c.PlacedInLine[p];
      break;
    }
  }
  return line;
}

CompileResult Compile(Compiler& c, const CompileOptions& options, const CompileSource& source,
                      CompileHost& host) {
  if (!source.SourceIsLoaded && !source.WorkingFileCurrent) {
    BufferSource nothing(std::string_view{});
    return Compile(c, options, source, nothing, host);
  }
  FileSource file(CompileSourceName(options, source));
  return Compile(c, options, source, file, host);
}

CompileResult Compile(Compiler& c, const CompileOptions& options, const CompileSource& source,
                      SourceReader& reader, CompileHost& host) {
  CompileResult result;
  const bool quiet = source.QuietCompile;
  c.table.EntryCount = c.table.BaseCount;
  host.ShowStatus("Stop/continue <Space> ");
  host.OpenWindow(source.SourceName);
  host.Clear();

  if (!source.SourceIsLoaded && !source.WorkingFileCurrent) {
    result.failure = SourceFailure::kWorkingFileStale;
  } else if (reader.failure() != SourceFailure::kNone) {
    result.failure = reader.failure();
  } else {
    result.source_opened = true;
    ResetForCompile(c, options);
    TranslateSource(c, quiet, reader, host);
    result.failure = reader.failure();
  }
  result.read_failed = result.failure == SourceFailure::kReadError;
  result.error = reader.error();

  std::int16_t rebuild_error = 0;
  if (result.failure != SourceFailure::kNone) {
    // Nothing was compiled, or only a part: that must not pass for a program.
    c.ErrorCode = kNoSource;
    const auto rows =
        SourceFailureText(result.failure, CompileSourceName(options, source), result.error);
    for (const std::string& row : rows) {
      host.Write(row);
      host.LineEnd();
    }
    host.WaitForKey();
  } else {
    result.message_shown = c.ErrorCode > 0;
    ShowCompileError(c, host);
    if (!quiet) host.DelayMs(1000);
    host.PauseIfKey();
  }
  host.Clear();
  RebuildCodeBytes(c.code, c.ErrorCode == kNoSource ? rebuild_error : c.ErrorCode);
  if (c.ErrorCode == 0 && !quiet) {
    WriteHexDump(c, host);
    host.DelayMs(2000);
    host.PauseIfKey();
  }
  host.CloseWindow();
  host.ShowStatus("");
  if (c.ErrorCode > 0) host.EditAfterError(c.ErrorText, c.LineNumber);
  return result;
}

}  // namespace compiler
