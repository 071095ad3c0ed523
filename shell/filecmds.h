// The source file commands: File Load, New and Save, the bar item Edit and the
// editor call after a compile error. Every return from the editor writes the
// whole text to the working file (WORK. and the default extension).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "platform/files.h"
#include "platform/short_string.h"
#include "shell/journal.h"
#include "shell/settings.h"
#include "ui/ui.h"

namespace shell {

struct FileCommands {
  FileCommands(ui::Ui& u, Settings& s, ShellState& st, editor::EditorText& t,
               editor::EditorSession& e)
      : ui(u), settings(s), state(st), text(t), editor(e) {}

  ui::Ui& ui;
  Settings& settings;
  ShellState& state;
  editor::EditorText& text;
  editor::EditorSession& editor;
  // The mouse emulation's step sizes: (2, 5) while the editor runs, (20, 20)
  // after it. Unset when there is no mouse.
  std::function<void(int across, int down)> set_mouse_steps;

  // The file a text was read from when reading it stopped early (lack of
  // memory, a read error); empty while the text is complete. Writing the text
  // over that file asks first.
  platform::String255 shortened_source;
  // Where loading split the source's lines longer than 255 characters (see
  // editor::LoadText): while the text is as it was loaded, a compile of the
  // source file counts lines that the text holds as several.
  std::vector<std::uint32_t> split_lines;
  // A name under which Save was refused at the overwrite question: while it
  // is the source's name, the next Save asks again.
  platform::String255 declined_name;
  // False after the working file could not be written: it then holds an
  // older text than the editor's.
  bool working_file_current = true;
  // The source file as the text last knew it: what Load read (or that there
  // was none) and what Save wrote. A Save over it asks first when someone
  // else has changed it since.
  platform::String255 known_name;
  platform::FileStamp known_stamp;
  // The text's journal (shell/journal.h).
  JournalState journal;
  // Why the source just opened was not read (CP437, for the hint row); empty
  // when it was, or was not there.
  std::string source_notice;
};

// What the hint row says of a source that is no regular file: it is not
// read, and nothing is written through it.
inline constexpr std::string_view kSourceNotRead = "Quelle nicht gelesen: keine normale Datei";

// Reads `name` into the text when it can be opened for reading (true), else
// leaves the text empty (false). A text shortened by lack of memory or a read
// error, and the first line split for its length, are reported to the user at
// once. For the start-up as well.
bool LoadSourceFile(FileCommands& fc, std::string_view name);

void LoadSource(FileCommands& fc);
// Releases the present text itself; the caller need not.
void NewSource(FileCommands& fc);
void SaveSource(FileCommands& fc);
void EditSource(FileCommands& fc);

// A file name as a window title of `width` cells: relative to `cwd` when the
// file is under it, and a longer name by its tail after "...", so that the
// file's own name always shows. cwd in CP437, without a trailing slash. A
// byte of the name that is no text shows as platform::kNameReplacement.
platform::String255 FileTitle(std::string_view name, std::string_view cwd, std::size_t width = 78);
// The same relative to the current directory.
platform::String255 FileTitle(std::string_view name);
// The editor on the compile's failing line, with its error message as title.
// The line is counted as the compile read the source.
void EditAfterError(FileCommands& fc, std::string_view error_text, std::uint32_t line_number);

}  // namespace shell
