#include "shell/filecmds.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include "editor/linestore.h"
#include "platform/cp437.h"
#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/filepicker.h"
#include "ui/lineinput.h"

namespace shell {

using namespace platform::literals;
using platform::String255;

namespace {

constexpr int kBoxLeft = 13, kBoxTop = 15, kBoxRight = 55, kBoxBottom = 18;

bool CanRead(std::string_view name) {
  platform::InputFile f;
  return f.Open(name);
}

// Waits for a key; the rest of a key that arrives as two codes (an extended
// key's scan code, Home's second half) is taken as well, so that it reaches no
// later reader.
std::uint8_t ReadAnswer(ui::Ui& ui) { return ui::ReadWholeKey(ui); }

bool AnswerIsYes(std::uint8_t k) { return platform::UpperAscii(static_cast<char>(k)) == 'J'; }

// Writes a line into the current box at (1, row), clearing what followed.
void BoxLine(ui::Ui& ui, int row, std::string_view s) {
  ui.console.GotoXY(1, row);
  ui.console.Write(s.substr(0, 40));
  ui.console.ClrEol();
}

void ShowLoadProblem(FileCommands& fc, editor::LoadStatus status) {
  ui::OpenBox(fc.ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  BoxLine(fc.ui, 1,
          status == editor::LoadStatus::kLowMemory ? "Zu wenig Speicher: Text unvollständig!"_cp
                                                   : "Lesefehler: Text unvollständig!"_cp);
  BoxLine(fc.ui, 2, "Weiter mit einer Taste "_cp);
  ReadAnswer(fc.ui);
  ui::CloseWindow(fc.ui);
}

// Loading cuts a line after 255 characters and goes on with the rest as lines
// of their own; saving then writes them so. The user learns of it before any
// save, from the first such line of the file.
void ShowSplitLine(FileCommands& fc, std::uint32_t file_line) {
  ui::OpenBox(fc.ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  BoxLine(fc.ui, 1,
          "Zeile " + std::to_string(file_line) + std::string(" über 255 Zeichen: geteilt!"_cp));
  BoxLine(fc.ui, 2, "Weiter mit einer Taste "_cp);
  ReadAnswer(fc.ui);
  ui::CloseWindow(fc.ui);
}

// True when `name` is the file a shortened text was read from.
bool IsShortenedSource(const FileCommands& fc, std::string_view name) {
  return !fc.shortened_source.empty() && platform::SameFile(name, fc.shortened_source);
}

// Asks in the current box's row 2 whether the shortened text may go over the
// file it came from.
bool ConfirmShortenedWrite(FileCommands& fc) {
  BoxLine(fc.ui, 2, "Text unvollständig! Speichern j/n ? "_cp);
  return AnswerIsYes(ReadAnswer(fc.ui));
}

// True when the text may be written to `name`, asking first when it would
// go shortened over the file it came from.
bool MayOverwriteSource(FileCommands& fc, std::string_view name) {
  return !IsShortenedSource(fc, name) || ConfirmShortenedWrite(fc);
}

// Tells in the current box's row 2 why the text was not written.
void ShowNotWritten(FileCommands& fc, std::string_view reason) {
  fc.ui.console.Write('\a');
  BoxLine(fc.ui, 2, std::string(reason) + ": nicht gespeichert!");
  ReadAnswer(fc.ui);
}

void ShowWriteFailure(FileCommands& fc, int error) { ShowNotWritten(fc, editor::WriteFailure(error)); }

// A FIFO, a device or a socket under the name: the text is not written
// through it (it could wait for a reader for ever, or go nowhere), which the
// current box's row 2 tells.
bool RefusedAsSpecial(FileCommands& fc, std::string_view name) {
  if (!platform::IsSpecialFile(name)) return false;
  ShowNotWritten(fc, "Keine normale Datei");
  return true;
}

// Notes what the file `name` holds now as what the text knows of its source.
void RememberSource(FileCommands& fc, std::string_view name) {
  fc.known_name = name;
  fc.known_stamp = platform::StampOf(name);
}

bool IsKnownSource(const FileCommands& fc, std::string_view name) {
  return !fc.known_name.empty() &&
         (fc.known_name == name || platform::SameFile(name, fc.known_name));
}

// True when the file `name`, the text's own, is there and holds something
// else than when the text last read or wrote it.
bool ChangedOnDisk(const FileCommands& fc, std::string_view name) {
  if (!IsKnownSource(fc, name)) return false;
  const platform::FileStamp now = platform::StampOf(name);
  return now.exists && now != fc.known_stamp;
}

// Writes the text; on failure tells why in the current box's row 2.
bool Write(FileCommands& fc, std::string_view name) {
  int error = 0;
  if (editor::SaveText(name, fc.text, &error)) {
    RememberSource(fc, name);
    return true;
  }
  ShowWriteFailure(fc, error);
  return false;
}

// A box that names the working file in its first row.
void OpenWorkingFileBox(FileCommands& fc, const String255& work) {
  ui::OpenBox(fc.ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  BoxLine(fc.ui, 1, "Arbeitsdatei " + work.str());
}

void RunEditorWindow(FileCommands& fc, std::string_view title, EditorPosition& pos) {
  if (fc.set_mouse_steps) fc.set_mouse_steps(2, 5);
  constexpr std::string_view kEditorHint = "Ende <Esc>,   Help <F1>,  ";
  // A notice left standing (a problem found at the start) keeps the hint line
  // until the first key, which the editor gets.
  ui::ShowHint(fc.ui, kEditorHint);
  ui::OpenTitledWindow(fc.ui, 1, 4, 80, 24, title);
  {
    JournalWatch journal(fc, kEditorHint);
    fc.editor.wake_up = &journal;
    editor::RunEditor(fc.ui, fc.editor, fc.text, pos, editor::kWindowLayout);
    fc.editor.wake_up = nullptr;
  }
  ui::EndStandingHint(fc.ui);
  JournalUpdate(fc);
  ui::CloseWindow(fc.ui);
  ui::ShowStatusLine(fc.ui, "");
  ShowJournalNotice(fc, "");
  if (fc.set_mouse_steps) fc.set_mouse_steps(20, 20);
  // What the user edited is the text a compile reads from now on.
  fc.split_lines.clear();

  const String255 work = WorkingFileName(fc.settings);
  fc.working_file_current = false;
  bool write = true;
  if (IsShortenedSource(fc, work)) {
    OpenWorkingFileBox(fc, work);
    write = ConfirmShortenedWrite(fc);
    ui::CloseWindow(fc.ui);
  }
  if (write && platform::IsSpecialFile(work.view())) {
    OpenWorkingFileBox(fc, work);
    write = !RefusedAsSpecial(fc, work.view());
    ui::CloseWindow(fc.ui);
  }
  if (write) {
    int error = 0;
    if (editor::SaveText(work, fc.text, &error)) {
      fc.working_file_current = true;
      // A source that is the working file itself now holds what we wrote.
      if (IsKnownSource(fc, work.view())) RememberSource(fc, work.view());
      if (platform::SameFile(fc.state.SourceName.view(), work.view())) JournalSaved(fc);
    } else {
      OpenWorkingFileBox(fc, work);
      ShowWriteFailure(fc, error);
      ui::CloseWindow(fc.ui);
    }
  }
  fc.state.SourceIsLoaded = false;
}

void ResetPosition(FileCommands& fc) { fc.state.position = EditorPosition{1, 1, 1}; }

void AskNewName(FileCommands& fc, std::string_view prompt) {
  ui::OpenBox(fc.ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  fc.ui.console.GotoXY(1, 1);
  fc.ui.console.Write(prompt);
  fc.state.SourceName = NewFileName(fc.settings);
  ui::EditLine(fc.ui, fc.state.SourceName, 20);
  ui::CloseWindow(fc.ui);
}

}  // namespace

namespace {

// What opening the source passed over (a source that is no regular file, a
// journal that may not be trusted) stands on the hint row until the next
// key.
void ShowOpeningNotice(FileCommands& fc) {
  std::string notice = fc.source_notice;
  // Then what the journal found: a file in its place passed over, another
  // rova that has the source open.
  for (const std::string& more : {fc.journal.passed_over_notice, TakeJournalNotice(fc)}) {
    if (more.empty()) continue;
    if (!notice.empty()) notice += "  ";
    notice += more;
  }
  if (notice.empty()) return;
  ui::ShowStandingHint(fc.ui, notice);
  ui::ShowHint(fc.ui, "");
}

bool ReadSource(FileCommands& fc, std::string_view name) {
  editor::FreeLines(fc.text);
  fc.declined_name.clear();
  fc.shortened_source.clear();
  fc.split_lines.clear();
  fc.source_notice.clear();
  RememberSource(fc, name);
  {
    // Only a regular file is a source: a FIFO or a device is not read (the
    // look does not wait for a writer).
    platform::ReadableFile probe;
    const bool opened = probe.Open(platform::ResolveExisting(name));
    if (probe.kind() == platform::FileKind::kSpecial) fc.source_notice = kSourceNotRead;
    if (!opened || probe.kind() != platform::FileKind::kRegular) return false;
  }
  const editor::LoadStatus status = editor::LoadText(name, fc.text, &fc.split_lines);
  if (status == editor::LoadStatus::kCannotOpen) return false;
  if (status != editor::LoadStatus::kComplete) {
    fc.shortened_source = name;
    ShowLoadProblem(fc, status);
  }
  if (!fc.split_lines.empty()) ShowSplitLine(fc, fc.split_lines.front());
  return true;
}

}  // namespace

bool LoadSourceFile(FileCommands& fc, std::string_view name) {
  const bool read = ReadSource(fc, name);
  JournalNewText(fc);
  return read;
}

void LoadSource(FileCommands& fc) {
  String255 pattern = "*.";
  pattern += fc.settings.DefaultExtension.view();
  fc.state.SourceName = ui::SelectFile(fc.ui, pattern.view());
  if (fc.state.SourceName.empty()) AskNewName(fc, "New filename : ");
  if (fc.state.SourceName.empty()) fc.state.SourceName = NewFileName(fc.settings);
  CompleteFileName(fc.state.SourceName, fc.settings);
  if (LoadSourceFile(fc, fc.state.SourceName.view())) fc.state.SourceIsLoaded = true;
  fc.state.CodeIsCompiled = false;
  ResetPosition(fc);
  OfferJournal(fc);
  ShowOpeningNotice(fc);
}

void NewSource(FileCommands& fc) {
  editor::FreeLines(fc.text);
  fc.declined_name.clear();
  fc.shortened_source.clear();
  fc.split_lines.clear();
  fc.source_notice.clear();
  AskNewName(fc, "Neuer Dateiname : ");
  CompleteFileName(fc.state.SourceName, fc.settings);
  if (fc.state.SourceName == NewFileName(fc.settings)) {
    editor::FreeLines(fc.text);
    RememberSource(fc, fc.state.SourceName.view());
    JournalNewText(fc);
  } else {
    LoadSourceFile(fc, fc.state.SourceName.view());
  }
  fc.state.CodeIsCompiled = false;
  ResetPosition(fc);
  OfferJournal(fc);
  ShowOpeningNotice(fc);
}

void SaveSource(FileCommands& fc) {
  ui::Ui& ui = fc.ui;
  ui::OpenBox(ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  const String255 remembered = fc.state.SourceName;
  ui.console.GotoXY(1, 1);
  ui.console.Write("Dateiname: ");
  constexpr int kField = 29;
  ui::EditLine(ui, fc.state.SourceName, kField);
  if (ui.reader.LastKey == platform::key::kEsc) {
    fc.state.SourceName = remembered;
    ui::CloseWindow(ui);
    return;
  }
  // A name longer than the field, confirmed as shown, is the name itself and
  // not its first 29 characters.
  if (remembered.size() > kField && fc.state.SourceName == remembered.view().substr(0, kField))
    fc.state.SourceName = remembered;
  CompleteFileName(fc.state.SourceName, fc.settings);
  // The name runs on into row 2 when it is longer than row 1; only a name that
  // would make the box scroll is cut.
  constexpr std::size_t kNameRoom = 2 * (kBoxRight - kBoxLeft - 1) - 11 - 1;
  ui.console.GotoXY(12, 1);
  ui.console.Write(fc.state.SourceName.view().substr(0, kNameRoom));
  ui.console.ClrEol();

  const std::string_view name = fc.state.SourceName.view();
  const bool declined = !fc.declined_name.empty() && fc.declined_name == fc.state.SourceName;
  bool write = true;
  if (RefusedAsSpecial(fc, name)) {
    write = false;
  } else if ((!(fc.state.SourceName == remembered) || declined) && CanRead(name)) {
    BoxLine(ui, 2, "Datei existiert. Überschreiben j/n ? "_cp);
    write = AnswerIsYes(ReadAnswer(ui));
    fc.declined_name = write ? String255() : fc.state.SourceName;
  } else if (ChangedOnDisk(fc, name)) {
    // Another editor or a checkout has changed the text's own file.
    BoxLine(ui, 2, "Datei geändert. Überschreiben j/n ? "_cp);
    write = AnswerIsYes(ReadAnswer(ui));
  }
  if (write && MayOverwriteSource(fc, name) && Write(fc, name)) JournalSaved(fc);
  // A text that was not written keeps its journal under the name it has now.
  if (!(fc.state.SourceName == remembered)) JournalUpdate(fc);
  ui::CloseWindow(ui);
  ShowJournalNotice(fc, "");
}

platform::String255 FileTitle(std::string_view name, std::string_view cwd, std::size_t width) {
  if (!cwd.empty() && cwd != "/" && name.size() > cwd.size() + 1 && name.substr(0, cwd.size()) == cwd &&
      name[cwd.size()] == '/')
    name.remove_prefix(cwd.size() + 1);
  std::string shown = platform::ShownName(name);
  if (shown.size() > width && width > 3) shown = "..." + shown.substr(shown.size() - (width - 3));
  return String255(shown);
}

platform::String255 FileTitle(std::string_view name) {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  return FileTitle(name, error ? std::string() : platform::Utf8ToCp437(cwd.string()));
}

void EditSource(FileCommands& fc) {
  RunEditorWindow(fc, FileTitle(fc.state.SourceName.view()).view(), fc.state.position);
}

void EditAfterError(FileCommands& fc, std::string_view error_text, std::uint32_t line_number) {
  // The editor's last line is not kept in the position: the next plain edit
  // goes back to the line edited before.
  EditorPosition pos = fc.state.position;
  pos.line = fc.state.SourceIsLoaded ? editor::TextLineOf(fc.split_lines, line_number)
                                     : line_number;
  RunEditorWindow(fc, error_text, pos);
  fc.state.position.column = pos.column;
  fc.state.position.row = pos.row;
}

}  // namespace shell
