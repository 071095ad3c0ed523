// The program code editor: the hex editor over the binary form of the code,
// and the commands that keep that form in code files (".BIN", raw bytes from
// code position 0) and bring it back. None of them touches the hex-text form
// or CodeCounter; those stay as the last compile left them.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/code_image.h"
#include "platform/files.h"
#include "platform/short_string.h"
#include "ui/ui.h"

namespace codeedit {

// The code position of the first byte of the last page.
constexpr int kLastPageStart = compiler::kCodePositions - 256;

struct CodeFiles {
  // The name last given to Hexedit > Save; offered at the next one, and a Save
  // under it asks nothing.
  platform::String255 CodeFileName;
  // Set while CodeFileName is a name whose overwrite question was answered
  // "no": the next Save under it asks again.
  bool name_declined = false;
  // The name and the bytes of the last file written: a later Save under that
  // name asks first when someone else has changed the file meanwhile.
  platform::String255 saved_name;
  platform::FileStamp saved_stamp;
};

// The box of the hex editor, as an outer rectangle.
constexpr int kEditLeft = 10, kEditTop = 4, kEditRight = 70, kEditBottom = 25;

// Writes the header rows and the 16 byte rows of the page from `page_start`
// into the current window (the hex editor's box).
void ShowCodePage(ui::Ui& ui, const compiler::CodeImage& code, int page_start);

// The hex editor from page 0 until Esc; HighestAddress then becomes the
// cursor's position.
void EditCode(ui::Ui& ui, compiler::CodeImage& code);

// What LoadCodeFile found.
enum class LoadResult { kLoaded, kTruncated, kFailed };

// Reads a code file into CodeBytes from position 0 (positions past its end
// keep their bytes) and sets HighestAddress to its last position. Only the
// first 2048 bytes of a longer file fit (kTruncated). A file that cannot be
// opened or read is reported at the cursor of the current window with the
// bell, and stays for a second; HighestAddress is then unchanged.
LoadResult LoadCodeFile(ui::Ui& ui, compiler::CodeImage& code, std::string_view name);

// Hexedit > Load: a "*.BIN" file from the picker, the outcome in a box until a
// key is pressed; that key is left for the menu.
void LoadCodeFileCommand(ui::Ui& ui, compiler::CodeImage& code);

// Hexedit > Save: asks for the name, appends ".BIN" to one without a dot,
// asks before a new name replaces an existing file, and writes the pages 0
// through the one that holds HighestAddress. True when a file was written.
bool SaveCodeFileCommand(ui::Ui& ui, const compiler::CodeImage& code, CodeFiles& files);

// Compile > Save: the code of the last compile (positions 0 .. CodeCounter-1)
// under the source's name with ".BIN", shown in a box for half a second.
// Without a compile that went through (`compiled` false) nothing is written
// and the box says so. A file that may not be written (write-protected, a
// directory) is not replaced. Returns whether it was written.
bool SaveCodeAsBin(ui::Ui& ui, const compiler::CodeImage& code, std::string_view source_name,
                   bool compiled);

}  // namespace codeedit
