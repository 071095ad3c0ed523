#include <algorithm>
#include <cerrno>
#include <cstring>

#include "compiler/compiler.h"
#include "platform/cp437.h"

namespace compiler {

using namespace platform::literals;

namespace {

void AppendWord(platform::String80& field, char ch) { field.push_back(platform::UpperAscii(ch)); }

// Splits a line into its first two words, one byte at a time. ScannerState:
// 0 before the command, 1 in it, 2 before the argument, 3 in it, 4 after it.
void ScanByte(Compiler& c, std::uint8_t byte) {
  const char ch = static_cast<char>(byte);
  if (byte == 32) {
    if (c.ScannerState == 1 || c.ScannerState == 3) ++c.ScannerState;
    return;
  }
  if (byte < 32) return;
  if (c.ScannerState == 0 || c.ScannerState == 2) ++c.ScannerState;
  if (c.ScannerState == 1)
    AppendWord(c.CommandField, ch);
  else if (c.ScannerState == 3)
    AppendWord(c.ArgumentField, ch);
}

// A run of bytes within one line. Once past the argument the scanner takes
// nothing more until the line ends, so the rest of a line costs only its echo.
void ScanRun(Compiler& c, const std::uint8_t* p, const std::uint8_t* end) {
  for (; p != end && c.ScannerState < 4; ++p) ScanByte(c, *p);
}

// The bytes the listing echoes: codes above 20.
void AppendEcho(std::string& echo, const std::uint8_t* p, const std::uint8_t* end) {
  const std::size_t at = echo.size();
  echo.resize(at + static_cast<std::size_t>(end - p));
  char* out = echo.data() + at;
  for (; p != end; ++p) {
    *out = static_cast<char>(*p);
    out += *p > 20;
  }
  echo.resize(static_cast<std::size_t>(out - echo.data()));
}

void WriteLineAddress(Compiler& c, const CompileOptions& options, TextOut& out) {
  const auto counter = static_cast<std::uint16_t>(c.code.CodeCounter);
  platform::ShortString<9> text("  ");
  text += CheckedByteToHex(options.StartPage + (counter >> 8), c.ErrorCode).view();
  text += CheckedByteToHex(counter & 0xFF, c.ErrorCode).view();
  text += "   ";
  out.Write(text);
}

void ResetForCompile(Compiler& c, const CompileOptions& options) {
  const int clear_to = std::min<int>(options.StartAddress, kCodePositions - 1);
  for (int p = 0; p <= clear_to; ++p) c.code.CodeText[p] = std::string_view("00");
  c.code.CodeCounter = options.StartAddress;
  c.LineNumber = 1;
  c.ErrorCode = 0;
  c.LoopDepth = 0;
  c.ProcedureOpen = false;
  c.CommandField.clear();
  c.ArgumentField.clear();
  c.ScannerState = 0;
  c.PlacedInLine.fill(0);
}

// The end of a source line: its address, its code, the pause. True when the
// compile stops after it.
bool EndLine(Compiler& c, const CompileOptions& options, bool quiet, CompileHost& host) {
  if (!c.CommandField.empty() && c.CommandField[0] == ';') c.CommandField.clear();
  if (!c.ArgumentField.empty() && c.ArgumentField[0] == ';') c.ArgumentField.clear();
  c.ScannerState = 0;
  host.GotoColumn(40);
  WriteLineAddress(c, options, host);
  if (c.ErrorCode == 0) TranslateLine(c, options, host);
  if (c.ErrorCode == 0) ++c.LineNumber;
  const bool stop = c.ErrorCode > 0;
  if (!quiet) host.DelayMs(50);
  host.PauseIfKey();
  host.LineEnd();
  c.CommandField.clear();
  c.ArgumentField.clear();
  return stop;
}

// Every byte of the source is echoed when above 20 and scanned; a carriage
// return and the last byte end a line. The echo of a line is written at once
// when the line ends, which shows the same as writing it byte by byte.
void TranslateSource(Compiler& c, const CompileOptions& options, bool quiet,
                     SourceReader& reader, CompileHost& host) {
  std::string echo;
  bool open_line = false;  // bytes read since the last line end
  for (;;) {
    const std::span<const std::uint8_t> block = reader.NextBlock();
    if (block.empty()) break;
    const std::uint8_t* p = block.data();
    const std::uint8_t* const end = p + block.size();
    while (p != end) {
      const auto* cr = static_cast<const std::uint8_t*>(std::memchr(p, 13, static_cast<std::size_t>(end - p)));
      const std::uint8_t* const run_end = cr ? cr : end;
      AppendEcho(echo, p, run_end);
      ScanRun(c, p, run_end);
      if (!cr) {
        open_line = true;
        break;
      }
      p = cr + 1;
      open_line = false;
      if (!echo.empty()) host.Write(echo);
      echo.clear();
      if (EndLine(c, options, quiet, host)) return;
    }
  }
  if (reader.failure() != SourceFailure::kNone) {
    // Where reading stopped shows in the listing.
    if (!echo.empty()) {
      host.Write(echo);
      host.LineEnd();
    }
    return;
  }
  if (open_line) {
    if (!echo.empty()) host.Write(echo);
    EndLine(c, options, quiet, host);
  }
}

}  // namespace

void ShowCompileError(Compiler& c, TextOut& out) {
  if (c.ErrorCode <= 0) return;
  c.ErrorText = ErrorTextFor(c.ErrorCode, c.LineNumber);
  out.Write(c.ErrorText);
}

void WriteHexDump(const Compiler& c, const CompileOptions& options, TextOut& out) {
  out.LineEnd();
  out.Write("        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  out.LineEnd();
  const int end = std::clamp<int>(c.code.CodeCounter, 0, kCodePositions);
  for (int p = 0; p < end; ++p) {
    if (p % 16 == 0) {
      out.LineEnd();
      out.Write("  ");
      out.Write(ByteToHex((options.StartPage * 256 + p) >> 8));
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
              "sie konnte nicht geschrieben werden. Nicht kompiliert."};
  }
  return {};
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
    TranslateSource(c, options, quiet, reader, host);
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
    WriteHexDump(c, options, host);
    host.DelayMs(2000);
    host.PauseIfKey();
  }
  host.CloseWindow();
  host.ShowStatus("");
  if (c.ErrorCode > 0) host.EditAfterError(c.ErrorText, c.LineNumber);
  return result;
}

}  // namespace compiler
