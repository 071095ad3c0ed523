// The full-screen text editor as its callers see it: one call edits a text in
// the current window. The editor's own state and commands are internal
// (editor/editor_internal.h).
#pragma once

#include <cstdint>
#include <optional>

#include "editor/linestore.h"
#include "editor/position.h"
#include "editor/search.h"
#include "editor/undo.h"
#include "ui/ui.h"

namespace editor {

// Work that waits for the editor's key wait: something that watches the text
// (one of its observers) and is to act on it, from the program's main flow,
// some time after it changed. Before each key is read the editor asks when it
// is due; it waits for a key until then and runs it once that time has come,
// also when keys keep coming. When it runs, the text holds every change up to
// then, the line under the cursor stored as leaving the editor would store it.
class EditorWakeUp {
 public:
  virtual ~EditorWakeUp() = default;
  // The clock time (ms) at which it is to run, or none while it has nothing
  // to do; `now_ms` is the clock now, just before the editor waits.
  virtual std::optional<std::uint64_t> DueMs(std::uint64_t now_ms) = 0;
  virtual void Run() = 0;
};

// Editor values that keep their contents from one editing run to the next.
struct EditorSession {
  bool OverwriteMode = false;
  std::uint8_t RepeatKey = 0;
  bool EditingAllowed = true;
  SearchValues search;
  EditorWakeUp* wake_up = nullptr;  // none unless its owner sets one
  // The text's undo history: kept while the user is outside the editor, and
  // started afresh when the text was replaced meanwhile.
  UndoHistory history;
};

// The part of the current window the editor uses.
struct EditorLayout {
  std::int16_t width = 75;   // text columns shown
  std::int16_t height = 18;  // window rows used, status line included
  bool showStatus = true;    // row 1 is a status line
};

// The layout inside the editor window of the shell (screen columns 1-80,
// rows 4-24, framed).
inline constexpr EditorLayout kWindowLayout{75, 18, true};

// Edits `text` in the current window until the user ends editing. `position`
// gives the wished-for start and receives the final position.
void RunEditor(ui::Ui& ui, EditorSession& session, EditorText& text, EditorPosition& position,
               const EditorLayout& layout);

// Digits, A-Z, a-z and the CP437 letters of German: what words are made of.
bool IsWordCharacter(std::uint8_t c);

}  // namespace editor
