#include <algorithm>
#include <span>

#include "codeedit/codeedit.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/filepicker.h"
#include "ui/lineinput.h"

namespace codeedit {

using namespace platform::literals;
using platform::String255;

namespace {

constexpr int kLoadLeft = 20, kLoadTop = 15, kLoadRight = 65, kLoadBottom = 18;
constexpr int kSaveLeft = 13, kSaveTop = 15, kSaveRight = 55, kSaveBottom = 18;
constexpr int kNameField = 29;

// Tells in the current box's row 2 why nothing was written, with the bell,
// for a second.
void ShowProblem(ui::Ui& ui, std::string_view text) {
  ui.console.GotoXY(1, 2);
  ui.console.Write(text);
  ui.console.Write('\a');
  ui.console.ClrEol();
  ui.clock.PauseMs(1000);
}

// Tells in the current box that the code did not reach its file.
void ShowWriteFailure(ui::Ui& ui) { ShowProblem(ui, "* Datei-Schreibfehler!"); }

// Writes the code file, refusing a file that is there but may not be
// written (write-protected, a directory), as the source is refused.
bool WriteCode(std::string_view name, std::span<const std::uint8_t> bytes) {
  return platform::WriteRefusal(name) == 0 && platform::WriteWholeFile(name, bytes);
}

// Asks in the current box's row 2; true for J.
bool AskInBox(ui::Ui& ui, std::string_view question) {
  ui.console.GotoXY(1, 2);
  ui.console.Write(question);
  // The rest of a key of two codes must not reach the menu.
  const std::uint8_t key = ui::ReadWholeKey(ui);
  return platform::UpperAscii(static_cast<char>(key)) == 'J';
}

// Waits until a key is waiting, without taking it.
void WaitForWaitingKey(ui::Ui& ui) {
  while (!ui::TypedKeyWaiting(ui)) {
    // A key source with nothing to wait on (a script) has no key to come.
    if (!ui.waiter.CanBlock()) return;
    ui.waiter.WaitForKey(-1);
  }
}

// The file name part of a path: what a "." in it decides about.
std::string_view BaseName(std::string_view name) {
  const std::size_t sep = name.find_last_of("\\/");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

// A name shown in a row of `room` cells: its end, where the file name is.
std::string_view Fitted(std::string_view name, std::size_t room) {
  return name.size() <= room ? name : name.substr(name.size() - room);
}

}  // namespace

LoadResult LoadCodeFile(ui::Ui& ui, compiler::CodeImage& code, std::string_view name) {
  platform::InputFile in;
  bool ok = in.Open(name);
  std::size_t count = 0;
  bool more = false;
  if (ok) {
    std::uint8_t b = 0;
    while (in.ReadByte(b)) {
      if (count == code.CodeBytes.size()) {
        more = true;
        break;
      }
      code.CodeBytes[count++] = b;
    }
    ok = in.Error() == 0;
    in.Close();
  }
  if (!ok) {
    ui.console.Write("* Datei-Lesefehler!\a");
    ui.console.WriteLn();
    ui.clock.PauseMs(1000);
    return LoadResult::kFailed;
  }
  code.HighestAddress = static_cast<std::int16_t>(static_cast<int>(count) - 1);
  return more ? LoadResult::kTruncated : LoadResult::kLoaded;
}

void LoadCodeFileCommand(ui::Ui& ui, compiler::CodeImage& code) {
  const String255 name = ui::SelectFile(ui, "*.BIN");
  ui::OpenBox(ui, kLoadLeft, kLoadTop, kLoadRight, kLoadBottom);
  if (!name.empty()) {
    const LoadResult r = LoadCodeFile(ui, code, name.view());
    if (r != LoadResult::kFailed) {
      constexpr std::size_t kRoom = kLoadRight - kLoadLeft - 1 - 2;
      ui.console.GotoXY(2, 1);
      ui.console.Write(Fitted(name.view(), kRoom));
      ui.console.GotoXY(2, 2);
      ui.console.Write(r == LoadResult::kLoaded ? "geladen"
                                                : "geladen, Rest nach 2048 Bytes weggelassen");
    }
  }
  WaitForWaitingKey(ui);
  ui::CloseWindow(ui);
}

bool SaveCodeFileCommand(ui::Ui& ui, const compiler::CodeImage& code, CodeFiles& files) {
  ui::OpenBox(ui, kSaveLeft, kSaveTop, kSaveRight, kSaveBottom);
  const String255 old_name = files.CodeFileName;
  ui.console.GotoXY(1, 1);
  ui.console.Write("Dateiname: ");
  ui::EditLine(ui, files.CodeFileName, kNameField);
  if (ui.reader.LastKey == platform::key::kEsc) {
    files.CodeFileName = old_name;
    ui::CloseWindow(ui);
    return false;
  }
  if (BaseName(files.CodeFileName.view()).find('.') == std::string_view::npos)
    files.CodeFileName += ".BIN";
  // The name may run on into row 2; only a name that would scroll the box is cut.
  constexpr std::size_t kNameRoom = 2 * (kSaveRight - kSaveLeft - 1) - 11 - 1;
  ui.console.GotoXY(12, 1);
  ui.console.Write(files.CodeFileName.view().substr(0, kNameRoom));
  ui.console.ClrEol();

  const std::string_view name = files.CodeFileName.view();
  const bool same = files.CodeFileName == old_name && !files.name_declined;
  // Only a file that may be written is offered for replacing; a protected one
  // is refused below.
  bool confirmed = true;
  if (!same && platform::CanOpenReadWrite(name)) {
    confirmed = AskInBox(ui, "Datei existiert. Überschreiben j/n ? "_cp);
    files.name_declined = !confirmed;
  } else if (same && !files.saved_name.empty() && files.saved_name == files.CodeFileName) {
    // Someone else has changed the file since our last Save.
    const platform::FileStamp now = platform::StampOf(name);
    if (now.exists && now != files.saved_stamp)
      confirmed = AskInBox(ui, "Datei geändert. Überschreiben j/n ? "_cp);
  }
  if (!confirmed) {
    ui::CloseWindow(ui);
    return false;
  }
  const std::span<const std::uint8_t> bytes =
      *compiler::ProgramBytes(code, compiler::ProgramRule::kWholePages);
  const bool written = WriteCode(name, bytes);
  if (written) {
    files.name_declined = false;
    files.saved_name = files.CodeFileName;
    files.saved_stamp = platform::StampOfBytes(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    ShowWriteFailure(ui);
    files.CodeFileName = old_name;
  }
  ui::CloseWindow(ui);
  return written;
}

bool SaveCodeAsBin(ui::Ui& ui, const compiler::CodeImage& code, std::string_view source_name,
                   bool compiled) {
  const String255 name = compiler::CodeFileNameFor(source_name);
  ui::OpenBox(ui, kSaveLeft, kSaveTop, kSaveRight, kSaveBottom);
  ui.console.GotoXY(1, 1);
  ui.console.Write("Dateiname: ");
  ui.console.Write(name);
  const bool written =
      compiled && compiler::WriteCodeFile(code, name);
  if (written)
    ui.clock.PauseMs(500);
  else if (!compiled)
    ShowProblem(ui, "Nicht kompiliert: nichts gespeichert!");
  else
    ShowWriteFailure(ui);
  ui::CloseWindow(ui);
  return written;
}

}  // namespace codeedit
