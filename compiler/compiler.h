// The table-driven macro compiler: one `Compiler` holds the code image, the
// macro table and the state of a compile. The compile run writes its listing
// through a `CompileHost`, which the screen program puts into a window and the
// batch compiler into plain rows. Its inputs are its own records; the programs
// map their settings onto them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/code_image.h"
#include "compiler/errors.h"
#include "compiler/macro_table.h"
#include "compiler/source.h"
#include "compiler/text_out.h"
#include "platform/short_string.h"

namespace compiler {

// What a compile takes from the program's settings.
struct CompileOptions {
  std::int16_t StartPage = 0;
  std::int16_t StartAddress = 9;
  platform::String255 TableFileName{"ROVA.TAB"};
  platform::String255 DefaultExtension{"ROV"};
};

// The source of one compile.
struct CompileSource {
  // The window's title; the file read when SourceIsLoaded is set, otherwise
  // the working file ("WORK." and the default extension) that the editor left.
  platform::String255 SourceName{"NEW.ROV"};
  bool SourceIsLoaded = false;
  bool QuietCompile = false;  // no delays and no hex dump
  // False when the working file is known to hold an older text than the
  // editor's (it could not be written).
  bool WorkingFileCurrent = true;
};

// ErrorCode of a compile that had no source to translate: not 0, so no
// transfer follows, and below 1, so there is no failing line to edit.
constexpr std::int16_t kNoSource = -1;

struct Compiler {
  CodeImage code;
  MacroTable table;

  // The current source line, split by the scanner.
  platform::String80 CommandField;
  platform::String80 ArgumentField;
  int ScannerState = 0;
  // After an error: the failing line. Wider than a 16-bit count so that a
  // message about a very long source still names the right line.
  std::uint32_t LineNumber = 1;
  std::int16_t ErrorCode = 0;
  platform::String45 ErrorText;

  // Loops, forward jumps and procedures. LoopDepth stays within the slots.
  std::uint8_t LoopDepth = 0;
  std::array<std::int16_t, 10> LoopStart{};
  std::array<std::int16_t, 10> ExitMark{};
  std::int16_t SavedAddress = 0;
  bool ProcedureOpen = false;

  // The source line that last wrote each code position (0: none this compile),
  // so that a fault found only when the binary form is built can be located.
  std::array<std::uint32_t, kCodePositions> PlacedInLine{};
};

// What the compile needs from its surroundings, called in the order of the run.
class CompileHost : public TextOut {
 public:
  virtual void GotoColumn(int col) = 0;  // of the current row, 1-based
  virtual void Clear() = 0;              // the window, cursor home
  virtual void ShowStatus(std::string_view cp437) { (void)cp437; }
  virtual void OpenWindow(std::string_view title) { (void)title; }  // (1,4)-(80,24)
  virtual void CloseWindow() {}
  virtual void DelayMs(std::uint16_t ms) { (void)ms; }
  virtual void PauseIfKey() {}
  // After a message that must be read before the compile goes on.
  virtual void WaitForKey() {}
  // One line of the listing, once the line is translated: the source line's
  // echo, from column 40 its address and code, the pause, the line end.
  virtual void ListLine(std::string_view echo, std::string_view address_and_code, bool quiet) {
    if (!echo.empty()) Write(echo);
    GotoColumn(40);
    Write(address_and_code);
    if (!quiet) DelayMs(50);
    PauseIfKey();
    LineEnd();
  }
  virtual void EditAfterError(std::string_view title, std::uint32_t line) {
    (void)title;
    (void)line;
  }
};

// --- Translation of one line (the code generator) ---------------------------

// JumpByte and CallByte of a page; outside pages 0-7 the jump byte is no byte
// (error 7) and the call byte is "94".
platform::String2 JumpByte(int page, std::int16_t& error_code);
platform::String2 CallByte(int page);

// A token is special when it compares above "FF".
bool IsSpecialToken(std::string_view token);

// The value of an argument: decimal (or "$" hex) when it ends in a digit, hex
// when it ends in "H", binary when it ends in "B". Anything else, and an "H"
// or "B" without digits, is error 7 with the value 0; the empty text is 0
// without an error (the caller reports the missing value).
std::int16_t ParseValue(Compiler& c, std::string_view text);

// The result of a special token; "**" places nothing.
platform::String2 ExpandSpecialToken(Compiler& c, std::string_view token, TextOut& listing);

// Translates CommandField/ArgumentField, writing the bytes to the listing.
// The pages of jumps and calls follow the code image's StartPage.
void TranslateLine(Compiler& c, TextOut& listing);

// True when TranslateLine would only empty the fields: no command, no page
// padding due (from position xxF0 on) and the code within its limit. Most
// lines of a long source are such, and are told so without a call.
inline bool NothingToTranslate(const Compiler& c) {
  const std::int16_t counter = c.code.CodeCounter;
  return c.CommandField.empty() && (static_cast<std::uint16_t>(counter) & 0xFF) < 0xF0 &&
         counter <= c.code.SizeLimit;
}

// --- The compile run -------------------------------------------------------

// When the error code is above 0: builds ErrorText and writes it (no line end).
void ShowCompileError(Compiler& c, TextOut& out);

// The whole code as rows of 16 positions: a line end, the column header, a
// line end; then, at every 16th position, a line end, two blanks, the four-digit
// address and two blanks; each position as its text and one blank. The last
// row is not ended.
void WriteHexDump(const Compiler& c, TextOut& out);

// The file a compile reads: the source itself right after it was loaded,
// otherwise the working file the editor left.
platform::String255 CompileSourceName(const CompileOptions& options, const CompileSource& source);

// A short German reason for an errno (CP437); 0 is a file that ended before
// the size it had when it was opened.
std::string FileErrorText(int error);

// The message of a compile without a source, one text per row (CP437).
std::vector<std::string> SourceFailureText(SourceFailure failure, std::string_view file_name,
                                           int error);

struct CompileResult {
  bool source_opened = false;
  bool read_failed = false;  // the source ended early while being read
  int error = 0;             // errno of the open or read failure
  bool message_shown = false;  // the error line was written (not an error of the rebuild)
  SourceFailure failure = SourceFailure::kNone;
};

// The source line an error of the compile names: the line it stopped on, or,
// for an error that only the rebuild of the binary form found (no message
// shown), the line that placed the first position that is no hex pair.
std::uint32_t FailingLine(const Compiler& c, const CompileResult& result);

// One compile from the table reset to the hand-over to the editor. Without a
// source to translate (see SourceFailure) nothing is reset, the window says
// why and waits for a key, and ErrorCode is kNoSource. NeedsCompile is the
// caller's: it is done when ErrorCode is 0 afterwards.
CompileResult Compile(Compiler& c, const CompileOptions& options, const CompileSource& source,
                      CompileHost& host);
// The same, reading the bytes from `reader` (which names the file
// CompileSourceName gives).
CompileResult Compile(Compiler& c, const CompileOptions& options, const CompileSource& source,
                      SourceReader& reader, CompileHost& host);

}  // namespace compiler
