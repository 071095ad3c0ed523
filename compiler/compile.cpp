#include <algorithm>

#include "compiler/compiler.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "shell/settings.h"

namespace compiler {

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

void WriteLineAddress(Compiler& c, const shell::Settings& settings, TextOut& out) {
  const auto counter = static_cast<std::uint16_t>(c.code.CodeCounter);
  out.Write("  ");
  out.Write(CheckedByteToHex(settings.StartPage + (counter >> 8), c.ErrorCode));
  out.Write(CheckedByteToHex(counter & 0xFF, c.ErrorCode));
  out.Write("   ");
}

void ResetForCompile(Compiler& c, const shell::Settings& settings) {
  const int clear_to = std::min<int>(settings.StartAddress, kCodePositions - 1);
  for (int p = 0; p <= clear_to; ++p) c.code.CodeText[p] = std::string_view("00");
  c.code.CodeCounter = settings.StartAddress;
  c.LineNumber = 1;
  c.ErrorCode = 0;
  c.LoopDepth = 0;
  c.ProcedureOpen = false;
  c.CommandField.clear();
  c.ArgumentField.clear();
  c.ScannerState = 0;
  c.PlacedInLine.fill(0);
}

}  // namespace

void ShowCompileError(Compiler& c, TextOut& out) {
  if (c.ErrorCode <= 0) return;
  c.ErrorText = ErrorTextFor(c.ErrorCode, c.LineNumber);
  out.Write(c.ErrorText);
}

void WriteHexDump(const Compiler& c, const shell::Settings& settings, TextOut& out) {
  out.LineEnd();
  out.Write("        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  out.LineEnd();
  const int end = std::clamp<int>(c.code.CodeCounter, 0, kCodePositions);
  for (int p = 0; p < end; ++p) {
    if (p % 16 == 0) {
      out.LineEnd();
      out.Write("  ");
      out.Write(ByteToHex((settings.StartPage * 256 + p) >> 8));
      out.Write(ByteToHex(p));
      out.Write("  ");
    }
    out.Write(c.code.CodeText[p]);
    out.Write(" ");
  }
}

platform::String255 CompileSourceName(const shell::Settings& settings,
                                      const shell::ShellState& state) {
  return state.SourceIsLoaded ? state.SourceName : shell::WorkingFileName(settings);
}

CompileResult Compile(Compiler& c, const shell::Settings& settings, shell::ShellState& state,
                      CompileHost& host) {
  CompileResult result;
  const bool quiet = state.QuietCompile;
  c.table.EntryCount = c.table.BaseCount;
  host.ShowStatus("Stop/continue <Space> ");
  host.OpenWindow(state.SourceName);
  host.Clear();

  platform::InputFile file;
  if (file.OpenText(CompileSourceName(settings, state))) {
    result.source_opened = true;
    ResetForCompile(c, settings);
    const std::int64_t size = file.Size();
    for (std::int64_t i = 0; i < size; ++i) {
      std::uint8_t byte;
      if (!file.ReadByte(byte)) {
        result.read_failed = true;
        result.error = file.Error();
        break;
      }
      if (byte > 20) {
        const char ch = static_cast<char>(byte);
        host.Write(std::string_view(&ch, 1));
      }
      ScanByte(c, byte);
      if (byte != 13 && i + 1 != size) continue;

      if (!c.CommandField.empty() && c.CommandField[0] == ';') c.CommandField.clear();
      if (!c.ArgumentField.empty() && c.ArgumentField[0] == ';') c.ArgumentField.clear();
      c.ScannerState = 0;
      host.GotoColumn(40);
      WriteLineAddress(c, settings, host);
      if (c.ErrorCode == 0) TranslateLine(c, settings, host);
      if (c.ErrorCode == 0) ++c.LineNumber;
      const bool stop = c.ErrorCode > 0;
      if (!quiet) host.DelayMs(50);
      host.PauseIfKey();
      host.LineEnd();
      c.CommandField.clear();
      c.ArgumentField.clear();
      if (stop) break;
    }
    file.Close();
  } else {
    result.error = file.Error();
  }

  result.message_shown = c.ErrorCode > 0;
  ShowCompileError(c, host);
  if (!quiet) host.DelayMs(1000);
  host.PauseIfKey();
  host.Clear();
  RebuildCodeBytes(c.code, c.ErrorCode);
  if (c.ErrorCode == 0 && !quiet) {
    WriteHexDump(c, settings, host);
    host.DelayMs(2000);
    host.PauseIfKey();
  }
  host.CloseWindow();
  host.ShowStatus("");
  if (c.ErrorCode > 0) host.EditAfterError(c.ErrorText, c.LineNumber);
  if (c.ErrorCode == 0) state.NeedsCompile = false;
  return result;
}

void PauseIfKey(platform::KeySource& keys) {
  if (!keys.KeyPressed()) return;
  if (keys.ReadKey() == 0) {
    keys.ReadKey();
    return;
  }
  if (keys.ReadKey() == 0) keys.ReadKey();
}

}  // namespace compiler
